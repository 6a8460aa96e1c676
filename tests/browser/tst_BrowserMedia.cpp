// test-options: integration web timeout=240
#include "analysis/WeakHandler.h"
#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserScripts.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/HlsLadder.h"
#include "support/MediaPages.h"
#include "support/SubtitleFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPageWatch.h"
#include "support/WebPages.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebChannel>
#include <QWebEngineProfile>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::htmlPage;

namespace {

QStringList paths(const QList<SniffedMedia> &media)
{
    QStringList list;
    for (const SniffedMedia &item : media)
        list.append(item.url.path());
    return list;
}

QString describe(const QList<SniffedMedia> &media)
{
    return paths(media).join(QLatin1String(", "));
}

QStringList describe(const QList<VideoFormat> &formats)
{
    static const char *names[] = {"best", "quality", "file", "stream", "audio", "pending"};
    QStringList list;
    for (const VideoFormat &format : formats) {
        QString text = QString::fromLatin1(names[int(format.kind)]);
        if (format.kind == VideoFormat::Kind::quality)
            text += QLatin1Char(' ') + QString::number(format.height.value_or(0));
        if (format.recommended)
            text += QStringLiteral(" ✓");
        list.append(text);
    }
    return list;
}

} // namespace

// A browser window with the real web engine catches what a page's player
// requests from the local server, probes and names it, and makes videos of it.
class TestBrowserMedia : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;
    // The models and pages of a row, gone with their renderers when it ends.
    TestSupport::WebPageWatch m_pages;

    std::unique_ptr<BrowserModel> open(const QString &path)
    {
        auto model = std::make_unique<BrowserModel>(*m_library, WebProfile::shared());
        m_pages.follow(model.get());
        m_pages.followPage(model->page());
        model->go(m_server.urlText(path));
        return model;
    }

    // The channel object the window's page posts to under `name`.
    static WeakHandler *handler(BrowserModel &model, const QString &name)
    {
        return qobject_cast<WeakHandler *>(model.page()->webChannel()->registeredObjects().value(name));
    }

    // The name the window's relay gave the document shown now.
    static QString documentName(BrowserModel &model)
    {
        QVariant name;
        bool done = false;
        model.page()->runJavaScript(QStringLiteral("String(window.__miveloWorld || '')"), BrowserScripts::privateWorld,
                                    [&](const QVariant &value) {
                                        name = value;
                                        done = true;
                                    });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            qWarning("no answer from the relay's world");
        return name.toString();
    }

private slots:
    void cleanup() { QVERIFY2(m_pages.waitUntilGone(), "the row's models and pages did not all go"); }

    void initTestCase()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.conf"));
        m_library = std::make_unique<BrowserLibrary>(m_dir.path(), *m_defaults, QString());

        TestSupport::routeHlsLadder(m_server);
        m_server.route("/media/small.mp4", HttpResponse::bytes(QByteArray(2'999'999, '\0'), "video/mp4"));
        for (int i = 0; i < 70; ++i)
            m_server.route(QStringLiteral("/video/segment-%1.mp4").arg(i), HttpResponse::bytes("x", "video/mp4"));
        // The player reads its master and picks a variant, then a small
        // file, then (once that had time to be probed) 70 pieces of a video,
        // 10 of which are not kept.
        m_server.route("/player.html",
                       HttpResponse::html(htmlPage("Tramonti sul lago di Como", R"(<video id="v"></video><script>
            (async function () {
                await fetch('/hls/master.m3u8');
                await fetch('/hls/v720.m3u8');
                await fetch('/media/small.mp4', { headers: { Range: 'bytes=0-1' } });
                // Ten at a time, as a player does (a page is heard at most 50
                // times a second).
                var next = 0;
                setTimeout(function more() {
                    for (var i = 0; i < 10 && next < 70; i++, next++) fetch('/video/segment-' + next + '.mp4');
                    if (next < 70) setTimeout(more, 300);
                }, 1500);
            })();
            </script>)")));
        m_server.route("/drm.html", HttpResponse::html(htmlPage("Protetto", R"(<video id="v"></video><script>
            var video = document.getElementById('v');
            function fallback() { video.dispatchEvent(new Event('encrypted')); }
            try {
                navigator.requestMediaKeySystemAccess('org.w3.clearkey', [{
                    initDataTypes: ['keyids'],
                    videoCapabilities: [{ contentType: 'video/webm; codecs="vp8"' }]
                }]).then(function (access) { return access.createMediaKeys(); })
                  .then(function (keys) { return video.setMediaKeys(keys); })
                  .catch(fallback);
            } catch (e) { fallback(); }
            </script>)")));
        // A page that forges messages only the application's world may send.
        m_server.route("/forged.html", HttpResponse::html(htmlPage("Falso", R"(<script>
            fetch('/media/small.mp4');
            setTimeout(function () {
                for (var i = 0; i < 3; i++) {
                    window.postMessage({ __miveloRelay: 'miveloLogin', body: { kind: 'login', host: location.host,
                                                                               username: 'a', password: 'b' } }, '*');
                    window.postMessage({ __miveloRelay: 'miveloDocument', body: { url: 'https://altro.example/' } }, '*');
                }
                try { window.qt.webChannelTransport.send('{}'); } catch (e) {}
                document.title = 'Inviato';
            }, 500);
            </script>)")));
        TestSupport::MediaPages::route(m_server);
        m_server.route("/empty.html", HttpResponse::html(htmlPage("Vuota", "<p>Niente da vedere.</p>")));
        // Two pages with one player each, one after the other in a window.
        for (const QString &page : {QStringLiteral("left"), QStringLiteral("shown")}) {
            const QString player = QStringLiteral("<script>fetch('/pages/%1.mp4')</script>").arg(page);
            m_server.route("/pages/" + page + ".html", HttpResponse::html(htmlPage(page, player)));
            m_server.route("/pages/" + page + ".mp4", HttpResponse::bytes(QByteArray(64, 'x'), "video/mp4"));
        }
        // A page of the same site as a scanned one, asking for streams again
        // and again, from the page and from a worker.
        m_server.route("/site/tab.html", HttpResponse::html(htmlPage("Scheda", R"(<script>
            new Worker('/site/tab-worker.js');
            var n = 0;
            (function next() { fetch('/site/tab/live.m3u8?n=' + n); if (++n < 150) setTimeout(next, 100); })();
            </script>)")));
        m_server.route("/site/tab-worker.js", HttpResponse::text(
            "var n = 0; (function next() { fetch('/site/tab/worker.m3u8?n=' + n); if (++n < 150) setTimeout(next, 100); })();",
            "text/javascript"));
        m_server.route("/site/scanned.html", HttpResponse::html(htmlPage("Analizzata",
            R"(<video preload="none" src="/site/scanned/clip.webm"></video>)")));
        // A player with two text tracks whose files look like streams, and
        // its video; once the page's timeline holds both tracks' files, a
        // playlist is fetched, so that a test knows the page was heard.
        m_server.route("/tracks/page.html", HttpResponse::html(htmlPage("Sottotitoli", R"(
            <video width="320" height="180" preload="none" src="/tracks/clip.mp4">
            <track kind="subtitles" srclang="it" src="/tracks/subs/it.m3u8" default></video>
            <video width="320" height="180" preload="none">
            <track kind="captions" srclang="it" src="/tracks/videoplayback/captions?lang=it" default></video>
            <script>
            var files = {};
            new PerformanceObserver(function (list, observer) {
                list.getEntries().forEach(function (entry) {
                    if (entry.initiatorType === 'track') files[entry.name] = true;
                });
                if (Object.keys(files).length === 2) {
                    observer.disconnect();
                    fetch('/tracks/control.m3u8');
                }
            }).observe({ type: 'resource', buffered: true });
            </script>)")));
        m_server.route("/tracks/clip.mp4", HttpResponse::bytes(QByteArray(64, 'x'), "video/mp4"));
        m_server.route("/tracks/subs/it.m3u8", HttpResponse::bytes(TestSupport::SubtitleFiles::webVtt, "text/vtt"));
        m_server.route("/tracks/videoplayback/captions",
                       HttpResponse::bytes(TestSupport::SubtitleFiles::webVtt, "text/vtt"));
        m_server.route("/tracks/control.m3u8",
                       HttpResponse::bytes("#EXTM3U\n#EXT-X-ENDLIST\n", "application/x-mpegURL"));
        // A passkey report from a frame of another site, then from the page.
        m_server.route("/passkey-frame.html", HttpResponse::html(htmlPage("Cornice", R"(<script>
            window.top.postMessage({ __miveloRelay: 'miveloStatus',
                                     body: { passkey: 'get', error: 'NotAllowedError' } }, '*');
            </script>)")));
    }

    void masterPlaylistPage()
    {
        auto model = open("/player.html");
        QTRY_VERIFY_WITH_TIMEOUT(model->fragments().size() == 61 && model->groups().size() == 1
                                     && model->groups().first().formats.size() == 5,
                                 30000);
        QCOMPARE(model->addressFragments(), 60);
        const MediaGroup group = model->groups().first();
        QCOMPARE(group.id, m_server.url("/hls/master.m3u8"));
        QCOMPARE(describe(group.formats), QStringList({"best ✓", "quality 720", "quality 480", "quality 360", "audio"}));
        // The chosen variant joined its master's video.
        QCOMPARE(group.items.size(), 2);
        QCOMPARE(group.items.last().url, m_server.url("/hls/v720.m3u8"));
        QCOMPARE(group.duration, std::optional<double>(60.0));
        // The small file is among the fragments, after the segments.
        QCOMPARE(model->fragments().last().url, m_server.url("/media/small.mp4"));
        // The page names the video (read from the page around the player).
        QTRY_COMPARE_WITH_TIMEOUT(model->groups().first().name, std::optional<QString>("Tramonti sul lago di Como"), 10000);

        const VideoFormat q480 = group.formats[2];
        const CaughtMedia::Download download = model->download(model->groups().first(), q480);
        QCOMPARE(download.candidate.mediaURL, m_server.url("/hls/master.m3u8"));
        QCOMPARE(download.formatID, std::optional<QString>("height:480"));
        QCOMPARE(download.candidate.height, std::optional<int>(480));
        QCOMPARE(download.candidate.title, QString("Tramonti sul lago di Como"));
        QCOMPARE(download.candidate.pageURL, m_server.url("/player.html"));

        // A new page forgets it all.
        model->go(m_server.urlText("/drm.html"));
        QTRY_VERIFY_WITH_TIMEOUT(model->media().isEmpty(), 10000);
        QVERIFY(model->groups().isEmpty());
        QVERIFY(model->fragments().isEmpty());
        QCOMPARE(model->addressFragments(), 0);
    }

    void encryptedMediaIsProtected()
    {
        auto model = open("/drm.html");
        QTRY_VERIFY_WITH_TIMEOUT(model->protectedPlayback(), 15000);
    }

    void forgedMessagesAreIgnored()
    {
        auto model = open("/forged.html");
        QTRY_COMPARE_WITH_TIMEOUT(model->media().size(), 1, 15000);
        // Once the page's own report is in, it forges a new document and a
        // login; neither reaches the window.
        QSignalSpy committed(model.get(), &BrowserModel::navigationCommitted);
        QTRY_COMPARE_WITH_TIMEOUT(model->title(), QString("Inviato"), 10000);
        QTest::qWait(500);
        QCOMPARE(committed.count(), 0);
        QCOMPARE(model->media().size(), 1);
        QCOMPARE(model->currentURL(), std::optional<QUrl>(m_server.url("/forged.html")));
    }

    void passkeyReportsOfOtherSitesAreIgnored()
    {
        // The frame comes from "localhost", another site than 127.0.0.1.
        const QString frame = QStringLiteral("http://localhost:%1/passkey-frame.html").arg(m_server.port());
        m_server.route("/passkey.html", HttpResponse::html(htmlPage("Passkey", "<iframe src='" + frame + "'></iframe>")));
        auto model = open("/passkey.html");
        QSignalSpy prompts(model.get(), &BrowserModel::passkeyPromptChanged);
        QTRY_VERIFY_WITH_TIMEOUT(model->title() == "Passkey" && !model->isLoading(), 15000);
        QTest::qWait(1000);
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(model->statusNote(), std::nullopt);

        // The same report from the page itself is heard.
        model->page()->runJavaScript(
            "window.postMessage({ __miveloRelay: 'miveloStatus', body: { passkey: 'get', error: 'x' } }, '*')");
        QTRY_COMPARE_WITH_TIMEOUT(prompts.count(), 1, 10000);
        QCOMPARE(model->passkeyPrompt()->host, QString("127.0.0.1"));
        QCOMPARE(model->statusNote(), std::optional<QString>(BrowserModel::passkeyNote()));
    }

    // Posters and images are never caught as videos; the page's one playlist is.
    void picturesAreNotCaught()
    {
        auto model = open("/pictures/page.html?control=1600");
        const QUrl control = m_server.url("/pictures/control/master.m3u8");
        // The page fetches the playlist 1.6 s after its script ran, after the
        // sniffer's scans of the document (when it is parsed, and every
        // 1.5 s): whatever those reported came in before the playlist.
        const auto hasControl = [&] {
            const QList<SniffedMedia> media = model->media();
            return std::any_of(media.begin(), media.end(), [&](const SniffedMedia &item) { return item.url == control; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasControl(), 15000);
        QVERIFY2(model->media().size() == 1, qPrintable(describe(model->media())));
        QTRY_COMPARE_WITH_TIMEOUT(model->groups().size(), 1, 10000);
        QVERIFY(model->fragments().isEmpty());
        // The posters the script cannot tell from videos were loaded.
        for (const char *path : {"/pictures/still", "/pictures/shadow"})
            QVERIFY2(!m_server.requestsFor(path).isEmpty(), path);
    }

    // The files of a page's text tracks are never caught as videos, however
    // they look; the page's video is. What the window caught at an address
    // the page later names as a track's goes.
    void textTracksAreNotCaught()
    {
        auto model = open("/tracks/page.html");
        const QUrl control = m_server.url("/tracks/control.m3u8");
        const auto hasControl = [&] {
            const QList<SniffedMedia> media = model->media();
            return std::any_of(media.begin(), media.end(), [&](const SniffedMedia &item) { return item.url == control; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasControl(), 15000);
        QVERIFY(!m_server.requestsFor("/tracks/subs/it.m3u8").isEmpty());
        QVERIFY(!m_server.requestsFor("/tracks/videoplayback/captions").isEmpty());
        QStringList caught = paths(model->media());
        caught.sort();
        QCOMPARE(caught, QStringList({"/tracks/clip.mp4", "/tracks/control.m3u8"}));

        QJsonObject track{{"type", "track"}, {"url", m_server.urlText("/tracks/clip.mp4")},
                          {"page", m_server.urlText("/tracks/page.html")}, {"top", true}};
        track.insert(BrowserScripts::documentKey, documentName(*model));
        handler(*model, "mivelo")->post(track);
        QTRY_COMPARE_WITH_TIMEOUT(paths(model->media()), QStringList{"/tracks/control.m3u8"}, 10000);
    }

    // A page that starts a hundred players at once has every one caught:
    // its reports beyond the pace wait their turn.
    void busyPageIsCaughtWhole()
    {
        auto model = open("/busy/players.html");
        QTRY_COMPARE_WITH_TIMEOUT(model->media().size(), TestSupport::MediaPages::busyPlayers, 15000);
        QSet<QString> paths;
        for (const SniffedMedia &item : model->media())
            paths.insert(item.url.path());
        QCOMPARE(paths.size(), TestSupport::MediaPages::busyPlayers);
        QVERIFY(paths.contains("/busy/0.webm") && paths.contains("/busy/99.webm"));
    }

    // Reports still waiting their turn when the next page commits belonged to
    // the page that went: none of them reaches the new one.
    void waitingReportsDoNotOutliveTheirPage()
    {
        // Time stands still for the page's reports until the next page
        // commits (however slowly they come in, those beyond the first burst
        // wait), then runs again with a full allowance.
        std::optional<std::chrono::steady_clock::time_point> stoppedAt = std::chrono::steady_clock::now();
        auto model = open("/busy/players.html");
        handler(*model, "mivelo")->gate().setClock(
            [&stoppedAt] { return stoppedAt.value_or(std::chrono::steady_clock::now()); });
        QTRY_VERIFY_WITH_TIMEOUT(!model->media().isEmpty(), 15000);
        // The first burst is in; the rest still waits.
        QVERIFY2(model->media().size() < TestSupport::MediaPages::busyPlayers, qPrintable(describe(model->media())));
        QSignalSpy committed(model.get(), &BrowserModel::navigationCommitted);
        model->go(m_server.urlText("/empty.html"));
        QTRY_COMPARE_WITH_TIMEOUT(committed.count(), 1, 10000);
        stoppedAt.reset();
        QTest::qWait(1500);
        QVERIFY2(model->media().isEmpty(), qPrintable(describe(model->media())));
    }

    // Reports come late: paced by their handler's gate, or still on their way
    // from a page the window has just left. Each belongs to the document
    // that made it; those of a document left touch nothing of the page
    // shown, those of a new document make it the page shown.
    void lateReportsKeepToTheirPage_data()
    {
        QTest::addColumn<QStringList>("handlers");
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<QStringList>("caught");
        QTest::addColumn<int>("commits");
        QTest::addColumn<QString>("link");

        const QStringList shown{"/pages/shown.mp4"};
        QTest::newRow("video of the page left") << QStringList{"mivelo"} << QStringList{"left"} << shown << 0 << "";
        QTest::newRow("page change of the page left")
            << QStringList{"miveloDocument"} << QStringList{"left"} << shown << 0 << "";
        QTest::newRow("hovered link of the page left")
            << QStringList{"miveloStatus"} << QStringList{"left"} << shown << 0 << "";
        QTest::newRow("page change of the page shown, again")
            << QStringList{"miveloDocument"} << QStringList{"shown"} << shown << 0 << "";
        QTest::newRow("video of the page shown")
            << QStringList{"mivelo"} << QStringList{"shown"} << QStringList{"/pages/late.mp4", "/pages/shown.mp4"} << 0
            << "";
        QTest::newRow("hovered link of the page shown")
            << QStringList{"miveloStatus"} << QStringList{"shown"} << shown << 0 << "http://altro.example/";
        QTest::newRow("new page's video before its page change")
            << QStringList{"mivelo", "miveloDocument"} << QStringList{"new", "new"} << QStringList{"/pages/late.mp4"}
            << 1 << "";
    }

    void lateReportsKeepToTheirPage()
    {
        QFETCH(QStringList, handlers);
        QFETCH(QStringList, from);
        QFETCH(QStringList, caught);
        QFETCH(int, commits);
        QFETCH(QString, link);

        auto model = open("/pages/left.html");
        QTRY_COMPARE_WITH_TIMEOUT(paths(model->media()), QStringList{"/pages/left.mp4"}, 15000);
        QMap<QString, QString> names{{"left", documentName(*model)}, {"new", "0123456789abcdef0123456789abcdef"}};
        model->go(m_server.urlText("/pages/shown.html"));
        QTRY_COMPARE_WITH_TIMEOUT(paths(model->media()), QStringList{"/pages/shown.mp4"}, 15000);
        names.insert("shown", documentName(*model));
        QVERIFY(!names.value("left").isEmpty() && names.value("left") != names.value("shown"));
        QCOMPARE(model->hoveredLink(), std::nullopt);

        // Each report as its handler gets it from the relay.
        const QHash<QString, QJsonObject> reports{
            {"mivelo", QJsonObject{{"type", "media"}, {"url", m_server.urlText("/pages/late.mp4")}, {"how", "fetch"},
                                   {"page", m_server.urlText("/pages/left.html")}, {"title", ""}, {"top", true},
                                   {"sure", true}, {"mime", "video/mp4"}}},
            {"miveloStatus", QJsonObject{{"link", "http://altro.example/"}}},
            {"miveloDocument", QJsonObject{{"url", m_server.urlText("/pages/left.html")}}}};
        QSignalSpy committed(model.get(), &BrowserModel::navigationCommitted);
        for (qsizetype i = 0; i < handlers.size(); ++i) {
            QJsonObject report = reports.value(handlers[i]);
            report.insert(BrowserScripts::documentKey, names.value(from[i]));
            WeakHandler *target = handler(*model, handlers[i]);
            QVERIFY(target);
            target->post(report);
        }
        QCOMPARE(paths(model->media()), caught);
        QCOMPARE(committed.count(), commits);
        QCOMPARE(model->hoveredLinkText(), link);
    }

    // When the next page commits, the reports of the page left that still
    // wait their turn go at once: they hold back none of the new page's.
    void waitingReportsOfAPageLeftGoAtOnce()
    {
        std::chrono::steady_clock::time_point now;
        qsizetype waitingAtCommit = -1;
        auto model = open("/busy/players.html");
        // Time stands still for the page's reports: those beyond the first
        // burst wait.
        PageMessageGate &gate = handler(*model, "mivelo")->gate();
        now = std::chrono::steady_clock::now();
        gate.setClock([&now] { return now; });
        QTRY_VERIFY_WITH_TIMEOUT(gate.pending() > 0, 15000);

        QSignalSpy committed(model.get(), &BrowserModel::navigationCommitted);
        connect(model.get(), &BrowserModel::navigationCommitted, model.get(), [&] { waitingAtCommit = gate.pending(); });
        model->go(m_server.urlText("/pages/shown.html"));
        QTRY_COMPARE_WITH_TIMEOUT(committed.count(), 1, 10000);
        QCOMPARE(waitingAtCommit, 0);
        // The new page's report takes the first turn that comes.
        QTRY_COMPARE_WITH_TIMEOUT(gate.pending(), 1, 10000);
        now += 100ms;
        QTRY_COMPARE_WITH_TIMEOUT(paths(model->media()), QStringList{"/pages/shown.mp4"}, 10000);
    }

    // A browser window open on a site hears its own page; a deep scan of
    // another page of the same site meanwhile hears only the scanned page.
    void browserTabDoesNotLeakIntoScan()
    {
        auto model = open("/site/tab.html");
        QTRY_VERIFY_WITH_TIMEOUT(!model->media().isEmpty(), 15000);

        WebMediaSniffer::Timing timing;
        timing.loadPoll = 20ms;
        timing.collectPoll = 100ms;
        timing.settle = 1000ms;
        timing.collectLimit = 1500ms;
        WebMediaSniffer sniffer;
        sniffer.setTiming(timing);
        const WebMediaSniffer::Result result =
            TestSupport::await(sniffer.sniff(m_server.url("/site/scanned.html"), 15.0));

        QVERIFY2(!result.media.isEmpty(), "the scanned page's own player is heard");
        for (const SniffedMedia &item : result.media)
            QVERIFY2(item.url.path().startsWith("/site/scanned/"), qPrintable(describe(result.media)));
        // The window kept hearing its page meanwhile, and nothing of the scan.
        QVERIFY(model->media().size() > 1);
        for (const SniffedMedia &item : model->media())
            QVERIFY2(item.url.path().startsWith("/site/tab/"), qPrintable(describe(model->media())));
    }
};

MIVELO_WEB_TEST_MAIN(TestBrowserMedia)
#include "tst_BrowserMedia.moc"
