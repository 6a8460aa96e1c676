// test-options: integration timeout=480
#include "analysis/CandidateRefinement.h"
#include "download/DownloadError.h"
#include "base/Errors.h"
#include "download/SoundCheck.h"
#include "download/StreamCopy.h"
#include "base/UserAgent.h"
#include "support/Await.h"
#include "support/RunProcess.h"
#include "support/LoggingProxy.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/Files.h"
#include "support/BareMaster.h"
#include "support/DataRows.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::LoggingProxy;
using TestSupport::TestCertificate;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::HlsVariantFacts;
using TestSupport::MediaFacts;
using TestSupport::TestMedia;

Q_DECLARE_METATYPE(std::optional<DownloadProgress>)

using TestSupport::filesIn;
using TestSupport::readFile;

namespace {

struct Fixture
{
    QTemporaryDir root;
    DownloadJob job;
    QList<DownloadProgress> reports;
    CancellationToken token;
    NetworkSettings network; // no limit, no proxy

    explicit Fixture(const QUrl &stream)
    {
        job.candidate.kind = MediaKind::hls;
        job.candidate.title = QStringLiteral("Flusso: diretta");
        job.candidate.mediaURL = stream;
        job.candidate.pageURL = QUrl(QStringLiteral("https://example.com/live"));
        job.destination = QUrl::fromLocalFile(root.filePath(QStringLiteral("Scaricati")));
        job.tempDirectory = QUrl::fromLocalFile(root.filePath(QStringLiteral("Temp/ITEM")));
        job.logFile = QUrl::fromLocalFile(root.filePath(QStringLiteral("ITEM.log")));
    }

    QString destination() const { return job.destination.toLocalFile(); }
    QString work() const { return job.tempDirectory.toLocalFile(); }

    QCoro::Task<QUrl> start()
    {
        return downloadStream(job, QUrl::fromLocalFile(ffmpeg()), network,
                              [this](const DownloadProgress &progress) { reports << progress; }, token);
    }

    static QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

    // Records the stream and gives the placed file; a copy that fails fails
    // the test, with FFmpeg's log, and gives an empty address.
    QUrl placedFile()
    {
        try {
            return await(start());
        } catch (const MiveloError &error) {
            QTest::qFail(qPrintable(error.description() + u'\n' + QString::fromUtf8(readFile(job.logFile->toLocalFile()))),
                         __FILE__, __LINE__);
            return {};
        }
    }
};

// The formats of the master of TestMedia::hlsSeparateAudioDirectory() as
// the analysis lists them: its two picture variants, best first, each with
// the Italian sound rendition.
QList<MediaFormat> separateSoundLadder(const TestHttpServer &server)
{
    QList<MediaFormat> formats;
    for (const HlsVariantFacts &facts : TestMedia::HlsVariants) {
        MediaFormat format;
        format.url = server.url(QStringLiteral("/hls/") + QLatin1String(facts.playlist));
        format.id = format.url->toString(QUrl::FullyEncoded);
        format.label = QStringLiteral("%1p").arg(facts.height);
        format.height = facts.height;
        format.ext = QStringLiteral("mp4");
        format.hasVideo = true;
        format.hasAudio = true;
        format.audioURL = server.url(QStringLiteral("/hls/") + QLatin1String(TestMedia::HlsSeparateAudioPlaylist));
        formats << format;
    }
    return formats;
}

// The paths of the requests a server received, sorted.
QList<QByteArray> requestedPaths(const TestHttpServer &server)
{
    QList<QByteArray> paths;
    for (const TestSupport::HttpRequest &request : server.requests())
        paths << request.path();
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The bytes of the files in a folder.
qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// The FFmpeg runs a job's log holds, in order: "list" for a run that only
// lists the source, "copy" for a copy.
QStringList runsIn(const QString &logFile)
{
    QStringList runs;
    const QByteArray log = readFile(logFile);
    // Each entry's command line, which a header's line break may cut, ends
    // with an empty line.
    for (qsizetype at = log.indexOf("$ "); at >= 0; at = log.indexOf("\n$ ", at + 1)) {
        const qsizetype end = log.indexOf("\n\n", at);
        const QByteArray command = log.mid(at, end < 0 ? -1 : end - at);
        runs << (command.contains(" -c copy ") ? QStringLiteral("copy")
                 : command.contains(" -probesize ") ? QStringLiteral("list")
                                                    : QString::fromUtf8(command));
    }
    return runs;
}

// A DASH manifest of one period whose representations have their own
// segments: the pictures ("360@437133": height and bandwidth, "-" for
// either when not stated) in one adaptation set, the sounds (bandwidths)
// in another.
QString dashManifest(const QString &pictures, const QString &sounds)
{
    const auto representations = [](const QString &entries, bool picture) {
        QString text;
        for (const QString &entry : entries.split(u' ', Qt::SkipEmptyParts)) {
            const QString height = picture ? entry.section(u'@', 0, 0) : QStringLiteral("-");
            const QString bandwidth = picture ? entry.section(u'@', 1, 1) : entry;
            text += QStringLiteral("<Representation%1%2><SegmentTemplate media=\"$Number$.m4s\"/></Representation>")
                        .arg(height == u"-" ? QString() : QStringLiteral(" height=\"%1\"").arg(height),
                             bandwidth == u"-" ? QString() : QStringLiteral(" bandwidth=\"%1\"").arg(bandwidth));
        }
        return text;
    };
    return QStringLiteral("<MPD><Period><AdaptationSet mimeType=\"video/mp4\">%1</AdaptationSet>"
                          "<AdaptationSet mimeType=\"audio/mp4\">%2</AdaptationSet></Period></MPD>")
        .arg(representations(pictures, true), representations(sounds, false));
}

// The length of a media file as ffprobe tells it, in seconds; -1 when it
// cannot.
double mediaSeconds(const QString &file)
{
    const TestSupport::ProcessResult probe = TestSupport::runProcess(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                                    file});
    bool ok = false;
    const double seconds = probe.standardOutput.trimmed().toDouble(&ok);
    return probe.succeeded() && ok ? seconds : -1;
}

// A representation with its own segments and the given attributes.
QString segmented(const QString &attributes)
{
    return QStringLiteral("<Representation %1><SegmentTemplate media=\"$Number$.m4s\"/></Representation>").arg(attributes);
}

// A DASH manifest of one period: a picture, and each sound in an adaptation
// set of its own: "de@48000" (language and bandwidth, "-" for either when
// not stated), ":main" after it for a set marked main.
QString soundManifest(const QStringList &sounds)
{
    QString sets = QStringLiteral("<AdaptationSet mimeType=\"video/mp4\">%1</AdaptationSet>")
                       .arg(segmented(QStringLiteral("height=\"360\" bandwidth=\"900000\"")));
    for (const QString &sound : sounds) {
        const QString language = sound.section(u'@', 0, 0);
        const QString bandwidth = sound.section(u'@', 1).section(u':', 0, 0);
        sets += QStringLiteral("<AdaptationSet mimeType=\"audio/mp4\"%1>%2%3</AdaptationSet>")
                    .arg(language == u"-" ? QString() : QStringLiteral(" lang=\"%1\"").arg(language),
                         sound.endsWith(QLatin1String(":main"))
                             ? QStringLiteral("<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"main\"/>")
                             : QString(),
                         segmented(bandwidth == u"-" ? QString() : QStringLiteral("bandwidth=\"%1\"").arg(bandwidth)));
    }
    return QStringLiteral("<MPD><Period>%1</Period></MPD>").arg(sets);
}

QString describe(const std::optional<DownloadProgress> &progress)
{
    if (!progress)
        return QStringLiteral("none");
    return QStringLiteral("downloaded=%1 fraction=%2 detail=%3")
        .arg(progress->downloaded ? QString::number(*progress->downloaded) : QStringLiteral("-"),
             progress->fraction ? QString::number(*progress->fraction) : QStringLiteral("-"),
             progress->detail.value_or(QStringLiteral("-")));
}

} // namespace

class TestStreamCopy : public QObject
{
    Q_OBJECT

    TestCertificate m_certificate; // of the https servers, trusted

private slots:
    void initTestCase()
    {
        if (Fixture::ffmpeg().isEmpty())
            QSKIP("ffmpeg is not installed");
        QVERIFY(!TestMedia::hlsMediaPlaylistDirectory().isEmpty());
        // FFmpeg takes a proxy from the environment when it is given none,
        // and goes around any proxy for the hosts of "no_proxy": the tests
        // give it what they mean to.
        for (const char *name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
            qunsetenv(name);
        // The copy reads the manifest or playlist itself too, checking TLS.
        m_certificate = TestCertificate::make();
        m_certificate.trustInThisProcess();
    }

    // The proxy reaches FFmpeg and carries every request of the copy: the
    // playlist, the key it names and the segments of HLS, the manifest
    // and the segments of DASH; https through a CONNECT tunnel each. Under
    // a speed limit FFmpeg reads through the relay that holds it, which
    // goes on through the same proxy. A proxy that asks for credentials
    // gets them, and the log shows none of them.
    void everyRequestGoesThroughTheProxy_data()
    {
        QTest::addColumn<bool>("dash");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("credentials");
        QTest::newRow("HLS with a key") << false << false << false << false;
        QTest::newRow("HLS with a key, https") << false << true << false << false;
        QTest::newRow("DASH") << true << false << false << false;
        QTest::newRow("DASH, https") << true << true << false << false;
        QTest::newRow("HLS with a key, proxy with a password") << false << false << false << true;
        QTest::newRow("HLS with a key, https, proxy with a password") << false << true << false << true;
        QTest::newRow("HLS with a key, limited") << false << false << true << false;
        QTest::newRow("HLS with a key, https, limited") << false << true << true << false;
        QTest::newRow("DASH, https, limited, proxy with a password") << true << true << true << true;
    }

    void everyRequestGoesThroughTheProxy()
    {
        QFETCH(bool, dash);
        QFETCH(bool, tls);
        QFETCH(bool, limited);
        QFETCH(bool, credentials);
        const QString folder = dash ? TestMedia::dashDirectory() : TestMedia::hlsEncryptedDirectory();
        QVERIFY(!folder.isEmpty());
        std::unique_ptr<TestHttpServer> server = tls
            ? std::make_unique<TestHttpServer>(m_certificate.serverConfiguration())
            : std::make_unique<TestHttpServer>();
        server->routeDirectory(QStringLiteral("/s/"), folder);
        LoggingProxy proxy;
        if (credentials)
            proxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("s3gr3t0"));
        const QString first = QLatin1String(dash ? TestMedia::DashManifest : TestMedia::HlsMediaPlaylist);
        Fixture fixture(server->url(QStringLiteral("/s/") + first));
        if (dash)
            fixture.job.candidate.kind = MediaKind::dash;
        fixture.network.proxy = proxy.address();
        if (limited)
            fixture.network.speedLimitKilobytes = 50 << 10; // more than the stream needs
        const QUrl placed = fixture.placedFile();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFileInfo(placed.toLocalFile()).size() > 0);
        // The copy read the manifest or playlist through the proxy too,
        // which told it what FFmpeg would find: no listing.
        QCOMPARE(runsIn(fixture.job.logFile->toLocalFile()), QStringList{QStringLiteral("copy")});

        // What the server answered: the stream whole, every part of it.
        const QList<QByteArray> paths = requestedPaths(*server);
        QVERIFY(paths.contains("/s/" + first.toUtf8()));
        if (dash) {
            QVERIFY(std::count_if(paths.cbegin(), paths.cend(), [](const QByteArray &path) {
                        return path.endsWith(".m4s");
                    }) >= 4);
        } else {
            QVERIFY(paths.contains(QByteArray("/s/") + TestMedia::HlsKeyFile));
            QVERIFY(paths.contains("/s/segment0.ts") && paths.contains("/s/segment2.ts"));
        }
        // ...and all of it through the proxy: every plain request the
        // server had, the proxy carried; over TLS, each request came through
        // a tunnel of its own (the server ends a connection with its answer).
        if (tls) {
            QCOMPARE(proxy.tunnels(), server->requests().size());
            QVERIFY(proxy.forwardedPaths().isEmpty());
        } else {
            QList<QByteArray> carried = proxy.forwardedPaths();
            std::sort(carried.begin(), carried.end());
            QCOMPARE(carried, paths);
            QCOMPARE(proxy.tunnels(), 0);
        }
        if (credentials) {
            const QByteArray expected = "Basic " + QByteArray("utente:s3gr3t0").toBase64();
            for (const TestSupport::ProxiedRequest &request : proxy.requests())
                QVERIFY(!request.forwarded || request.proxyAuthorization == expected);
        }
        const QByteArray log = readFile(fixture.job.logFile->toLocalFile());
        QVERIFY(log.contains(" -http_proxy 'http://***@127.0.0.1:") == (credentials || limited));
        QVERIFY(!log.contains("s3gr3t0"));
    }

    // A speed limit holds the copy: the stream's bytes over the time the
    // copy took stay within the limit (what the relay lets go at once, a
    // quarter of a second of it, aside). The rate is printed; the check
    // only asks for 80 % of the time the limit makes, which no slow
    // machine can fail. A "no_proxy" list in the environment, which would
    // have FFmpeg go around the relay for the hosts it names, changes
    // nothing; toward a proxy the relay applies it itself: those hosts are
    // reached without the proxy, as they are without a limit.
    void theSpeedLimitHoldsTheCopy_data()
    {
        QTest::addColumn<QByteArray>("variable"); // empty: none
        QTest::addColumn<QByteArray>("hosts");
        QTest::addColumn<bool>("throughAProxy");
        QTest::newRow("no list") << QByteArray() << QByteArray() << false;
        QTest::newRow("no_proxy=*") << QByteArray("no_proxy") << QByteArray("*") << false;
        QTest::newRow("no_proxy names the server") << QByteArray("no_proxy") << QByteArray("localhost, 127.0.0.1")
                                                   << false;
        QTest::newRow("no_proxy=*, with a proxy") << QByteArray("no_proxy") << QByteArray("*") << true;
    }

    void theSpeedLimitHoldsTheCopy()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, hosts);
        QFETCH(bool, throughAProxy);
        const auto restore = qScopeGuard([&variable] {
            if (!variable.isEmpty())
                qunsetenv(variable.constData());
        });
        if (!variable.isEmpty())
            qputenv(variable.constData(), hosts);
        const QString folder = TestMedia::hlsLargeDirectory();
        QVERIFY(!folder.isEmpty());
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        LoggingProxy proxy;
        Fixture fixture(server.url(QStringLiteral("/hls/") + QLatin1String(TestMedia::HlsMediaPlaylist)));
        fixture.network.speedLimitKilobytes = 1024; // 1 MB/s
        if (throughAProxy)
            fixture.network.proxy = proxy.address();
        const qint64 rate = *fixture.network.bytesPerSecond();
        const qint64 bytes = folderBytes(folder);
        QVERIFY2(bytes > 2 * rate, QByteArray::number(bytes));
        QElapsedTimer clock;
        clock.start();
        const QUrl placed = await(fixture.start());
        const double seconds = clock.elapsed() / 1000.0;
        QVERIFY(QFileInfo(placed.toLocalFile()).size() > bytes / 2);
        QList<QByteArray> fetched = requestedPaths(server);
        fetched.erase(std::unique(fetched.begin(), fetched.end()), fetched.end());
        QCOMPARE(fetched.size(), QDir(folder).entryList(QDir::Files).size());
        if (throughAProxy)
            QVERIFY(proxy.requests().isEmpty());
        const double expected = double(bytes) / double(rate);
        qInfo("%lld bytes in %.2f s: %.0f bytes/s at a limit of %lld (%.1f %% of it)", bytes, seconds,
              bytes / seconds, rate, 100.0 * bytes / seconds / rate);
        QVERIFY2(seconds >= 0.8 * expected, qPrintable(QStringLiteral("%1 s, %2 s expected").arg(seconds).arg(expected)));
    }

    // The stream copy reaches without the proxy the hosts of "no_proxy",
    // or of "NO_PROXY" when "no_proxy" is unset or names nothing.
    void noProxyList_data()
    {
        QTest::addColumn<QByteArray>("lower"); // null: not set
        QTest::addColumn<QByteArray>("upper");
        QTest::addColumn<QString>("list");
        QTest::newRow("neither") << QByteArray() << QByteArray() << QString();
        QTest::newRow("no_proxy") << QByteArray("a.lan") << QByteArray() << QStringLiteral("a.lan");
        QTest::newRow("NO_PROXY") << QByteArray() << QByteArray("b.lan") << QStringLiteral("b.lan");
        QTest::newRow("both") << QByteArray("a.lan") << QByteArray("b.lan") << QStringLiteral("a.lan");
        QTest::newRow("no_proxy set empty") << QByteArray("") << QByteArray("b.lan") << QStringLiteral("b.lan");
        QTest::newRow("no_proxy of separators alone") << QByteArray(" , ") << QByteArray("b.lan")
                                                      << QStringLiteral("b.lan");
        QTest::newRow("both set empty") << QByteArray("") << QByteArray("") << QString();
    }

    void noProxyList()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        QFETCH(QString, list);
        const auto restore = qScopeGuard([] {
            qunsetenv("no_proxy");
            qunsetenv("NO_PROXY");
        });
        if (!lower.isNull())
            qputenv("no_proxy", lower);
        if (!upper.isNull())
            qputenv("NO_PROXY", upper);
        QCOMPARE(StreamCopy::noProxyList(), list);
    }

    // Through a proxy, the copy reaches the hosts of that list without it,
    // with or without a speed limit, as the relay reads the list: a set
    // NO_PROXY beside an empty no_proxy counts, and an entry with a port
    // names its host at that port alone.
    void theListedHostsGoAroundTheProxy_data()
    {
        QTest::addColumn<QByteArray>("lower"); // null: not set; "%1": the server's port
        QTest::addColumn<QByteArray>("upper");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("direct");
        QTest::newRow("no_proxy names the server") << QByteArray("127.0.0.1") << QByteArray() << false << true;
        QTest::newRow("no_proxy names other hosts") << QByteArray("10.0.0.1") << QByteArray("127.0.0.1") << false
                                                    << false;
        QTest::newRow("NO_PROXY names the server, no_proxy empty") << QByteArray("") << QByteArray("127.0.0.1")
                                                                   << false << true;
        QTest::newRow("NO_PROXY names the server, no_proxy empty, limited") << QByteArray("") << QByteArray("127.0.0.1")
                                                                            << true << true;
        QTest::newRow("the server's host and port") << QByteArray("127.0.0.1:%1") << QByteArray() << false << true;
        QTest::newRow("the server's host and port, limited") << QByteArray("127.0.0.1:%1") << QByteArray() << true
                                                             << true;
        QTest::newRow("the server's host at another port") << QByteArray("127.0.0.1:1") << QByteArray() << false
                                                           << false;
    }

    void theListedHostsGoAroundTheProxy()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        QFETCH(bool, limited);
        QFETCH(bool, direct);
        const auto restore = qScopeGuard([] {
            qunsetenv("no_proxy");
            qunsetenv("NO_PROXY");
        });
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMediaPlaylistDirectory());
        if (!lower.isNull())
            qputenv("no_proxy", lower.replace("%1", QByteArray::number(server.port())));
        if (!upper.isNull())
            qputenv("NO_PROXY", upper);
        LoggingProxy proxy;
        Fixture fixture(server.url(QStringLiteral("/hls/index.m3u8")));
        fixture.network.proxy = proxy.address();
        if (limited)
            fixture.network.speedLimitKilobytes = 50 << 10; // more than the stream needs
        const QUrl placed = fixture.placedFile();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFileInfo(placed.toLocalFile()).size() > 0);
        const QList<QByteArray> paths = requestedPaths(server);
        QVERIFY(paths.contains("/hls/index.m3u8"));
        QList<QByteArray> carried = proxy.forwardedPaths();
        std::sort(carried.begin(), carried.end());
        QCOMPARE(carried, direct ? QList<QByteArray>() : paths);
    }

    // A copy that the proxy of the settings does not carry fails with a
    // message that names the proxy, not the server: a proxy that refuses
    // the password, one that nothing listens at; with FFmpeg reading
    // through it or, under a limit, through the relay; for http and https.
    void aProxyThatFailsTheCopyIsNamed_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("tls");
        for (const bool listening : {true, false}) {
            for (const bool limited : {false, true}) {
                for (const bool tls : {false, true}) {
                    QTest::addRow("%s%s%s", listening ? "wrong password" : "nothing listening",
                                  limited ? ", limited" : "", tls ? ", https" : "")
                        << listening << limited << tls;
                }
            }
        }
    }

    void aProxyThatFailsTheCopyIsNamed()
    {
        QFETCH(bool, listening);
        QFETCH(bool, limited);
        QFETCH(bool, tls);
        const TestCertificate certificate = TestCertificate::make();
        std::unique_ptr<TestHttpServer> server =
            tls ? std::make_unique<TestHttpServer>(certificate.serverConfiguration()) : std::make_unique<TestHttpServer>();
        server->routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMediaPlaylistDirectory());
        LoggingProxy proxy;
        proxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        quint16 port = proxy.port();
        if (!listening) {
            TestHttpServer gone;
            port = gone.port();
        }
        const QUrl address(QStringLiteral("http://utente:sbagliata@127.0.0.1:%1").arg(port));
        Fixture fixture(server->url(QStringLiteral("/hls/index.m3u8")));
        fixture.network.proxy = address.toString();
        if (limited)
            fixture.network.speedLimitKilobytes = 50 << 10;
        try {
            await(fixture.start());
            QFAIL("the copy went through");
        } catch (const DownloadError &error) {
            const auto trouble =
                listening ? ThrottledProxy::UpstreamTrouble::refused : ThrottledProxy::UpstreamTrouble::unreachable;
            QCOMPARE(error.description(), StreamCopy::proxyTroubleMessage(trouble, address));
            QVERIFY(error.description().contains(QStringLiteral("127.0.0.1:%1").arg(port)));
            QVERIFY(!error.description().contains(QStringLiteral("sbagliata")));
        }
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(filesIn(fixture.destination()), QStringList());
        QCOMPARE(filesIn(fixture.work()), QStringList());
    }

    // What FFmpeg's error output says of the proxy it was given.
    void proxyTrouble_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<int>("trouble");
        const int none = int(ThrottledProxy::UpstreamTrouble::none);
        const int unreachable = int(ThrottledProxy::UpstreamTrouble::unreachable);
        const int refused = int(ThrottledProxy::UpstreamTrouble::refused);
        const QString proxy = QStringLiteral("http://u:p@127.0.0.1:3128");
        QTest::newRow("a password refused")
            << proxy
            << QStringLiteral("[http @ 0x1] HTTP error 407 Proxy Authentication Required\n"
                              "http://cdn.example/v.m3u8: Server returned 4XX Client Error, but not one of 40{0,1,3,4}\n")
            << refused;
        QTest::newRow("a tunnel refused")
            << proxy << QStringLiteral("[httpproxy @ 0x1] HTTP error 407 Proxy Authentication Required\n") << refused;
        QTest::newRow("nothing listening")
            << proxy
            << QStringLiteral("[tcp @ 0x1] Connection to tcp://127.0.0.1:3128 failed: Connection refused\n"
                              "http://cdn.example/v.m3u8: Connection refused\n")
            << unreachable;
        QTest::newRow("an IPv6 proxy")
            << QStringLiteral("http://[::1]:3128")
            << QStringLiteral("[tcp @ 0x1] Connection to tcp://[::1]:3128 failed: Connection refused\n") << unreachable;
        QTest::newRow("a name that does not resolve")
            << QStringLiteral("http://Proxy.lan:8080")
            << QStringLiteral("[tcp @ 0x1] Failed to resolve hostname proxy.lan: Name or service not known\n")
            << unreachable;
        QTest::newRow("another port") << proxy
                                      << QStringLiteral("[tcp @ 0x1] Connection to tcp://127.0.0.1:31280 failed: "
                                                        "Connection refused\n")
                                      << none;
        QTest::newRow("the server's error") << proxy
                                            << QStringLiteral("[http @ 0x1] HTTP error 404 Not Found\n"
                                                              "http://cdn.example/v.m3u8: Server returned 404 Not "
                                                              "Found\n")
                                            << none;
    }

    void proxyTrouble()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, errorOutput);
        QFETCH(int, trouble);
        QCOMPARE(int(StreamCopy::proxyTrouble(errorOutput, QUrl(proxy))), trouble);
    }

    // The streams kept, as FFmpeg's listing of its input shows them.
    void chooseStreams_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<int>("cap"); // 0: none
        QTest::addColumn<int>("video"); // -1: none
        QTest::addColumn<int>("audio"); // -1: none; -2: no choice at all

        const QString dash = QStringLiteral(
            "Input #0, dash, from 'http://127.0.0.1:1/manifest.mpd':\n"
            "  Duration: 00:00:03.00, start: -0.021333, bitrate: 6 kb/s\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p, 640x360 [SAR 1:1 DAR "
            "16:9], 1587 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 1641525\n"
            "      id              : 0\n"
            "  Stream #0:1: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p, 1280x720 [SAR 1:1 DAR "
            "16:9], 6436 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 6548930\n"
            "      id              : 1\n"
            "  Stream #0:2: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, mono, fltp, 70 kb/s (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 69000\n"
            "  Stream #0:3: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 131000\n"
            "At least one output file must be specified\n");
        QTest::newRow("DASH, automatic") << dash << 0 << 1 << 3;
        QTest::newRow("DASH, at most 480p") << dash << 480 << 0 << 3;
        QTest::newRow("DASH, at most 720p") << dash << 720 << 1 << 3;
        // As the engine takes it: the shortest above the height asked for.
        QTest::newRow("DASH, nothing that low: the shortest") << dash << 240 << 0 << 3;

        // Each variant of a master is a program with its picture and sound;
        // FFmpeg's other messages come between the lines.
        const QString master = QStringLiteral(
            "[hls @ 0x1] Skip ('#EXT-X-VERSION:3')\n"
            "Input #0, hls, from 'http://127.0.0.1:1/master.m3u8':\n"
            "  Duration: 00:00:03.00, start: 1.400000, bitrate: 0 kb/s\n"
            "  Program 0 \n"
            "    Metadata:\n"
            "      variant_bitrate : 235400\n"
            "  Stream #0:0: Video: h264 ([27][0][0][0] / 0x001B), yuv420p, 256x144 [SAR 639:640 DAR 71:40], 25 fps\n"
            "    Metadata:\n"
            "      variant_bitrate : 235400\n"
            "  Stream #0:1: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp\n"
            "    Metadata:\n"
            "      variant_bitrate : 235400\n"
            "[https @ 0x2] Opening 'https://127.0.0.1:1/v0/segment0.ts' for reading\n"
            "  Program 1 \n"
            "    Metadata:\n"
            "      variant_bitrate : 510400\n"
            "  Stream #0:2: Video: h264 ([27][0][0][0] / 0x001B), yuv420p, 426x240 [SAR 1:1 DAR 71:40], 25 fps\n"
            "    Metadata:\n"
            "      variant_bitrate : 510400\n"
            "  Stream #0:3: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp\n"
            "    Metadata:\n"
            "      variant_bitrate : 510400\n"
            "At least one output file must be specified\n");
        QTest::newRow("master: the sound of the picture's variant") << master << 0 << 2 << 3;
        QTest::newRow("master: the lower variant") << master << 144 << 0 << 1;
        QTest::newRow("master: nothing that low, the shortest") << master << 100 << 0 << 1;

        // The taller variant has no sound at all: the one with sound is
        // taken, also where the height asked for would allow the silent one.
        const QString silent = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/master.m3u8':\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264, yuv420p, 426x240, 25 fps\n"
            "    Metadata:\n"
            "      variant_bitrate : 510400\n"
            "  Program 1 \n"
            "  Stream #0:1: Video: h264, yuv420p, 256x144, 25 fps\n"
            "    Metadata:\n"
            "      variant_bitrate : 235400\n"
            "  Stream #0:2: Audio: aac (LC), 48000 Hz, stereo, fltp\n");
        QTest::newRow("master: a silent taller variant") << silent << 0 << 1 << 2;
        QTest::newRow("master: a silent variant within the height") << silent << 240 << 1 << 2;
        QTest::newRow("master: only a silent variant within the height") << silent << 200 << 1 << 2;

        // Two renditions of the sound shared by both variants, the default
        // one second; equal pictures: the higher bit rate.
        const QString renditions = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/master.m3u8':\n"
            "  Program 0 \n"
            "  Stream #0:0(en): Audio: aac (LC), 48000 Hz, stereo, fltp, 59 kb/s\n"
            "  Stream #0:1(it): Audio: aac (LC), 48000 Hz, stereo, fltp, 59 kb/s (default)\n"
            "  Stream #0:2: Video: h264, yuv420p, 426x240, 25 fps\n"
            "    Metadata:\n"
            "      variant_bitrate : 300000\n"
            "  Program 1 \n"
            "  Stream #0:0(en): Audio: aac (LC), 48000 Hz, stereo, fltp, 59 kb/s\n"
            "  Stream #0:1(it): Audio: aac (LC), 48000 Hz, stereo, fltp, 59 kb/s (default)\n"
            "  Stream #0:3: Video: h264, yuv420p, 426x240, 25 fps\n"
            "    Metadata:\n"
            "      variant_bitrate : 510400\n");
        QTest::newRow("renditions apart") << renditions << 0 << 3 << 1;

        const QString cover = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/index.m3u8':\n"
            "  Stream #0:0: Video: mjpeg, yuvj420p, 1920x1080, 90k tbr, 90k tbn (attached pic)\n"
            "  Stream #0:1: Video: h264, yuv420p, 320x180, 25 fps\n"
            "  Stream #0:2: Audio: aac (LC), 48000 Hz, stereo, fltp\n"
            "Output #0, mp4, to 'x.mp4':\n"
            "  Stream #0:0: Video: h264, yuv420p, 1920x1080\n");
        QTest::newRow("a cover picture is no picture") << cover << 0 << 1 << 2;
        QTest::newRow("sound alone") << QStringLiteral("Input #0, hls, from 'http://127.0.0.1:1/a.m3u8':\n"
                                                       "  Stream #0:0: Audio: aac (LC), 48000 Hz, stereo, fltp\n")
                                     << 0 << -1 << 0;
        QTest::newRow("a picture without a size")
            << QStringLiteral("Input #0, hls, from 'http://127.0.0.1:1/v.m3u8':\n"
                              "  Stream #0:0: Video: h264 ([27][0][0][0] / 0x001B), none, 90k tbr, 90k tbn\n")
            << 480 << 0 << -1;
        QTest::newRow("no listing")
            << QStringLiteral("[tcp @ 0x1] Connection to tcp://127.0.0.1:1 failed: Connection refused\n"
                              "http://127.0.0.1:1/v.m3u8: Connection refused\n")
            << 0 << -1 << -2;
    }

    void chooseStreams()
    {
        QFETCH(QString, listing);
        QFETCH(int, cap);
        QFETCH(int, video);
        QFETCH(int, audio);
        const std::optional<StreamCopy::StreamChoice> choice =
            StreamCopy::chooseStreams(listing, cap > 0 ? std::optional<int>(cap) : std::nullopt);
        if (audio == -2) {
            QVERIFY(!choice);
            return;
        }
        QVERIFY(choice);
        QCOMPARE(choice->video, video >= 0 ? std::optional<int>(video) : std::nullopt);
        QCOMPARE(choice->audio, audio >= 0 ? std::optional<int>(audio) : std::nullopt);
    }

    // What the source's text tells before FFmpeg opens it: an HLS media
    // playlist has nothing to choose; a DASH manifest tells its streams
    // (the pictures, then the sounds) and the choice among them, made as
    // chooseStreams() makes it from FFmpeg's listing, where it states the
    // heights and bandwidths that choice needs.
    void readStreams_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("formatID"); // null: none
        QTest::addColumn<int>("video");        // -1: none
        QTest::addColumn<int>("audio");        // -1: none; -2: every stream kept; -3: nothing told

        const int hls = int(MediaKind::hls);
        const int dash = int(MediaKind::dash);
        const int best = int(QualityPreset::best);
        const QString media = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nsegment0.ts\n"
                                             "#EXT-X-ENDLIST\n");
        QTest::newRow("HLS media playlist") << hls << media << best << QString() << -1 << -2;
        QTest::newRow("HLS media playlist, a height chosen")
            << hls << media << best << QStringLiteral("height:144") << -1 << -2;
        QTest::newRow("HLS master")
            << hls
            << QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=426x240\nv0/index.m3u8\n")
            << best << QString() << -1 << -3;
        QTest::newRow("HLS master of a picture's key frames")
            << hls << media + QStringLiteral("#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i.m3u8\"\n") << best
            << QString() << -1 << -3;
        QTest::newRow("HLS: an error page") << hls << QStringLiteral("<html>404</html>") << best << QString() << -1
                                            << -3;
        QTest::newRow("HLS: a DASH manifest") << hls << dashManifest(QStringLiteral("360@1"), QStringLiteral("1"))
                                              << best << QString() << -1 << -3;

        const QString ladder = dashManifest(QStringLiteral("360@437133 720@2896968"), QStringLiteral("69000"));
        QTest::newRow("DASH, automatic") << dash << ladder << best << QString() << 1 << 2;
        QTest::newRow("DASH, at most 480p") << dash << ladder << int(QualityPreset::p480) << QString() << 0 << 2;
        QTest::newRow("DASH, at most 720p") << dash << ladder << int(QualityPreset::p720) << QString() << 1 << 2;
        QTest::newRow("DASH, a height chosen") << dash << ladder << int(QualityPreset::p720)
                                               << QStringLiteral("height:360") << 0 << 2;
        QTest::newRow("DASH, nothing that low: the shortest, as the engine takes it")
            << dash << ladder << best << QStringLiteral("height:200") << 0 << 2;
        QTest::newRow("DASH, the tallest first whatever the order")
            << dash << dashManifest(QStringLiteral("1080@5000000 360@400000 720@2800000"), QStringLiteral("1"))
            << int(QualityPreset::p720) << QString() << 2 << 3;
        QTest::newRow("DASH, equal heights: the higher bandwidth")
            << dash << dashManifest(QStringLiteral("720@2000000 720@3000000 720@3000000"), QStringLiteral("1")) << best
            << QString() << 1 << 3;
        QTest::newRow("DASH, sounds: the higher bandwidth, then the first")
            << dash << dashManifest(QStringLiteral("360@1 720@2"), QStringLiteral("64000 128000 128000")) << best
            << QString() << 1 << 3;
        QTest::newRow("DASH of one picture and one sound")
            << dash << dashManifest(QStringLiteral("-@-"), QStringLiteral("-")) << int(QualityPreset::p480)
            << QString() << -1 << -2;
        QTest::newRow("DASH of one picture, two sounds")
            << dash << dashManifest(QStringLiteral("-@-"), QStringLiteral("96000 128000")) << best << QString() << 0
            << 2;
        QTest::newRow("DASH of sound alone, two sounds")
            << dash << dashManifest(QString(), QStringLiteral("128000 96000")) << best << QString() << -1 << 0;
        QTest::newRow("DASH, a picture of no stated height")
            << dash << dashManifest(QStringLiteral("360@1 -@2"), QStringLiteral("1")) << best << QString() << -1 << -3;
        QTest::newRow("DASH, pictures of no stated bandwidth")
            << dash << dashManifest(QStringLiteral("360@- 720@-"), QStringLiteral("1")) << best << QString() << -1
            << -3;
        QTest::newRow("DASH, sounds of no stated bandwidth")
            << dash << dashManifest(QStringLiteral("360@1"), QStringLiteral("- 1")) << best << QString() << -1 << -3;
        QTest::newRow("DASH, two periods")
            << dash << QStringLiteral("<MPD><Period/><Period/></MPD>") << best << QString() << -1 << -3;
        QTest::newRow("DASH, nothing FFmpeg would open")
            << dash << dashManifest(QString(), QString()) << best << QString() << -1 << -3;
        QTest::newRow("DASH: an HLS playlist") << dash << media << best << QString() << -1 << -3;
    }

    void readStreams()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, quality);
        QFETCH(QString, formatID);
        QFETCH(int, video);
        QFETCH(int, audio);
        Fixture fixture(QUrl(QStringLiteral("https://cdn.example/stream")));
        fixture.job.candidate.kind = MediaKind(kind);
        fixture.job.options.quality = QualityPreset(quality);
        if (!formatID.isNull())
            fixture.job.options.formatID = formatID;
        const StreamCopy::TextReading reading = StreamCopy::readStreams(fixture.job, text);
        QCOMPARE(reading.tells, audio != -3);
        if (audio <= -2) {
            QCOMPARE(reading.choice, std::nullopt);
            return;
        }
        QVERIFY(reading.choice);
        QCOMPARE(reading.choice->video, video >= 0 ? std::optional<int>(video) : std::nullopt);
        QCOMPARE(reading.choice->audio, audio >= 0 ? std::optional<int>(audio) : std::nullopt);
    }

    // The sound a DASH manifest's text chooses: the one in the first of the
    // download's audio languages that the manifest offers (the language
    // chosen for it, else the preferred ones; "de" is "deu" and "ger"),
    // then the adaptation set marked main, then the picture's own sound
    // (of a representation that holds both), then the higher bandwidth.
    // The sound of another picture is never kept. Where the choice comes
    // down to bandwidths the manifest does not state, the text tells
    // nothing and FFmpeg lists the source.
    void readStreamsChoosesTheSound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("languages"); // preferred, comma-separated; empty: none
        QTest::addColumn<QString>("chosen");    // for the download; empty: none
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("video"); // -1: none
        QTest::addColumn<int>("audio"); // -1: none; -3: nothing told

        const int best = int(QualityPreset::best);
        const QString englishGerman = soundManifest({QStringLiteral("en@128000"), QStringLiteral("de@48000")});
        QTest::newRow("no language: the higher bandwidth") << englishGerman << QString() << QString() << best << 0 << 1;
        QTest::newRow("German preferred") << englishGerman << QStringLiteral("de") << QString() << best << 0 << 2;
        QTest::newRow("German preferred, the manifest's three letters")
            << soundManifest({QStringLiteral("eng@128000"), QStringLiteral("deu@48000")}) << QStringLiteral("de")
            << QString() << best << 0 << 2;
        QTest::newRow("German preferred by its older code")
            << englishGerman << QStringLiteral("ger") << QString() << best << 0 << 2;
        QTest::newRow("German chosen for the download, English preferred")
            << englishGerman << QStringLiteral("en") << QStringLiteral("de") << best << 0 << 2;
        QTest::newRow("the first preferred that is offered")
            << englishGerman << QStringLiteral("fr,de,en") << QString() << best << 0 << 2;
        QTest::newRow("no preferred language offered: the best")
            << englishGerman << QStringLiteral("fr") << QString() << best << 0 << 1;
        QTest::newRow("a region asked for")
            << soundManifest({QStringLiteral("de-DE@128000"), QStringLiteral("de-AT@48000")}) << QStringLiteral("de-AT")
            << QString() << best << 0 << 2;
        QTest::newRow("the main set before the bandwidth")
            << soundManifest({QStringLiteral("en@128000"), QStringLiteral("de@48000:main")}) << QString() << QString()
            << best << 0 << 2;
        QTest::newRow("the language before the main set")
            << soundManifest({QStringLiteral("en@128000:main"), QStringLiteral("de@48000")}) << QStringLiteral("de")
            << QString() << best << 0 << 2;
        QTest::newRow("the main set within the language")
            << soundManifest({QStringLiteral("de@128000"), QStringLiteral("de@48000:main"), QStringLiteral("en@96000")})
            << QStringLiteral("de") << QString() << best << 0 << 2;
        QTest::newRow("the higher bandwidth within the language")
            << soundManifest({QStringLiteral("de@48000"), QStringLiteral("en@256000"), QStringLiteral("de@96000")})
            << QStringLiteral("de") << QString() << best << 0 << 3;
        QTest::newRow("one of the language, bandwidths not stated")
            << soundManifest({QStringLiteral("en@-"), QStringLiteral("de@-")}) << QStringLiteral("de") << QString() << best
            << 0 << 2;
        QTest::newRow("two of the language, bandwidths not stated")
            << soundManifest({QStringLiteral("de@-"), QStringLiteral("de@-"), QStringLiteral("en@1")})
            << QStringLiteral("de") << QString() << best << -1 << -3;
        QTest::newRow("no language stated, bandwidths not stated")
            << soundManifest({QStringLiteral("-@-"), QStringLiteral("-@-")}) << QStringLiteral("de") << QString() << best
            << -1 << -3;

        // A representation of picture and sound, beside a sound apart.
        const QString together = QStringLiteral(
            "<MPD><Period><AdaptationSet mimeType=\"video/mp4\" lang=\"en\">%1</AdaptationSet>"
            "<AdaptationSet mimeType=\"audio/mp4\" lang=\"de\">%2</AdaptationSet></Period></MPD>")
                                     .arg(segmented(QStringLiteral("height=\"360\" bandwidth=\"900000\" "
                                                                   "codecs=\"avc1.64001e,mp4a.40.2\"")),
                                          segmented(QStringLiteral("bandwidth=\"256000\"")));
        QTest::newRow("the picture's own sound before a sound apart")
            << together << QString() << QString() << best << 0 << 1;
        QTest::newRow("a sound apart in the preferred language")
            << together << QStringLiteral("de") << QString() << best << 0 << 2;
        QTest::newRow("the picture's own sound in the preferred language")
            << together << QStringLiteral("en,de") << QString() << best << 0 << 1;
        // A ladder of such representations: each picture's sound follows it.
        QString ladder = QStringLiteral("<MPD><Period><AdaptationSet mimeType=\"video/mp4\">%1%2</AdaptationSet>"
                                              "</Period></MPD>")
                                   .arg(segmented(QStringLiteral("height=\"360\" bandwidth=\"900000\" "
                                                                 "codecs=\"avc1.64001e,mp4a.40.2\"")),
                                        segmented(QStringLiteral("height=\"720\" bandwidth=\"2900000\" "
                                                                 "codecs=\"avc1.64001f,mp4a.40.2\"")));
        QTest::newRow("a ladder of pictures with their sound") << ladder << QString() << QString() << best << 2 << 3;
        QTest::newRow("a ladder of pictures with their sound, at most 480p")
            << ladder << QString() << QString() << int(QualityPreset::p480) << 0 << 1;
        QTest::newRow("another picture's sound is not kept")
            << ladder.replace(QStringLiteral("codecs=\"avc1.64001f,mp4a.40.2\""), QStringLiteral("codecs=\"avc1.64001f\""))
            << QString() << QString() << best << 2 << -1;
    }

    void readStreamsChoosesTheSound()
    {
        QFETCH(QString, text);
        QFETCH(QString, languages);
        QFETCH(QString, chosen);
        QFETCH(int, quality);
        QFETCH(int, video);
        QFETCH(int, audio);
        Fixture fixture(QUrl(QStringLiteral("https://cdn.example/stream.mpd")));
        fixture.job.candidate.kind = MediaKind::dash;
        fixture.job.options.quality = QualityPreset(quality);
        if (!languages.isEmpty())
            fixture.job.options.audioLanguagesValue = languages.split(u',');
        if (!chosen.isEmpty())
            fixture.job.options.audioLanguageValue = chosen;
        const StreamCopy::TextReading reading = StreamCopy::readStreams(fixture.job, text);
        QCOMPARE(reading.tells, audio != -3);
        if (audio == -3)
            return;
        QVERIFY(reading.choice);
        QCOMPARE(reading.choice->video, video >= 0 ? std::optional<int>(video) : std::nullopt);
        QCOMPARE(reading.choice->audio, audio >= 0 ? std::optional<int>(audio) : std::nullopt);
    }

    // A manifest tells its length, and whether it is live, even when it
    // tells nothing of its streams; an HLS playlist leaves its length to
    // FFmpeg's header.
    void readStreamsTellsTheLength_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("duration"); // -1: none
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("tells");
        const QString streams = dashManifest(QStringLiteral("360@1"), QStringLiteral("1"));
        const auto typed = [](QString text, const QString &attributes) {
            return text.replace(QStringLiteral("<MPD>"), QStringLiteral("<MPD %1>").arg(attributes));
        };
        QTest::newRow("static") << int(MediaKind::dash)
                                << typed(streams, QStringLiteral("type=\"static\" mediaPresentationDuration=\"PT30S\""))
                                << 30.0 << false << true;
        QTest::newRow("live") << int(MediaKind::dash)
                              << typed(streams, QStringLiteral("type=\"dynamic\" mediaPresentationDuration=\"PT30S\""))
                              << 30.0 << true << true;
        QTest::newRow("no length") << int(MediaKind::dash) << streams << -1.0 << false << true;
        QTest::newRow("two periods")
            << int(MediaKind::dash)
            << QStringLiteral("<MPD mediaPresentationDuration=\"PT1M\"><Period/><Period/></MPD>") << 60.0 << false << false;
        QTest::newRow("an HLS media playlist")
            << int(MediaKind::hls) << QStringLiteral("#EXTM3U\n#EXTINF:10.0,\ns.ts\n#EXT-X-ENDLIST\n") << -1.0 << false
            << true;
    }

    void readStreamsTellsTheLength()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, duration);
        QFETCH(bool, live);
        QFETCH(bool, tells);
        Fixture fixture(QUrl(QStringLiteral("https://cdn.example/stream")));
        fixture.job.candidate.kind = MediaKind(kind);
        const StreamCopy::TextReading reading = StreamCopy::readStreams(fixture.job, text);
        QCOMPARE(reading.duration, duration < 0 ? std::nullopt : std::optional<double>(duration));
        QCOMPARE(reading.live, live);
        QCOMPARE(reading.tells, tells);
    }

    // The sound FFmpeg's listing chooses, by the languages it lists in
    // parentheses: the first of the download's that any sound speaks, then
    // the default one, then the higher bit rate.
    void chooseStreamsByLanguage_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("languages"); // comma-separated; empty: none
        QTest::addColumn<int>("audio");

        // As FFmpeg lists the manifest of TestMedia::dashLanguagesDirectory().
        const QString dash = QStringLiteral(
            "Input #0, dash, from 'http://127.0.0.1:1/manifest.mpd':\n"
            "  Duration: 00:00:03.00, start: -0.023220, bitrate: 0 kb/s\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p, 320x180 [SAR 1:1 DAR "
            "16:9], 615 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 669039\n"
            "  Stream #0:1(eng): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 127 kb/s (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 128000\n"
            "  Stream #0:2(deu): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 48 kb/s (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 48000\n");
        QTest::newRow("DASH, no language: the higher bit rate") << dash << QString() << 1;
        QTest::newRow("DASH, German preferred") << dash << QStringLiteral("de") << 2;
        QTest::newRow("DASH, German as the listing writes it") << dash << QStringLiteral("deu") << 2;
        QTest::newRow("DASH, the first preferred that is offered") << dash << QStringLiteral("fr,de,en") << 2;
        QTest::newRow("DASH, English first") << dash << QStringLiteral("en,de") << 1;
        QTest::newRow("DASH, no preferred language offered") << dash << QStringLiteral("fr") << 1;

        const QString renditions = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/master.m3u8':\n"
            "  Program 0 \n"
            "  Stream #0:0(en): Audio: aac (LC), 48000 Hz, stereo, fltp, 59 kb/s\n"
            "  Stream #0:1(it): Audio: aac (LC), 48000 Hz, stereo, fltp, 59 kb/s (default)\n"
            "  Stream #0:2: Video: h264, yuv420p, 426x240, 25 fps\n");
        QTest::newRow("HLS renditions, no language: the default") << renditions << QString() << 1;
        QTest::newRow("HLS renditions, the language before the default") << renditions << QStringLiteral("en") << 0;
    }

    void chooseStreamsByLanguage()
    {
        QFETCH(QString, listing);
        QFETCH(QString, languages);
        QFETCH(int, audio);
        const std::optional<StreamCopy::StreamChoice> choice = StreamCopy::chooseStreams(
            listing, std::nullopt, languages.isEmpty() ? QStringList() : languages.split(u','));
        QVERIFY(choice);
        QCOMPARE(choice->audio, std::optional<int>(audio));
    }

    // A copy mapped from the source's text is made again when the listing of
    // its own input differs from what the text told: a picture's height, a
    // kind, or the number of streams at an index. FFmpeg's listing of a
    // manifest whose representations hold picture and sound (which names
    // the representations' bandwidths and languages on the wrong streams)
    // agrees with a count that makes each of them two streams. A playlist
    // copied whole is made again when it kept more than one picture.
    void whyCopyAgain_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("told"); // describes TextReading::streams; "playlist": none
        QTest::addColumn<QString>("reason"); // what the reason begins with; null: no second copy

        const QString ladder = QStringLiteral(
            "Input #0, dash, from 'http://127.0.0.1:1/manifest.mpd':\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264, yuv420p, 640x360, 390 kb/s, 25 fps (default)\n"
            "  Stream #0:1: Video: h264, yuv420p, 1280x720, 2689 kb/s, 25 fps (default)\n"
            "  Stream #0:2: Audio: aac (LC), 44100 Hz, mono, fltp, 69 kb/s (default)\n"
            "Output #0, mp4, to '/tmp/x.mp4':\n"
            "  Stream #0:0: Video: h264, yuv420p, 1280x720\n"
            "  Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp\n");
        const QString manifestFirst = QStringLiteral("il manifest annunciava ");
        QTest::newRow("as told") << ladder << QStringLiteral("360 720 a") << QString();
        QTest::newRow("heights not stated") << ladder << QStringLiteral("- - a") << QString();
        QTest::newRow("heights misstated") << ladder << QStringLiteral("720 360 a")
                                           << manifestFirst + QStringLiteral("0:0 video 720p, 0:1 video 360p, 0:2 audio, "
                                                                             "ma FFmpeg ha trovato 0:0 video 360p, 0:1 "
                                                                             "video 720p, 0:2 audio");
        QTest::newRow("a kind misstated") << ladder << QStringLiteral("360 a 720") << manifestFirst;
        QTest::newRow("a stream fewer told") << ladder << QStringLiteral("360 720") << manifestFirst;
        QTest::newRow("a stream more told") << ladder << QStringLiteral("360 720 a a") << manifestFirst;

        // As FFmpeg lists two representations of picture and sound, and a
        // sound apart in English.
        const QString together = QStringLiteral(
            "Input #0, dash, from 'http://127.0.0.1:1/together.mpd':\n"
            "  Duration: 00:00:30.00, start: 0.000000, bitrate: 0 kb/s\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p(progressive), 320x180 "
            "[SAR 1:1 DAR 16:9], 600 kb/s, 17.58 fps, 25 tbr, 12800 tbn (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 800000\n"
            "      id              : a\n"
            "  Stream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, mono, fltp, 70 kb/s (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 1600000\n"
            "      id              : b\n"
            "  Stream #0:2(en): Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p(progressive), "
            "640x360 [SAR 1:1 DAR 16:9], 1712 kb/s, 12.50 fps, 12.50 tbr, 12800 tbn (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 128000\n"
            "      id              : c\n"
            "  No Program\n"
            "  Stream #0:3: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, mono, fltp, 70 kb/s (default)\n"
            "  Stream #0:4: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, mono, fltp, 128 kb/s (default)\n"
            "At least one output file must be specified\n");
        QTest::newRow("representations of picture and sound, counted as two streams each")
            << together << QStringLiteral("180 a 360 a a") << QString();
        QTest::newRow("representations of picture and sound, counted as one stream each")
            << together << QStringLiteral("180 360 a") << manifestFirst;

        const QString single = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/index.m3u8':\n"
            "  Duration: 00:00:03.00, start: 1.400000, bitrate: 0 kb/s\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264 ([27][0][0][0] / 0x001B), yuv420p, 320x180, 25 fps\n"
            "  Stream #0:1: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp\n");
        QTest::newRow("a playlist of one picture and sound") << single << QStringLiteral("playlist") << QString();
        QTest::newRow("a playlist of two pictures")
            << single + QStringLiteral("  Stream #0:2: Video: h264, yuv420p, 640x360, 25 fps\n")
            << QStringLiteral("playlist")
            << QStringLiteral("la playlist doveva avere un solo video e un solo audio, ma FFmpeg vi ha trovato 0:0 "
                              "video 180p, 0:1 audio, 0:2 video 360p");
        QTest::newRow("no listing") << QStringLiteral("http://127.0.0.1:1/v.mpd: Connection refused\n")
                                    << QStringLiteral("360 720 a") << QString();
    }

    void whyCopyAgain()
    {
        QFETCH(QString, listing);
        QFETCH(QString, told);
        QFETCH(QString, reason);
        StreamCopy::TextReading reading;
        reading.tells = true;
        if (told != u"playlist") {
            for (const QString &entry : told.split(u' ')) {
                StreamCopy::ToldStream stream;
                stream.picture = entry != u"a";
                if (stream.picture && entry != u"-")
                    stream.height = entry.toInt();
                reading.streams << stream;
            }
        }
        const std::optional<QString> why = StreamCopy::whyCopyAgain(listing, reading, std::nullopt);
        if (reason.isNull()) {
            QCOMPARE(why, std::nullopt);
            return;
        }
        QVERIFY(why);
        QVERIFY2(why->startsWith(reason), qPrintable(*why));
    }

    // The length a copy should record: none for a live stream; what the
    // source's text announces; else FFmpeg's "Duration: " of its first
    // input ("N/A" for a live one).
    void announcedDuration_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<double>("told"); // -1: none
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<double>("expected"); // -1: none
        const QString header = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/index.m3u8':\n"
            "  Duration: 00:01:30.50, start: 1.400000, bitrate: 0 kb/s\n"
            "  Stream #0:0: Video: h264, yuv420p, 320x180, 25 fps\n"
            "Input #1, hls, from 'http://127.0.0.1:1/sound.m3u8':\n"
            "  Duration: 00:00:10.00, start: 1.400000, bitrate: 0 kb/s\n"
            "Output #0, mp4, to '/tmp/x.mp4':\n");
        const QString live = QStringLiteral("Input #0, hls, from 'http://127.0.0.1:1/index.m3u8':\n"
                                            "  Duration: N/A, start: 1.400000, bitrate: N/A\n");
        QTest::newRow("FFmpeg's, of its first input") << false << -1.0 << header << 90.5;
        QTest::newRow("FFmpeg's of a live playlist") << false << -1.0 << live << -1.0;
        QTest::newRow("the text's before FFmpeg's") << false << 30.0 << header << 30.0;
        QTest::newRow("live by the text") << true << 30.0 << header << -1.0;
        QTest::newRow("nothing") << false << -1.0 << QStringLiteral("Connection refused\n") << -1.0;
        QTest::newRow("the duration of another input")
            << false << -1.0 << QStringLiteral("Input #1, hls, from 'x':\n  Duration: 00:00:10.00, start: 0\n") << -1.0;
    }

    void announcedDuration()
    {
        QFETCH(bool, live);
        QFETCH(double, told);
        QFETCH(QString, errorOutput);
        QFETCH(double, expected);
        StreamCopy::TextReading reading;
        reading.live = live;
        if (told >= 0)
            reading.duration = told;
        QCOMPARE(StreamCopy::announcedDuration(reading, errorOutput),
                 expected < 0 ? std::nullopt : std::optional<double>(expected));
    }

    // A copy falls short when it recorded less than nine tenths of the
    // announced length; FFmpeg's own copy of a "$Time$" timeline, 28 s of 30,
    // does not.
    void recordedTooLittle_data()
    {
        QTest::addColumn<double>("recorded");  // -1: no time reported
        QTest::addColumn<double>("announced"); // -1: none
        QTest::addColumn<bool>("tooLittle");
        QTest::newRow("whole") << 30.02 << 30.0 << false;
        QTest::newRow("a timeline's first segment lost") << 28.010667 << 30.0 << false;
        QTest::newRow("nine tenths") << 27.0 << 30.0 << false;
        QTest::newRow("just under nine tenths") << 26.99 << 30.0 << true;
        QTest::newRow("a picture of a plain file") << 0.04 << 10.0 << true;
        QTest::newRow("nothing recorded") << 0.0 << 10.0 << true;
        QTest::newRow("no time reported") << -1.0 << 10.0 << true;
        QTest::newRow("no length announced") << 0.04 << -1.0 << false;
        QTest::newRow("longer than announced") << 112.5 << 30.0 << false;
    }

    void recordedTooLittle()
    {
        QFETCH(double, recorded);
        QFETCH(double, announced);
        QFETCH(bool, tooLittle);
        QCOMPARE(StreamCopy::recordedTooLittle(recorded < 0 ? std::nullopt : std::optional<double>(recorded),
                                               announced < 0 ? std::nullopt : std::optional<double>(announced)),
                 tooLittle);
    }

    void recordedTime_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("seconds"); // -1: none
        QTest::newRow("a time") << QStringLiteral("out_time_us=28010667") << 28.010667;
        QTest::newRow("nothing yet") << QStringLiteral("out_time_us=-9223372036854775807") << -1.0;
        QTest::newRow("not known") << QStringLiteral("out_time_us=N/A") << -1.0;
        QTest::newRow("another line") << QStringLiteral("out_time_ms=28010667") << -1.0;
    }

    void recordedTime()
    {
        QFETCH(QString, line);
        QFETCH(double, seconds);
        QCOMPARE(StreamCopy::recordedTime(line), seconds < 0 ? std::nullopt : std::optional<double>(seconds));
    }

    // An answer ended before the length its server announced; one without
    // a length, which FFmpeg also says "ends prematurely", did not.
    void inputEndedEarly_data()
    {
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<bool>("early");
        QTest::newRow("before its length")
            << QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] stream 0, offset 0x30: partial file\n"
                              "[http @ 0x2] Stream ends prematurely at 48, should be 834247\n")
            << true;
        QTest::newRow("one of several answers")
            << QStringLiteral("[http @ 0x2] Stream ends prematurely at 55000, should be 18446744073709551615\n"
                              "[http @ 0x3] Stream ends prematurely at 57344, should be 2503318\n")
            << true;
        QTest::newRow("an answer without a length")
            << QStringLiteral("[http @ 0x2] Stream ends prematurely at 55000, should be 18446744073709551615\n")
            << false;
        QTest::newRow("another failure") << QStringLiteral("[dash @ 0x1] Failed to open fragment of playlist\n")
                                         << false;
        QTest::newRow("a partial file alone")
            << QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] stream 0, offset 0x30: partial file\n") << false;
    }

    void inputEndedEarly()
    {
        QFETCH(QString, errorOutput);
        QFETCH(bool, early);
        QCOMPARE(StreamCopy::inputEndedEarly(errorOutput), early);
    }

    // The copy reads the source's text as FFmpeg would, with the same
    // headers, following redirects; what it cannot read whole tells nothing.
    void sourceText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // null: nothing
        const QString playlist = QStringLiteral("#EXTM3U\n#EXTINF:1,\nsegment0.ts\n");
        QTest::newRow("a playlist") << QStringLiteral("/index.m3u8") << playlist;
        QTest::newRow("redirected") << QStringLiteral("/moved.m3u8") << playlist;
        QTest::newRow("not found") << QStringLiteral("/missing.m3u8") << QString();
        QTest::newRow("an error with a body") << QStringLiteral("/forbidden.m3u8") << QString();
        QTest::newRow("the longest text") << QStringLiteral("/longest.mpd")
                                          << QString(int(StreamCopy::sourceTextLimit), u'x');
        QTest::newRow("longer than that") << QStringLiteral("/too-long.mpd") << QString();
        QTest::newRow("longer than that, without a length") << QStringLiteral("/too-long-unsized.mpd") << QString();
        QTest::newRow("nothing listening") << QStringLiteral("gone") << QString();
    }

    void sourceText()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString playlist = QStringLiteral("#EXTM3U\n#EXTINF:1,\nsegment0.ts\n");
        const QByteArray longest(StreamCopy::sourceTextLimit, 'x');
        TestHttpServer server;
        server.route(QStringLiteral("/index.m3u8"), HttpResponse::text(playlist, "application/vnd.apple.mpegurl"));
        server.route(QStringLiteral("/moved.m3u8"), HttpResponse::redirect(QStringLiteral("/index.m3u8"), 301));
        server.route(QStringLiteral("/forbidden.m3u8"), HttpResponse::text(playlist).withStatus(403));
        server.route(QStringLiteral("/longest.mpd"), HttpResponse::bytes(longest));
        server.route(QStringLiteral("/too-long.mpd"), HttpResponse::bytes(longest + 'x'));
        HttpResponse unsized = HttpResponse::bytes(longest + 'x');
        unsized.sendContentLength = false;
        server.route(QStringLiteral("/too-long-unsized.mpd"), unsized);
        QUrl source = server.url(path);
        if (path == u"gone") {
            TestHttpServer gone;
            source = gone.url(QStringLiteral("/index.m3u8"));
        }
        Fixture fixture(source);
        const std::optional<QString> text =
            await(StreamCopy::sourceText(fixture.job, source, NetworkAccess::Route::direct()));
        QCOMPARE(text, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        if (path == u"gone")
            return;
        const TestSupport::HttpRequest &request = server.requests().constLast();
        QCOMPARE(request.header("User-Agent"), safariUserAgent().toUtf8());
        QCOMPARE(request.header("Referer"), QByteArray("https://example.com/live"));
    }

    // The source's text is read the way the settings route it: a route
    // that refuses reads nothing and sends nothing.
    void sourceTextTakesTheRoute()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/index.m3u8"),
                     HttpResponse::text(QStringLiteral("#EXTM3U\n#EXTINF:1,\nsegment0.ts\n"),
                                        "application/vnd.apple.mpegurl"));
        const QUrl source = server.url(QStringLiteral("/index.m3u8"));
        Fixture fixture(source);
        QCOMPARE(await(StreamCopy::sourceText(fixture.job, source,
                                              NetworkAccess::Route::refused(QStringLiteral("rifiutato")))),
                 std::nullopt);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(await(StreamCopy::sourceText(fixture.job, source, NetworkAccess::Route::direct())).has_value());
        QCOMPARE(server.requests().size(), 1);
    }

    // A copy mapped from the source's text is right when it kept what the
    // listing of its own input chooses: the chosen streams, or, mapped
    // whole, no picture or sound besides the chosen ones.
    void keptTheChosenStreams_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<int>("cap");   // 0: none
        QTest::addColumn<int>("video"); // -1: none; -2: every stream mapped
        QTest::addColumn<int>("audio"); // -1: none
        QTest::addColumn<bool>("kept");

        const QString ladder = QStringLiteral(
            "Input #0, dash, from 'http://127.0.0.1:1/manifest.mpd':\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264, yuv420p, 640x360, 390 kb/s, 25 fps (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 437133\n"
            "  Stream #0:1: Video: h264, yuv420p, 1280x720, 2689 kb/s, 25 fps (default)\n"
            "    Metadata:\n"
            "      variant_bitrate : 2896968\n"
            "  Stream #0:2: Audio: aac (LC), 44100 Hz, mono, fltp, 69 kb/s (default)\n"
            "Output #0, mp4, to '/tmp/x.mp4':\n"
            "  Stream #0:0: Video: h264, yuv420p, 1280x720\n"
            "  Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp\n");
        QTest::newRow("the chosen picture") << ladder << 0 << 1 << 2 << true;
        QTest::newRow("the chosen picture within the cap") << ladder << 480 << 0 << 2 << true;
        QTest::newRow("another picture") << ladder << 0 << 0 << 2 << false;
        QTest::newRow("a picture over the cap") << ladder << 480 << 1 << 2 << false;
        QTest::newRow("without the sound") << ladder << 0 << 1 << -1 << false;
        QTest::newRow("every stream of several pictures") << ladder << 0 << -2 << -1 << false;

        const QString single = QStringLiteral(
            "Input #0, hls, from 'http://127.0.0.1:1/index.m3u8':\n"
            "  Duration: 00:00:03.00, start: 1.400000, bitrate: 0 kb/s\n"
            "  Program 0 \n"
            "  Stream #0:0: Video: h264 ([27][0][0][0] / 0x001B), yuv420p, 320x180, 25 fps\n"
            "  Stream #0:1: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp\n");
        QTest::newRow("every stream of one picture and sound") << single << 0 << -2 << -1 << true;
        QTest::newRow("every stream, a cover besides the picture")
            << single + QStringLiteral("  Stream #0:2: Video: mjpeg, yuvj420p, 600x600, 90k tbn (attached pic)\n")
            << 0 << -2 << -1 << false;
        QTest::newRow("every stream, two sounds")
            << single + QStringLiteral("  Stream #0:2: Audio: aac (LC), 48000 Hz, stereo, fltp\n") << 0 << -2 << -1
            << false;
        QTest::newRow("no listing") << QStringLiteral("http://127.0.0.1:1/v.mpd: Connection refused\n") << 0 << 1
                                    << 2 << true;
    }

    void keptTheChosenStreams()
    {
        QFETCH(QString, listing);
        QFETCH(int, cap);
        QFETCH(int, video);
        QFETCH(int, audio);
        QFETCH(bool, kept);
        std::optional<StreamCopy::StreamChoice> mapped;
        if (video != -2) {
            mapped = StreamCopy::StreamChoice{video >= 0 ? std::optional<int>(video) : std::nullopt,
                                              audio >= 0 ? std::optional<int>(audio) : std::nullopt};
        }
        QCOMPARE(StreamCopy::keptTheChosenStreams(listing, cap > 0 ? std::optional<int>(cap) : std::nullopt, mapped),
                 kept);
    }

    // A DASH manifest or an HLS master holds every picture of the video:
    // the copy keeps one, the chosen one (the tallest within the quality
    // or the height chosen; the best at the automatic quality), and the
    // sound that goes with it. FFmpeg lists the source first only where the
    // choice is real and nothing else tells it: the manifest's text tells
    // the pictures of a DASH stream, an HLS media playlist has one picture,
    // a master's variants the analysis read are playlists of their own; a
    // master the analysis could not read is listed. A manifest that
    // misstates its pictures costs a second copy, which keeps the chosen one.
    void keepsOnlyTheChosenPicture_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("formatID"); // null: none
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("runs"); // FFmpeg's, as runsIn() names them
        const HlsVariantFacts small = TestMedia::DashLadder[0];
        const HlsVariantFacts large = TestMedia::DashLadder[1];
        const HlsVariantFacts best = TestMedia::HlsVariants[0];
        const HlsVariantFacts least = TestMedia::HlsVariants[1];
        const MediaFacts single = TestMedia::HlsMediaFacts;
        const QStringList copy{QStringLiteral("copy")};
        const QStringList listAndCopy{QStringLiteral("list"), QStringLiteral("copy")};
        QTest::newRow("DASH, automatic") << QStringLiteral("dash") << int(QualityPreset::best) << QString()
                                         << large.width << large.height << copy;
        QTest::newRow("DASH, at most 480p") << QStringLiteral("dash") << int(QualityPreset::p480) << QString()
                                            << small.width << small.height << copy;
        QTest::newRow("DASH, at most 1080p") << QStringLiteral("dash") << int(QualityPreset::p1080) << QString()
                                             << large.width << large.height << copy;
        QTest::newRow("DASH, a height chosen") << QStringLiteral("dash") << int(QualityPreset::best)
                                               << QStringLiteral("height:%1").arg(small.height) << small.width
                                               << small.height << copy;
        QTest::newRow("DASH of one picture") << QStringLiteral("dash of one picture") << int(QualityPreset::best)
                                             << QString() << single.width << single.height << copy;
        QTest::newRow("DASH misstating its heights, automatic")
            << QStringLiteral("dash misstated") << int(QualityPreset::best) << QString() << large.width << large.height
            << QStringList{QStringLiteral("copy"), QStringLiteral("copy")};
        QTest::newRow("DASH misstating its heights, at most 480p")
            << QStringLiteral("dash misstated") << int(QualityPreset::p480) << QString() << small.width << small.height
            << QStringList{QStringLiteral("copy"), QStringLiteral("copy")};
        QTest::newRow("HLS media playlist") << QStringLiteral("media playlist") << int(QualityPreset::p480)
                                            << QString() << single.width << single.height << copy;
        QTest::newRow("HLS master as the analysis reads it, automatic")
            << QStringLiteral("master read") << int(QualityPreset::best) << QString() << best.width << best.height
            << copy;
        QTest::newRow("HLS master as the analysis reads it, a height chosen")
            << QStringLiteral("master read") << int(QualityPreset::best)
            << QStringLiteral("height:%1").arg(least.height) << least.width << least.height << copy;
        QTest::newRow("HLS master, automatic") << QStringLiteral("master") << int(QualityPreset::best) << QString()
                                               << best.width << best.height << listAndCopy;
        QTest::newRow("HLS master, a height chosen") << QStringLiteral("master") << int(QualityPreset::best)
                                                     << QStringLiteral("height:%1").arg(least.height) << least.width
                                                     << least.height << listAndCopy;
        QTest::newRow("HLS master with sound apart, automatic")
            << QStringLiteral("master with sound apart") << int(QualityPreset::best) << QString() << best.width
            << best.height << listAndCopy;
    }

    void keepsOnlyTheChosenPicture()
    {
        QFETCH(QString, stream);
        QFETCH(int, quality);
        QFETCH(QString, formatID);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QStringList, runs);
        const bool dash = stream.startsWith(u"dash");
        const QString folder = stream == u"dash" || stream == u"dash misstated" ? TestMedia::dashLadderDirectory()
                               : stream == u"dash of one picture"              ? TestMedia::dashDirectory()
                               : stream == u"media playlist"                   ? TestMedia::hlsMediaPlaylistDirectory()
                               : stream == u"master with sound apart"          ? TestMedia::hlsSeparateAudioDirectory()
                                                                               : TestMedia::hlsMasterDirectory();
        QVERIFY(!folder.isEmpty());
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/s/"), folder);
        const QLatin1String first(dash                         ? TestMedia::DashManifest
                                  : stream == u"media playlist" ? TestMedia::HlsMediaPlaylist
                                                                : TestMedia::HlsMasterPlaylist);
        if (stream == u"dash misstated") {
            // The manifest names each picture by the other's size.
            QString text = QString::fromUtf8(readFile(QDir(folder).filePath(first)));
            const auto size = [](const HlsVariantFacts &facts) {
                return QStringLiteral("width=\"%1\" height=\"%2\"").arg(facts.width).arg(facts.height);
            };
            const QString smallSize = size(TestMedia::DashLadder[0]);
            const QString largeSize = size(TestMedia::DashLadder[1]);
            QVERIFY(text.contains(smallSize) && text.contains(largeSize));
            text.replace(smallSize, QStringLiteral("SMALL"))
                .replace(largeSize, smallSize)
                .replace(QStringLiteral("SMALL"), largeSize);
            server.route(QStringLiteral("/s/") + first, HttpResponse::text(text, "application/dash+xml"));
        }
        Fixture fixture(server.url(QStringLiteral("/s/") + first));
        fixture.job.candidate.kind = dash ? MediaKind::dash : MediaKind::hls;
        if (stream == u"master read") {
            const QByteArray master = readFile(QDir(folder).filePath(first));
            fixture.job.candidate.formats =
                CandidateRefinement::masterFormats(QString::fromUtf8(master), fixture.job.candidate.mediaURL);
            QCOMPARE(fixture.job.candidate.formats.size(), 2);
        }
        // Otherwise nothing read beforehand: the analysis could not read the
        // stream, or it is no master.
        fixture.job.options.quality = QualityPreset(quality);
        if (!formatID.isNull())
            fixture.job.options.formatID = formatID;
        QUrl placed;
        try {
            placed = await(fixture.start());
        } catch (const MiveloError &error) {
            QFAIL(qPrintable(error.description() + u'\n'
                             + QString::fromUtf8(readFile(fixture.job.logFile->toLocalFile()))));
        }
        QCOMPARE(TestMedia::streamsOf(placed.toLocalFile(), QStringLiteral("codec_type,width,height")),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1,%2").arg(width).arg(height)}));
        QCOMPARE(runsIn(fixture.job.logFile->toLocalFile()), runs);
        // A second copy says why in the log: what the manifest told and what
        // FFmpeg found.
        const QString log = QString::fromUtf8(readFile(fixture.job.logFile->toLocalFile()));
        const QString note = QStringLiteral("\nnota: la copia è rifatta perché il manifest annunciava ");
        QCOMPARE(log.count(note), runs.count(QStringLiteral("copy")) - 1);
        if (log.contains(note)) {
            const QString line = log.mid(log.indexOf(note) + 1).section(u'\n', 0, 0);
            const auto picture = [](const HlsVariantFacts &facts) {
                return QStringLiteral("video %1p").arg(facts.height);
            };
            QVERIFY2(line.contains(QStringLiteral("annunciava 0:0 %1, 0:1 %2, 0:2 audio, ma FFmpeg ha trovato 0:0 %2, "
                                                  "0:1 %1, 0:2 audio")
                                       .arg(picture(TestMedia::DashLadder[1]), picture(TestMedia::DashLadder[0]))),
                     qPrintable(line));
            // The note stands before the second copy's command line.
            QVERIFY(log.indexOf(note) > log.indexOf(QStringLiteral("\n$ ")));
        }
    }

    // A DASH manifest of an English sound (two channels, the higher
    // bandwidth) and a German one (one channel): the copy keeps the sound
    // of the download's languages, the preferred ones or the one chosen for
    // it, whichever way the manifest writes them ("deu", "de"), then the set
    // marked main, then the better one; from the manifest's text, or from
    // FFmpeg's listing where the text does not tell (no bandwidths).
    void aDASHCopyKeepsTheSoundOfItsLanguage_data()
    {
        QTest::addColumn<QString>("manifest"); // how the served manifest differs from FFmpeg's
        QTest::addColumn<QString>("languages"); // preferred, comma-separated; empty: none
        QTest::addColumn<QString>("chosen");    // for the download; empty: none
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("runs");
        const int english = TestMedia::DashEnglishChannels;
        const int german = TestMedia::DashGermanChannels;
        const QStringList copy{QStringLiteral("copy")};
        const QStringList listAndCopy{QStringLiteral("list"), QStringLiteral("copy")};
        QTest::newRow("no language: the better sound") << QString() << QString() << QString() << english << copy;
        QTest::newRow("German preferred") << QString() << QStringLiteral("de") << QString() << german << copy;
        QTest::newRow("German preferred after a language not offered")
            << QString() << QStringLiteral("fr,de") << QString() << german << copy;
        QTest::newRow("German chosen for the download")
            << QString() << QString() << QStringLiteral("de") << german << copy;
        QTest::newRow("a language not offered") << QString() << QStringLiteral("fr") << QString() << english << copy;
        QTest::newRow("German preferred, two-letter codes")
            << QStringLiteral("two letters") << QStringLiteral("de") << QString() << german << copy;
        QTest::newRow("English preferred, two-letter codes")
            << QStringLiteral("two letters") << QStringLiteral("en") << QString() << english << copy;
        QTest::newRow("no language, German marked main")
            << QStringLiteral("German main") << QString() << QString() << german << copy;
        QTest::newRow("English preferred, German marked main")
            << QStringLiteral("German main") << QStringLiteral("en") << QString() << english << copy;
        QTest::newRow("German preferred, no bandwidths")
            << QStringLiteral("no bandwidths") << QStringLiteral("de") << QString() << german << copy;
        QTest::newRow("no language, no bandwidths: FFmpeg lists")
            << QStringLiteral("no bandwidths") << QString() << QString() << english << listAndCopy;
        QTest::newRow("German preferred, the manifest not read: FFmpeg lists")
            << QStringLiteral("unread") << QStringLiteral("de") << QString() << german << listAndCopy;
        QTest::newRow("German chosen, the manifest not read: FFmpeg lists")
            << QStringLiteral("unread") << QString() << QStringLiteral("deu") << german << listAndCopy;
        QTest::newRow("no language, the manifest not read: FFmpeg lists")
            << QStringLiteral("unread") << QString() << QString() << english << listAndCopy;
    }

    void aDASHCopyKeepsTheSoundOfItsLanguage()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, languages);
        QFETCH(QString, chosen);
        QFETCH(int, channels);
        QFETCH(QStringList, runs);
        const QString folder = TestMedia::dashLanguagesDirectory();
        QVERIFY(!folder.isEmpty());
        QString text = QString::fromUtf8(readFile(QDir(folder).filePath(QLatin1String(TestMedia::DashManifest))));
        const QString englishSet = QStringLiteral("lang=\"eng\">");
        const QString germanSet = QStringLiteral("lang=\"deu\">");
        QVERIFY(text.contains(englishSet) && text.contains(germanSet));
        if (manifest == u"two letters") {
            text.replace(englishSet, QStringLiteral("lang=\"en\">")).replace(germanSet, QStringLiteral("lang=\"de\">"));
        } else if (manifest == u"German main") {
            text.replace(germanSet, germanSet + QStringLiteral("<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"main\"/>"));
        } else if (manifest == u"no bandwidths") {
            for (const int bandwidth : {TestMedia::DashEnglishBandwidth, TestMedia::DashGermanBandwidth}) {
                const QString attribute = QStringLiteral(" bandwidth=\"%1\"").arg(bandwidth);
                QVERIFY(text.contains(attribute));
                text.remove(attribute);
            }
        }
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/d/"), folder);
        if (manifest == u"unread") {
            // The copy's own read of the manifest fails; FFmpeg's succeed.
            auto answered = std::make_shared<int>(0);
            server.route(QStringLiteral("/d/served.mpd"), [text, answered](const TestSupport::HttpRequest &) {
                return ++*answered == 1 ? HttpResponse::error(503) : HttpResponse::text(text, "application/dash+xml");
            });
        } else {
            server.route(QStringLiteral("/d/served.mpd"), HttpResponse::text(text, "application/dash+xml"));
        }
        Fixture fixture(server.url(QStringLiteral("/d/served.mpd")));
        fixture.job.candidate.kind = MediaKind::dash;
        if (!languages.isEmpty())
            fixture.job.options.audioLanguagesValue = languages.split(u',');
        if (!chosen.isEmpty())
            fixture.job.options.audioLanguageValue = chosen;
        const QUrl placed = fixture.placedFile();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(TestMedia::streamsOf(placed.toLocalFile(), QStringLiteral("codec_type,channels,height")),
                 (QStringList{QStringLiteral("audio,%1").arg(channels),
                              QStringLiteral("video,%1").arg(TestMedia::HlsMediaFacts.height)}));
        QCOMPARE(runsIn(fixture.job.logFile->toLocalFile()), runs);
    }

    // A copy that records far less than the stream's announced length is
    // no copy of it, nor one whose input ended early: FFmpeg reads plain
    // (not fragmented) MP4 files of a manifest only in part when their
    // server takes no ranges, or cuts them short, and ends well. Nor is a
    // copy without sound: FFmpeg's DASH reader puts every packet of a
    // representation of picture and sound into one stream. Such a copy
    // fails, and places nothing. The stream's other shapes pass: plain files
    // whose server takes ranges, plain files with their index first,
    // segments, and a "$Time$" timeline, of which FFmpeg leaves out the
    // first segment. The manifest tells FFmpeg's streams right: one copy.
    void aCopyThatRecordedTooLittleFails_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("served"); // "ranges", "no ranges", "cut short" (with or without lengths)
        QTest::addColumn<QString>("message"); // null: placed
        QTest::addColumn<double>("seconds");  // what a placed copy holds at least
        const QString plain = QStringLiteral("plain");
        const QString separate = QString::fromLatin1(TestMedia::DashPlainSeparate);
        const QString together = QString::fromLatin1(TestMedia::DashPlainTogether);
        const QString togetherAndSound = QString::fromLatin1(TestMedia::DashPlainTogetherAndSound);
        const QString indexedFirst = QString::fromLatin1(TestMedia::DashPlainIndexedFirst);
        const QString tooLittle = StreamCopy::recordedTooLittleMessage(0, TestMedia::DashPlainSeconds);
        const double whole = 0.9 * TestMedia::DashPlainSeconds;
        const QString endedEarly = StreamCopy::inputEndedEarlyMessage();
        QTest::newRow("plain files, no ranges") << plain << separate << QStringLiteral("no ranges") << endedEarly << 0.0;
        QTest::newRow("a plain file of picture and sound, no ranges")
            << plain << together << QStringLiteral("no ranges") << endedEarly << 0.0;
        QTest::newRow("a plain file of picture and sound, and a sound apart, no ranges")
            << plain << togetherAndSound << QStringLiteral("no ranges") << endedEarly << 0.0;
        QTest::newRow("plain files with the index first, cut short")
            << plain << indexedFirst << QStringLiteral("cut short") << endedEarly << 0.0;
        // Without a length FFmpeg cannot tell that its input ended early;
        // it records a few seconds of the sound.
        QTest::newRow("plain files with the index first, cut short, no lengths")
            << plain << indexedFirst << QStringLiteral("cut short, no lengths") << tooLittle << 0.0;
        QTest::newRow("a plain file of picture and sound")
            << plain << together << QStringLiteral("ranges") << SoundCheck::lostSoundMessage() << 0.0;
        QTest::newRow("plain files") << plain << separate << QStringLiteral("ranges") << QString() << whole;
        QTest::newRow("plain files with the index first")
            << plain << indexedFirst << QStringLiteral("ranges") << QString() << whole;
        QTest::newRow("plain files with the index first, no ranges")
            << plain << indexedFirst << QStringLiteral("no ranges") << QString() << whole;
        QTest::newRow("segments") << QStringLiteral("segments") << QString::fromLatin1(TestMedia::DashManifest)
                                  << QStringLiteral("ranges") << QString() << 0.9 * TestMedia::HlsDurationSeconds;
        QTest::newRow("a $Time$ timeline")
            << QStringLiteral("timeline") << QString::fromLatin1(TestMedia::DashManifest) << QStringLiteral("ranges")
            << QString() << TestMedia::DashTimelineSeconds - 1.5 * TestMedia::DashTimelineSegmentSeconds;
    }

    void aCopyThatRecordedTooLittleFails()
    {
        QFETCH(QString, folder);
        QFETCH(QString, manifest);
        QFETCH(QString, served);
        QFETCH(QString, message);
        QFETCH(double, seconds);
        const QString tooLittle = StreamCopy::recordedTooLittleMessage(0, TestMedia::DashPlainSeconds);
        const QString directory = folder == u"plain"      ? TestMedia::dashPlainFilesDirectory()
                                  : folder == u"timeline" ? TestMedia::dashTimelineDirectory()
                                                          : TestMedia::dashDirectory();
        QVERIFY(!directory.isEmpty());
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/d/"), directory);
        if (served != u"ranges") {
            for (const QString &file : QDir(directory).entryList({QStringLiteral("*.mp4")}, QDir::Files)) {
                HttpResponse response = HttpResponse::file(QDir(directory).filePath(file));
                if (served == u"no ranges") {
                    response.withoutRange();
                } else if (served == u"cut short, no lengths") {
                    response.truncatedAt(55'000).withoutContentLength().withoutRange();
                } else if (file.startsWith(u"picture")) {
                    response.truncatedAt(55'000);
                }
                server.route(QStringLiteral("/d/") + file, response);
            }
        }
        Fixture fixture(server.url(QStringLiteral("/d/") + manifest));
        fixture.job.candidate.kind = MediaKind::dash;
        const QString log = fixture.job.logFile->toLocalFile();
        if (message.isNull()) {
            const QUrl placed = fixture.placedFile();
            if (QTest::currentTestFailed())
                return;
            const double recorded = mediaSeconds(placed.toLocalFile());
            QVERIFY2(recorded >= seconds, qPrintable(QString::number(recorded)));
            QCOMPARE(TestMedia::streamsOf(placed.toLocalFile(), QStringLiteral("codec_type")),
                     (QStringList{QStringLiteral("audio"), QStringLiteral("video")}));
        } else {
            try {
                await(fixture.start());
                QFAIL(qPrintable(QStringLiteral("a short copy was placed\n") + QString::fromUtf8(readFile(log))));
            } catch (const DownloadError &error) {
                // A copy that fell short tells the whole seconds it recorded.
                bool expected = error.description() == message;
                for (int seconds = 0; message == tooLittle && seconds < TestMedia::DashPlainSeconds; ++seconds)
                    expected = expected
                        || error.description() == StreamCopy::recordedTooLittleMessage(seconds, TestMedia::DashPlainSeconds);
                QVERIFY2(expected,
                         qPrintable(error.description() + u'\n' + QString::fromUtf8(readFile(log))));
            }
            QCOMPARE(filesIn(fixture.destination()), QStringList());
            QCOMPARE(filesIn(fixture.work()), QStringList());
        }
        QCOMPARE(runsIn(log), QStringList{QStringLiteral("copy")});
    }

    // A proxy FFmpeg cannot use fails the copy before anything is fetched,
    // with or without a limit: FFmpeg would connect around it.
    void aProxyFFmpegCannotUseFailsTheCopy_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("message"); // null: the unusable-proxy message
        QTest::newRow("socks5") << QStringLiteral("socks5://127.0.0.1:1080") << false << QString();
        QTest::newRow("socks5, limited") << QStringLiteral("socks5://127.0.0.1:1080") << true << QString();
        QTest::newRow("socks5h with a user") << QStringLiteral("socks5h://u:p@127.0.0.1:1080") << false << QString();
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:3128") << false << QString();
        QTest::newRow("an unknown scheme") << QStringLiteral("gopher://127.0.0.1:70") << true << QString();
        QTest::newRow("no proxy at all") << QStringLiteral("http://:70") << true
                                         << QStringLiteral("L'impostazione del proxy non è valida: correggila nelle "
                                                           "Impostazioni o lasciala vuota.");
        QTest::newRow("no proxy at all, another scheme") << QStringLiteral("socks5://:1080") << false
                                                         << QStringLiteral("L'impostazione del proxy non è valida: "
                                                                           "correggila nelle Impostazioni o lasciala "
                                                                           "vuota.");
    }

    void aProxyFFmpegCannotUseFailsTheCopy()
    {
        QFETCH(QString, proxy);
        QFETCH(bool, limited);
        QFETCH(QString, message);
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMediaPlaylistDirectory());
        Fixture fixture(server.url(QStringLiteral("/hls/index.m3u8")));
        fixture.network.proxy = proxy;
        if (limited)
            fixture.network.speedLimitKilobytes = 1024;
        try {
            await(fixture.start());
            QFAIL("the copy ran");
        } catch (const GenericError &error) {
            QCOMPARE(error.description(), message.isNull() ? StreamCopy::unusableProxyMessage() : message);
        }
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!QFile::exists(fixture.job.logFile->toLocalFile())); // FFmpeg never ran
        QCOMPARE(filesIn(fixture.work()), QStringList());
    }

    void ffmpegProxy_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected"); // null: none; "!": refused
        QTest::addColumn<QString>("refusal");  // refused: the message; null: the unusable-proxy one
        const QString invalid =
            QStringLiteral("L'impostazione del proxy non è valida: correggila nelle Impostazioni o lasciala vuota.");
        QTest::newRow("none") << QStringLiteral("  ") << QString() << QString();
        QTest::newRow("http") << QStringLiteral("http://proxy.lan:3128") << QStringLiteral("http://proxy.lan:3128")
                              << QString();
        QTest::newRow("upper-case scheme, no port") << QStringLiteral("HTTP://proxy.lan/")
                                                    << QStringLiteral("http://proxy.lan:80") << QString();
        QTest::newRow("bare host and port") << QStringLiteral("proxy.lan:8080") << QStringLiteral("http://proxy.lan:8080")
                                            << QString();
        QTest::newRow("credentials") << QStringLiteral(" http://me:p%40ss@10.0.0.1:3128 ")
                                     << QStringLiteral("http://me:p%40ss@10.0.0.1:3128") << QString();
        QTest::newRow("IPv6") << QStringLiteral("http://[::1]:3128") << QStringLiteral("http://[::1]:3128") << QString();
        QTest::newRow("socks5") << QStringLiteral("socks5://proxy.lan:1080") << QStringLiteral("!") << QString();
        QTest::newRow("https") << QStringLiteral("https://proxy.lan") << QStringLiteral("!") << QString();
        QTest::newRow("unknown scheme") << QStringLiteral("ftp://proxy.lan:21") << QStringLiteral("!") << QString();
        QTest::newRow("a path") << QStringLiteral("http://proxy.lan:3128/x") << QStringLiteral("!") << invalid;
        QTest::newRow("socks5 without a host") << QStringLiteral("socks5://:1080") << QStringLiteral("!") << invalid;
        QTest::newRow("another scheme with a path") << QStringLiteral("ftp://proxy.lan:21/x") << QStringLiteral("!")
                                                    << invalid;
        QTest::newRow("a bare port 0") << QStringLiteral("proxy.lan:0") << QStringLiteral("!") << invalid;
    }

    // The route of the setting says what FFmpeg takes, and why it takes
    // nothing: a text that names no proxy as every request of ours is told,
    // whatever its scheme; a proxy of another kind with FFmpeg's own message.
    void ffmpegProxy()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        QFETCH(QString, refusal);
        NetworkSettings network;
        network.proxy = setting.trimmed();
        if (expected == u"!") {
            try {
                StreamCopy::ffmpegProxy(network);
                QFAIL("a proxy was given");
            } catch (const GenericError &error) {
                QCOMPARE(error.description(), refusal.isNull() ? StreamCopy::unusableProxyMessage() : refusal);
            }
            return;
        }
        const std::optional<QUrl> proxy = StreamCopy::ffmpegProxy(network);
        QCOMPARE(proxy.has_value(), !expected.isNull());
        if (proxy)
            QCOMPARE(proxy->toString(QUrl::FullyEncoded), expected);
    }

    void recordsAnHLSStream()
    {
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMediaPlaylistDirectory());
        Fixture fixture(server.url(QStringLiteral("/hls/index.m3u8")));
        const QUrl placed = await(fixture.start());

        QCOMPARE(placed.toLocalFile(), fixture.destination() + QStringLiteral("/Flusso diretta.mp4"));
        const TestSupport::ProcessResult probe = TestSupport::runProcess(
            QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), placed.toLocalFile()});
        QVERIFY2(probe.succeeded(), probe.standardError.constData());
        QCOMPARE(probe.standardOutput.trimmed().split('\n'), (QList<QByteArray>{"h264", "aac"}));
        QCOMPARE(filesIn(fixture.work()), QStringList());

        // The duration came from FFmpeg's header; the time lines became
        // fractions and "Registrati m:ss".
        QList<DownloadProgress> times;
        for (const DownloadProgress &report : std::as_const(fixture.reports)) {
            if (report.detail)
                times << report;
        }
        QVERIFY(!times.isEmpty());
        QCOMPARE(times.constLast().detail, QStringLiteral("Registrati 0:03"));
        QVERIFY(times.constLast().fraction && *times.constLast().fraction > 0.9);
        for (const DownloadProgress &report : std::as_const(times))
            QVERIFY2(report.detail->startsWith(QStringLiteral("Registrati 0:0")), qPrintable(*report.detail));

        const auto request = server.requestsFor("/hls/index.m3u8").constFirst();
        QCOMPARE(request.header("user-agent"), safariUserAgent().toUtf8());
        QCOMPARE(request.header("referer"), QByteArray("https://example.com/live"));

        QFile log(fixture.job.logFile->toLocalFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral(" -protocol_whitelist http,https,tcp,tls,crypto,httpproxy -i ")));
        QVERIFY(text.contains(QStringLiteral("\n\nexit status: 0\n\n")));
    }

    void mkvContainer()
    {
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMediaPlaylistDirectory());
        Fixture fixture(server.url(QStringLiteral("/hls/index.m3u8")));
        fixture.job.options.container = VideoContainer::mkv;
        fixture.job.candidate.duration = 3.0;
        const QUrl placed = await(fixture.start());
        QCOMPARE(placed.fileName(), QStringLiteral("Flusso diretta.mkv"));
        QVERIFY(QFileInfo(placed.toLocalFile()).size() > 0);
    }

    // A playlist that names a file on this computer is not followed.
    void refusesLocalFilesInAPlaylist()
    {
        TestHttpServer server;
        const QString segment = TestMedia::hlsMediaPlaylistDirectory() + QStringLiteral("/segment0.ts");
        QVERIFY(QFile::exists(segment));
        for (const QString &entry : {QStringLiteral("file://") + segment, QStringLiteral("concat:") + segment,
                                     QStringLiteral("subfile,,start,0,end,0,,:") + segment}) {
            server.route(QStringLiteral("/evil.m3u8"),
                         HttpResponse::text(QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n%1\n"
                                                           "#EXT-X-ENDLIST\n")
                                                .arg(entry),
                                            "application/vnd.apple.mpegurl"));
            Fixture fixture(server.url(QStringLiteral("/evil.m3u8")));
            QVERIFY_THROWS_EXCEPTION(DownloadError, await(fixture.start()));
            QCOMPARE(filesIn(fixture.destination()), QStringList());
            QCOMPARE(filesIn(fixture.work()), QStringList()); // the working file is removed
        }
    }

    // FFmpeg skips a segment it cannot read and ends well: the copy fails
    // instead of completing with a shorter file.
    void aSegmentThatCannotBeReadFails_data()
    {
        QTest::addColumn<QString>("second"); // the playlist's second segment; %DIR% the media folder
        QTest::newRow("a local file") << QStringLiteral("file://%DIR%/segment1.ts");
        QTest::newRow("not found") << QStringLiteral("missing.ts");
    }

    void aSegmentThatCannotBeReadFails()
    {
        QFETCH(QString, second);
        const QString folder = TestMedia::hlsMediaPlaylistDirectory();
        second.replace(QStringLiteral("%DIR%"), folder);
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        QString playlist = QString::fromUtf8(readFile(folder + QStringLiteral("/index.m3u8")));
        QVERIFY(playlist.contains(QStringLiteral("\nsegment1.ts")));
        playlist.replace(QStringLiteral("\nsegment1.ts"), u'\n' + second);
        server.route(QStringLiteral("/hls/gap.m3u8"), HttpResponse::text(playlist, "application/vnd.apple.mpegurl"));
        Fixture fixture(server.url(QStringLiteral("/hls/gap.m3u8")));
        try {
            await(fixture.start());
            QFAIL("a stream with a gap was placed");
        } catch (const DownloadError &error) {
            QCOMPARE(error.description(), StreamCopy::missedSegmentMessage());
        }
        QCOMPARE(filesIn(fixture.destination()), QStringList());
        QVERIFY(readFile(fixture.job.logFile->toLocalFile()).contains("Failed to open segment"));
    }

    void refusesAddressesThatAreNotWeb()
    {
        Fixture fixture(QUrl::fromLocalFile(TestMedia::hlsMediaPlaylistDirectory() + QStringLiteral("/index.m3u8")));
        QVERIFY_THROWS_EXCEPTION(GenericError, await(fixture.start()));
        QVERIFY(!QFile::exists(fixture.job.logFile->toLocalFile())); // FFmpeg never ran
    }

    void cancellationKeepsTheWorkingFile()
    {
        TestHttpServer server;
        const QString folder = TestMedia::hlsMediaPlaylistDirectory();
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        server.route(QStringLiteral("/hls/segment1.ts"), HttpResponse::file(folder + QStringLiteral("/segment1.ts"))
                                                             .pausingAt(1000));
        Fixture fixture(server.url(QStringLiteral("/hls/index.m3u8")));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);
        QCoro::Task<QUrl> running = fixture.start();
        QVERIFY(paused.wait(20000));
        fixture.token.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(std::move(running)));
        QCOMPARE(filesIn(fixture.destination()), QStringList());
        // The cancelled copy left no entry in the log (the listing of the
        // stream before it did).
        QVERIFY(!readFile(fixture.job.logFile->toLocalFile()).contains(" -progress pipe:1 "));
    }

    // A master that keeps the sound of its variants apart, queued without a
    // choice of quality: its best variant is recorded with its sound.
    void theDefaultChoiceKeepsTheSeparateSound()
    {
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsSeparateAudioDirectory());
        Fixture fixture(server.url(QStringLiteral("/hls/master.m3u8")));
        fixture.job.candidate.formats = separateSoundLadder(server);
        const QUrl placed = await(fixture.start());

        QCOMPARE(TestMedia::streamsOf(placed.toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(TestMedia::HlsVariants[0].height)}));
        QVERIFY(!server.requestsFor("/hls/v0/index.m3u8").isEmpty());
        QVERIFY(!server.requestsFor("/hls/v2/index.m3u8").isEmpty());
        QVERIFY(server.requestsFor("/hls/v1/index.m3u8").isEmpty());
    }

    // The sound read apart keeps the language its master names
    // (LANGUAGE="it"), as the engine's file does: FFmpeg would write "und".
    // The ladder is the one the analysis reads from that master.
    void theSoundKeepsTheLanguageTheMasterNames_data()
    {
        QTest::addColumn<int>("container");
        QTest::newRow("mp4") << int(VideoContainer::mp4);
        QTest::newRow("mkv") << int(VideoContainer::mkv);
    }

    void theSoundKeepsTheLanguageTheMasterNames()
    {
        QFETCH(int, container);
        TestHttpServer server;
        const QString folder = TestMedia::hlsSeparateAudioDirectory();
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        const QUrl master = server.url(QStringLiteral("/hls/") + QLatin1String(TestMedia::HlsMasterPlaylist));
        const QString text = QString::fromUtf8(readFile(folder + u'/' + QLatin1String(TestMedia::HlsMasterPlaylist)));
        QVERIFY(text.contains(QStringLiteral("LANGUAGE=\"it\"")));
        Fixture fixture(master);
        fixture.job.candidate.formats = CandidateRefinement::masterFormats(text, master);
        QVERIFY(!fixture.job.candidate.formats.isEmpty());
        fixture.job.options.container = VideoContainer(container);
        const QUrl placed = await(fixture.start());

        const TestSupport::ProcessResult probe = TestSupport::runProcess(
            QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=codec_type:stream_tags=language"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), placed.toLocalFile()});
        QVERIFY2(probe.succeeded(), probe.standardError.constData());
        QStringList audio;
        for (const QString &line : QString::fromUtf8(probe.standardOutput).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("audio")))
                audio << line.trimmed();
        }
        QCOMPARE(audio, QStringList{QStringLiteral("audio,ita")});
    }

    // A copy that ends without the sound the stream offers is not placed.
    void aCopyWithoutTheOfferedSoundFails()
    {
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsSeparateAudioDirectory());
        Fixture fixture(server.url(QStringLiteral("/hls/master.m3u8")));
        fixture.job.candidate.formats = separateSoundLadder(server);
        // A variant's picture chosen by an address the ladder does not list:
        // nothing says where its sound is.
        fixture.job.options.formatID = server.url(QStringLiteral("/hls/v0/index.m3u8?copia")).toString();
        try {
            await(fixture.start());
            QFAIL("a copy without sound was placed");
        } catch (const DownloadError &error) {
            QCOMPARE(error.description(), SoundCheck::lostSoundMessage());
        }
        QCOMPARE(filesIn(fixture.destination()), QStringList());
        QCOMPARE(filesIn(fixture.work()), QStringList());
    }

    // The copy of a master found in a page joins a rendition only to a
    // variant whose audio group plays it apart: a master whose default
    // sound (two channels) is inside its variants is copied with that
    // sound, not with its German rendition (one channel); a variant that
    // names no group (a picture without sound, beside one whose sound is
    // apart) is copied as it is, without failing.
    void theCopyKeepsTheSoundOfItsVariant_data()
    {
        QTest::addColumn<bool>("muxed"); // the default inside; else a variant without group
        QTest::addColumn<int>("height");  // the variant picked; 0: the automatic quality
        QTest::addColumn<QStringList>("streams"); // kind, channels, height

        const int high = TestMedia::HlsVariants[0].height;
        const int low = TestMedia::HlsVariants[1].height;
        QTest::newRow("default inside, automatic quality")
            << true << 0 << QStringList{QStringLiteral("audio,2"), QStringLiteral("video,%1").arg(high)};
        QTest::newRow("a variant without group picked")
            << false << low << QStringList{QStringLiteral("video,%1").arg(low)};
    }

    void theCopyKeepsTheSoundOfItsVariant()
    {
        QFETCH(bool, muxed);
        QFETCH(int, height);
        QFETCH(QStringList, streams);
        TestHttpServer server;
        const TestSupport::RoutedMaster master = TestSupport::routeSoundMaster(
            server, muxed ? TestSupport::SoundMaster::muxedDefault : TestSupport::SoundMaster::mixed);
        QVERIFY(!master.text.isEmpty());
        Fixture fixture(master.address);
        fixture.job.candidate.formats =
            TestSupport::pageMasterCandidate(master, fixture.job.candidate.pageURL).formats;
        for (const MediaFormat &variant : std::as_const(fixture.job.candidate.formats)) {
            if (height && variant.height == height)
                fixture.job.options.formatID = variant.id;
        }
        std::optional<QUrl> placed;
        QString failure;
        try {
            placed = await(fixture.start());
        } catch (const MiveloError &error) {
            failure = error.description();
        }
        QVERIFY2(placed, qPrintable(failure));
        QCOMPARE(TestMedia::streamsOf(placed->toLocalFile(), QStringLiteral("codec_type,channels,height")), streams);
        QVERIFY(server.requestsFor("/alt/index.m3u8").isEmpty());
    }

    void lostSound_data()
    {
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<bool>("soundOffered");
        QTest::addColumn<bool>("lost");

        const QString pictureIn = QStringLiteral(
            "[hls @ 0x1] Skip ('#EXT-X-VERSION:3')\n"
            "Input #0, hls, from 'https://cdn.example/v0.m3u8':\n"
            "  Duration: 00:00:03.00, start: 1.421333, bitrate: 0 kb/s\n"
            "  Program 0 \n"
            "    Metadata:\n"
            "      variant_bitrate : 0\n"
            "  Stream #0:0: Video: h264 (Constrained Baseline) ([27][0][0][0] / 0x001B), yuv420p, 426x240\n");
        const QString soundIn = QStringLiteral(
            "Input #1, hls, from 'https://cdn.example/a.m3u8':\n"
            "  Duration: 00:00:03.03, start: 1.400000, bitrate: 0 kb/s\n"
            "[https @ 0x2] Opening 'https://cdn.example/a0.ts' for reading\n"
            "  Stream #1:0[0x101](ita): Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, mono, fltp\n");
        const QString out = QStringLiteral(
            "Output #0, mp4, to '/w/F.mp4':\n"
            "  Metadata:\n"
            "    encoder         : Lavf59.27.100\n"
            "    comment         : Stream #0:1: Audio: aac\n"
            "  Stream #0:0: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p, 426x240\n");
        const QString soundOut =
            QStringLiteral("  Stream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, mono, fltp\n");
        const QString mapping = QStringLiteral("Stream mapping:\n  Stream #0:0 -> #0:0 (copy)\n"
                                               "  Stream #1:0 -> #0:1 (copy)\n"
                                               "video:175kB audio:25kB subtitle:0kB\n");

        QTest::newRow("sound read and written") << pictureIn + soundIn + out + soundOut + mapping << true << false;
        QTest::newRow("sound read, not written") << pictureIn + soundIn + out + mapping << false << true;
        QTest::newRow("a stream without sound") << pictureIn + out + mapping << false << false;
        QTest::newRow("sound offered apart, none read") << pictureIn + out + mapping << true << true;
        QTest::newRow("nothing written") << pictureIn + soundIn + QStringLiteral("Conversion failed!\n") << true
                                         << false;
    }

    // A sound stream written without a byte is no sound: FFmpeg's closing
    // count tells it, in kB or, in newer versions, KiB. A count of nothing
    // without a sound stream written, or of a little sound, tells nothing.
    void wroteNoSound_data()
    {
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<bool>("none");
        const QString out = QStringLiteral(
            "Output #0, mp4, to '/w/F.mp4':\n"
            "  Stream #0:0: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p, 320x180\n");
        const QString soundOut = QStringLiteral("  Stream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo\n");
        const QString mapping = QStringLiteral("Stream mapping:\n  Stream #0:0 -> #0:0 (copy)\n");
        const auto count = [](const char *audio) {
            return QStringLiteral("frame=  720 fps=0.0 q=-1.0 Lsize=     902kB time=00:00:37.44 bitrate= 197.4kbits/s\n"
                                  "video:891kB audio:%1 subtitle:0kB other streams:0kB global headers:0kB muxing "
                                  "overhead: 1.249103%\n")
                .arg(QLatin1String(audio));
        };
        QTest::newRow("a sound stream of nothing") << out + soundOut + mapping + count("0kB") << true;
        QTest::newRow("a sound stream of nothing, in KiB")
            << out + soundOut + mapping
                   + QStringLiteral("[out#0/mp4 @ 0x1] video:891KiB audio:0KiB subtitle:0KiB other streams:0KiB global "
                                    "headers:0KiB muxing overhead: 1.2%\n")
            << true;
        QTest::newRow("a sound stream with sound") << out + soundOut + mapping + count("78kB") << false;
        QTest::newRow("a sound stream of 10 kB") << out + soundOut + mapping + count("10kB") << false;
        QTest::newRow("no sound stream") << out + mapping + count("0kB") << false;
        QTest::newRow("no count") << out + soundOut + mapping << false;
    }

    void wroteNoSound()
    {
        QFETCH(QString, errorOutput);
        QFETCH(bool, none);
        QCOMPARE(StreamCopy::wroteNoSound(errorOutput), none);
    }

    void lostSound()
    {
        QFETCH(QString, errorOutput);
        QFETCH(bool, soundOffered);
        QFETCH(bool, lost);
        QCOMPARE(StreamCopy::lostSound(errorOutput, soundOffered), lost);
    }

    // Without a choice the copy records the tallest variant the quality
    // preset (or the height chosen) allows, with the sound its master keeps
    // apart, as a pick does.
    void recordedVariant_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("formatID"); // null: none
        QTest::addColumn<bool>("tallOnly");    // a ladder of 1080p and 720p alone
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sound"); // empty: none

        const QString sound = QStringLiteral("https://cdn.example/a_ita.m3u8");
        QTest::newRow("the best") << int(QualityPreset::best) << QString() << false
                                  << QStringLiteral("https://cdn.example/v720.m3u8") << sound;
        QTest::newRow("at most 480p") << int(QualityPreset::p480) << QString() << false
                                      << QStringLiteral("https://cdn.example/v360.m3u8") << sound;
        QTest::newRow("at most 1080p") << int(QualityPreset::p1080) << QString() << false
                                       << QStringLiteral("https://cdn.example/v720.m3u8") << sound;
        // As the engine takes it: the shortest above the height asked for.
        QTest::newRow("nothing that low: the shortest") << int(QualityPreset::p480) << QString() << true
                                                        << QStringLiteral("https://cdn.example/v720.m3u8") << sound;
        QTest::newRow("a height chosen") << int(QualityPreset::best) << QStringLiteral("height:360") << false
                                         << QStringLiteral("https://cdn.example/v360.m3u8") << sound;
        QTest::newRow("a height chosen, none that low") << int(QualityPreset::best) << QStringLiteral("height:240")
                                                        << true << QStringLiteral("https://cdn.example/v720.m3u8")
                                                        << sound;
        QTest::newRow("a variant chosen") << int(QualityPreset::best) << QStringLiteral("https://cdn.example/v360.m3u8")
                                          << false << QStringLiteral("https://cdn.example/v360.m3u8") << sound;
        QTest::newRow("an address of no variant") << int(QualityPreset::best)
                                                  << QStringLiteral("https://cdn.example/altro.m3u8") << false
                                                  << QStringLiteral("https://cdn.example/altro.m3u8") << QString();
        QTest::newRow("the sound alone chosen") << int(QualityPreset::best)
                                                << QStringLiteral("https://cdn.example/audio.m3u8") << false
                                                << QStringLiteral("https://cdn.example/audio.m3u8") << QString();
    }

    void recordedVariant()
    {
        QFETCH(int, quality);
        QFETCH(QString, formatID);
        QFETCH(bool, tallOnly);
        QFETCH(QString, source);
        QFETCH(QString, sound);
        DownloadJob job;
        job.candidate.kind = MediaKind::hls;
        job.candidate.mediaURL = QUrl(QStringLiteral("https://cdn.example/master.m3u8"));
        const QUrl italian(QStringLiteral("https://cdn.example/a_ita.m3u8"));
        const auto variant = [&italian](const char *name, std::optional<int> height) {
            MediaFormat format;
            format.id = QStringLiteral("https://cdn.example/%1.m3u8").arg(QLatin1String(name));
            format.url = QUrl(format.id);
            format.height = height;
            format.hasVideo = height.has_value();
            format.hasAudio = true;
            if (height)
                format.audioURL = italian;
            return format;
        };
        if (tallOnly)
            job.candidate.formats = {variant("v1080", 1080), variant("v720", 720)};
        else
            job.candidate.formats = {variant("v720", 720), variant("v360", 360), variant("audio", std::nullopt)};
        job.options.quality = QualityPreset(quality);
        if (!formatID.isNull())
            job.options.formatID = formatID;
        QCOMPARE(StreamCopy::sourceAddress(job).toString(), source);
        QCOMPARE(StreamCopy::separateSound(job).value_or(QUrl()).toString(), sound);
        const QStringList arguments = StreamCopy::ffmpegArguments(job, StreamCopy::sourceAddress(job),
                                                                  QStringLiteral("/w/F.mp4"), QString(), std::nullopt);
        QCOMPARE(arguments.count(QStringLiteral("-i")), sound.isEmpty() ? 1 : 2);
        QCOMPARE(arguments.contains(sound), !sound.isEmpty());
    }

    void sourceAddress_data()
    {
        QTest::addColumn<QString>("formatID"); // null: none
        QTest::addColumn<QString>("formatURL"); // null: no format with an address
        QTest::addColumn<QString>("expected");
        const QString media = QStringLiteral("https://cdn.example/master.m3u8");
        QTest::newRow("variant address") << QStringLiteral("https://cdn.example/v1.m3u8")
                                         << QStringLiteral("https://cdn.example/f.m3u8")
                                         << QStringLiteral("https://cdn.example/v1.m3u8");
        QTest::newRow("height choice") << QStringLiteral("height:720") << QStringLiteral("https://cdn.example/f.m3u8")
                                       << QStringLiteral("https://cdn.example/f.m3u8");
        QTest::newRow("engine format") << QStringLiteral("hls-720") << QString() << media;
        QTest::newRow("nothing chosen") << QString() << QString() << media;
    }

    void sourceAddress()
    {
        QFETCH(QString, formatID);
        QFETCH(QString, formatURL);
        QFETCH(QString, expected);
        DownloadJob job;
        job.candidate.mediaURL = QUrl(QStringLiteral("https://cdn.example/master.m3u8"));
        if (!formatID.isNull())
            job.options.formatID = formatID;
        MediaFormat without;
        without.id = QStringLiteral("a");
        job.candidate.formats << without;
        if (!formatURL.isNull()) {
            MediaFormat with;
            with.id = QStringLiteral("b");
            with.url = QUrl(formatURL);
            job.candidate.formats << with;
        }
        QCOMPARE(StreamCopy::sourceAddress(job).toString(), expected);
    }

    void arguments()
    {
        DownloadJob job;
        job.candidate.pageURL = QUrl(QStringLiteral("https://example.com/a b\r\nX: 1"));
        const QStringList mp4 = StreamCopy::ffmpegArguments(job, QUrl(QStringLiteral("https://cdn/x.m3u8")),
                                                            QStringLiteral("/w/F.mp4"), QString(), std::nullopt);
        QCOMPARE(mp4, (QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                                   QStringLiteral("-user_agent"), safariUserAgent(), QStringLiteral("-headers"),
                                   QStringLiteral("Referer: https://example.com/a%20b%0D%0AX:%201\r\n"),
                                   QStringLiteral("-protocol_whitelist"),
                                   QStringLiteral("http,https,tcp,tls,crypto,httpproxy"), QStringLiteral("-i"),
                                   QStringLiteral("https://cdn/x.m3u8"), QStringLiteral("-map"), QStringLiteral("0:v?"),
                                   QStringLiteral("-map"), QStringLiteral("0:a?"), QStringLiteral("-c"),
                                   QStringLiteral("copy"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                   QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats"),
                                   QStringLiteral("/w/F.mp4")}));
        job.options.container = VideoContainer::mkv;
        QVERIFY(!StreamCopy::ffmpegArguments(job, QUrl(QStringLiteral("https://cdn/x.m3u8")), QStringLiteral("/w/F.mkv"),
                                             QString(), std::nullopt)
                     .contains(QStringLiteral("-movflags")));

        // The sound a master keeps apart is read beside the variant's picture.
        job.candidate.kind = MediaKind::hls;
        MediaFormat variant;
        variant.id = QStringLiteral("https://cdn/v.m3u8");
        variant.url = QUrl(variant.id);
        variant.audioURL = QUrl(QStringLiteral("https://cdn/a.m3u8"));
        job.candidate.formats = {variant};
        job.options.formatID = variant.id;
        const QStringList joined =
            StreamCopy::ffmpegArguments(job, *variant.url, QStringLiteral("/w/F.mkv"), QString(), std::nullopt);
        const QStringList input{QStringLiteral("-user_agent"), safariUserAgent(), QStringLiteral("-headers"),
                                QStringLiteral("Referer: https://example.com/a%20b%0D%0AX:%201\r\n"),
                                QStringLiteral("-protocol_whitelist"),
                                QStringLiteral("http,https,tcp,tls,crypto,httpproxy"), QStringLiteral("-i")};
        QCOMPARE(joined.mid(3, 16), input + QStringList{QStringLiteral("https://cdn/v.m3u8")} + input
                                        + QStringList{QStringLiteral("https://cdn/a.m3u8")});
        QCOMPARE(joined.mid(19, 4), (QStringList{QStringLiteral("-map"), QStringLiteral("0:v?"), QStringLiteral("-map"),
                                                 QStringLiteral("1:a?")}));
        QVERIFY(!joined.contains(QStringLiteral("-metadata:s:a:0")));
        // A proxy goes with each input.
        const QString proxy = QStringLiteral("http://127.0.0.1:3128");
        const QStringList proxied =
            StreamCopy::ffmpegArguments(job, *variant.url, QStringLiteral("/w/F.mkv"), proxy, std::nullopt);
        QStringList proxiedInput = input;
        proxiedInput.insert(4, proxy);
        proxiedInput.insert(4, QStringLiteral("-http_proxy"));
        QCOMPARE(proxied.mid(3, 20), proxiedInput + QStringList{QStringLiteral("https://cdn/v.m3u8")} + proxiedInput
                                         + QStringList{QStringLiteral("https://cdn/a.m3u8")});
        // With the language the master names for that sound, the copy's
        // sound is tagged with it.
        job.candidate.formats[0].audioLanguage = QStringLiteral("it");
        const QStringList tagged =
            StreamCopy::ffmpegArguments(job, *variant.url, QStringLiteral("/w/F.mkv"), QString(), std::nullopt);
        QCOMPARE(tagged.mid(23, 4), (QStringList{QStringLiteral("-c"), QStringLiteral("copy"),
                                                 QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=ita")}));
        // Sound read with the picture gets no tag of the sound read apart.
        job.options.formatID = QStringLiteral("https://cdn/other.m3u8");
        QVERIFY(!StreamCopy::ffmpegArguments(job, QUrl(QStringLiteral("https://cdn/other.m3u8")),
                                             QStringLiteral("/w/F.mkv"), QString(), std::nullopt)
                     .contains(QStringLiteral("-metadata:s:a:0")));

        // A single input keeps the streams chosen from its listing: one
        // picture and its sound, or what of them there is.
        const auto maps = [&job](const std::optional<StreamCopy::StreamChoice> &choice) {
            const QStringList given = StreamCopy::ffmpegArguments(job, QUrl(QStringLiteral("https://cdn/other.m3u8")),
                                                                  QStringLiteral("/w/F.mkv"), QString(), choice);
            QStringList mapped;
            for (qsizetype at = given.indexOf(QStringLiteral("-map")); at >= 0;
                 at = given.indexOf(QStringLiteral("-map"), at + 2))
                mapped << given.value(at + 1);
            return mapped;
        };
        QCOMPARE(maps(StreamCopy::StreamChoice{2, 3}), (QStringList{QStringLiteral("0:2"), QStringLiteral("0:3")}));
        QCOMPARE(maps(StreamCopy::StreamChoice{0, std::nullopt}), QStringList{QStringLiteral("0:0")});
        QCOMPARE(maps(StreamCopy::StreamChoice{std::nullopt, 1}), QStringList{QStringLiteral("0:1")});
        QCOMPARE(maps(std::nullopt), (QStringList{QStringLiteral("0:v?"), QStringLiteral("0:a?")}));
        job.options.formatID.reset();
        job.options.container = VideoContainer::original;
        QCOMPARE(StreamCopy::fileExtension(job), QStringLiteral("mp4"));
    }

    void progressLines_data()
    {
        QTest::addColumn<double>("duration"); // 0: none yet
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<DownloadProgress>>("expected");
        QTest::addColumn<double>("durationAfter"); // 0: none

        DownloadProgress half;
        half.fraction = 0.5;
        half.detail = QStringLiteral("Registrati 0:45");
        DownloadProgress unknownLength;
        unknownLength.detail = QStringLiteral("Registrati 1:02:03");
        DownloadProgress size;
        size.downloaded = 1048576;
        DownloadProgress past;
        past.fraction = 1.0;
        past.detail = QStringLiteral("Registrati 2:00");

        QTest::newRow("time with a duration") << 90.0 << QStringLiteral("out_time_us=45000000")
                                              << std::optional<DownloadProgress>(half) << 90.0;
        QTest::newRow("time without duration") << 0.0 << QStringLiteral("out_time_us=3723000000")
                                               << std::optional<DownloadProgress>(unknownLength) << 0.0;
        QTest::newRow("time past the end") << 60.0 << QStringLiteral("out_time_us=120000000")
                                           << std::optional<DownloadProgress>(past) << 60.0;
        QTest::newRow("time not known") << 90.0 << QStringLiteral("out_time_us=N/A")
                                        << std::optional<DownloadProgress>() << 90.0;
        QTest::newRow("time before the first packet") << 90.0 << QStringLiteral("out_time_us=-9223372036854775807")
                                                      << std::optional<DownloadProgress>() << 90.0;
        QTest::newRow("time not finite") << 90.0 << QStringLiteral("out_time_us=inf")
                                         << std::optional<DownloadProgress>() << 90.0;
        QTest::newRow("negative size") << 0.0 << QStringLiteral("total_size=-1") << std::optional<DownloadProgress>()
                                       << 0.0;
        QTest::newRow("size") << 0.0 << QStringLiteral("total_size=1048576") << std::optional<DownloadProgress>(size)
                              << 0.0;
        QTest::newRow("size not known") << 0.0 << QStringLiteral("total_size=N/A")
                                        << std::optional<DownloadProgress>() << 0.0;
        QTest::newRow("duration header")
            << 0.0 << QStringLiteral("  Duration: 00:01:30.00, start: 1.400000, bitrate: N/A")
            << std::optional<DownloadProgress>() << 90.0;
        QTest::newRow("duration header when known") << 10.0 << QStringLiteral("  Duration: 00:01:30.00, start: 0")
                                                    << std::optional<DownloadProgress>() << 10.0;
        QTest::newRow("duration not available") << 0.0 << QStringLiteral("  Duration: N/A, start: 0")
                                                << std::optional<DownloadProgress>() << 0.0;
        QTest::newRow("other line") << 0.0 << QStringLiteral("frame=100") << std::optional<DownloadProgress>() << 0.0;
    }

    void progressLines()
    {
        QFETCH(double, duration);
        QFETCH(QString, line);
        QFETCH(std::optional<DownloadProgress>, expected);
        QFETCH(double, durationAfter);
        LockedValue<std::optional<double>> box(duration > 0 ? std::optional<double>(duration) : std::nullopt);
        std::optional<DownloadProgress> reported;
        int count = 0;
        StreamCopy::parseFFmpegProgress(line, box, [&](const DownloadProgress &progress) {
            reported = progress;
            ++count;
        });
        QCOMPARE(describe(reported), describe(expected));
        QCOMPARE(count, expected ? 1 : 0);
        QCOMPARE(box.get(), durationAfter > 0 ? std::optional<double>(durationAfter) : std::nullopt);
    }
};

MIVELO_TEST_MAIN(TestStreamCopy)
#include "tst_StreamCopy.moc"
