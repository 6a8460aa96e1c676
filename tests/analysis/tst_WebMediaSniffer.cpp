// test-options: integration web timeout=360
#include "analysis/MediaRequestInterceptor.h"
#include "analysis/WeakHandler.h"
#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "support/Await.h"
#include "support/MediaPages.h"
#include "support/SubtitleFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWebEngineProfile>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

namespace {

// Short waits: a page here loads in a few milliseconds.
WebMediaSniffer::Timing quickTiming()
{
    WebMediaSniffer::Timing timing;
    timing.loadPoll = 20ms;
    timing.collectPoll = 100ms;
    timing.settle = 300ms;
    timing.collectLimit = 1200ms;
    timing.evaluationLimit = 3000ms;
    return timing;
}

WebMediaSniffer::Result sniff(const QUrl &url, std::optional<WebMediaSniffer::Timing> timing = quickTiming(),
                              double timeout = 15.0, CancellationToken token = CancellationToken::none())
{
    WebMediaSniffer sniffer;
    if (timing)
        sniffer.setTiming(*timing);
    return TestSupport::await(sniffer.sniff(url, timeout, token));
}

const SniffedMedia *find(const QList<SniffedMedia> &media, const QString &pathEnd)
{
    for (const SniffedMedia &item : media) {
        if (item.url.path().endsWith(pathEnd))
            return &item;
    }
    return nullptr;
}

QString describe(const QList<SniffedMedia> &media)
{
    QStringList lines;
    for (const SniffedMedia &item : media)
        lines << item.url.toString() + QLatin1Char(' ') + item.how;
    return lines.join(QLatin1String(", "));
}

// Resident memory of this process, in kilobytes.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

const QString masterPlaylist = QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n"
                                              "low/index.m3u8\n");

} // namespace

class TestWebMediaSniffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(WebProfile::shared());
        QCOMPARE(WebProfile::shared()->storageName(), QString::fromLatin1(WebProfile::storageName));
        QVERIFY(!WebProfile::shared()->isOffTheRecord());
    }

    // A page that fetches a master playlist and then gives its player a file
    // from script: both are caught with their kinds, and the collection stops
    // once the list has stayed the same past the settling time.
    void scriptedPlayerIsCaught()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/watch/player.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><html><head><title>Concerto di prova</title>"
            "<meta property=\"og:image\" content=\"/img/poster.jpg\"></head><body>"
            "<video id=\"player\" width=\"640\" height=\"360\"></video><script>"
            "fetch('/streams/master.m3u8').then(function (r) { return r.text(); }).then(function () {"
            "  document.getElementById('player').src = '/files/clip.mp4';"
            "});</script></body></html>")));
        server.route(QStringLiteral("/streams/master.m3u8"),
                     HttpResponse::text(masterPlaylist, "application/vnd.apple.mpegurl"));
        server.route(QStringLiteral("/files/clip.mp4"), HttpResponse::bytes(QByteArray(4096, 'v'), "video/mp4"));

        // The real waits, with a limit far away: the rule of the settled
        // list is what is tested, however slow the machine is to load the page.
        WebMediaSniffer::Timing timing;
        timing.collectLimit = 60s;
        QElapsedTimer clock;
        clock.start();
        const WebMediaSniffer::Result result = sniff(server.url(QStringLiteral("/watch/player.html")), timing, 15.0);
        const qint64 elapsed = clock.elapsed();

        const SniffedMedia *master = find(result.media, QStringLiteral("/streams/master.m3u8"));
        const SniffedMedia *clip = find(result.media, QStringLiteral("/files/clip.mp4"));
        QVERIFY2(master && clip, qPrintable(describe(result.media)));
        QCOMPARE(master->kind, MediaKind::hls);
        QCOMPARE(clip->kind, MediaKind::direct);
        QCOMPARE(result.media.size(), 2);
        QVERIFY2(QStringList({QStringLiteral("fetch"), QStringLiteral("request")}).contains(master->how),
                 qPrintable(master->how));
        QCOMPARE(master->pageURL, std::nullopt);
        QCOMPARE(result.title, std::optional<QString>(QStringLiteral("Concerto di prova")));
        QCOMPARE(result.thumbnailURL, std::optional<QUrl>(server.url(QStringLiteral("/img/poster.jpg"))));
        QVERIFY(!result.isProtected);
        // Collecting ends at the first look past 2.5 s with an unchanged
        // list, not at its limit.
        QVERIFY2(elapsed >= 2500, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < timing.collectLimit.count(), qPrintable(QString::number(elapsed)));
    }

    // A frame of another site cannot reach the application's channel: its
    // messages go through the top window and keep the frame's own address.
    void frameOfAnotherSiteReportsThroughTheTop()
    {
        TestHttpServer top;
        TestHttpServer embedded;
        const QString innerAddress =
            QStringLiteral("http://localhost:%1/embed/inner.html").arg(embedded.port());
        top.route(QStringLiteral("/page.html"), HttpResponse::html(
            QStringLiteral("<!doctype html><title>Pagina</title><iframe src=\"%1\" width=\"640\" height=\"360\"></iframe>")
                .arg(innerAddress)));
        // The source is found by the frame's scan of its document only: with
        // preload "none" the engine never asks for it.
        embedded.route(QStringLiteral("/embed/inner.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><title>Lettore</title><video preload=\"none\">"
            "<source src=\"/media/inner.webm\" type=\"video/webm\"></video>")));

        const WebMediaSniffer::Result result = sniff(top.url(QStringLiteral("/page.html")));
        const SniffedMedia *inner = find(result.media, QStringLiteral("/media/inner.webm"));
        QVERIFY2(inner, qPrintable(describe(result.media)));
        QCOMPARE(inner->kind, MediaKind::direct);
        QCOMPARE(inner->how, QStringLiteral("dom"));
        QCOMPARE(inner->url.host(), QStringLiteral("localhost"));
        QCOMPARE(inner->frameURL, std::optional<QUrl>(QUrl(innerAddress)));
        QCOMPARE(inner->title, std::optional<QString>(QStringLiteral("Lettore")));
        QVERIFY(embedded.requestsFor("/media/inner.webm").isEmpty());
    }

    // A worker's requests never pass the page script; the profile's request
    // watch sees them.
    void workerRequestsAreSeen()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/worker/page.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><title>Worker</title><script>new Worker('/worker/loader.js');</script>")));
        server.route(QStringLiteral("/worker/loader.js"),
                     HttpResponse::text(QStringLiteral("fetch('/worker/stream.m3u8');"), "text/javascript"));
        server.route(QStringLiteral("/worker/stream.m3u8"), HttpResponse::text(masterPlaylist, "application/x-mpegURL"));

        const WebMediaSniffer::Result result = sniff(server.url(QStringLiteral("/worker/page.html")));
        const SniffedMedia *stream = find(result.media, QStringLiteral("/worker/stream.m3u8"));
        QVERIFY2(stream, qPrintable(describe(result.media)));
        QCOMPARE(stream->kind, MediaKind::hls);
        QCOMPARE(stream->how, QStringLiteral("request"));
        QCOMPARE(result.media.size(), 1);
    }

    void encryptedPlayback_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("isProtected");

        QTest::newRow("media keys set on a player") << QStringLiteral(
            "navigator.requestMediaKeySystemAccess('org.w3.clearkey', [{initDataTypes: ['keyids', 'webm'],"
            " videoCapabilities: [{contentType: 'video/webm; codecs=\"vp8\"'}]}])"
            ".then(function (access) { return access.createMediaKeys(); })"
            ".then(function (keys) { return document.getElementById('player').setMediaKeys(keys); })"
            ".then(function () { document.title = 'keys set'; },"
            "      function (error) { document.title = 'failed: ' + error; });") << true;
        QTest::newRow("encrypted event") << QStringLiteral(
            "var event = new Event('encrypted');"
            "document.getElementById('player').dispatchEvent(event);") << true;
        QTest::newRow("asking for a key system only") << QStringLiteral(
            "navigator.requestMediaKeySystemAccess('org.w3.clearkey', [{initDataTypes: ['keyids'],"
            " videoCapabilities: [{contentType: 'video/webm; codecs=\"vp8\"'}]}])"
            ".then(function () { document.title = 'asked'; }, function () { document.title = 'refused'; });")
            << false;
        QTest::newRow("plain player") << QStringLiteral("document.getElementById('player').play();") << false;
    }

    void encryptedPlayback()
    {
        QFETCH(QString, script);
        QFETCH(bool, isProtected);

        TestHttpServer server;
        server.route(QStringLiteral("/film.html"), HttpResponse::html(
            QStringLiteral("<!doctype html><title>Film</title><video id=\"player\"></video><script>%1</script>"
                           "<script>document.getElementById('player').src = '/film/main.webm';</script>")
                .arg(script)));
        server.route(QStringLiteral("/film/main.webm"), HttpResponse::bytes(QByteArray(2048, 'w'), "video/webm"));

        const WebMediaSniffer::Result result = sniff(server.url(QStringLiteral("/film.html")));
        QCOMPARE(result.isProtected, isProtected);
        // A protected page still reports its media.
        QVERIFY2(find(result.media, QStringLiteral("/film/main.webm")), qPrintable(describe(result.media)));
    }

    // A page that sends reports without end is heard within bounds: what
    // waits for its turn is bounded, the excess beyond that is dropped, and
    // the list stays bounded.
    void floodIsBounded()
    {
        TestHttpServer server;
        // Rounds of reports for as long as the page lives (an unseen page's
        // timers may run only once a second): what the page reports before
        // its channel is up waits in the page, and only the rounds after
        // that reach the application.
        server.route(QStringLiteral("/flood.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><title>Flood</title><script>"
            "var round = 0;"
            "function flood() {"
            "  for (var i = 0; i < 400; i++) {"
            "    var video = document.createElement('video');"
            "    video.preload = 'none';"
            "    video.src = '/flood/' + round + '-' + i + '.mp4';"
            "  }"
            "  if (++round < 60) setTimeout(flood, 100);"
            "}"
            "flood();"
            "</script>")));

        // The scan collects until the gate has dropped a report (or for half
        // a minute, when it never does), then ends as a cancelled one does.
        WebMediaSniffer::Timing timing = quickTiming();
        timing.collectLimit = 30s;
        timing.settle = 30s;
        WebMediaSniffer sniffer;
        sniffer.setTiming(timing);
        CancellationToken token;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &watch, [&] {
            if (sniffer.droppedMessages() > 0)
                token.cancel();
        });
        watch.start(20ms);
        const WebMediaSniffer::Result result =
            TestSupport::await(sniffer.sniff(server.url(QStringLiteral("/flood.html")), 15.0, token));

        QVERIFY2(!result.media.isEmpty(), "the page's first reports are heard");
        QCOMPARE(result.media.size(), WebMediaSniffer::maxMedia);
        QVERIFY2(sniffer.delayedMessages() > 0, "the excess waits its turn");
        QVERIFY2(sniffer.droppedMessages() > 0, "beyond what may wait, the excess is dropped");
    }

    // A page that starts a hundred players at once reports every one of them:
    // its reports beyond the pace wait their turn, and the scan takes them
    // all before it returns.
    void busyPageReportsEveryPlayer()
    {
        TestHttpServer server;
        TestSupport::MediaPages::route(server);
        WebMediaSniffer sniffer;
        sniffer.setTiming(quickTiming());
        // Time stands still for the page's reports: however slowly they
        // come in, those beyond the first burst wait until the scan ends.
        const auto stopped = std::chrono::steady_clock::now();
        sniffer.setMessageClock([stopped] { return stopped; });
        const WebMediaSniffer::Result result =
            TestSupport::await(sniffer.sniff(server.url(QStringLiteral("/busy/players.html")), 15.0));

        QSet<QString> players;
        for (const SniffedMedia &item : result.media) {
            QVERIFY2(item.url.path().startsWith(QLatin1String("/busy/")), qPrintable(item.url.toString()));
            players.insert(item.url.path());
        }
        QCOMPARE(players.size(), TestSupport::MediaPages::busyPlayers);
        QCOMPARE(result.media.size(), TestSupport::MediaPages::busyPlayers);
        QVERIFY2(sniffer.delayedMessages() > 0, "the page was faster than the pace");
        QCOMPARE(sniffer.droppedMessages(), 0);
    }

    // A report with an over-long text keeps its media: the title is cut, the
    // frame's long address is kept whole.
    void overLongTextsAreCut()
    {
        TestHttpServer server;
        TestSupport::MediaPages::route(server);
        QUrl address = server.url(QStringLiteral("/busy/long.html"));
        address.setFragment(QString(9000, QLatin1Char('f')));

        WebMediaSniffer sniffer;
        sniffer.setTiming(quickTiming());
        const WebMediaSniffer::Result result = TestSupport::await(sniffer.sniff(address, 15.0));
        const SniffedMedia *player = find(result.media, QStringLiteral("/busy/long.webm"));
        QVERIFY2(player, qPrintable(describe(result.media)));
        QVERIFY(player->title);
        QCOMPARE(player->title->size(), PageMessageGate::Limits{}.maxTextLength);
        QCOMPARE(*player->title, QString(player->title->size(), QLatin1Char('T')));
        QCOMPARE(player->frameURL, std::optional<QUrl>(address));
        QCOMPARE(sniffer.droppedMessages(), 0);
    }

    // Pictures are never videos: a page with only posters and images, however
    // they are loaded or named, gives only the one playlist it fetches.
    void picturesAreNotVideos()
    {
        TestHttpServer server;
        TestSupport::MediaPages::route(server);
        WebMediaSniffer::Timing timing = quickTiming();
        timing.collectLimit = 2000ms;
        timing.settle = 600ms;
        const WebMediaSniffer::Result result =
            sniff(server.url(QStringLiteral("/pictures/page.html?control=500")), timing);

        QVERIFY2(find(result.media, QStringLiteral("/pictures/control/master.m3u8")), qPrintable(describe(result.media)));
        QVERIFY2(result.media.size() == 1, qPrintable(describe(result.media)));
        // The pictures were loaded, and the poster is still the page's picture.
        for (const char *path : {"/pictures/poster.jpg", "/pictures/still", "/pictures/shadow", "/pictures/videoplayback",
                                 "/pictures/hls/cover.png", "/pictures/videoplayback/thumb.webp",
                                 "/pictures/manifest/poster.jpg"})
            QVERIFY2(!server.requestsFor(path).isEmpty(), path);
        QCOMPARE(result.thumbnailURL, std::optional<QUrl>(server.url(QStringLiteral("/pictures/poster.jpg"))));
    }

    // A player's subtitle file is never a video: the page's file is the one
    // video found, whatever format the subtitles come in and whatever their
    // address looks like. The engine's request for a text track says no more
    // than a player's request for a video, so beyond a subtitle extension
    // only the page's own word that the address is a track's tells it. The
    // player is given its file only once its subtitles have loaded (or
    // failed to), so the file is heard after them.
    void textTracksAreNotVideos_data()
    {
        QTest::addColumn<QString>("track"); // as the page names it
        QTest::addColumn<QString>("path");  // what the server answers
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");

        using namespace TestSupport::SubtitleFiles;
        QTest::newRow("WebVTT") << "it.vtt" << "/track/it.vtt" << QByteArray("text/vtt") << webVtt;
        QTest::newRow("SRT") << "it.srt" << "/track/it.srt" << QByteArray("application/x-subrip") << subRip;
        QTest::newRow("TTML") << "it.ttml" << "/track/it.ttml" << QByteArray("application/ttml+xml") << ttml;
        QTest::newRow("DFXP, under a streaming hint") << "hls/it.dfxp" << "/track/hls/it.dfxp"
                                                       << QByteArray("application/ttaf+xml") << ttml;
        QTest::newRow("no extension, served as WebVTT") << "captions/it" << "/track/captions/it"
                                                         << QByteArray("text/vtt") << webVtt;
        QTest::newRow("file named in the query") << "get.php?file=it.vtt" << "/track/get.php"
                                                  << QByteArray("text/vtt") << webVtt;
        QTest::newRow("ASS") << "it.ass" << "/track/it.ass" << QByteArray("text/x-ssa") << ass;
        QTest::newRow("TTML as XML") << "it.xml" << "/track/it.xml" << QByteArray("application/xml") << ttml;
        QTest::newRow("named like a playlist") << "subs/it.m3u8" << "/track/subs/it.m3u8" << QByteArray("text/vtt")
                                                << webVtt;
        QTest::newRow("named like a video, with a fragment") << "subs/it.mp4#lingua" << "/track/subs/it.mp4"
                                                              << QByteArray("text/vtt") << webVtt;
    }

    void textTracksAreNotVideos()
    {
        QFETCH(QString, track);
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        TestHttpServer server;
        server.route(QStringLiteral("/track/page.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><html><head><title>Sottotitoli</title></head><body>"
            "<video id=\"player\" width=\"320\" height=\"180\">"
            "<track id=\"subtitles\" src=\"%1\" srclang=\"it\" default></video><script>"
            "var given = false;"
            "function give() {"
            "  if (given) return;"
            "  given = true;"
            "  var source = document.createElement('source');"
            "  source.src = 'clip.mp4';"
            "  var player = document.getElementById('player');"
            "  player.insertBefore(source, player.firstChild);"
            "  player.load();"
            "}"
            "document.getElementById('subtitles').addEventListener('load', give);"
            "document.getElementById('subtitles').addEventListener('error', give);"
            "</script></body></html>").arg(track)));
        server.route(QStringLiteral("/track/clip.mp4"), HttpResponse::file(TestMedia::h264Mp4(), "video/mp4"));
        server.route(path, HttpResponse::bytes(body, type));

        // The real settling time, with a limit far away.
        WebMediaSniffer::Timing timing;
        timing.collectLimit = 60s;
        const WebMediaSniffer::Result result = sniff(server.url(QStringLiteral("/track/page.html")), timing);

        QVERIFY(!server.requestsFor(path.toUtf8()).isEmpty());
        QVERIFY2(find(result.media, QStringLiteral("/track/clip.mp4")), qPrintable(describe(result.media)));
        QVERIFY2(result.media.size() == 1, qPrintable(describe(result.media)));
    }

    // Two scans of two pages of one site at once each hear only their own
    // page, its frames and its workers.
    void concurrentScansOfOneSite()
    {
        TestHttpServer server;
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
            // The page's player and its worker's stream (which only the
            // request watch sees), asked for again and again while both
            // scans run.
            server.route(QStringLiteral("/site/%1.html").arg(name), HttpResponse::html(QStringLiteral(
                "<!doctype html><title>Pagina %1</title>"
                "<video preload=\"none\" src=\"/site/%1/clip.webm\"></video>"
                "<script>new Worker('/site/%1-worker.js');</script>").arg(name)));
            server.route(QStringLiteral("/site/%1-worker.js").arg(name), HttpResponse::text(QStringLiteral(
                "var n = 0;"
                "(function next() { fetch('/site/%1/live.m3u8?n=' + n); if (++n < 60) setTimeout(next, 100); })();")
                .arg(name), "text/javascript"));
            server.route(QStringLiteral("/site/%1/live.m3u8").arg(name),
                         HttpResponse::text(masterPlaylist, "application/x-mpegURL"));
        }

        WebMediaSniffer::Timing timing = quickTiming();
        timing.settle = 1500ms;
        timing.collectLimit = 2000ms;
        WebMediaSniffer first;
        WebMediaSniffer second;
        first.setTiming(timing);
        second.setTiming(timing);
        QCoro::Task<WebMediaSniffer::Result> firstScan = first.sniff(server.url(QStringLiteral("/site/a.html")), 15.0);
        QCoro::Task<WebMediaSniffer::Result> secondScan = second.sniff(server.url(QStringLiteral("/site/b.html")), 15.0);
        const WebMediaSniffer::Result a = TestSupport::await(std::move(firstScan));
        const WebMediaSniffer::Result b = TestSupport::await(std::move(secondScan));

        for (const auto &[result, name] : {std::pair{&a, QStringLiteral("a")}, std::pair{&b, QStringLiteral("b")}}) {
            const QString own = QStringLiteral("/site/%1/").arg(name);
            QVERIFY2(find(result->media, QStringLiteral("/site/%1/clip.webm").arg(name)), qPrintable(describe(result->media)));
            bool workerSeen = false;
            for (const SniffedMedia &item : result->media) {
                QVERIFY2(item.url.path().startsWith(own), qPrintable(name + QLatin1String(": ") + describe(result->media)));
                workerSeen = workerSeen || item.url.path().endsWith(QLatin1String("/live.m3u8"));
            }
            QVERIFY2(workerSeen, qPrintable(name + QLatin1String(": ") + describe(result->media)));
        }
    }

    // Cancelling during a load that never ends returns at once with what
    // was caught, after the poke and the final scan.
    void cancelDuringLoad()
    {
        TestHttpServer server;
        QByteArray page = "<!doctype html><title>Lenta</title><script>fetch('/stall/live.m3u8');</script>";
        page += QByteArray(8192, ' ');
        server.route(QStringLiteral("/stall.html"), HttpResponse::bytes(page, "text/html").pausingAt(page.size() - 10));
        server.route(QStringLiteral("/stall/live.m3u8"), HttpResponse::text(masterPlaylist, "application/x-mpegURL"));

        // Cancel once the page's request went out (however slow the machine
        // is to start the page), and time only what follows the cancel.
        CancellationToken token;
        QElapsedTimer sinceCancel;
        const auto cancel = [token, &sinceCancel] {
            if (!sinceCancel.isValid()) {
                sinceCancel.start();
                token.cancel();
            }
        };
        // The cancels end with this function, whatever fails.
        QObject watching;
        connect(&server, &TestHttpServer::requestReceived, &watching,
                [cancel, &watching](const TestSupport::HttpRequest &request) {
                    if (request.path().endsWith("/stall/live.m3u8"))
                        QTimer::singleShot(200ms, &watching, cancel);
                });
        QTimer::singleShot(12s, &watching, cancel);
        const WebMediaSniffer::Result result =
            sniff(server.url(QStringLiteral("/stall.html")), WebMediaSniffer::Timing{}, 15.0, token);
        QVERIFY(sinceCancel.isValid());
        // Well before the caller's limit of 15 s that a sniffer deaf to the
        // cancel would run to.
        QVERIFY2(sinceCancel.elapsed() < 8000, qPrintable(QString::number(sinceCancel.elapsed())));
        QVERIFY2(find(result.media, QStringLiteral("/stall/live.m3u8")), qPrintable(describe(result.media)));
        server.releasePaused();
    }

    // Fifty scans in a row leave no page, handler or listener behind, and the
    // process does not grow with them.
    void manyScansLeaveNothingBehind()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/clip.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><title>Clip</title><video preload=\"none\" src=\"/clip/video.webm\"></video>")));
        WebMediaSniffer::Timing timing = quickTiming();
        timing.collectPoll = 50ms;
        timing.settle = 100ms;
        timing.collectLimit = 600ms;

        const auto settle = [] {
            QTRY_COMPARE(WebMediaSniffer::liveWebViews(), 0);
            QTRY_COMPARE(WeakHandler::liveCount(), 0);
            QTRY_COMPARE(MediaRequestInterceptor::liveCount(), 0);
        };
        // The engine's own caches fill in the first scans.
        for (int i = 0; i < 3; ++i) {
            const WebMediaSniffer::Result result = sniff(server.url(QStringLiteral("/clip.html")), timing);
            QVERIFY2(result.media.size() == 1, qPrintable(describe(result.media)));
        }
        settle();
        if (QTest::currentTestFailed())
            return;
        const qint64 before = residentKilobytes();

        for (int i = 0; i < 50; ++i) {
            const WebMediaSniffer::Result result = sniff(server.url(QStringLiteral("/clip.html")), timing);
            QVERIFY2(result.media.size() == 1, qPrintable(QStringLiteral("scan %1: %2").arg(i).arg(describe(result.media))));
        }
        settle();
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(200);
        const qint64 after = residentKilobytes();
        qInfo("Resident memory before %lld kB, after fifty scans %lld kB", before, after);
        QVERIFY(before > 0);
        QVERIFY2(after - before < 40 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(after - before)));
    }
};

MIVELO_WEB_TEST_MAIN(TestWebMediaSniffer)
#include "tst_WebMediaSniffer.moc"
