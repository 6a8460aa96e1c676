// What finishing a download costs the main thread when no conversion
// question or conversion follows, with 10,000 items in the list, against
// the same downloads in a queue with an empty list and against one plain
// save of the 10,000 items, all measured in one run.
//
// Each round queues the same small media files (served over the loopback
// by the test server, fetched by the direct downloader, no FFmpeg: nothing
// is probed or converted) in both queues, one queue after the other, taking
// turns at going first, and waits until every download has completed. The
// delayed save of the list is put off past the end of the run: only saves
// made at once are counted and timed. A 1 ms timer on the main thread
// measures its longest stall.
// Prints the saves made at once per finished download (goal 0), the wall
// time of the full list against the empty one (goal near 1) and the longest
// stall against one plain save of the full list (goal well under 1: a save
// at every finished download makes it 1 or more).
// Usage: bench_finished_downloads [downloads per round] (default 30).
#include "BenchQueue.h"
#include "SampleRecords.h"
#include "support/BenchTiming.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace TestSupport;

namespace {

constexpr int itemCount = 10'000;
constexpr int rounds = 5;
constexpr qint64 fileSize = 256 * 1024;
constexpr int roundTimeout = 120'000;

// A queue whose delayed save comes after the end of the run; counts the
// saves made at once.
struct Queue : BenchQueue
{
    int savesAtOnce = 0;

    explicit Queue(const QList<DownloadItem::Record> &records)
        : BenchQueue(records)
    {
        manager->store().setSaveDelay(std::chrono::hours(1));
        QObject::connect(&manager->store(), &DownloadListStore::saved, [this] { ++savesAtOnce; });
    }
};

struct Round
{
    double seconds = -1; // negative: a download did not complete
    double longestStallMs = 0;
};

// Queues `count` downloads of `address` and waits until they have all
// completed; then removes them with their files, so that the next round
// finds the list as it was.
Round finish(Queue &queue, const QUrl &address, const QUrl &page, int count)
{
    QList<MediaCandidate> candidates;
    for (int i = 0; i < count; ++i) {
        MediaCandidate candidate;
        candidate.title = QStringLiteral("Bench %1").arg(i);
        candidate.pageURL = page;
        candidate.mediaURL = address;
        candidate.kind = MediaKind::direct;
        candidate.origin = MediaOrigin::html;
        candidate.fileExtension = QStringLiteral("mp4");
        candidates.append(candidate);
    }
    DownloadManager &manager = *queue.manager;
    const auto finished = [&] {
        for (qsizetype i = 0; i < count; ++i) {
            const DownloadItem *item = manager.items().at(i);
            if (!item->state().isFinished() || manager.hasTask(item))
                return false;
        }
        return true;
    };

    Round round;
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        round.longestStallMs = std::max(round.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
        if (finished() || clock.elapsed() > roundTimeout)
            loop.quit();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    manager.addCandidates(candidates, DownloadOptions::current(*queue.defaults));
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();

    const QList<DownloadItem *> added = manager.items().mid(0, count);
    const bool completed = std::all_of(added.cbegin(), added.cend(), [](const DownloadItem *item) {
        return item->state().is(DownloadState::completed);
    });
    if (completed)
        round.seconds = seconds;
    else
        std::fprintf(stderr, "a download did not complete\n");
    manager.remove(added);
    QDir(queue.downloads()).removeRecursively();
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;

    const QString file = TestMedia::patternFile(fileSize);
    if (file.isEmpty())
        return 1;
    TestHttpServer server;
    server.route(QStringLiteral("/clip.mp4"), HttpResponse::file(file, "video/mp4"));
    server.route(QStringLiteral("/page.html"), HttpResponse::html(QStringLiteral("<html></html>")));
    const QUrl address = server.url(QStringLiteral("/clip.mp4"));
    const QUrl page = server.url(QStringLiteral("/page.html"));

    QList<DownloadItem::Record> records;
    records.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i)
        records.append(sampleRecord(i));
    Queue full(records);
    Queue empty({});
    const double plainSaveMs = bestOf(5, [&] { full.manager->save(); });
    full.savesAtOnce = 0;

    std::vector<double> fullSeconds;
    std::vector<double> emptySeconds;
    std::vector<double> ratios;
    double fullStall = 0;
    double emptyStall = 0;
    for (int i = 0; i < rounds; ++i) {
        Round withFull;
        Round withEmpty;
        if (i % 2 == 0) {
            withFull = finish(full, address, page, count);
            withEmpty = finish(empty, address, page, count);
        } else {
            withEmpty = finish(empty, address, page, count);
            withFull = finish(full, address, page, count);
        }
        if (withFull.seconds < 0 || withEmpty.seconds < 0)
            return 1;
        fullSeconds.push_back(withFull.seconds);
        emptySeconds.push_back(withEmpty.seconds);
        ratios.push_back(withFull.seconds / withEmpty.seconds);
        fullStall = std::max(fullStall, withFull.longestStallMs);
        emptyStall = std::max(emptyStall, withEmpty.longestStallMs);
    }

    const double finishedDownloads = double(rounds) * count;
    std::printf("finishing %d downloads (%lld KiB each, no conversion follows) per round, %d rounds, each queue "
                "first in turn\n",
                count, static_cast<long long>(fileSize / 1024), rounds);
    std::printf("  one plain save of the %d-item list:  %8.1f ms (reference)\n", itemCount, plainSaveMs);
    std::printf("  saves made at once per finished download: %.2f with %d items, %.2f with an empty list (goal 0)\n",
                full.savesAtOnce / finishedDownloads, itemCount, empty.savesAtOnce / finishedDownloads);
    std::printf("  wall time of a round: %.3f s with %d items, %.3f s with an empty list\n", median(fullSeconds),
                itemCount, median(emptySeconds));
    std::printf("  wall time ratio full/empty list: %.2f (median of rounds; goal near 1)\n", median(ratios));
    std::printf("  longest main-thread stall: %.1f ms with %d items, %.1f ms with an empty list\n", fullStall,
                itemCount, emptyStall);
    std::printf("  longest stall / one plain save: %.2f (goal well under 1)\n", fullStall / plainSaveMs);
    std::fflush(stdout);
    return 0;
}
