// Loading and saving the download list against a bare QJsonDocument parse
// and write of the same file, for 1,000 and 10,000 items.
#include "queue/DownloadListStore.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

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
    candidate.subtitles = QList<SubtitleTrack>{{QStringLiteral("en"), QStringLiteral("English"), false}};
    record.candidate = candidate;
    record.state = DownloadState::completed;
    record.title = candidate.title;
    record.thumbnailURL = candidate.thumbnailURL;
    record.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Downloads/Video %1.mp4").arg(i));
    record.completedAt = QDateTime::currentDateTimeUtc();
    record.totalBytes = 123456789;
    record.fraction = 1.0;
    record.downloadedBytes = 123456789;
    record.videoCodec = QStringLiteral("h264");
    record.videoWidth = 1920;
    record.videoHeight = 1080;
    return record;
}


void measure(int count)
{
    QTemporaryDir dir;
    QList<DownloadItem::Record> records;
    for (int i = 0; i < count; ++i)
        records.append(sampleRecord(i));
    DownloadListStore store([&] { return records; }, dir.path());
    store.save();
    const QString path = store.listPath();

    const int runs = count >= 10000 ? 3 : 10;
    const double load = TestSupport::bestOf(runs, [&] {
        if (store.load().size() != count)
            qFatal("load lost records");
    });
    const double save = TestSupport::bestOf(runs, [&] { store.save(); });

    // The same file, parsed and written back by QJsonDocument alone.
    const double bareLoad = TestSupport::bestOf(runs, [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (document.array().size() != count)
            qFatal("bare parse lost records");
    });
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    const double bareSave = TestSupport::bestOf(runs, [&] {
        QFile out(copy);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(document.toJson(QJsonDocument::Compact));
    });

    std::printf("%6d items (%.1f MB): load %.1f ms / bare parse %.1f ms = %.2fx;  save %.1f ms / bare write %.1f ms = %.2fx\n",
                count, file.size() / 1e6, load, bareLoad, load / bareLoad, save, bareSave, save / bareSave);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    measure(1000);
    measure(10000);
    return 0;
}
