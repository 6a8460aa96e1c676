// How fast downloads run. A large file is served over the loopback by the
// test server (on a thread of its own) and fetched
//   1. by the direct downloader and, as the reference, by curl into a file;
//   2. by the download engine through our engine run and, as the reference,
//      by plain yt-dlp with the same arguments.
// Prints the ratios of throughput (direct / curl; goal 0.9 or more) and of
// wall time (our engine run / plain yt-dlp; goal 1.05 or less).
// Usage: bench_download [MiB for the direct downloader] [MiB for the engine]
// (defaults 1024 and 256).
#include "download/DirectDownloader.h"
#include "download/EngineRun.h"
#include "support/Await.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <utility>

#include <unistd.h>

using namespace TestSupport;

namespace {

constexpr int rounds = 3;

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

// The best time of each of two ways, measured in turns so that neither
// pays alone for the other's writes still being flushed (a sync before
// every run). Negative when a run failed.
template<typename Reference, typename Ours>
std::pair<double, double> bestInTurns(Reference reference, Ours ours)
{
    double bestReference = 1e300;
    double bestOurs = 1e300;
    for (int round = 0; round < rounds; ++round) {
        ::sync();
        const double first = reference();
        ::sync();
        const double second = ours();
        if (first < 0 || second < 0)
            return {-1, -1};
        bestReference = std::min(bestReference, first);
        bestOurs = std::min(bestOurs, second);
    }
    return {bestReference, bestOurs};
}

DownloadJob jobFor(const QUrl &media, const QUrl &page, const QTemporaryDir &root, const QString &item)
{
    DownloadJob job;
    job.candidate.kind = MediaKind::direct;
    job.candidate.origin = MediaOrigin::html;
    job.candidate.title = QStringLiteral("Bench");
    job.candidate.mediaURL = media;
    job.candidate.pageURL = page;
    job.options.container = VideoContainer::original; // nothing to remux
    job.destination = QUrl::fromLocalFile(root.filePath(QStringLiteral("dest-") + item));
    job.tempDirectory = QUrl::fromLocalFile(root.filePath(QStringLiteral("temp-") + item));
    QDir().mkpath(job.destination.toLocalFile());
    return job;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    const qint64 directMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 engineMiB = argc > 2 ? QByteArray(argv[2]).toLongLong() : 256;
    const QString engine = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));

    // --- Direct downloader against curl ---------------------------------
    const qint64 size = directMiB << 20;
    const QString file = TestMedia::patternFile(size);
    if (file.isEmpty())
        return 1;
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/bench-download-XXXXXX")); // on a real disk
    double curl = -1;
    double direct = -1;
    {
        ServerThread server(file);
        const QUrl address = server.url(QStringLiteral("/big.mp4"));
        int round = 0;
        std::tie(curl, direct) = bestInTurns([&] {
            const QString target = root.filePath(QStringLiteral("curl.mp4"));
            QFile::remove(target);
            QElapsedTimer clock;
            clock.start();
            const ProcessResult result = runProcess(
                QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"), target, address.toString()}, 600000);
            const double time = seconds(clock);
            if (!result.succeeded() || QFileInfo(target).size() != size) {
                std::fprintf(stderr, "curl failed: %s\n", result.standardError.constData());
                return -1.0;
            }
            QFile::remove(target);
            return time;
        }, [&] {
            const DownloadJob job = jobFor(address, server.url(QStringLiteral("/page.html")), root,
                                           QString::number(round++));
            QElapsedTimer clock;
            clock.start();
            QUrl placed;
            try {
                placed = await(DirectDownloader::download(job, {}));
            } catch (const std::exception &error) {
                std::fprintf(stderr, "direct download failed: %s\n", error.what());
                return -1.0;
            }
            const double time = seconds(clock);
            if (QFileInfo(placed.toLocalFile()).size() != size) {
                std::fprintf(stderr, "direct download has the wrong size\n");
                return -1.0;
            }
            QFile::remove(placed.toLocalFile());
            return time;
        });
    }
    if (curl <= 0 || direct <= 0)
        return 1;
    const double mib = double(size) / (1 << 20);
    std::printf("direct downloader, file of %lld MiB (best of %d)\n", static_cast<long long>(directMiB), rounds);
    std::printf("  curl into a file:        %8.3f s  %8.0f MiB/s\n", curl, mib / curl);
    std::printf("  DirectDownloader:        %8.3f s  %8.0f MiB/s\n", direct, mib / direct);
    std::printf("  throughput ratio direct/curl: %.2f (goal >= 0.90)\n", curl / direct);

    // --- Engine run against plain yt-dlp ---------------------------------
    if (engine.isEmpty()) {
        std::printf("yt-dlp not installed: engine comparison skipped\n");
        return 0;
    }
    const qint64 engineSize = engineMiB << 20;
    const QString engineFile = TestMedia::patternFile(engineSize);
    double plain = -1;
    double ours = -1;
    {
        ServerThread server(engineFile);
        const EngineRun::Setup setup{{QStringLiteral("--no-color"), QStringLiteral("--ignore-config")}, false};
        int round = 0;
        std::tie(plain, ours) = bestInTurns([&] {
            const DownloadJob job = jobFor(server.url(QStringLiteral("/big.mp4")), server.url(QStringLiteral("/page.html")),
                                           root, QStringLiteral("plain") + QString::number(round++));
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
        }, [&] {
            const DownloadJob job = jobFor(server.url(QStringLiteral("/big.mp4")), server.url(QStringLiteral("/page.html")),
                                           root, QStringLiteral("ours") + QString::number(round));
            qint64 reports = 0;
            QElapsedTimer clock;
            clock.start();
            QUrl placed;
            try {
                placed = await(EngineRun::run(job, QUrl::fromLocalFile(engine), setup,
                                              [&reports](const DownloadProgress &) { ++reports; }));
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
    if (plain <= 0 || ours <= 0)
        return 1;
    std::printf("download engine, file of %lld MiB (best of %d)\n", static_cast<long long>(engineMiB), rounds);
    std::printf("  plain yt-dlp:            %8.3f s\n", plain);
    std::printf("  our engine run:          %8.3f s\n", ours);
    std::printf("  wall time ratio ours/plain: %.3f (goal <= 1.05)\n", ours / plain);
    return 0;
}
