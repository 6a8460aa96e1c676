/*
 * Installs the newest yt-dlp program and tells the tool manager how it went. The release tag is
 * looked up first, because it fixes the addresses of both the program and its checksum list. The
 * download is then hashed, staged and started once on trial before the commit. Errors along the
 * way are gathered in one place, and afterwards the manager detects its tools again, which decides
 * how a failure is shown. The manager may be destroyed during any wait, so it is checked before it
 * is used again.
 */
#include "tools/EngineInstaller.h"

#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"
#include "model/Settings.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineManager.h"
#include "tools/InstallWorkFolder.h"
#include "tools/StagedInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString releaseBase = QStringLiteral("/yt-dlp/yt-dlp/releases/");
const QString checksumList = QStringLiteral("SHA2-256SUMS");
const QString engineName = QStringLiteral("yt-dlp");
const QString transferKey = QStringLiteral("yt-dlp");


} // namespace

QString EngineInstaller::assetName(bool arm)
{
    return arm ? QStringLiteral("yt-dlp_linux_aarch64") : QStringLiteral("yt-dlp_linux");
}

QString EngineInstaller::assetName()
{
    return assetName(ComponentInstaller::buildIsArm());
}

std::optional<QString> EngineInstaller::tagFromReleaseURL(const QUrl &address, const QUrl &releaseHost)
{
    const QString host = address.host(QUrl::FullyEncoded);
    // Both hosts are compared in encoded form, so an international name matches however it was
    // written. A redirect that ends on another host gives no tag.
    if (host.isEmpty() || host != releaseHost.host(QUrl::FullyEncoded))
        return std::nullopt;
    // The leading "/" counts as a component.
    QStringList components = address.path().split(QLatin1Char('/'));
    if (address.path().endsWith(QLatin1Char('/')) && components.size() > 1)
        components.removeLast(); // a trailing "/" adds no component
    // "/releases/tag/1.2" splits into an empty piece, "releases", "tag" and "1.2", and returns
    // "1.2". If the page did not redirect, "/releases/latest" has "releases" before its last piece
    // and gives none.
    if (components.size() <= 2)
        return std::nullopt;
    const QString last = components.constLast();
    if (components.at(components.size() - 2) != QLatin1String("tag") || last.isEmpty())
        return std::nullopt;
    return last;
}

QUrl EngineInstaller::releaseAssetURL(const ReleaseService &service, const QString &name, const std::optional<QString> &tag)
{
    if (tag && !tag->isEmpty()) {
        QUrl url = service.webURL(QString());
        // A "/" inside a tag is encoded as well, so "a/b" becomes "a%2Fb" and stays one path
        // component. Strict mode below takes the text as already encoded; the default mode would
        // encode the percent sign a second time.
        const QByteArray encoded = QUrl::toPercentEncoding(*tag, QByteArray(), "/");
        url.setPath(releaseBase + QStringLiteral("download/") + QString::fromLatin1(encoded) + QLatin1Char('/') + name,
                    QUrl::StrictMode);
        if (url.isValid())
            return url;
    }
    // Reached without a tag, or when the tag makes no valid address, so a failed tag lookup does
    // not stop the installation.
    return service.webURL(releaseBase + QStringLiteral("latest/download/") + name);
}

std::optional<QString> EngineInstaller::expectedChecksum(const QString &name, const QString &list)
{
    qsizetype start = 0;
    // The step at list.size() closes a last line that has no break after it. A "\r\n" pair only
    // adds an empty line, which has no fields and is passed over.
    for (qsizetype i = 0; i <= list.size(); ++i) {
        if (i < list.size() && !isLineBreak(list.at(i)))
            continue;
        const QString line = list.mid(start, i - start);
        start = i + 1;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // The name must match in full, so the line for "yt-dlp_linux_aarch64" is not taken for
        // "yt-dlp_linux". The length test turns away lines whose first field cannot be a SHA-256
        // in hexadecimal.
        if (fields.size() == 2 && fields.at(1) == name && fields.at(0).size() == 64)
            return fields.at(0).toLower();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> EngineInstaller::latestEngineTag(ReleaseService service, QUrl latestReleasePage)
{
    QCoro::Task<std::optional<QUrl>> looking = service.finalAddressOfPage(latestReleasePage);
    const std::optional<QUrl> final = co_await std::move(looking);
    if (!final)
        co_return std::nullopt;
    co_return tagFromReleaseURL(*final, service.hosts().web);
}

QCoro::Task<void> EngineInstaller::run(EngineManager &manager)
{
    // The pointer becomes null when the manager is destroyed. Each wait below is followed by a
    // test of it before the manager is touched, and a wait added here needs the same.
    QPointer<EngineManager> self(&manager);
    const ReleaseService service = manager.releaseService();
    const QString asset = assetName();
    // A new attempt: the last one's failure is no longer kept.
    manager.setEngineInstallFailure(std::nullopt);
    manager.setYtdlpStatus(EngineManager::Status::installing);

    // Declared outside the block, so the error outlives the working folder and the staged files,
    // which are gone before the tools are detected again.
    std::exception_ptr failure;
    {
        InstallWorkFolder workFolder;
        const QString &work = workFolder.path();
        StagedInstall staged(EngineManager::engineDirectory());
        try {
            QCoro::Task<std::optional<QString>> looking = latestEngineTag(service, manager.latestReleasePage());
            const std::optional<QString> tag = co_await std::move(looking);
            if (!self)
                co_return;

            if (!workFolder.create())
                throw GenericError(QCoreApplication::translate("EngineInstaller", "Impossibile creare la cartella %1")
                                       .arg(QDir::toNativeSeparators(work)));
            const QString downloaded = work + QLatin1Char('/') + asset;
            const QUrl address = releaseAssetURL(service, asset, tag);
            // The callback runs during the download, when the manager may already be gone, so it
            // holds the guarded pointer and not a reference.
            ReleaseService::Progress progress = [self, asset](qint64 received, qint64 total) {
                if (self)
                    self->setTransfer(transferKey, EngineManager::Transfer{asset, received, total});
            };
            QCoro::Task<ReleaseService::Answer> downloading = service.download(address, downloaded, progress);
            const ReleaseService::Answer answer = co_await std::move(downloading);
            if (!self)
                co_return;
            if (answer.status != 200)
                throw InstallerFailure(InstallerFailure::http, address.toString());

            std::optional<QString> expected;
            try {
                // The same tag is used as for the program, so the list and the download come from
                // the same release. An error here leaves expected empty and ends in the missing
                // checksum failure.
                QCoro::Task<ReleaseService::Answer> fetching = service.fetch(releaseAssetURL(service, checksumList, tag));
                const ReleaseService::Answer list = co_await std::move(fetching);
                if (list.status == 200)
                    expected = expectedChecksum(asset, QString::fromUtf8(list.body));
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
            if (!expected)
                throw InstallerFailure(InstallerFailure::missingChecksum, asset);
            if (ComponentInstaller::sha256Hex(downloaded) != *expected)
                throw InstallerFailure(InstallerFailure::checksumMismatch, asset);

            // Staged beside the installed copy, executable and on disk; it
            // must start from there before it takes the installed one's place.
            staged.stage(engineName, downloaded);
            // Stays false when the process cannot be started at all, so that case and a non-zero
            // exit status lead to the same failure.
            bool starts = false;
            try {
                const QStringList arguments{QStringLiteral("--version")};
                QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(staged.stagedPath(engineName), arguments, true);
                const ProcessRunner::Output output = co_await std::move(running);
                starts = output.status == 0;
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
            if (!starts)
                throw InstallerFailure(InstallerFailure::doesNotStart, asset);
            staged.commit();
        } catch (...) {
            // A coroutine cannot await inside a catch handler, so the exception is kept and dealt
            // with after the block, where the detection can be awaited.
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    // Clears the download's progress after success and failure alike.
    manager.setTransfer(transferKey, std::nullopt);

    if (!failure) {
        // The date is set only on this path, so a failed attempt does not count as a completed
        // check.
        manager.defaults().setDate(SettingsKey::lastEngineUpdateCheck, manager.now());
        manager.setYtdlpUpdateError(std::nullopt);
        manager.setYtdlpStatus(EngineManager::Status::unknown);
        QCoro::Task<void> detecting = manager.refresh(true);
        co_await std::move(detecting);
        co_return;
    }

    const QString message = QCoreApplication::translate("EngineInstaller", "Installazione del motore di download non riuscita: ")
                            + ComponentInstaller::installerMessage(failure);
    // Ends the installing state and lets the detection find out what is really there. The outcome
    // is written only after it, because the detection sets the status itself.
    manager.setYtdlpStatus(EngineManager::Status::unknown);
    QCoro::Task<void> detecting = manager.refresh(true);
    co_await std::move(detecting);
    if (!self)
        co_return;
    // Ready after a failed attempt means that a working copy is still available, so the message
    // becomes a mere update error. Otherwise there is no usable engine, and the message becomes
    // the status itself.
    if (manager.ytdlpStatus().is(EngineManager::Status::ready)) {
        manager.setYtdlpUpdateError(message);
    } else {
        manager.setYtdlpUpdateError(std::nullopt);
        // Kept through the detections that later passes run (those of
        // component installations among them) until the next attempt.
        manager.setEngineInstallFailure(message);
        manager.setYtdlpStatus(EngineManager::Status::failure(message));
    }
}
