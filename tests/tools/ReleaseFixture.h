/*
 * The free helpers read, write and compare files, several of them in the engine folder, and the
 * class turns a test server into the places the installer downloads from. A test calls a publish
 * method, which registers a redirect, the file behind it and its checksum, then passes
 * `configuration()` or `service()` to the code under test, whose requests land on those routes.
 * Tests that need a broken publisher register one path again afterwards, so the order of calls
 * matters. The object owns the server and has to live as long as requests are made.
 */
#pragma once

// A local server that stands in for the tools' publishers (the engine's and
// deno's releases on the code-hosting service, its REST interface, the
// FFmpeg build server), with archives made at test time, for the tests of the
// installers.

#include "platform/UserDefaults.h"
#include "support/TestArchive.h"
#include "support/TestHttpServer.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineInstaller.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace ToolTest {

using namespace std::chrono_literals;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

inline QString engineFile(const QString &name)
{
    return EngineManager::engineDirectory() + QLatin1Char('/') + name;
}

// The permission bits of a file.
inline int modeOf(const QString &path)
{
    // The word `struct` is needed because the function `stat` hides the type of the same name.
    struct stat status {};
    // A file that cannot be examined gives -1, which no masked mode can equal, so a comparison
    // with 0755 fails for a missing file.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100755 becomes 0755.
    return int(status.st_mode & 07777);
}

// A file that cannot be opened gives empty bytes, the same as an empty file; check for existence
// separately where the difference matters.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folder first, because opening a file does not, and replaces earlier contents.
inline void writeFile(const QString &path, const QByteArray &bytes, bool executable = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    // Closing flushes the bytes before anyone runs the file; Linux also refuses to execute a
    // program that is still open for writing.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Every file of the "Engine" folder with its contents: what a failure must
// leave as it was.
inline QMap<QString, QByteArray> engineFolderContents()
{
    // Keyed by name, so two snapshots compare equal whatever order the folder is listed in.
    QMap<QString, QByteArray> contents;
    const QDir folder(EngineManager::engineDirectory());
    // Hidden files are included so that a leftover such as `.install-pending` shows up as a
    // difference; subfolders are not looked into.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        contents.insert(name, readFile(folder.filePath(name)));
    return contents;
}

// Holds the server with its routes and the last engine program served. The static path helpers
// take their file names from the installers, so that routes and requests agree on each processor
// type.
class Publishers
{
public:
    TestHttpServer server;

    // The manager's configuration: tools are searched only in `searchFolder`
    // (none: nowhere), every publisher is the local server.
    EngineManager::Configuration configuration(const QStringList &searchFolders = {}) const
    {
        // Starting from the standard values keeps the defaults of the fields not set below.
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = searchFolders;
        configuration.releaseWebHost = server.url(QStringLiteral("/"));
        configuration.releaseAPIHost = server.url(QStringLiteral("/"));
        configuration.ffmpegBuildHost = server.url(QStringLiteral("/"));
        // Clearing the path leaves scheme, host and port, since the routes' own paths already
        // begin with a slash.
        configuration.releaseWebHost.setPath(QString());
        configuration.releaseAPIHost.setPath(QString());
        configuration.ffmpegBuildHost.setPath(QString());
        // Polling each 20 ms within a limit of 20 s leaves room for about a thousand polls, so a
        // test waits briefly without giving up early.
        configuration.idlePollInterval = 20ms;
        configuration.idleGiveUp = 20s;
        configuration.downloadLimits.lookupTimeout = 10s;
        configuration.downloadLimits.transferTimeout = 10s;
        return configuration;
    }

    ReleaseService service() const
    {
        // Built from `configuration()`, so a service used directly has the hosts and limits that a
        // manager would get.
        const EngineManager::Configuration c = configuration();
        return ReleaseService({c.releaseWebHost, c.releaseAPIHost, c.ffmpegBuildHost}, c.downloadLimits);
    }

    // --- The engine ----------------------------------------------------------

    static QString engineAsset() { return EngineInstaller::assetName(); }
    static QString releasePath(const QString &rest) { return QStringLiteral("/yt-dlp/yt-dlp/releases/") + rest; }

    // Publishes a release of the engine: a program that prints `tag`, its
    // line in the checksum list (or the list given), the latest-release
    // redirect and the REST answer.
    void publishEngine(const QString &tag, std::optional<QByteArray> program = std::nullopt,
                       std::optional<QByteArray> sums = std::nullopt)
    {
        const QByteArray bytes = program.value_or(TestSupport::versionScript(tag.toUtf8()));
        // Kept so that a test can compare an installed engine with the bytes served, including a
        // program it passed in itself.
        engineProgram = bytes;
        server.route(releasePath(QStringLiteral("latest")), HttpResponse::redirect(releasePath(QStringLiteral("tag/")) + tag));
        server.route(releasePath(QStringLiteral("tag/")) + tag, HttpResponse::html(QStringLiteral("<html>release</html>")));
        server.route(releasePath(QStringLiteral("download/%1/%2").arg(tag, engineAsset())), HttpResponse::bytes(bytes));
        // The digest is taken from the bytes served, so a custom `program` still matches unless
        // `sums` is given too. Another file's line comes first, so a reader that takes the first
        // digest without matching the name fails.
        const QByteArray list = sums.value_or(TestSupport::sha256Hex("other") + "  yt-dlp.tar.gz\n" + TestSupport::sha256Hex(bytes)
                                              + "  " + engineAsset().toUtf8() + "\n");
        server.route(releasePath(QStringLiteral("download/%1/SHA2-256SUMS").arg(tag)), HttpResponse::text(QString::fromUtf8(list)));
        server.route(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"),
                     HttpResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("tag_name"), tag}}).toJson()));
    }
    QByteArray engineProgram;

    // --- FFmpeg ----------------------------------------------------------------

    static QString ffmpegRedirect(const QString &program)
    {
        // The installer's own address list supplies the path, so the route follows the processor
        // type; only the path is used, so the service needs no hosts.
        const QList<QUrl> addresses =
            ComponentInstaller::downloadURLs(ReleaseService({}, {}), ComponentInstaller::buildIsArm(), ManagedComponent::ffmpeg);
        // The first address belongs to ffmpeg and the second to ffprobe; a name other than
        // "ffmpeg" selects the second.
        return addresses.at(program == QLatin1String("ffmpeg") ? 0 : 1).path();
    }

    // Publishes a build in the folder (whose name ends with "_" and the
    // version): archives of the two programs (or those given) with their
    // checksum files.
    void publishFFmpeg(const QString &folder, const QByteArray &version, std::optional<QByteArray> ffmpegZip = std::nullopt,
                       std::optional<QByteArray> ffprobeZip = std::nullopt)
    {
        const QByteArray archives[] = {
            ffmpegZip.value_or(TestSupport::programArchive(QStringLiteral("ffmpeg"), "ffmpeg version " + version + "-static x")),
            ffprobeZip.value_or(TestSupport::programArchive(QStringLiteral("ffprobe"), "ffprobe version " + version + "-static x")),
        };
        const QString programs[] = {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")};
        // The two arrays are read by the same index, so their order must stay the same.
        for (int i = 0; i < 2; ++i) {
            const QString file = QStringLiteral("/builds/%1/%2.zip").arg(folder, programs[i]);
            // With the folder `build_2_7.1` the redirect leads to
            // `/builds/build_2_7.1/ffmpeg.zip`, an address from which the version can be read.
            server.route(ffmpegRedirect(programs[i]), HttpResponse::redirect(file));
            server.route(file, HttpResponse::bytes(archives[i], "application/zip"));
            // This checksum lies beside the final file, whereas deno's lies beside the redirecting
            // address. It is computed from the archive served, so a replaced archive still passes
            // the digest check.
            server.route(file + QStringLiteral(".sha256"),
                         HttpResponse::text(QString::fromLatin1(TestSupport::sha256Hex(archives[i]) + "  " + programs[i].toUtf8() + ".zip\n")));
        }
    }
    QString ffmpegFile(const QString &folder, const QString &program) const
    {
        return QStringLiteral("/builds/%1/%2.zip").arg(folder, program);
    }

    // --- deno ----------------------------------------------------------------------

    static QString denoLatest()
    {
        return ComponentInstaller::downloadURLs(ReleaseService({}, {}), ComponentInstaller::buildIsArm(), ManagedComponent::deno)
            .constFirst()
            .path();
    }

    void publishDeno(const QString &tag, std::optional<QByteArray> zip = std::nullopt,
                     std::optional<QByteArray> checksum = std::nullopt)
    {
        // `mid(1)` drops the leading "v": the tag `v2.1.4` gives a program that prints `deno 2.1.4
        // (stable, release)`.
        const QByteArray archive = zip.value_or(
            TestSupport::programArchive(QStringLiteral("deno"), "deno " + tag.mid(1).toUtf8() + " (stable, release)"));
        // The last piece of the path is the file name, which varies with the processor type.
        const QString name = denoLatest().section(QLatin1Char('/'), -1);
        const QString file = QStringLiteral("/denoland/deno/releases/download/%1/%2").arg(tag, name);
        server.route(denoLatest(), HttpResponse::redirect(file));
        server.route(file, HttpResponse::bytes(archive, "application/zip"));
        server.route(denoLatest() + QStringLiteral(".sha256sum"),
                     HttpResponse::text(QString::fromLatin1(checksum.value_or(TestSupport::sha256Hex(archive) + "  " + name.toUtf8()))));
        server.route(QStringLiteral("/repos/denoland/deno/releases/latest"),
                     HttpResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("tag_name"), tag}}).toJson()));
    }

    // Requests for a path, any method.
    int requestsFor(const QString &path) const { return int(server.requestsFor(path.toUtf8()).size()); }
};

} // namespace ToolTest
