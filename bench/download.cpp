// How fast downloads run, and how much memory the direct downloader needs.
// A large file is served over the loopback by the test server (on a thread
// of its own) and fetched
//   1. by the direct downloader (in a child process of its own, so that its
//      peak resident memory is its own) and, as the reference, by curl into
//      a file; curl into /dev/null is the ceiling of the loopback;
//   2. by the download engine through our engine run and, as the reference,
//      by plain yt-dlp with the same arguments.
// The two sides of each comparison run in pairs, taking turns at going
// first (a sync before every run), and the median of the pairs is printed.
// Prints the ratios of throughput (direct / curl; goal 1.0 or more), the
// peak resident memory of the direct downloader beside curl's (goal under
// 64 MiB; measured with GNU time when it is installed) and of wall time (our engine run / plain yt-dlp; goal 1.05 or
// less).
// Usage: bench_download [MiB for the direct downloader] [MiB for the engine]
// (defaults 1024 and 256).
// The served files are made once and kept in the test cache
// (TestMedia::patternFile); the downloads land in a folder under the
// current one, removed at the end.
#include "download/DirectDownloader.h"
#include "download/EngineRun.h"
#include "support/Await.h"
#include "support/BenchTiming.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace TestSupport;

namespace {

constexpr int rounds = 5;
constexpr const char *childArgument = "--direct-download";

// The server runs on its own thread, so that the downloads in this
// process do not share an event loop with it.
class ServerThread
{
public:
    explicit ServerThread(const QString &file)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, file] {
                m_server = new TestHttpServer;
                m_server->route(QStringLiteral("/big.mp4"), HttpResponse::file(file, "video/mp4"));
                m_server->route(QStringLiteral("/page.html"), HttpResponse::html(QStringLiteral("<html></html>")));
            },
            Qt::BlockingQueuedConnection);
    }

    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QUrl url(const QString &path) const { return m_server->url(path); }

private:
    QThread m_thread;
    QObject m_context;
    TestHttpServer *m_server = nullptr;
};

double seconds(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

// One run of a program: its standard output, its exit status and its peak
// resident memory.
struct Measured
{
    bool succeeded = false;
    QByteArray output;
    double peakMiB = 0;
};

// Peak memory is taken through GNU time, which starts the program from a
// process of its own of a few megabytes: a program started from this one
// would count this process's peak (the server's buffers included) as its
// own, since the kernel keeps the larger of the two across the exec.
const QString &memoryMeter()
{
    static const QString path = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()
        ? QStringLiteral("/usr/bin/time")
        : QString();
    return path;
}

Measured runMeasured(const QString &program, const QStringList &arguments, const QString &outputFile)
{
    const QString peakFile = outputFile + QStringLiteral(".peak");
    QList<QByteArray> encoded;
    if (!memoryMeter().isEmpty())
        encoded << QFile::encodeName(memoryMeter()) << "-f" << "%M" << "-o" << QFile::encodeName(peakFile);
    encoded << QFile::encodeName(program);
    for (const QString &argument : arguments)
        encoded << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(outputFile).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    Measured result;
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return result;
    int status = 0;
    struct rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return result;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakMiB = double(usage.ru_maxrss) / 1024.0; // KiB on Linux
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) {
        // GNU time's report: the peak in KiB on the last line.
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        bool ok = false;
        const double kib = lines.constLast().trimmed().toDouble(&ok);
        if (ok)
            result.peakMiB = kib / 1024.0;
        peak.close();
        peak.remove();
    }
    QFile output(outputFile);
    if (output.open(QIODevice::ReadOnly))
        result.output = output.readAll();
    return result;
}

// The pairs of two ways, taking turns at going first. Each way returns its
// time in seconds, negative when it failed.
struct Pairs
{
    std::vector<double> reference;
    std::vector<double> ours;
    bool failed = false;
};

Pairs inPairs(const std::function<double()> &reference, const std::function<double()> &ours)
{
    Pairs pairs;
    for (int round = 0; round < rounds && !pairs.failed; ++round) {
        double first = 0;
        double second = 0;
        if (round % 2 == 0) {
            ::sync();
            first = reference();
            ::sync();
            second = ours();
        } else {
            ::sync();
            second = ours();
            ::sync();
            first = reference();
        }
        pairs.failed = first < 0 || second < 0;
        pairs.reference.push_back(first);
        pairs.ours.push_back(second);
    }
    return pairs;
}

DownloadJob jobFor(const QUrl &media, const QUrl &page, const QString &root, const QString &item)
{
    DownloadJob job;
    job.candidate.kind = MediaKind::direct;
    job.candidate.origin = MediaOrigin::html;
    job.candidate.title = QStringLiteral("Bench");
    job.candidate.mediaURL = media;
    job.candidate.pageURL = page;
    job.options.container = VideoContainer::original; // nothing to remux
    job.destination = QUrl::fromLocalFile(root + QStringLiteral("/dest-") + item);
    job.tempDirectory = QUrl::fromLocalFile(root + QStringLiteral("/temp-") + item);
    QDir().mkpath(job.destination.toLocalFile());
    return job;
}

// The child: one direct download; prints its time and the placed file.
int directDownloadChild(const QStringList &arguments)
{
    const DownloadJob job = jobFor(QUrl(arguments.at(0)), QUrl(arguments.at(1)), arguments.at(2), arguments.at(3));
    QElapsedTimer clock;
    clock.start();
    try {
        // No speed limit and no proxy: the transfer at full speed.
        const QUrl placed = await(DirectDownloader::download(job, NetworkSettings{}, {}));
        std::printf("%.6f %s\n", seconds(clock), QFile::encodeName(placed.toLocalFile()).constData());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "direct download failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], childArgument) == 0)
        return directDownloadChild(app.arguments().mid(2));

    const qint64 directMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 engineMiB = argc > 2 ? QByteArray(argv[2]).toLongLong() : 256;
    const QString engine = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));

    // --- Direct downloader against curl ---------------------------------
    const qint64 size = directMiB << 20;
    const QString file = TestMedia::patternFile(size);
    if (file.isEmpty())
        return 1;
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/bench-download-XXXXXX")); // on a real disk
    const QString output = root.filePath(QStringLiteral("child-output"));
    std::vector<double> ceiling;
    std::vector<double> curlPeak;
    std::vector<double> directPeak;
    Pairs direct;
    {
        ServerThread server(file);
        const QString address = server.url(QStringLiteral("/big.mp4")).toString();
        const QString page = server.url(QStringLiteral("/page.html")).toString();
        const auto curl = [&](const QString &target) {
            const Measured run = runMeasured(QStringLiteral("curl"),
                                             {QStringLiteral("-sS"), QStringLiteral("-o"), target,
                                              QStringLiteral("-w"), QStringLiteral("%{time_total}"), address},
                                             output);
            if (!run.succeeded) {
                std::fprintf(stderr, "curl failed\n");
                return std::optional<std::pair<double, double>>();
            }
            return std::optional<std::pair<double, double>>({run.output.trimmed().toDouble(), run.peakMiB});
        };
        int round = 0;
        direct = inPairs(
            [&] {
                const QString target = root.filePath(QStringLiteral("curl.mp4"));
                QFile::remove(target);
                const auto run = curl(target);
                if (!run || QFileInfo(target).size() != size)
                    return -1.0;
                QFile::remove(target);
                curlPeak.push_back(run->second);
                // The ceiling: the same transfer written nowhere.
                const auto nowhere = curl(QStringLiteral("/dev/null"));
                if (!nowhere)
                    return -1.0;
                ceiling.push_back(nowhere->first);
                return run->first;
            },
            [&] {
                const Measured run = runMeasured(QCoreApplication::applicationFilePath(),
                                                 {QString::fromLatin1(childArgument), address, page, root.path(),
                                                  QString::number(round++)},
                                                 output);
                const QList<QByteArray> words = run.output.trimmed().split(' ');
                if (!run.succeeded || words.size() < 2)
                    return -1.0;
                const QString placed = QFile::decodeName(run.output.trimmed().mid(words.first().size() + 1));
                if (QFileInfo(placed).size() != size) {
                    std::fprintf(stderr, "direct download has the wrong size\n");
                    return -1.0;
                }
                QFile::remove(placed);
                directPeak.push_back(run.peakMiB);
                return words.first().toDouble();
            });
    }
    if (direct.failed)
        return 1;
    const double mib = double(size) / (1 << 20);
    std::vector<double> ratios;
    for (size_t i = 0; i < direct.ours.size(); ++i)
        ratios.push_back(direct.reference[i] / direct.ours[i]);
    const double curlTime = median(direct.reference);
    const double directTime = median(direct.ours);
    const double ceilingTime = median(ceiling);
    std::printf("direct downloader, file of %lld MiB (median of %d pairs, each side first in turn)\n",
                static_cast<long long>(directMiB), rounds);
    std::printf("  curl into /dev/null:     %8.3f s  %8.0f MiB/s (ceiling)\n", ceilingTime, mib / ceilingTime);
    std::printf("  curl into a file:        %8.3f s  %8.0f MiB/s  peak memory %6.1f MiB\n", curlTime, mib / curlTime,
                *std::max_element(curlPeak.begin(), curlPeak.end()));
    std::printf("  DirectDownloader:        %8.3f s  %8.0f MiB/s  peak memory %6.1f MiB (goal < 64)\n", directTime,
                mib / directTime, *std::max_element(directPeak.begin(), directPeak.end()));
    if (memoryMeter().isEmpty())
        std::printf("  (GNU time is not installed: each peak includes this program's own)\n");
    std::printf("  throughput ratio direct/curl: %.2f (median of pairs; goal >= 1.00)\n", median(ratios));
    std::printf("  throughput ratio direct/ceiling: %.2f\n", ceilingTime / directTime);

    // --- Engine run against plain yt-dlp ---------------------------------
    if (engine.isEmpty()) {
        std::printf("yt-dlp not installed: engine comparison skipped\n");
        return 0;
    }
    const qint64 engineSize = engineMiB << 20;
    const QString engineFile = TestMedia::patternFile(engineSize);
    Pairs engineRuns;
    {
        ServerThread server(engineFile);
        const EngineRun::Setup setup{{QStringLiteral("--no-color"), QStringLiteral("--ignore-config")}, false, std::nullopt};
        int round = 0;
        engineRuns = inPairs(
            [&] {
                const DownloadJob job = jobFor(server.url(QStringLiteral("/big.mp4")),
                                               server.url(QStringLiteral("/page.html")), root.path(),
                                               QStringLiteral("plain") + QString::number(round));
                QElapsedTimer clock;
                clock.start();
                const ProcessResult result =
                    runProcess(engine, setup.commonArguments + job.ytdlpArguments(setup.canMerge), 600000);
                const double time = seconds(clock);
                if (!result.succeeded()) {
                    std::fprintf(stderr, "yt-dlp failed: %s\n", result.standardError.constData());
                    return -1.0;
                }
                QDir(job.tempDirectory.toLocalFile()).removeRecursively();
                return time;
            },
            [&] {
                const DownloadJob job = jobFor(server.url(QStringLiteral("/big.mp4")),
                                               server.url(QStringLiteral("/page.html")), root.path(),
                                               QStringLiteral("ours") + QString::number(round++));
                qint64 reports = 0;
                QElapsedTimer clock;
                clock.start();
                QUrl placed;
                try {
                    placed = await(EngineRun::run(job, QUrl::fromLocalFile(engine), setup,
                                                  [&reports](const DownloadProgress &) { ++reports; }))
                                 .url;
                } catch (const std::exception &error) {
                    std::fprintf(stderr, "engine run failed: %s\n", error.what());
                    return -1.0;
                }
                const double time = seconds(clock);
                if (QFileInfo(placed.toLocalFile()).size() != engineSize || reports == 0) {
                    std::fprintf(stderr, "engine run gave the wrong file or no progress\n");
                    return -1.0;
                }
                QFile::remove(placed.toLocalFile());
                return time;
            });
    }
    if (engineRuns.failed)
        return 1;
    std::vector<double> wallRatios;
    for (size_t i = 0; i < engineRuns.ours.size(); ++i)
        wallRatios.push_back(engineRuns.ours[i] / engineRuns.reference[i]);
    std::printf("download engine, file of %lld MiB (median of %d pairs, each side first in turn)\n",
                static_cast<long long>(engineMiB), rounds);
    std::printf("  plain yt-dlp:            %8.3f s\n", median(engineRuns.reference));
    std::printf("  our engine run:          %8.3f s\n", median(engineRuns.ours));
    std::printf("  wall time ratio ours/plain: %.3f (median of pairs; goal <= 1.05)\n", median(wallRatios));
    return 0;
}
