// test-options: integration web timeout=180
#include "analysis/CookieExporter.h"
#include "analysis/DeepScan.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "analysis/WebMediaSniffer.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

// Whole analyses, without an engine, of pages whose video only the invisible
// web page finds: the application's stages with the deep scan plugged in.
class TestDeepScan : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<ExtractionService> m_service;
    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        WebMediaSniffer::Timing timing;
        timing.loadPoll = 20ms;
        timing.collectPoll = 100ms;
        timing.settle = 300ms;
        timing.collectLimit = 1200ms;
        WebMediaSniffer::setDefaultTiming(timing);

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
        m_server.route(QStringLiteral("/film/main.webm"), HttpResponse::bytes(QByteArray(2048, 'w'), "video/webm"));
        m_server.route(QStringLiteral("/empty.html"), HttpResponse::html(QStringLiteral("<title>Vuota</title>")));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {m_dir->filePath(QStringLiteral("tools"))};
        m_engine = std::make_unique<EngineManager>(*m_defaults, configuration);
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        m_service = std::make_unique<ExtractionService>(*m_engine, FallbackStages::standard(*m_engine, DeepScan::step()),
                                                        CookieExporter::standard());
        m_server.clearRequests();
    }

    void cleanup()
    {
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
        QVERIFY(progress.contains(ExtractionService::deepScanProgressText()));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &candidate = result.candidates.first();
        QCOMPARE(candidate.mediaURL, m_server.url(QStringLiteral("/film/main.webm")));
        QCOMPARE(candidate.origin, MediaOrigin::webview);
        QCOMPARE(candidate.kind, MediaKind::direct);
        QCOMPARE(candidate.title, QStringLiteral("Film protetto"));
        QVERIFY2(result.notes.contains(FallbackStages::drmNote()), qPrintable(result.notes.join(QLatin1Char('|'))));
        QCOMPARE(result.pageTitle, std::optional<QString>(QStringLiteral("Film protetto")));
    }

    // Nothing anywhere: no video, and no DRM note.
    void emptyPageFindsNothing()
    {
        try {
            TestSupport::await(m_service->analyze(m_server.url(QStringLiteral("/empty.html")), true));
            QFAIL("an empty page gave a result");
        } catch (const ExtractionService::ExtractionError &error) {
            QVERIFY(!error.notes().contains(FallbackStages::drmNote()));
            QVERIFY(error.notes().contains(ExtractionService::engineMissingNote()));
        }
        QTRY_COMPARE(WebMediaSniffer::liveWebViews(), 0);
    }

    // With "deepScanWhenEmpty" off and nothing found, no web page is made.
    void noDeepScanWhenSwitchedOff()
    {
        m_defaults->setBoolean(SettingsKey::deepScanWhenEmpty, false);
        QVERIFY_THROWS_EXCEPTION(ExtractionService::ExtractionError,
                                 TestSupport::await(m_service->analyze(m_server.url(QStringLiteral("/film.html")), false)));
        QVERIFY(m_server.requestsFor("/film/main.webm").isEmpty());
    }
};

MIVELO_WEB_TEST_MAIN(TestDeepScan)
#include "tst_DeepScan.moc"
