// How fast the test HTTP server sends a large file: curl fetches it over the
// loopback from TestHttpServer, and, as the reference, reads the same file
// straight from disk (file://). A check of the test fixture, not of Mivelo:
// built on demand only (target test_http_server_speed).
// Usage: test_http_server_speed [MiB] (default 1024).
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace TestSupport;

namespace {

// Seconds curl takes to fetch the address into /dev/null (the best of three).
double fetchSeconds(const QString &address, qint64 expectedBytes)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        const ProcessResult result = runProcess(QStringLiteral("curl"),
                                                {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                 QStringLiteral("-w"), QStringLiteral("%{size_download}"), address},
                                                600000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!result.succeeded() || result.standardOutput.toLongLong() != expectedBytes) {
            std::fprintf(stderr, "curl failed on %s: %s\n", qPrintable(address), result.standardError.constData());
            return -1;
        }
        best = std::min(best, seconds);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 size = mebibytes * 1024 * 1024;
    const QString file = TestMedia::patternFile(size);
    if (file.isEmpty())
        return 1;

    TestHttpServer server;
    server.route(QStringLiteral("/big.bin"), HttpResponse::file(file));

    const double reference = fetchSeconds(QStringLiteral("file://") + file, size);
    const double served = fetchSeconds(server.urlText(QStringLiteral("/big.bin")), size);
    if (reference <= 0 || served <= 0)
        return 1;
    const double mib = double(size) / (1024 * 1024);
    std::printf("file of %lld MiB\n", static_cast<long long>(mebibytes));
    std::printf("reference, curl reading the file:  %8.3f s  %8.0f MiB/s\n", reference, mib / reference);
    std::printf("curl through TestHttpServer:       %8.3f s  %8.0f MiB/s\n", served, mib / served);
    std::printf("ratio served/reference time:       %8.2f\n", served / reference);
    return 0;
}
