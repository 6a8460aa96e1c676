// One conversion of a downloaded video through the queue (the codec probe,
// the encoder test, FFmpeg with its progress read line by line, the file
// placed and probed again), against the same FFmpeg command run by hand in
// the same run. Prints the ratio of the best times; the goal is 1.02 or less.
// The same command through the tool runner alone is shown too: what the
// queue adds beyond it is the two ffprobe runs, a fixed cost that a longer
// video makes small.
//
//   bench_convert [seconds of video] [rounds]

#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/AV1Converter.h"
#include "queue/ConversionStep.h"
#include "queue/DownloadListStore.h"
#include "queue/DownloadManager.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Runs a program to its end; false when it failed.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void waitUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 12;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        fprintf(stderr, "ffmpeg is missing\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.webm"));
    if (!run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc2=s=640x360:r=30:d=%1").arg(seconds),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-c:v"),
                      QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"), QStringLiteral("realtime"),
                      QStringLiteral("-cpu-used"), QStringLiteral("8"), QStringLiteral("-c:a"), QStringLiteral("libopus"),
                      source})) {
        fprintf(stderr, "the source video could not be made\n");
        return 1;
    }

    UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    Settings::registerDefaults(defaults);
    Settings::setCurrent(AV1KeepOriginal::keep, defaults);
    EngineManager::Configuration configuration = EngineManager::Configuration::standard();
    configuration.searchDirectories = {dir.filePath(QStringLiteral("none"))};
    EngineManager engine(defaults, configuration);
    engine.setFfmpegURL(QUrl::fromLocalFile(ffmpeg));
    // As a detection pass leaves it, so that none runs.
    engine.setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
    ExtractionService extraction(engine, ExtractionService::Stages::none(), CookieExporter::standard());

    // One completed item per round, each with its own copy of the video.
    const QString downloads = dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    QList<DownloadItem::Record> records;
    for (int round = 0; round < rounds; ++round) {
        const QString file = downloads + QStringLiteral("/clip%1.webm").arg(round);
        QFile::copy(source, file);
        DownloadItem::Record record;
        record.id = QUuid::createUuid();
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.sourceURL = WebAddress(QStringLiteral("https://example.test/%1").arg(round));
        record.state = DownloadState::completed;
        record.title = QStringLiteral("clip%1").arg(round);
        record.fileURL = QUrl::fromLocalFile(file);
        record.videoCodec = QStringLiteral("vp9");
        records.append(record);
    }
    const QString support = dir.filePath(QStringLiteral("support"));
    QDir().mkpath(support);
    DownloadListStore([&records] { return records; }, support).save();
    DownloadManager manager(engine, extraction, defaults, CookieExporter::standard(), support);

    // The command the queue runs, for the run by hand.
    const AV1Converter::Encoder encoder = QCoro::waitFor(AV1Converter::chooseEncoder(QUrl::fromLocalFile(ffmpeg)));
    const std::optional<AV1Converter::Streams> streams = QCoro::waitFor(
        AV1Converter::probe(QUrl::fromLocalFile(source), *engine.ffprobeURL()));
    if (!streams) {
        fprintf(stderr, "the source video could not be probed\n");
        return 1;
    }
    const QString byHand = dir.filePath(QStringLiteral("by hand.mp4"));
    const QStringList arguments =
        AV1Converter::ffmpegArguments(QUrl::fromLocalFile(source), QUrl::fromLocalFile(byHand), *streams, encoder);

    double bestQueue = 1e100;
    double bestHand = 1e100;
    double bestRunner = 1e100;
    // The two runs of a round take turns in going first, so that a busy
    // machine weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        const auto byHandRun = [&] {
            QElapsedTimer clock;
            clock.start();
            const bool ok = run(ffmpeg, arguments);
            bestHand = std::min(bestHand, clock.nsecsElapsed() / 1e6);
            return ok;
        };
        const auto queueRun = [&] {
            DownloadItem *item = manager.items().at(rounds - 1 - round);
            QElapsedTimer clock;
            clock.start();
            manager.convertToHEVC({item});
            waitUntil([&] { return !manager.hasTask(item); });
            bestQueue = std::min(bestQueue, clock.nsecsElapsed() / 1e6);
            return item->fileURL() && item->fileURL()->toLocalFile().endsWith(QLatin1String(" (HEVC).mp4"));
        };
        const auto runnerRun = [&] {
            QElapsedTimer clock;
            clock.start();
            const ProcessRunner::Output output =
                QCoro::waitFor(ProcessRunner::run(ffmpeg, arguments, false, [](const QString &) {}));
            bestRunner = std::min(bestRunner, clock.nsecsElapsed() / 1e6);
            return output.status == 0;
        };
        const bool ok = round % 2 ? queueRun() && byHandRun() && runnerRun() : byHandRun() && queueRun() && runnerRun();
        if (!ok) {
            fprintf(stderr, "a conversion failed\n");
            return 1;
        }
    }

    const char *encoderName = encoder.kind == AV1Converter::Encoder::Kind::vaapiHEVC ? "hevc_vaapi"
                              : encoder.kind == AV1Converter::Encoder::Kind::x265    ? "libx265"
                                                                                     : "libx264";
    printf("conversion of %d s of 640x360 VP9 with %s, best of %d\n", seconds, encoderName, rounds);
    printf("  by hand      %8.1f ms\n", bestHand);
    printf("  queue        %8.1f ms\n", bestQueue);
    printf("  tool runner  %8.1f ms\n", bestRunner);
    printf("  ratio queue / by hand: %.3f (goal 1.02 or less)\n", bestQueue / bestHand);
    return 0;
}
