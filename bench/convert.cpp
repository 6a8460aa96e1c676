// One conversion of a downloaded video through the queue (the codec probe,
// which the start's codec back-fill has answered already, the encoder test,
// FFmpeg with its progress read line by line, the file placed and the list
// saved), against the same FFmpeg command run by hand in the same run.
// Prints the ratio of the best times; the goal is 1.02 or less. Shown too:
// the same command through the tool runner alone, a conversion of a file
// that nothing has probed before (which pays for one ffprobe run), and the
// CPU time the programs of each way took.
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
#include <functional>

#include <sys/resource.h>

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

// The CPU time, user and system, of every child that has ended so far.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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

    // Two completed items per round, each with its own copy of the video:
    // "clip" items of an older list, whose frame size the codec back-fill
    // reads at the start, and "fresh" items whose video details are stored,
    // so that nothing has probed their files before their conversion.
    const QString downloads = dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    QList<DownloadItem::Record> records;
    for (const QString &kind : {QStringLiteral("clip"), QStringLiteral("fresh")}) {
        for (int round = 0; round < rounds; ++round) {
            const QString file = downloads + QStringLiteral("/%1%2.webm").arg(kind).arg(round);
            QFile::copy(source, file);
            DownloadItem::Record record;
            record.id = QUuid::createUuid();
            record.createdAt = QDateTime::currentDateTimeUtc();
            record.sourceURL = WebAddress(QStringLiteral("https://example.test/%1%2").arg(kind).arg(round));
            record.state = DownloadState::completed;
            record.title = kind + QString::number(round);
            record.fileURL = QUrl::fromLocalFile(file);
            record.videoCodec = QStringLiteral("vp9");
            if (kind == QLatin1String("fresh")) {
                record.videoWidth = 640;
                record.videoHeight = 360;
            }
            records.append(record);
        }
    }
    const QString support = dir.filePath(QStringLiteral("support"));
    QDir().mkpath(support);
    DownloadListStore([&records] { return records; }, support).save();
    DownloadManager manager(engine, extraction, defaults, CookieExporter::standard(), support);
    // The back-fill has read the older items before the first round.
    waitUntil([&] {
        return std::all_of(manager.items().cbegin(), manager.items().cend(),
                           [](const DownloadItem *item) { return item->videoHeight().has_value(); });
    });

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

    // The best wall time of each way, and the least CPU time its programs
    // took (FFmpeg and ffprobe): on a busy machine the CPU time shows what a
    // way costs when the wall time is blurred by the machine's other work.
    struct Best
    {
        double wall = 1e100;
        double cpu = 1e100;
    };
    Best queue;
    Best fresh;
    Best hand;
    Best runner;
    const auto timed = [](Best &best, const std::function<bool()> &work) {
        const double cpuBefore = childrenCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const bool ok = work();
        best.wall = std::min(best.wall, clock.nsecsElapsed() / 1e6);
        best.cpu = std::min(best.cpu, childrenCpuSeconds() - cpuBefore);
        return ok;
    };
    for (int round = 0; round < rounds; ++round) {
        const std::function<bool()> byHandRun = [&] { return timed(hand, [&] { return run(ffmpeg, arguments); }); };
        const auto conversion = [&](Best &best, const QString &title) {
            DownloadItem *item = nullptr;
            for (DownloadItem *candidate : manager.items()) {
                if (candidate->title() == title)
                    item = candidate;
            }
            return timed(best, [&] {
                manager.convertToHEVC({item});
                waitUntil([&] { return !manager.hasTask(item); });
                return item->fileURL() && item->fileURL()->toLocalFile().endsWith(QLatin1String(" (HEVC).mp4"));
            });
        };
        const std::function<bool()> queueRun = [&] { return conversion(queue, QStringLiteral("clip%1").arg(round)); };
        const std::function<bool()> freshRun = [&] { return conversion(fresh, QStringLiteral("fresh%1").arg(round)); };
        const std::function<bool()> runnerRun = [&] {
            return timed(runner, [&] {
                const ProcessRunner::Output output =
                    QCoro::waitFor(ProcessRunner::run(ffmpeg, arguments, false, [](const QString &) {}));
                return output.status == 0;
            });
        };
        // The four ways take turns in going first, second and last, so that
        // a busy machine, or one that slows down as it warms up, weighs on
        // all alike.
        const std::function<bool()> ways[] = {byHandRun, queueRun, runnerRun, freshRun};
        bool ok = true;
        for (int turn = 0; turn < 4 && ok; ++turn)
            ok = ways[(round + turn) % 4]();
        if (!ok) {
            fprintf(stderr, "a conversion failed\n");
            return 1;
        }
    }

    const char *encoderName = encoder.kind == AV1Converter::Encoder::Kind::vaapiHEVC ? "hevc_vaapi"
                              : encoder.kind == AV1Converter::Encoder::Kind::x265    ? "libx265"
                                                                                     : "libx264";
    printf("conversion of %d s of 640x360 VP9 with %s, best of %d\n", seconds, encoderName, rounds);
    printf("  by hand      %8.1f ms  %6.2f s CPU\n", hand.wall, hand.cpu);
    printf("  queue        %8.1f ms  %6.2f s CPU\n", queue.wall, queue.cpu);
    printf("  tool runner  %8.1f ms  %6.2f s CPU\n", runner.wall, runner.cpu);
    printf("  queue, file not probed before  %8.1f ms  %6.2f s CPU\n", fresh.wall, fresh.cpu);
    printf("  ratio queue, file not probed before / by hand: %.3f, CPU %.3f\n", fresh.wall / hand.wall,
           fresh.cpu / hand.cpu);
    printf("  ratio tool runner / by hand: %.3f, CPU %.3f\n", runner.wall / hand.wall, runner.cpu / hand.cpu);
    printf("  ratio queue / by hand CPU: %.3f\n", queue.cpu / hand.cpu);
    printf("  ratio queue / by hand: %.3f (goal 1.02 or less)\n", queue.wall / hand.wall);
    return 0;
}
