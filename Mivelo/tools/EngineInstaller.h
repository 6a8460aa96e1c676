#pragma once

#include "tools/ReleaseService.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class EngineManager;

// Puts the current Linux release of the download engine (yt-dlp) into the
// "Engine" folder: finds the newest release tag from where the latest-release
// page redirects, downloads the release's program ("yt-dlp_linux", or
// "yt-dlp_linux_aarch64" on 64-bit Arm) and checks it against the release's
// "SHA2-256SUMS", stages it executable beside the installed copy, proves that
// it starts, and only then renames it into place.
//
// The installation throws nothing: it reports through the tool manager's
// state (the engine's status while it runs and after a failure, the update
// error when a working copy survives a failure, the download's progress) and
// "lastEngineUpdateCheck" after a success, and detects the tools again at
// the end. Callers go through EngineManager::installYTDLP, which keeps two
// installations from overlapping.
class EngineInstaller
{
public:
    EngineInstaller() = delete;

    // The release asset of this build's processor.
    static QString assetName(bool arm);
    static QString assetName();

    // The installation itself, on the manager's state. Never fails.
    static QCoro::Task<void> run(EngineManager &manager);

    // The newest release's tag, read from the address the latest-release
    // page redirects to; none when it cannot be read.
    static QCoro::Task<std::optional<QString>> latestEngineTag(ReleaseService service, QUrl latestReleasePage);

    // The tag a release page's address names ("…/releases/tag/<tag>"): the
    // host must be the release host exactly, the path must have more than two
    // components, the next-to-last must be "tag" and the last not empty.
    static std::optional<QString> tagFromReleaseURL(const QUrl &address, const QUrl &releaseHost);

    // The address of a release asset: of the release with the tag (encoded,
    // "/" included), or of the latest release without one.
    static QUrl releaseAssetURL(const ReleaseService &service, const QString &name, const std::optional<QString> &tag);

    // The expected digest of the asset in a checksum list, in lower case: the
    // first line of exactly two fields whose second is the name and whose
    // first is 64 characters long; none when no line matches.
    static std::optional<QString> expectedChecksum(const QString &name, const QString &list);
};
