// test-options: integration web timeout=180
#include "analysis/CookieExporter.h"
#include "analysis/DeepScan.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "analysis/WebMediaSniffer.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/SubtitleFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// Joins the addresses into one line for a failure message, where a bare count would not show which
// extra address was listed.
QString describe(const QList<MediaCandidate> &candidates)
{
    QStringList lines;
    for (const MediaCandidate &candidate : candidates)
        lines << candidate.mediaURL.toString();
    return lines.join(QLatin1String(", "));
}

} // namespace

// Whole analyses, without an engine, of pages whose video only the invisible
// web page finds: the application's stages with the deep scan plugged in.
class TestDeepScan : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The engine is built on these settings and the service on that engine, so init creates them
    // in this order and cleanup destroys them in reverse.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<ExtractionService> m_service;
    // Lives as long as the test object, unlike the members above, which init makes anew. Tests
    // that add a subtitle route take it away again at their end.
    TestHttpServer m_server;

private slots:
    // Stands among the slots but is not run as a test: Qt Test calls private slots that return
    // void and take no parameters.
    static WebMediaSniffer::Timing quickTiming()
    {
        WebMediaSniffer::Timing timing;
        timing.loadPoll = 20ms;
        timing.collectPoll = 100ms;
        timing.settle = 300ms;
        timing.collectLimit = 1200ms;
        return timing;
    }

    // The real settling time, with a limit far away: the page's player is
    // given its file only after its subtitles, however slow the machine is.
    static WebMediaSniffer::Timing settlingTiming()
    {
        // Keeps the short polls of quickTiming but takes the settling time from a default Timing,
        // so it follows that default if it changes. The limit of 60 s replaces 1200 ms, which a
        // slow machine could use up before the subtitles have loaded.
        WebMediaSniffer::Timing timing = quickTiming();
        timing.settle = WebMediaSniffer::Timing{}.settle;
        timing.collectLimit = 60s;
        return timing;
    }

    // A page whose player loads `subtitles` beside its video, as a text
    // track (`asTrack`) or by its own request, and is given its video
    // (/subtitles/clip.mp4) once they have loaded (or failed to).
    static QString subtitledPage(const QString &subtitles, bool asTrack)
    {
        // The source is put in front of the player's first child, so it comes before any track. A
        // player that found no source earlier is told by load() to choose again.
        const QString give = QStringLiteral(
            "function give() {"
            "  var source = document.createElement('source');"
            "  source.src = '/subtitles/clip.mp4';"
            "  var player = document.getElementById('player');"
            "  player.insertBefore(source, player.firstChild);"
            "  player.load();"
            "}");
        // The "default" attribute matters: a browser does not fetch a track that is not enabled,
        // so neither event would come and the video would not be given. Listening for "error" as
        // well covers files that the browser cannot parse as WebVTT, such as the ASS and TTML
        // rows.
        if (asTrack) {
            return QStringLiteral(
                       "<!doctype html><title>Lezione</title><video id=\"player\" width=\"320\" height=\"180\">"
                       "<track id=\"subtitles\" src=\"%1\" srclang=\"it\" default></video><script>%2"
                       "var track = document.getElementById('subtitles');"
                       "track.addEventListener('load', give, {once: true});"
                       "track.addEventListener('error', give, {once: true});</script>")
                .arg(subtitles, give);
        }
        // give is passed for success and for failure, so the video arrives either way. The
        // two-argument arg() fills both places in one pass, by number and not by position, so %2
        // may stand before %1.
        return QStringLiteral("<!doctype html><title>Lezione</title>"
                              "<video id=\"player\" width=\"320\" height=\"180\"></video><script>%2"
                              "fetch('%1').then(function (r) { return r.text(); }).then(give, give);</script>")
            .arg(subtitles, give);
    }

    void initTestCase()
    {
        // This default is shared by all sniffers in the process, which is why cleanup has to put
        // it back after tests that change it.
        WebMediaSniffer::setDefaultTiming(quickTiming());
        m_server.route(QStringLiteral("/subtitles/clip.mp4"), HttpResponse::file(TestSupport::TestMedia::h264Mp4(),
                                                                                 "video/mp4"));

        // The page's code names no media: only its script gives the player one.
        m_server.route(QStringLiteral("/film.html"), HttpResponse::html(QStringLiteral(
            "<!doctype html><title>Film protetto</title><video id=\"player\"></video><script>"
            "navigator.requestMediaKeySystemAccess('org.w3.clearkey', [{initDataTypes: ['keyids', 'webm'],"
            " videoCapabilities: [{contentType: 'video/webm; codecs=\"vp8\"'}]}])"
            ".then(function (access) { return access.createMediaKeys(); })"
            ".then(function (keys) { return document.getElementById('player').setMediaKeys(keys); });"
            "var name = ['main', 'webm'].join('.');"
            "document.getElementById('player').src = '/film/' + name;"
            "</script>")));
        // The body is filler and not a playable WebM. The tests look at its address and at whether
        // it was requested, not at playback.
        m_server.route(QStringLiteral("/film/main.webm"), HttpResponse::bytes(QByteArray(2048, 'w'), "video/webm"));
        m_server.route(QStringLiteral("/empty.html"), HttpResponse::html(QStringLiteral("<title>Vuota</title>")));
    }

    // Builds settings, engine and service afresh for each test or data row, so a setting switched
    // off in one of them does not reach the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {m_dir->filePath(QStringLiteral("tools"))};
        m_engine = std::make_unique<EngineManager>(*m_defaults, configuration);
        // Marks the engine as missing, so that whatever is found comes from the fallback stages
        // and an empty result carries the note about the engine.
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        // Passes the deep scan in as a step of the standard stages, so the tests go through the
        // same chain of stages and not through the sniffer alone.
        m_service = std::make_unique<ExtractionService>(*m_engine, FallbackStages::standard(*m_engine, DeepScan::step()),
                                                        CookieExporter::standard());
        // Checks such as "was not requested" are about the current test, so requests from earlier
        // ones have to go.
        m_server.clearRequests();
    }

    void cleanup()
    {
        // Done here and not at the end of the tests that change it, because a failed check leaves
        // the test function early.
        WebMediaSniffer::setDefaultTiming(quickTiming());
        // The service goes first, since it was given a reference to the engine, which in turn was
        // given the settings.
        m_service.reset();
        m_engine.reset();
        m_defaults.reset();
    }

    // Encrypted playback: the video is still listed, and the analysis says
    // that it is protected.
    void protectedPageCarriesTheDrmNote()
    {
        QStringList progress;
        const ExtractionResult result = TestSupport::await(m_service->analyze(
            m_server.url(QStringLiteral("/film.html")), false, [&progress](const QString &text) { progress << text; }));
        // Shows that the deep scan was reached and that the candidate was not already found by an
        // earlier stage.
        QVERIFY(progress.contains(ExtractionService::deepScanProgressText()));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &candidate = result.candidates.first();
        QCOMPARE(candidate.mediaURL, m_server.url(QStringLiteral("/film/main.webm")));
        QCOMPARE(candidate.origin, MediaOrigin::webview);
        QCOMPARE(candidate.kind, MediaKind::direct);
        QCOMPARE(candidate.title, QStringLiteral("Film protetto"));
        // The page sets up keys through org.w3.clearkey. The note has to come along with the
        // candidate, and the message prints all notes if it is absent.
        QVERIFY2(result.notes.contains(FallbackStages::drmNote()), qPrintable(result.notes.join(QLatin1Char('|'))));
        QCOMPARE(result.pageTitle, std::optional<QString>(QStringLiteral("Film protetto")));
    }

    // The file of a text track is never listed as a video, whatever its
    // address looks like; the video beside it is listed once.
    void trackFilesAreNotVideos_data()
    {
        // A relative name resolves against /subtitles/track.html, so "it.vtt" is answered at
        // /subtitles/it.vtt. The path leaves out the query: "get.php?file=it.vtt" is routed as
        // /subtitles/get.php.
        QTest::addColumn<QString>("track"); // as the page names it
        QTest::addColumn<QString>("path");  // what the server answers
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");

        using namespace TestSupport::SubtitleFiles;
        QTest::newRow("WebVTT") << "it.vtt" << "/subtitles/it.vtt" << QByteArray("text/vtt") << webVtt;
        QTest::newRow("no extension, served as WebVTT") << "captions/it" << "/subtitles/captions/it"
                                                         << QByteArray("text/vtt") << webVtt;
        QTest::newRow("file named in the query") << "get.php?file=it.vtt" << "/subtitles/get.php"
                                                  << QByteArray("text/plain") << webVtt;
        QTest::newRow("ASS") << "it.ass" << "/subtitles/it.ass" << QByteArray("text/x-ssa") << ass;
        QTest::newRow("TTML as XML") << "it.xml" << "/subtitles/it.xml" << QByteArray("application/xml") << ttml;
        // The hardest case for a check by address: the extension says playlist, while the type and
        // the content say subtitles.
        QTest::newRow("named like a playlist") << "subs/it.m3u8" << "/subtitles/subs/it.m3u8"
                                                << QByteArray("text/vtt") << webVtt;
    }

    void trackFilesAreNotVideos()
    {
        QFETCH(QString, track);
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        m_server.route(path, HttpResponse::bytes(body, type));
        m_server.route(QStringLiteral("/subtitles/track.html"), HttpResponse::html(subtitledPage(track, true)));
        // The video is given after the track has loaded, so the 300 ms of quickTiming could end
        // the scan before the clip appears.
        WebMediaSniffer::setDefaultTiming(settlingTiming());

        const ExtractionResult result =
            TestSupport::await(m_service->analyze(m_server.url(QStringLiteral("/subtitles/track.html")), false));
        // Without this the test could pass for the wrong reason, with a track that was not
        // requested and so could not have been listed.
        QVERIFY(!m_server.requestsFor(path.toUtf8()).isEmpty());
        QVERIFY2(result.candidates.size() == 1, qPrintable(describe(result.candidates)));
        QCOMPARE(result.candidates.first().mediaURL, m_server.url(QStringLiteral("/subtitles/clip.mp4")));
        m_server.removeRoute(path);
    }

    // A subtitle file that a player loads by its own request at an address
    // that looks like a stream's is no video either: its type or its first
    // bytes tell. A video at such an address is one.
    void subtitlesByTheirTypeOrStart_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("listed");

        using namespace TestSupport::SubtitleFiles;
        // The body does not start like WebVTT, so the type has to be enough, also with a charset
        // behind it.
        QTest::newRow("WebVTT by its type") << QByteArray("text/vtt; charset=utf-8") << QByteArray("Ciao") << false;
        QTest::newRow("WebVTT by its start") << QByteArray("text/plain") << webVtt << false;
        QTest::newRow("TTML by its start") << QByteArray("application/xml") << ttml << false;
        QTest::newRow("SubRip by its start") << QByteArray("application/octet-stream") << subRip << false;
        // Neither the type nor the first bytes mark it as subtitles, so the look of the address
        // decides and it is listed.
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray("Ciao a tutti\n") << true;
        // An empty body is the sign for the test to serve the real MP4 file instead.
        QTest::newRow("a video") << QByteArray("video/mp4") << QByteArray() << true;
    }

    void subtitlesByTheirTypeOrStart()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, listed);
        // The rows share one address, so a difference in the outcome can come only from the type
        // and the body.
        const QString path = QStringLiteral("/subtitles/videoplayback");
        m_server.route(path, body.isEmpty() ? HttpResponse::file(TestSupport::TestMedia::h264Mp4(), type)
                                            : HttpResponse::bytes(body, type));
        m_server.route(QStringLiteral("/subtitles/fetched.html"),
                       HttpResponse::html(subtitledPage(path + QStringLiteral("?lang=it"), false)));
        WebMediaSniffer::setDefaultTiming(settlingTiming());

        const ExtractionResult result =
            TestSupport::await(m_service->analyze(m_server.url(QStringLiteral("/subtitles/fetched.html")), false));
        QStringList paths;
        for (const MediaCandidate &candidate : result.candidates)
            paths << candidate.mediaURL.path();
        // Paths are compared without their query, which drops "?lang=it", and sorted, so the order
        // in which the two were found does not matter: clip.mp4 comes before videoplayback.
        paths.sort();
        QCOMPARE(paths, listed ? QStringList({"/subtitles/clip.mp4", path}) : QStringList({"/subtitles/clip.mp4"}));
        m_server.removeRoute(path);
    }

    // Nothing anywhere: no video, and no DRM note.
    void emptyPageFindsNothing()
    {
        // Finding nothing is reported as an exception that carries the notes, so QFAIL is reached
        // when the analysis returns a result after all.
        try {
            TestSupport::await(m_service->analyze(m_server.url(QStringLiteral("/empty.html")), true));
            QFAIL("an empty page gave a result");
        } catch (const ExtractionService::ExtractionError &error) {
            QVERIFY(!error.notes().contains(FallbackStages::drmNote()));
            QVERIFY(error.notes().contains(ExtractionService::engineMissingNote()));
        }
        // Retried while events are processed, because a web view may be destroyed some time after
        // the analysis has ended. A count that stays above 0 means a view was left behind.
        QTRY_COMPARE(WebMediaSniffer::liveWebViews(), 0);
    }

    // With "deepScanWhenEmpty" off and nothing found, no web page is made.
    void noDeepScanWhenSwitchedOff()
    {
        // Has to be set before the analysis starts. It goes into the settings made by init for
        // this test, so the other tests keep the default.
        m_defaults->setBoolean(SettingsKey::deepScanWhenEmpty, false);
        // The same page gives a video in protectedPageCarriesTheDrmNote, so the exception here is
        // the effect of the setting.
        QVERIFY_THROWS_EXCEPTION(ExtractionService::ExtractionError,
                                 TestSupport::await(m_service->analyze(m_server.url(QStringLiteral("/film.html")), false)));
        // The page's script puts this address together at run time, so a request for it would mean
        // that the page had been run.
        QVERIFY(m_server.requestsFor("/film/main.webm").isEmpty());
    }
};

MIVELO_WEB_TEST_MAIN(TestDeepScan)
#include "tst_DeepScan.moc"
