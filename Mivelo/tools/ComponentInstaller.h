#pragma once

#include "tools/InstallerFailure.h"
#include "tools/ManagedComponent.h"
#include "tools/ReleaseService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// Downloads, verifies and installs the components the application manages
// besides the download engine: FFmpeg with ffprobe (one archive each, from
// the FFmpeg build server) and deno (one archive, from its releases on the
// code-hosting service); looks up the newest version each publisher offers;
// and knows where the managed copies lie and which versions installed
// programs report.
//
// Every archive is checked against the checksum its publisher offers beside
// it and unpacked without trusting it (ArchiveUnpacker) in a working folder
// of its own in the temporary folder. Nothing reaches the "Engine" folder
// until every archive of the component has passed; then the programs are
// staged beside the old ones and renamed into place together
// (StagedInstall), so a failure or a crash leaves the previous copies
// working.
class ComponentInstaller
{
public:
    ComponentInstaller() = delete;

    using Failure = InstallerFailure;

    // Bytes received of the archive being downloaded (its file name), and
    // its announced size (-1 when unknown).
    using Progress = std::function<void(const QString &file, qint64 received, qint64 total)>;

    // Whether this build runs on 64-bit Arm: decides the architecture words
    // of the download addresses.
    static bool buildIsArm();

    // The archives of a component, in download order. deno: on the web host,
    // "/denoland/deno/releases/latest/download/deno-" + "x86_64" or
    // "aarch64" + "-unknown-linux-gnu.zip". FFmpeg: on the build server,
    // "/redirect/latest/linux/" + "amd64" or "arm64" + "/release/" + program
    // + ".zip", for "ffmpeg" and then "ffprobe".
    static QList<QUrl> downloadURLs(const ReleaseService &service, bool arm, ManagedComponent component);

    // Installs the component. Throws a Failure, a network error, an unsafe
    // or oversized archive, or a file error; the installed copies are then
    // as they were. Returns the published version of what was installed
    // when the addresses tell it (it is kept beside the programs, see
    // installedRelease()).
    static QCoro::Task<std::optional<QString>> install(ManagedComponent component, ReleaseService service,
                                                       Progress progress = {},
                                                       qint64 maximumUnpackedBytes = defaultMaximumUnpackedBytes());
    static qint64 defaultMaximumUnpackedBytes();

    // The newest published version: deno's release tag without a leading
    // "v"; FFmpeg's from the folder its first archive address redirects to
    // (the piece after the last "_"). None on any failure.
    static QCoro::Task<std::optional<QString>> latestVersion(ManagedComponent component, ReleaseService service);
    // The version in the name of the folder that holds an FFmpeg build.
    static std::optional<QString> versionFromBuildAddress(const QUrl &finalAddress);
    // The version of deno's release tag.
    static std::optional<QString> versionFromTag(const QString &tag);

    // The published version that the last installation of the managed copy
    // came from, when known; it tells an unchanged release apart from a new
    // one when the program's own version text cannot be read.
    static std::optional<QString> installedRelease(ManagedComponent component);

    // The 64 lower-case hexadecimal digits of a file's SHA-256, read in
    // pieces of 1 MiB. Throws GenericError when it cannot be read.
    static QString sha256Hex(const QString &path);

    // The digest in a checksum file: its first white-space-separated token
    // in lower case; none when there is none.
    static std::optional<QString> digestFromChecksumFile(const QByteArray &text);

    // The text the user sees for any installation error: the installers'
    // and the program's own errors by their Italian descriptions, the
    // secure-connection wording for certificate and TLS failures.
    static QString installerMessage(const std::exception &error);
    static QString installerMessage(std::exception_ptr error);

    // "Engine/ffmpeg" or "Engine/deno" in the support folder (ffprobe lies
    // beside ffmpeg). Nothing is tested or created.
    static QUrl managedURL(ManagedComponent component);

    // Deletes the managed copy: "ffmpeg" then "ffprobe", or "deno", in the
    // "Engine" folder, with the record of the release it came from. A file
    // that is missing or cannot be deleted is left
    // as it is, silently.
    static void remove(ManagedComponent component);

    // The version an installed program reports: it is run with "-version"
    // when its file name begins with "ff", else with "--version". None when
    // it cannot be started, exits with a status other than 0 or prints no
    // version. Never fails.
    static QCoro::Task<std::optional<QString>> installedVersion(QUrl program);

    // The version query's outcome: whether the program started and exited
    // with 0, and the version read from what it printed.
    struct VersionReport
    {
        bool runs = false;
        std::optional<QString> version;
    };
    static QCoro::Task<VersionReport> queryVersion(QUrl program);

    // The short version in a version query's output: of the first non-empty
    // line, words split at spaces, the third word after "name version", else
    // the second, else the only one; a leading "v" and everything from the
    // first "-" dropped; a version when it then begins with a digit.
    static std::optional<QString> parseVersion(const QString &output);
};
