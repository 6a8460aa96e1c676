// The download queue with a list of 10,000 items against the same queue with
// an empty list, measured in one run: the cost of one scheduler pass, of one
// save of the list, of one check of the completed files, and the memory an
// item takes. Also shows that progress reports never lead to a save.
#include "BenchQueue.h"
#include "SampleRecords.h"
#include "download/DownloadProgress.h"
#include "queue/ItemProgress.h"
#include "download/SpeedMeter.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int itemCount = 10'000;
constexpr int limit = 8;

// Mostly finished downloads, some waiting or paused.
DownloadItem::Record queueRecord(int i)
{
    DownloadItem::Record record = sampleRecord(i);
    switch (i % 10) {
    case 0:
        record.state = DownloadState::queued;
        break;
    case 1:
        record.state = DownloadState::paused;
        record.fraction = 0.4;
        record.downloadedBytes = 40'000'000;
        break;
    case 2:
        record.state = DownloadState::failure(QStringLiteral("Il sito ha rifiutato l'accesso (errore 403)."));
        break;
    default:
        break;
    }
    if (!record.state.is(DownloadState::completed)) {
        record.fileURL.reset();
        record.completedAt.reset();
    }
    return record;
}

// The shortest of several runs, in microseconds.
double microseconds(int runs, const std::function<void()> &work)
{
    return TestSupport::bestOf(runs, work) * 1000.0;
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// A queue on its own folder whose saved list holds `records`, with every
// download slot taken (running items without a task), so that a scheduler
// pass looks at every item and starts nothing.
struct Queue : BenchQueue
{
    explicit Queue(const QList<DownloadItem::Record> &records)
        : BenchQueue(records, [](UserDefaults &defaults) {
            defaults.setInteger(SettingsKey::maxConcurrentDownloads, limit);
        })
    {
    }

    void takeEverySlot()
    {
        int taken = 0;
        for (DownloadItem *item : manager->items()) {
            if (taken < limit && item->state().is(DownloadState::completed)) {
                item->setState(DownloadState::downloading);
                ++taken;
            }
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    QList<DownloadItem::Record> records;
    records.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i)
        records.append(queueRecord(i));
    // The same items, loaded by a queue, less an empty queue.
    const size_t before = heapInUse();
    auto empty = std::make_unique<Queue>(QList<DownloadItem::Record>());
    const size_t withEmpty = heapInUse();
    auto full = std::make_unique<Queue>(records);
    const size_t withFull = heapInUse();
    const double emptyQueueBytes = double(withEmpty - before);
    const double perItem = (double(withFull - withEmpty) - emptyQueueBytes) / itemCount;
    empty->takeEverySlot();
    full->takeEverySlot();

    const double scheduleEmpty = microseconds(2001, [&] { empty->manager->schedule(); });
    const double scheduleFull = microseconds(201, [&] { full->manager->schedule(); });
    const double saveEmpty = microseconds(51, [&] { empty->manager->save(); });
    const double saveFull = microseconds(5, [&] { full->manager->save(); });
    const double checkEmpty = microseconds(2001, [&] { empty->manager->refreshMissingFiles(); });
    const double checkFull = microseconds(21, [&] { full->manager->refreshMissingFiles(); });

    // Progress reports change a running item many times a second; none of
    // them may ask for a save of the list.
    DownloadItem *running = nullptr;
    for (DownloadItem *item : full->manager->items()) {
        if (item->state().is(DownloadState::downloading))
            running = item;
    }
    int saves = 0;
    QObject::connect(&full->manager->store(), &DownloadListStore::saved, [&] { ++saves; });
    SpeedMeter meter;
    qint64 bytes = 0;
    constexpr int reports = 20'000;
    const double report = microseconds(5, [&] {
        for (int i = 0; i < reports; ++i) {
            DownloadProgress progress;
            bytes += 65536;
            progress.downloaded = bytes;
            progress.total = 1'000'000'000'000;
            ItemProgress::apply(progress, *running, meter);
        }
    }) / reports;
    QCoreApplication::processEvents();
    const bool pending = full->manager->store().hasPendingSave();

    std::printf("download queue, %d items against an empty list (limit %d, every slot taken)\n", itemCount, limit);
    std::printf("  schedule():            %8.1f us / %6.2f us empty = %7.1fx  (goal: under 1000 us)\n",
                scheduleFull, scheduleEmpty, scheduleFull / scheduleEmpty);
    std::printf("  save():                %8.1f us / %6.2f us empty = %7.1fx\n", saveFull, saveEmpty,
                saveFull / saveEmpty);
    std::printf("  refreshMissingFiles(): %8.1f us / %6.2f us empty = %7.1fx\n", checkFull, checkEmpty,
                checkFull / checkEmpty);
    std::printf("  memory per item:       %8.0f bytes (an empty queue: %.0f bytes)\n", perItem, emptyQueueBytes);
    std::printf("  progress report:       %8.2f us; one save costs %.0f reports; saves after %d reports: %d%s\n",
                report, saveFull / report, 5 * reports, saves, pending ? " (one pending)" : ", none pending");
    std::fflush(stdout);
    return 0;
}
