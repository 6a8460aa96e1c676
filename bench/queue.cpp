// The download queue with a list of 10,000 items against the same queue with
// an empty list, measured in one run: the cost of one scheduler pass, of one
// save of the list, of one check of the completed files, and the memory an
// item takes. Also shows that progress reports never lead to a save.
#include "analysis/ExtractionService.h"
#include "browser/CookieExporter.h"
#include "model/DownloadProgress.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "queue/SpeedMeter.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int itemCount = 10'000;
constexpr int limit = 8;

DownloadItem::Record sampleRecord(int i)
{
    DownloadItem::Record record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceURL = QUrl(QStringLiteral("https://www.example.com/watch?v=%1").arg(i));
    MediaCandidate candidate;
    candidate.title = QStringLiteral("Video number %1 – a title of ordinary length").arg(i);
    candidate.pageURL = record.sourceURL;
    candidate.mediaURL = record.sourceURL;
    candidate.thumbnailURL = QUrl(QStringLiteral("https://i.example.com/vi/%1/hq.jpg").arg(i));
    candidate.duration = 120.5 + i;
    candidate.uploader = QStringLiteral("Channel %1").arg(i % 50);
    candidate.height = 1080;
    for (int f = 0; f < 4; ++f) {
        MediaFormat format;
        format.id = QString::number(137 + f);
        format.label = QStringLiteral("%1p").arg(360 * (f + 1));
        format.height = 360 * (f + 1);
        format.ext = QStringLiteral("mp4");
        format.hasVideo = true;
        format.hasAudio = f == 0;
        format.filesize = 1000000LL * (f + 1);
        candidate.formats.append(format);
    }
    record.candidate = candidate;
    record.title = candidate.title;
    record.thumbnailURL = candidate.thumbnailURL;
    // Mostly finished downloads, some waiting or paused.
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
        record.state = DownloadState::completed;
        record.fileURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Downloads/Video %1.mp4").arg(i));
        record.completedAt = QDateTime::currentDateTimeUtc();
        record.totalBytes = 123456789;
        record.videoCodec = QStringLiteral("h264");
        record.videoWidth = 1920;
        record.videoHeight = 1080;
        break;
    }
    return record;
}

// The median of many runs, in microseconds.
double medianOf(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1e3);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// A queue on its own folder whose saved list holds `records`, with every
// download slot taken (running items without a task), so that a scheduler
// pass looks at every item and starts nothing.
struct Queue
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> manager;

    explicit Queue(const QList<DownloadItem::Record> &records)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*defaults);
        defaults->setInteger(SettingsKey::maxConcurrentDownloads, limit);
        engine = std::make_unique<EngineManager>(*defaults, EngineManager::Configuration::standard());
        extraction = std::make_unique<ExtractionService>(*engine);
        DownloadListStore writer([&] { return records; }, dir.filePath(QStringLiteral("support")));
        writer.save();
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, CookieExporter::standard(),
                                                    dir.filePath(QStringLiteral("support")));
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
        records.append(sampleRecord(i));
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

    const double scheduleEmpty = medianOf(2001, [&] { empty->manager->schedule(); });
    const double scheduleFull = medianOf(201, [&] { full->manager->schedule(); });
    const double saveEmpty = medianOf(51, [&] { empty->manager->save(); });
    const double saveFull = medianOf(7, [&] { full->manager->save(); });
    const double checkEmpty = medianOf(2001, [&] { empty->manager->refreshMissingFiles(); });
    const double checkFull = medianOf(21, [&] { full->manager->refreshMissingFiles(); });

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
    const double report = medianOf(20001, [&] {
        DownloadProgress progress;
        bytes += 65536;
        progress.downloaded = bytes;
        progress.total = 1'000'000'000;
        DownloadManager::apply(progress, *running, meter);
    });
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
    std::printf("  progress report:       %8.2f us; one save costs %.0f reports; saves after 20001 reports: %d%s\n",
                report, saveFull / report, saves, pending ? " (one pending)" : ", none pending");
    std::fflush(stdout);
    return 0;
}
