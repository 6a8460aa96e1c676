#pragma once

// The real queue of the sound tests (RealQueue) with the ways a stream
// reaches it, and the cookies the browser gives the engine.

#include "analysis/CandidateRefinement.h"
#include "analysis/CookieExporter.h"
#include "support/Await.h"
#include "support/RealQueue.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace TestSupport {

// How long one download of the sound tests may take, on a busy machine.
inline constexpr int soundDownloadTimeout = 180'000;

// Whether yt-dlp and FFmpeg are installed, as the sound tests need them.
inline bool soundToolsInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Gives the engine a cookie file with one cookie for every page, as the
// browser's cookies of the page's site reach it.
class GivenCookies final : public CookieExporter
{
public:
    // The cookie `name`=`value` of the host `host`, kept in `folder`.
    GivenCookies(QString folder, QByteArray host, QByteArray name, QByteArray value)
        : m_folder(std::move(folder)), m_line(host + "\tFALSE\t/\tFALSE\t0\t" + name + '\t' + value + '\n')
    {
    }

    QCoro::Task<std::optional<QUrl>> exportCookies(QUrl) override
    {
        const QString path = m_folder + QStringLiteral("/cookies-%1.txt").arg(m_count++);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            co_return std::nullopt;
        file.write("# Netscape HTTP Cookie File\n\n" + m_line);
        co_return QUrl::fromLocalFile(path);
    }

private:
    QString m_folder;
    QByteArray m_line;
    int m_count = 0;
};

// The HLS stream at `master`, found on `page` by `origin`, with its master
// unread.
inline MediaCandidate unreadStream(const QUrl &master, const QUrl &page, MediaOrigin origin)
{
    MediaCandidate stream;
    stream.title = QStringLiteral("Diretta");
    stream.kind = MediaKind::hls;
    stream.origin = origin;
    stream.mediaURL = master;
    stream.pageURL = page;
    return stream;
}

// Adds the stream at `master` to the queue as a user does: typed in the
// sheet at the automatic quality ("typed") or with the quality `height`
// picked ("picked"), or picked in the browser on a page with that quality
// and shown in the sheet ("browser") or queued at once, the sheet being off
// ("browser, at once"). Or found in the code of the page at `page`, which
// the analysis reads ("page"), or by the web view of the page's deep scan
// ("web view"), its master read by the analysis, at the automatic quality.
// Or queued as nothing read its master: a stream found on a page whose
// master could not be read, or such an item restored from the list, at the
// automatic quality ("unread") or with that quality ("unread, picked").
// `chosen`: the audio language chosen for this download (none when
// empty), where the download is added with its options. Returns the item;
// null when the analysis did not find the stream as the way expects.
inline DownloadItem *addedAs(RealQueue &real, const QString &way, const QUrl &master, const QUrl &page, int height,
                             const QString &chosen = QString())
{
    const QString picked = QStringLiteral("height:%1").arg(height);
    DownloadOptions options = DownloadOptions::current(*real.defaults);
    if (!chosen.isEmpty())
        options.audioLanguageValue = chosen;
    if (way.startsWith(u"unread")) {
        const MediaCandidate found = unreadStream(master, page, MediaOrigin::html);
        QHash<QUuid, QString> formats;
        if (way.endsWith(u"picked"))
            formats.insert(found.id, picked);
        real.manager->addCandidates({found}, options, formats);
    } else if (way == u"typed") {
        real.manager->addURL(master);
    } else if (way == u"picked") {
        const ExtractionResult result = await(real.extraction->analyze(master, false));
        if (result.candidates.size() != 1)
            return nullptr;
        const MediaCandidate &candidate = result.candidates.first();
        real.manager->addCandidates({candidate}, options, {{candidate.id, picked}});
    } else if (way == u"page") {
        const ExtractionResult result = await(real.extraction->analyze(page, false));
        if (result.candidates.size() != 1 || result.candidates.first().kind != MediaKind::hls
            || result.candidates.first().origin != MediaOrigin::html || result.candidates.first().formats.isEmpty())
            return nullptr;
        real.manager->addCandidates({result.candidates.first()}, options, {});
    } else if (way == u"web view") {
        // As the analysis' finishing reads a stream its web view caught.
        const MediaCandidate read =
            await(CandidateRefinement::refineHLSMaster(unreadStream(master, page, MediaOrigin::webview)));
        if (read.formats.isEmpty())
            return nullptr;
        real.manager->addCandidates({read}, options, {});
    } else if (way == u"browser, at once") {
        // As the browser hands a stream caught on a page to the queue.
        const MediaCandidate caught = unreadStream(master, page, MediaOrigin::browser);
        real.manager->addCandidates({caught}, options, {{caught.id, picked}});
    } else if (way == u"browser") {
        // As the browser hands a stream caught on a page to the sheet.
        const MediaCandidate resolved =
            await(real.extraction->resolve(unreadStream(master, page, MediaOrigin::browser)));
        real.manager->addCandidates({resolved}, options, {{resolved.id, picked}});
    } else {
        return nullptr;
    }
    return real.manager->items().isEmpty() ? nullptr : real.manager->items().constFirst();
}

} // namespace TestSupport
