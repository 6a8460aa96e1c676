// The stream copy (downloadStream: reading the source's text, FFmpeg with
// its progress read line by line, the log entry and the placement) against
// FFmpeg run by hand with the same mapping, in the same run, on streams the
// test server serves over the loopback from a thread of its own:
//   1. a DASH manifest of two pictures (1280x720, 640x360) and one sound:
//      the copy reads the manifest and maps the tallest picture with the
//      sound, without listing it first;
//   2. an HLS media playlist (1280x720 and sound): nothing to choose;
//   3. an HLS master that no analysis has read (two variants): the copy
//      still has FFmpeg list it first, as FFmpeg by hand would need to.
// Shown beside each: FFmpeg by hand listing the source and then copying it,
// which is what the copy did before for 1 and 2. The three ways take turns
// at going first; printed are the medians of their wall times and CPU
// times (this process's, whose server thread serves every way alike, and
// FFmpeg's) and of their ratios to FFmpeg by hand's copy in the same round.
// The goal: the copy takes 1.05 times the wall time of FFmpeg by hand doing
// the same (copying for 1 and 2, listing then copying for 3) or less. On a
// busy machine the CPU times show what a way costs when its wall time is
// blurred.
//
//   bench_stream_copy [seconds of video] [rounds]   (defaults 30 and 5)

#include "BenchServer.h"
#include "download/StreamCopy.h"
#include "support/Await.h"
#include "support/BenchTiming.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

using namespace TestSupport;

namespace {

double seconds(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

// Runs FFmpeg to its end (the server is on another thread); its error
// output, or nothing when it failed.
std::optional<QByteArray> runFFmpeg(const QString &ffmpeg, const QStringList &arguments, bool mayFail = false)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(ffmpeg, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    if (process.exitCode() != 0 && !mayFail)
        return std::nullopt;
    return process.readAllStandardError();
}

// The source videos, made once per run with FFmpeg.
bool makeSources(const QString &ffmpeg, const QString &root, int length)
{
    const QStringList input{QStringLiteral("-v"),
                            QStringLiteral("error"),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(length),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(length)};
    const QStringList ladder{QStringLiteral("-filter_complex"),
                             QStringLiteral("[0:v]split=2[high][low0];[low0]scale=640:360[low]")};
    const QStringList codecs{QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
                             QStringLiteral("veryfast"), QStringLiteral("-g"),      QStringLiteral("50"),
                             QStringLiteral("-keyint_min"), QStringLiteral("50"), QStringLiteral("-sc_threshold"),
                             QStringLiteral("0"),        QStringLiteral("-c:a"),    QStringLiteral("aac"),
                             QStringLiteral("-b:a"),     QStringLiteral("128k")};
    const QStringList hls{QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("2"),
                          QStringLiteral("-hls_playlist_type"), QStringLiteral("vod")};
    for (const QString &folder : {QStringLiteral("dash"), QStringLiteral("media"), QStringLiteral("master")})
        QDir(root).mkpath(folder);
    return runFFmpeg(ffmpeg,
                     input + ladder
                         + QStringList{QStringLiteral("-map"), QStringLiteral("[low]"), QStringLiteral("-map"),
                                       QStringLiteral("[high]"), QStringLiteral("-map"), QStringLiteral("1:a")}
                         + codecs
                         + QStringList{QStringLiteral("-f"), QStringLiteral("dash"), QStringLiteral("-seg_duration"),
                                       QStringLiteral("2"), QStringLiteral("-adaptation_sets"),
                                       QStringLiteral("id=0,streams=v id=1,streams=a"),
                                       root + QStringLiteral("/dash/manifest.mpd")})
        && runFFmpeg(ffmpeg,
                     input
                         + QStringList{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                                       QStringLiteral("1:a")}
                         + codecs + hls
                         + QStringList{QStringLiteral("-hls_segment_filename"),
                                       root + QStringLiteral("/media/segment%d.ts"),
                                       root + QStringLiteral("/media/index.m3u8")})
        && runFFmpeg(ffmpeg,
                     input + ladder
                         + QStringList{QStringLiteral("-map"), QStringLiteral("[high]"), QStringLiteral("-map"),
                                       QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("[low]"),
                                       QStringLiteral("-map"), QStringLiteral("1:a")}
                         + codecs + hls
                         + QStringList{QStringLiteral("-master_pl_name"), QStringLiteral("master.m3u8"),
                                       QStringLiteral("-var_stream_map"), QStringLiteral("v:0,a:0 v:1,a:1"),
                                       QStringLiteral("-hls_segment_filename"),
                                       root + QStringLiteral("/master/v%v/segment%d.ts"),
                                       root + QStringLiteral("/master/v%v/index.m3u8")});
}

// The CPU time, user and system, of this process (the server's thread
// included, which serves every way alike) and of its children that have
// ended (FFmpeg).
double cpuSeconds()
{
    const auto of = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    return of(RUSAGE_SELF) + of(RUSAGE_CHILDREN);
}

// One run of a way: its wall time and CPU time; a wall time below 0 when
// it failed.
struct Measure
{
    double wall = -1;
    double cpu = 0;
};

Measure measured(const std::function<bool()> &work)
{
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    const bool ok = work();
    Measure measure;
    measure.wall = ok ? seconds(clock) : -1;
    measure.cpu = cpuSeconds() - cpuBefore;
    return measure;
}

// A way's measures over the rounds, with their ratios to FFmpeg by hand's
// of the same round.
struct Times
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> wallRatio;
    std::vector<double> cpuRatio;

    void add(const Measure &measure, const Measure &reference)
    {
        wall.push_back(measure.wall);
        cpu.push_back(measure.cpu);
        wallRatio.push_back(measure.wall / reference.wall);
        cpuRatio.push_back(measure.cpu / reference.cpu);
    }
};

struct Source
{
    const char *name;
    MediaKind kind;
    QString path; // on the server
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int length = argc > 1 ? std::max(2, atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg is missing\n");
        return 1;
    }
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/bench-stream-copy-XXXXXX")); // on a real disk
    const QString media = root.filePath(QStringLiteral("media"));
    if (!makeSources(ffmpeg, media, length)) {
        std::fprintf(stderr, "the source streams could not be made\n");
        return 1;
    }
    const BenchServer server([&media](TestHttpServer &served) { served.routeDirectory(QStringLiteral("/s/"), media); });

    std::printf("stream copy against FFmpeg by hand with the same mapping, streams of %d s on the loopback\n"
                "(median of %d rounds, the ways taking turns at going first)\n",
                length, rounds);
    const Source sources[] = {
        {"DASH, 2 pictures + 1 sound", MediaKind::dash, QStringLiteral("/s/dash/manifest.mpd")},
        {"HLS media playlist", MediaKind::hls, QStringLiteral("/s/media/index.m3u8")},
        {"HLS master not read by the analysis", MediaKind::hls, QStringLiteral("/s/master/master.m3u8")},
    };
    bool failed = false;
    for (const Source &source : sources) {
        const QUrl address = server.url(source.path);
        const auto jobFor = [&](const QString &round) {
            const QString item = QString::number(&source - sources) + u'-' + round;
            DownloadJob job;
            job.candidate.kind = source.kind;
            job.candidate.title = QStringLiteral("Bench ") + item;
            job.candidate.mediaURL = address;
            job.candidate.pageURL = QUrl(QStringLiteral("https://example.com/video"));
            job.destination = QUrl::fromLocalFile(root.filePath(QStringLiteral("dest")));
            job.tempDirectory = QUrl::fromLocalFile(root.filePath(QStringLiteral("temp/") + item));
            job.logFile = QUrl::fromLocalFile(root.filePath(item + QStringLiteral(".log")));
            return job;
        };
        // The mapping the copy makes, for the runs by hand: from the source's
        // text, else from FFmpeg's listing.
        const DownloadJob model = jobFor(QStringLiteral("model"));
        const std::optional<QString> text =
            await(StreamCopy::sourceText(model, StreamCopy::sourceAddress(model), NetworkAccess::Route::direct()));
        StreamCopy::TextReading reading = text ? StreamCopy::readStreams(model, *text) : StreamCopy::TextReading{};
        const QStringList listing = StreamCopy::probeArguments(model, address, QString());
        if (!reading.tells) {
            const std::optional<QByteArray> listed = runFFmpeg(ffmpeg, listing, true);
            reading.choice = listed ? StreamCopy::chooseStreams(QString::fromUtf8(*listed), StreamCopy::heightCap(model))
                                    : std::nullopt;
        }
        const QString byHandFile = root.filePath(QStringLiteral("by-hand.mp4"));
        const QStringList copying = StreamCopy::ffmpegArguments(model, address, byHandFile, QString(), reading.choice);

        // Wall and CPU times of each way, in seconds, per round.
        Times ours;
        Times byHand;
        Times listingThenCopy;
        std::vector<double> oursToTheirs;
        QStringList kept;
        int runs = 0;
        const auto runByHand = [&](bool listFirst) {
            QFile::remove(byHandFile);
            return measured([&] {
                return (!listFirst || runFFmpeg(ffmpeg, listing, true)) && runFFmpeg(ffmpeg, copying);
            });
        };
        for (int round = 0; round < rounds && !failed; ++round) {
            const DownloadJob job = jobFor(QStringLiteral("round%1").arg(round));
            const auto copy = [&] {
                qint64 reports = 0;
                QUrl placed;
                const Measure measure = measured([&] {
                    try {
                        placed = await(downloadStream(job, QUrl::fromLocalFile(ffmpeg), NetworkSettings{},
                                                      [&reports](const DownloadProgress &) { ++reports; }));
                    } catch (const std::exception &error) {
                        std::fprintf(stderr, "stream copy failed: %s\n", error.what());
                        return false;
                    }
                    return reports > 0;
                });
                if (measure.wall >= 0) {
                    kept = TestMedia::streamsOf(placed.toLocalFile(), QStringLiteral("codec_type,height"));
                    QFile::remove(placed.toLocalFile());
                }
                return measure;
            };
            // The three ways, each first, second and last in turn.
            Measure copied;
            Measure hand;
            Measure listed;
            switch (round % 3) {
            case 0:
                copied = copy();
                hand = runByHand(false);
                listed = runByHand(true);
                break;
            case 1:
                hand = runByHand(false);
                listed = runByHand(true);
                copied = copy();
                break;
            default:
                listed = runByHand(true);
                copied = copy();
                hand = runByHand(false);
                break;
            }
            failed = copied.wall < 0 || hand.wall < 0 || listed.wall < 0;
            ours.add(copied, hand);
            // The way by hand that does what the copy does.
            oursToTheirs.push_back(copied.wall / (reading.tells ? hand : listed).wall);
            byHand.add(hand, hand);
            listingThenCopy.add(listed, hand);
            // Each entry of the log: a title line, then "$ " and the command.
            runs = int(readFile(job.logFile->toLocalFile()).count("\n$ "));
        }
        if (failed)
            break;
        // The part of the copy that reads the source's text.
        std::vector<double> readingTimes;
        for (int round = 0; round < rounds; ++round) {
            const Measure read = measured([&] {
                return await(StreamCopy::sourceText(model, address, NetworkAccess::Route::direct())).has_value();
            });
            readingTimes.push_back(read.wall);
        }
        const QStringList byHandKept = TestMedia::streamsOf(byHandFile, QStringLiteral("codec_type,height"));
        std::printf("%s (%s):\n", source.name, reading.tells ? "its text tells the mapping" : "FFmpeg lists it");
        std::printf("  %-36s %s\n", "", "wall s   CPU s   wall/hand  CPU/hand (medians)");
        const auto line = [](const char *name, const Times &times) {
            std::printf("  %-36s %6.3f  %6.3f   %6.3f     %6.3f\n", name, median(times.wall), median(times.cpu),
                        median(times.wallRatio), median(times.cpuRatio));
        };
        line("FFmpeg by hand, same mapping", byHand);
        line("FFmpeg by hand, listing then copy", listingThenCopy);
        line("downloadStream", ours);
        std::printf("  of which reading the source's text: %.1f ms\n", median(readingTimes) * 1000);
        std::printf("  kept by hand: %s; by downloadStream: %s, in %d FFmpeg run(s)\n",
                    qPrintable(byHandKept.join(QStringLiteral(", "))), qPrintable(kept.join(QStringLiteral(", "))),
                    runs);
        std::printf("  wall ratio downloadStream / FFmpeg by hand %s: %.3f (median; goal <= 1.05)\n",
                    reading.tells ? "copying" : "listing then copying", median(oursToTheirs));
        if (kept != byHandKept) {
            std::fprintf(stderr, "the copy kept other streams than FFmpeg by hand\n");
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
