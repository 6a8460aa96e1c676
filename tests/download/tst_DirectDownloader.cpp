#include "base/NetworkError.h"
#include "download/DirectDownloader.h"
#include "download/DownloadError.h"
#include "base/Errors.h"
#include "model/Settings.h"
#include "base/UserAgent.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/Files.h"
#include "support/LoggingProxy.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <sys/stat.h>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

using TestSupport::filesIn;
using TestSupport::readFile;

namespace {

constexpr const char *downloadArgument = "--download-in-child";

// A download into folders of its own.
struct Download
{
    QTemporaryDir root;
    DownloadJob job;
    QList<DownloadProgress> reports;
    bool reportsOnThisThread = true; // every report came on the calling thread
    CancellationToken token;
    NetworkSettings network; // no limit, no proxy

    explicit Download(const QUrl &media, const QString &title = QStringLiteral("Clip"))
    {
        job.candidate.kind = MediaKind::direct;
        job.candidate.title = title;
        job.candidate.mediaURL = media;
        job.candidate.pageURL = QUrl(QStringLiteral("https://example.com/page.html"));
        job.destination = QUrl::fromLocalFile(root.filePath(QStringLiteral("Scaricati")));
        job.tempDirectory = QUrl::fromLocalFile(root.filePath(QStringLiteral("Temp/ITEM")));
        QDir().mkpath(destination());
    }

    QString destination() const { return job.destination.toLocalFile(); }
    QString work() const { return job.tempDirectory.toLocalFile(); }

    QThread *thread = QThread::currentThread();

    QCoro::Task<QUrl> start()
    {
        return DirectDownloader::download(
            job, network,
            [this](const DownloadProgress &progress) {
                reports << progress;
                reportsOnThisThread = reportsOnThisThread && QThread::currentThread() == thread;
            },
            token);
    }

    QUrl run() { return await(start()); }

    // What a pause left in the working folder: the partial file "PARTIAL"
    // with these bytes, and resume data naming it. False when it cannot be
    // written.
    bool leavePartial(const QByteArray &bytes, const QString &etag = {}, const QString &mimeType = {}) const
    {
        QDir().mkpath(work());
        QFile partial(work() + QStringLiteral("/PARTIAL"));
        if (!partial.open(QIODevice::WriteOnly) || partial.write(bytes) != bytes.size())
            return false;
        partial.close();
        DirectDownloader::ResumeData data;
        data.url = job.candidate.mediaURL;
        data.etag = etag;
        data.stagedFile = QStringLiteral("PARTIAL");
        data.bytes = bytes.size();
        data.mimeType = mimeType;
        QFile resume(work() + QStringLiteral("/resume.data"));
        return resume.open(QIODevice::WriteOnly) && resume.write(data.toJson()) > 0;
    }
};

// A speed limit of 64K (0.0625 MB/s).
const NetworkSettings limitedTo64K{64, {}};

} // namespace

class TestDirectDownloader : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        DirectDownloader::setProgressInterval(DirectDownloader::defaultProgressInterval);
        UserDefaults::standard().remove(SettingsKey::proxy);
        UserDefaults::standard().remove(SettingsKey::speedLimitEnabled);
        UserDefaults::standard().remove(SettingsKey::speedLimitMB);
    }


    void downloadsAndPlaces()
    {
        TestHttpServer server;
        const QByteArray body = TestMedia::patternBytes(0, 300'000);
        server.route(QStringLiteral("/v/clip"), HttpResponse::bytes(body, "video/mp4").dripping(100'000, 30ms));
        Download download(server.url(QStringLiteral("/v/clip")));
        DirectDownloader::setProgressInterval(0ms);

        const QUrl placed = download.run();
        QCOMPARE(placed.toLocalFile(), download.destination() + QStringLiteral("/Clip.mp4"));
        QCOMPARE(readFile(placed.toLocalFile()), body);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(placed.toLocalFile()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0644));
        QCOMPARE(filesIn(download.work()), QStringList()); // the staged file moved out

        const HttpRequest request = server.requests().constLast();
        QCOMPARE(request.header("referer"), QByteArray("https://example.com/page.html"));
        QCOMPARE(request.header("user-agent"), safariUserAgent().toUtf8());
        QVERIFY(!request.hasHeader("range"));

        QVERIFY(download.reports.size() >= 2);
        QVERIFY(download.reportsOnThisThread);
        QCOMPARE(download.reports.constLast().downloaded, std::optional<qint64>(300'000));
        for (const DownloadProgress &report : std::as_const(download.reports)) {
            QCOMPARE(report.phase, DownloadProgress::Phase::downloading);
            QCOMPARE(report.total, std::optional<qint64>(300'000));
            QCOMPARE(report.fraction, std::optional<double>(double(*report.downloaded) / 300'000.0));
            QVERIFY(!report.speed && !report.eta && !report.detail && !report.formatID);
        }

        // The same download again lands beside the first.
        Download again(server.url(QStringLiteral("/v/clip")));
        again.job.destination = download.job.destination;
        QCOMPARE(again.run().toLocalFile(), download.destination() + QStringLiteral("/Clip (2).mp4"));
    }

    void throttlesProgressAndWorksWithoutLength()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/file"), HttpResponse::bytes(QByteArray(200'000, 'x'), "application/octet-stream")
                                                  .withoutContentLength()
                                                  .dripping(20'000, 5ms));
        Download download(server.url(QStringLiteral("/file")));
        DirectDownloader::setProgressInterval(10s);
        const QUrl placed = download.run();
        QCOMPARE(placed.fileName(), QStringLiteral("Clip.mp4"));
        QCOMPARE(QFileInfo(placed.toLocalFile()).size(), 200'000);
        // The first data, and the whole file at the end although the
        // interval was not over (one report when the first data was all).
        QVERIFY2(download.reports.size() == 1 || download.reports.size() == 2,
                 QByteArray::number(download.reports.size()));
        QVERIFY(download.reports[0].downloaded && *download.reports[0].downloaded > 0);
        QCOMPARE(download.reports.constLast().downloaded, std::optional<qint64>(200'000));
        for (const DownloadProgress &report : std::as_const(download.reports))
            QVERIFY(!report.total && !report.fraction);
    }

    // The last report tells the whole file also when the transfer ends
    // sooner than the interval after the first one.
    void theLastReportIsTheWholeFile()
    {
        TestHttpServer server;
        const QString source = TestMedia::patternFile(3 << 20);
        QVERIFY(!source.isEmpty());
        server.route(QStringLiteral("/v/whole"), HttpResponse::file(source, "video/mp4"));
        Download download(server.url(QStringLiteral("/v/whole")));
        DirectDownloader::setProgressInterval(1h);
        const QUrl placed = download.run();
        QCOMPARE(QFileInfo(placed.toLocalFile()).size(), qint64(3 << 20));
        QVERIFY(download.reports.size() <= 2);
        QCOMPARE(download.reports.constLast().downloaded, std::optional<qint64>(3 << 20));
        QCOMPARE(download.reports.constLast().total, std::optional<qint64>(3 << 20));
        QCOMPARE(download.reports.constLast().fraction, std::optional<double>(1.0));
    }

    // Under a limit the file comes whole, and no faster
    // than the limit allows: by every report, at most a quarter of a second
    // of the limit (what may go at once) and the limit's share of the time
    // since the call began. The bound holds however slowly the test runs:
    // a report is made before it is seen here. Progress comes all along.
    void aSpeedLimitHoldsTheTransfer()
    {
        TestHttpServer server;
        const QByteArray body = TestMedia::patternBytes(0, 256 << 10);
        server.route(QStringLiteral("/v/limited"), HttpResponse::bytes(body, "video/mp4"));
        DirectDownloader::setProgressInterval(0ms);
        Download download(server.url(QStringLiteral("/v/limited")));
        QList<std::pair<qint64, qint64>> seen; // milliseconds since the call, bytes
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<QUrl> running = DirectDownloader::download(download.job, limitedTo64K, [&](const DownloadProgress &report) {
            seen.append(std::pair(clock.elapsed(), report.downloaded.value_or(-1)));
        });
        const QUrl placed = await(std::move(running));
        QVERIFY(readFile(placed.toLocalFile()) == body);

        const qint64 rate = 64 << 10;
        const qint64 burst = rate / 4;
        QVERIFY2(seen.size() >= 10, QByteArray::number(seen.size()));
        QCOMPARE(seen.constLast().second, qint64(body.size()));
        for (const auto &[milliseconds, bytes] : std::as_const(seen)) {
            const qint64 allowed = burst + rate * (milliseconds + 1) / 1000;
            QVERIFY2(bytes <= allowed, QStringLiteral("%1 bytes after %2 ms, %3 allowed")
                                           .arg(bytes).arg(milliseconds).arg(allowed).toUtf8());
        }
    }

    // A limited transfer pauses and resumes as any: the bytes that came are
    // kept, the rest is asked for from there, and it too keeps the limit.
    void aLimitedTransferPausesAndResumes()
    {
        TestHttpServer server;
        const QByteArray body = TestMedia::patternBytes(0, 160 << 10);
        const qint64 kept = 48 << 10;
        server.route(QStringLiteral("/v/paused"),
                     HttpResponse::bytes(body, "video/mp4").withHeader("ETag", "\"v1\"").pausingAt(kept));
        DirectDownloader::setProgressInterval(0ms);
        Download download(server.url(QStringLiteral("/v/paused")));
        download.network = limitedTo64K;
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);

        QCoro::Task<QUrl> first = download.start();
        QVERIFY(paused.wait());
        QTRY_VERIFY(!download.reports.isEmpty() && download.reports.constLast().downloaded == kept);
        download.token.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(std::move(first)));
        QTRY_COMPARE(server.activeConnections(), 0);
        const std::optional<DirectDownloader::ResumeData> data =
            DirectDownloader::ResumeData::fromJson(readFile(download.work() + QStringLiteral("/resume.data")));
        QVERIFY(data);
        QCOMPARE(data->bytes, kept);

        server.route(QStringLiteral("/v/paused"), HttpResponse::bytes(body, "video/mp4").withHeader("ETag", "\"v1\""));
        server.clearRequests();
        download.token = CancellationToken();
        download.reports.clear();
        QElapsedTimer clock;
        clock.start();
        const QUrl placed = download.run();
        const qint64 milliseconds = clock.elapsed();
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].header("range"), QByteArray("bytes=49152-"));
        QVERIFY(readFile(placed.toLocalFile()) == body);
        QVERIFY(download.reports.constFirst().downloaded > kept);
        QCOMPARE(download.reports.constLast().downloaded, std::optional<qint64>(body.size()));
        // The rest came no faster than the limit: by the end at most a
        // quarter of a second of it and its share of the time.
        const qint64 rate = 64 << 10;
        QVERIFY(body.size() - kept <= rate / 4 + rate * (milliseconds + 1) / 1000);
    }

    void httpErrorsAndWebPages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << 404 << QByteArray("text/plain")
                             << QStringLiteral("Il server ha risposto con errore HTTP 404.");
        QTest::newRow("500 page") << 500 << QByteArray("text/html")
                                  << QStringLiteral("Il server ha risposto con errore HTTP 500.");
        QTest::newRow("web page") << 200 << QByteArray("Text/HTML; Charset=UTF-8")
                                  << QStringLiteral("Il link porta a una pagina web, non a un file video: aprila nel "
                                                    "browser di Mivelo e avvia il video.");
        QTest::newRow("XHTML page") << 200 << QByteArray("application/xhtml+xml")
                                    << QStringLiteral("Il link porta a una pagina web, non a un file video: aprila "
                                                      "nel browser di Mivelo e avvia il video.");
    }

    void httpErrorsAndWebPages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, message);
        TestHttpServer server;
        server.route(QStringLiteral("/video.mp4"),
                     HttpResponse::bytes("<html>nope</html>", contentType).withStatus(status));
        Download download(server.url(QStringLiteral("/video.mp4")));
        try {
            download.run();
            QFAIL("the download succeeded");
        } catch (const DownloadError &error) {
            QCOMPARE(error.description(), message);
        }
        QCOMPARE(filesIn(download.destination()), QStringList());
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("candidate"); // null: none
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("candidate's own") << QStringLiteral("mkv") << QStringLiteral("video/quicktime")
                                         << QStringLiteral("mkv");
        QTest::newRow("QuickTime") << QString() << QStringLiteral("video/quicktime") << QStringLiteral("mov");
        QTest::newRow("WebM") << QString() << QStringLiteral("video/webm") << QStringLiteral("webm");
        QTest::newRow("MP3") << QString() << QStringLiteral("audio/mpeg") << QStringLiteral("mp3");
        QTest::newRow("M4A") << QString() << QStringLiteral("audio/mp4") << QStringLiteral("m4a");
        QTest::newRow("other type") << QString() << QStringLiteral("application/octet-stream")
                                    << QStringLiteral("mp4");
        QTest::newRow("no type") << QString() << QString() << QStringLiteral("mp4");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("video/webm") << QStringLiteral("webm");
        QTest::newRow("path in it") << QStringLiteral("/../../x") << QStringLiteral("video/webm")
                                    << QStringLiteral("webm");
        QTest::newRow("dot") << QStringLiteral("mp4.sh") << QString() << QStringLiteral("mp4");
        QTest::newRow("space") << QStringLiteral("m p4") << QString() << QStringLiteral("mp4");
        QTest::newRow("ten characters") << QStringLiteral("abcdefgh10") << QString()
                                        << QStringLiteral("abcdefgh10");
        QTest::newRow("eleven characters") << QStringLiteral("abcdefgh100") << QString() << QStringLiteral("mp4");
        QTest::newRow("non-ASCII letter") << QStringLiteral("m\u00e94") << QString() << QStringLiteral("mp4");
    }

    void extensions()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, mimeType);
        QFETCH(QString, expected);
        const std::optional<QString> own = candidate.isNull() ? std::nullopt : std::optional<QString>(candidate);
        QCOMPARE(DirectDownloader::fileExtension(own, mimeType), expected);
    }

    void extensionFromTheAnswer()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/movie"), HttpResponse::bytes("moov", "video/quicktime; codecs=x"));
        Download download(server.url(QStringLiteral("/movie")), QStringLiteral("Film: 2/3"));
        download.job.candidate.fileExtension = QStringLiteral("../../x");
        QCOMPARE(download.run().toLocalFile(), download.destination() + QStringLiteral("/Film 2 3.mov"));
    }

    // Pause: the partial file and the resume data stay; the next call
    // continues with Range and If-Range, and the file is whole.
    void pauseAndResume()
    {
        TestHttpServer server;
        const qint64 size = 3 << 20;
        const QString source = TestMedia::patternFile(size);
        QVERIFY(!source.isEmpty());
        server.route(QStringLiteral("/big.mp4"),
                     HttpResponse::file(source, "video/mp4").withHeader("ETag", "\"v1\"").pausingAt(1 << 20));
        Download download(server.url(QStringLiteral("/big.mp4")));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);
        DirectDownloader::setProgressInterval(0ms);

        QCoro::Task<QUrl> first = download.start();
        QVERIFY(paused.wait());
        QTRY_VERIFY(!download.reports.isEmpty() && *download.reports.constLast().downloaded == 1 << 20);
        download.token.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(std::move(first)));
        QTRY_COMPARE(server.activeConnections(), 0);

        const QString resumeFile = download.work() + QStringLiteral("/resume.data");
        const std::optional<DirectDownloader::ResumeData> data =
            DirectDownloader::ResumeData::fromJson(readFile(resumeFile));
        QVERIFY(data);
        QCOMPARE(data->bytes, qint64(1 << 20));
        QCOMPARE(data->etag, QStringLiteral("\"v1\""));
        QCOMPARE(QFileInfo(download.work() + u'/' + data->stagedFile).size(), qint64(1 << 20));
        QCOMPARE(filesIn(download.destination()), QStringList());

        server.route(QStringLiteral("/big.mp4"), HttpResponse::file(source, "video/mp4").withHeader("ETag", "\"v1\""));
        server.clearRequests();
        download.token = CancellationToken();
        download.reports.clear();
        const QUrl placed = download.run();
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].header("range"), QByteArray("bytes=1048576-"));
        QCOMPARE(server.requests()[0].header("if-range"), QByteArray("\"v1\""));
        QVERIFY(readFile(placed.toLocalFile()) == readFile(source));
        QCOMPARE(filesIn(download.work()), QStringList());
        QCOMPARE(download.reports.constFirst().downloaded.value_or(0) > 1 << 20, true);
        QCOMPARE(download.reports.constFirst().total, std::optional<qint64>(size));
    }

    // What the server answers to a resumed request decides what is kept:
    // the rest of the file from exactly the kept offset is appended; a
    // whole answer (a server without ranges) starts over; a part from
    // another offset is refused and the whole file fetched again; when
    // nothing is left to fetch (416, a pause after the last byte) the kept
    // file is placed when it is the whole file, else fetched again. The
    // server's type gives the extension also when it sent no byte this
    // time.
    void theServersAnswerToAResumedRequest_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("requests");
        QTest::newRow("the rest") << QStringLiteral("ranges") << 2000 << 1;
        QTest::newRow("no ranges: the whole file") << QStringLiteral("no ranges") << 2000 << 1;
        QTest::newRow("a part from another offset") << QStringLiteral("wrong offset") << 2000 << 2;
        QTest::newRow("nothing left, the whole file kept") << QStringLiteral("ranges") << 5000 << 1;
        QTest::newRow("nothing left, more than the file kept") << QStringLiteral("ranges") << 6000 << 2;
    }

    void theServersAnswerToAResumedRequest()
    {
        QFETCH(QString, server);
        QFETCH(int, kept);
        QFETCH(int, requests);
        TestHttpServer http;
        const QByteArray body = TestMedia::patternBytes(0, 5000);
        if (server == u"wrong offset") {
            http.route(QStringLiteral("/f"), [body](const HttpRequest &request) {
                if (request.hasHeader("range")) {
                    return HttpResponse::bytes(body.mid(10), "video/webm")
                        .withStatus(206)
                        .withHeader("Content-Range", "bytes 10-4999/5000");
                }
                return HttpResponse::bytes(body, "video/webm");
            });
        } else {
            HttpResponse response = HttpResponse::bytes(body, "video/webm").withHeader("ETag", "\"v1\"");
            if (server == u"no ranges")
                response.withoutRange();
            http.route(QStringLiteral("/f"), response);
        }
        Download download(http.url(QStringLiteral("/f")));
        QVERIFY(download.leavePartial(TestMedia::patternBytes(0, kept), QStringLiteral("\"v1\""),
                                      QStringLiteral("video/webm")));

        const QUrl placed = download.run();
        QCOMPARE(placed.fileName(), QStringLiteral("Clip.webm"));
        QCOMPARE(readFile(placed.toLocalFile()), body);
        QCOMPARE(http.requests().size(), requests);
        QCOMPARE(http.requests()[0].header("range"), QStringLiteral("bytes=%1-").arg(kept).toUtf8());
        if (requests > 1)
            QVERIFY(!http.requests()[1].hasHeader("range"));
        QCOMPARE(filesIn(download.work()), QStringList());
    }

    // A pause after the last byte, before the end of the transfer: the
    // resume that finds nothing left places the kept file with the type
    // the server gave the first time.
    void aPauseAfterTheLastByteKeepsTheType()
    {
        TestHttpServer server;
        const QByteArray body = TestMedia::patternBytes(0, 5000);
        server.route(QStringLiteral("/clip"),
                     HttpResponse::bytes(body, "video/quicktime")
                         .withHeader("ETag", "\"v1\"")
                         .withoutContentLength() // the end of the transfer is the end of the connection
                         .pausingAt(5000));
        Download download(server.url(QStringLiteral("/clip")));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);
        DirectDownloader::setProgressInterval(0ms);

        QCoro::Task<QUrl> first = download.start();
        QVERIFY(paused.wait());
        QTRY_VERIFY(!download.reports.isEmpty() && *download.reports.constLast().downloaded == 5000);
        download.token.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(std::move(first)));
        server.releasePaused();

        server.clearRequests();
        download.token = CancellationToken();
        const QUrl placed = download.run();
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].header("range"), QByteArray("bytes=5000-"));
        QCOMPARE(placed.fileName(), QStringLiteral("Clip.mov"));
        QCOMPARE(readFile(placed.toLocalFile()), body);
    }

    // The application killed in the middle of a transfer: the resume data
    // followed the transfer, so the next start resumes with Range, and the
    // file is whole.
    void aKilledTransferResumes()
    {
        TestHttpServer server;
        const QString source = TestMedia::patternFile(3 << 20);
        QVERIFY(!source.isEmpty());
        server.route(QStringLiteral("/big.mp4"),
                     HttpResponse::file(source, "video/mp4").withHeader("ETag", "\"v1\"").pausingAt(1 << 20));
        Download download(server.url(QStringLiteral("/big.mp4")));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(downloadArgument), download.job.candidate.mediaURL.toString(),
                     download.work(), download.destination()});
        QVERIFY(child.waitForStarted());
        QVERIFY(paused.wait(30000));
        const QString resumeFile = download.work() + QStringLiteral("/resume.data");
        QTRY_VERIFY_WITH_TIMEOUT(DirectDownloader::ResumeData::fromJson(readFile(resumeFile)).value_or(
                                     DirectDownloader::ResumeData()).bytes == 1 << 20, 10000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        server.releasePaused();

        server.route(QStringLiteral("/big.mp4"), HttpResponse::file(source, "video/mp4").withHeader("ETag", "\"v1\""));
        server.clearRequests();
        const QUrl placed = download.run();
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].header("range"), QByteArray("bytes=1048576-"));
        QVERIFY(readFile(placed.toLocalFile()) == readFile(source));
        QCOMPARE(filesIn(download.work()), QStringList());
    }

    void resumeDataIsChecked_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << QByteArray("{\"url\":\"http://a/b\",\"stagedFile\":\"X\",\"bytes\":3}") << true;
        QTest::newRow("path in the name") << QByteArray("{\"url\":\"http://a/b\",\"stagedFile\":\"../x\",\"bytes\":3}")
                                          << false;
        QTest::newRow("parent") << QByteArray("{\"url\":\"http://a/b\",\"stagedFile\":\"..\",\"bytes\":3}") << false;
        QTest::newRow("negative") << QByteArray("{\"url\":\"http://a/b\",\"stagedFile\":\"X\",\"bytes\":-1}") << false;
        QTest::newRow("no address") << QByteArray("{\"stagedFile\":\"X\",\"bytes\":1}") << false;
        QTest::newRow("not JSON") << QByteArray("bplist00") << false;
    }

    void resumeDataIsChecked()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(DirectDownloader::ResumeData::fromJson(json).has_value(), valid);
    }

    void followsRedirects()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/old"), HttpResponse::redirect(QStringLiteral("/new.webm"), 301));
        server.route(QStringLiteral("/new.webm"), HttpResponse::bytes("webm", "video/webm"));
        Download download(server.url(QStringLiteral("/old")));
        const QUrl placed = download.run();
        QCOMPARE(placed.fileName(), QStringLiteral("Clip.webm"));
        QCOMPARE(readFile(placed.toLocalFile()), QByteArray("webm"));
    }

    // A pause before the server answered keeps the partial file of an
    // earlier pause for the next resume.
    void pauseBeforeTheAnswerKeepsTheResumeData()
    {
        QTcpServer silent; // takes connections and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Download download(QUrl(QStringLiteral("http://127.0.0.1:%1/never").arg(silent.serverPort())));
        // The pause ends with this function, whatever fails.
        QObject watching;
        QTimer::singleShot(200ms, &watching, [&download] { download.token.cancel(); });
        QVERIFY(download.leavePartial("12345"));

        QVERIFY_THROWS_EXCEPTION(CancellationError, download.run());
        const std::optional<DirectDownloader::ResumeData> kept =
            DirectDownloader::ResumeData::fromJson(readFile(download.work() + QStringLiteral("/resume.data")));
        QVERIFY(kept);
        QCOMPARE(kept->bytes, 5);
        QCOMPARE(readFile(download.work() + QStringLiteral("/PARTIAL")), QByteArray("12345"));
    }

    void stalledTransferTimesOut()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/slow.mp4"), HttpResponse::bytes(QByteArray(10000, 'x'), "video/mp4").pausingAt(100));
        Download download(server.url(QStringLiteral("/slow.mp4")));
        DirectDownloader::setTimeout(300ms);
        const auto restore = qScopeGuard([] { DirectDownloader::setTimeout(DirectDownloader::defaultTimeout); });
        try {
            download.run();
            QFAIL("the download succeeded");
        } catch (const NetworkError &error) {
            QVERIFY(error.isTimeout());
            QCOMPARE(error.description(), QStringLiteral("Il server non ha risposto in tempo."));
        }
        server.releasePaused();
    }

    void onlyWebAddresses()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/jump"), HttpResponse::redirect(QStringLiteral("file:///etc/hostname")));
        server.route(QStringLiteral("/loop"), HttpResponse::redirect(QStringLiteral("/loop")));
        for (const QUrl &address : {QUrl(QStringLiteral("file:///etc/hostname")), server.url(QStringLiteral("/jump")),
                                    QUrl(QStringLiteral("ftp://127.0.0.1/x.mp4")), server.url(QStringLiteral("/loop"))}) {
            Download download(address);
            QVERIFY_THROWS_EXCEPTION(MiveloError, download.run());
            QCOMPARE(filesIn(download.destination()), QStringList());
        }
    }

    // With a proxy given, every request goes to it and none around it.
    void usesTheProxySetting()
    {
        TestHttpServer origin;
        origin.route(QStringLiteral("/v.mp4"), HttpResponse::bytes("video", "video/mp4"));
        TestHttpServer proxy; // answers 404 to every proxied request
        Download download(origin.url(QStringLiteral("/v.mp4")));
        download.network.proxy = QStringLiteral(" http://user:pw@127.0.0.1:%1 ").arg(proxy.port());
        try {
            download.run();
            QFAIL("the proxy was not used");
        } catch (const DownloadError &error) {
            QCOMPARE(error.status(), 404);
        }
        QCOMPARE(origin.requests().size(), 0);
        QVERIFY(!proxy.requests().isEmpty());
        QCOMPARE(proxy.requests()[0].header("host"), QStringLiteral("127.0.0.1:%1").arg(origin.port()).toUtf8());
    }

    // A proxy that refuses the password fails the download with the
    // proxy's own message, for a plain address as for a tunnel: never as
    // an error of the server.
    void aProxyThatRefusesThePasswordIsNamed_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << QStringLiteral("http");
        QTest::newRow("https, through a tunnel") << QStringLiteral("https");
    }

    void aProxyThatRefusesThePasswordIsNamed()
    {
        QFETCH(QString, scheme);
        TestHttpServer origin;
        origin.route(QStringLiteral("/v.mp4"), HttpResponse::bytes("video", "video/mp4"));
        TestSupport::LoggingProxy proxy;
        proxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        QUrl address = origin.url(QStringLiteral("/v.mp4"));
        address.setScheme(scheme);
        Download download(address);
        download.network.proxy = QStringLiteral("http://utente:sbagliata@127.0.0.1:%1").arg(proxy.port());
        try {
            download.run();
            QFAIL("the download went through");
        } catch (const NetworkError &error) {
            QCOMPARE(error.code(), QNetworkReply::ProxyAuthenticationRequiredError);
            QCOMPARE(error.description(),
                     NetworkError(QNetworkReply::ProxyAuthenticationRequiredError, QString()).description());
        }
        QVERIFY(!proxy.requests().isEmpty());
        QVERIFY(proxy.forwardedPaths().isEmpty());
        QCOMPARE(proxy.tunnels(), 0);
        QVERIFY(origin.requests().isEmpty());
        QCOMPARE(filesIn(download.destination()), QStringList());
    }

    // Only what the caller gives counts: the proxy of the settings store is
    // not the downloader's to read.
    void theSettingsAreTheCallers()
    {
        TestHttpServer origin;
        origin.route(QStringLiteral("/v.mp4"), HttpResponse::bytes("video", "video/mp4"));
        TestHttpServer proxy;
        UserDefaults::standard().setString(SettingsKey::proxy, QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
        Download download(origin.url(QStringLiteral("/v.mp4")));
        QCOMPARE(readFile(download.run().toLocalFile()), QByteArray("video"));
        QCOMPARE(origin.requests().size(), 1);
        QVERIFY(proxy.requests().isEmpty());
    }

    void proxySettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("type"); // -1: refused
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::newRow("http") << QStringLiteral("http://proxy.lan:3128") << int(QNetworkProxy::HttpProxy)
                              << QStringLiteral("proxy.lan") << 3128 << QString();
        // Qt cannot speak TLS to a proxy: not a plain HTTP proxy on port 443.
        QTest::newRow("https") << QStringLiteral("https://proxy.lan") << -1 << QString() << 0 << QString();
        QTest::newRow("socks5 with user") << QStringLiteral("socks5://me:pw@10.0.0.1:1081/")
                                          << int(QNetworkProxy::Socks5Proxy) << QStringLiteral("10.0.0.1") << 1081
                                          << QStringLiteral("me");
        QTest::newRow("bare host and port") << QStringLiteral("proxy.lan:8080") << int(QNetworkProxy::HttpProxy)
                                            << QStringLiteral("proxy.lan") << 8080 << QString();
        QTest::newRow("socks4") << QStringLiteral("socks4://h:1") << -1 << QString() << 0 << QString();
        QTest::newRow("no host") << QStringLiteral("http://:80") << -1 << QString() << 0 << QString();
        QTest::newRow("a path") << QStringLiteral("http://h:1/x") << -1 << QString() << 0 << QString();
        QTest::newRow("bad port") << QStringLiteral("h:99999") << -1 << QString() << 0 << QString();
    }

    void proxySettings()
    {
        QFETCH(QString, setting);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        NetworkSettings network;
        network.proxy = setting.trimmed();
        if (type < 0) {
            QVERIFY_THROWS_EXCEPTION(GenericError, DirectDownloader::routeOf(network));
            return;
        }
        const QNetworkProxy proxy = *DirectDownloader::routeOf(network).proxy();
        QCOMPARE(int(proxy.type()), type);
        QCOMPARE(proxy.hostName(), host);
        QCOMPARE(int(proxy.port()), port);
        QCOMPARE(proxy.user(), user);
        QVERIFY(DirectDownloader::routeOf(NetworkSettings{}).isDirect());
    }

    void unusableProxyStopsTheDownload()
    {
        TestHttpServer origin;
        origin.route(QStringLiteral("/v.mp4"), HttpResponse::bytes("video", "video/mp4"));
        Download download(origin.url(QStringLiteral("/v.mp4")));
        download.network.proxy = QStringLiteral("gopher://x:1");
        QVERIFY_THROWS_EXCEPTION(GenericError, download.run());
        QCOMPARE(origin.requests().size(), 0);
    }
};

// The test's own executable downloads in a child process (to be killed)
// when started with the download argument: address, working folder,
// destination.
int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], downloadArgument) == 0) {
        QCoreApplication app(argc, argv);
        DirectDownloader::setResumeRecordInterval(0ms);
        DownloadJob job;
        job.candidate.kind = MediaKind::direct;
        job.candidate.title = QStringLiteral("Clip");
        job.candidate.mediaURL = QUrl(QString::fromLocal8Bit(argv[2]));
        job.tempDirectory = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3]));
        job.destination = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[4]));
        try {
            await(DirectDownloader::download(job, NetworkSettings{}, {}));
        } catch (...) {
            return 1;
        }
        return 0;
    }
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    QCoreApplication app(argc, argv);
    TestSupport::ExceptionsFailTheRow<TestDirectDownloader> test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_DirectDownloader.moc"
