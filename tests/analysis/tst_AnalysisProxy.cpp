#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/LoggingProxy.h"
#include "support/LoggingSocksProxy.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::LoggingProxy;
using TestSupport::LoggingSocksProxy;
using TestSupport::TestHttpServer;

namespace {

const QByteArray masterPlaylist = "#EXTM3U\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=854x480\n"
                                  "480/index.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720\n"
                                  "720/index.m3u8\n";

QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The path of a request line ("GET /a HTTP/1.1").
QByteArray pathOf(const QByteArray &requestLine)
{
    return requestLine.split(' ').value(1);
}

} // namespace

// An analysis of a page with a proxy in the settings: the application's own
// requests (the page, the HLS master it names, the probe of a file it
// names) all reach the site through the proxy, and with a proxy they cannot
// go through the site hears nothing, and the user reads why.
class TestAnalysisProxy : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<ExtractionService> m_service;
    TestHttpServer m_site;

    UserDefaults &defaults() { return UserDefaults::standard(); }

private slots:
    void initTestCase()
    {
        m_site.route(QStringLiteral("/page.html"),
                     HttpResponse::html(QStringLiteral("<title>Diretta</title><video src=\"stream/master.m3u8\"></video>"
                                                       "<video src=\"/v/alfa.mp4\"></video>")));
        m_site.route(QStringLiteral("/stream/master.m3u8"),
                     HttpResponse::bytes(masterPlaylist, "application/vnd.apple.mpegurl"));
        m_site.route(QStringLiteral("/v/alfa.mp4"), HttpResponse::bytes(QByteArray(64, 'v'), "video/mp4"));
        Settings::registerDefaults(defaults());
        defaults().setBoolean(SettingsKey::deepScanWhenEmpty, false);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {m_dir->filePath(QStringLiteral("tools"))};
        m_engine = std::make_unique<EngineManager>(defaults(), configuration);
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        m_service = std::make_unique<ExtractionService>(*m_engine, FallbackStages::standard(*m_engine),
                                                        CookieExporter::standard());
        m_site.clearRequests();
    }

    void cleanup()
    {
        defaults().remove(SettingsKey::proxy);
        m_service.reset();
        m_engine.reset();
        m_dir.reset();
    }

    void everyRequestGoesThroughTheProxy_data()
    {
        QTest::addColumn<QString>("scheme"); // of the proxy: http, socks5 or socks5h
        QTest::addColumn<bool>("credentials");
        QTest::newRow("http") << QStringLiteral("http") << false;
        QTest::newRow("http with a password") << QStringLiteral("http") << true;
        QTest::newRow("socks5") << QStringLiteral("socks5") << false;
        QTest::newRow("socks5h with a password") << QStringLiteral("socks5h") << true;
    }

    void everyRequestGoesThroughTheProxy()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, credentials);
        const bool socks = scheme.startsWith(QLatin1String("socks"));
        LoggingProxy httpProxy;
        LoggingSocksProxy socksProxy;
        if (credentials) {
            httpProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("s3gr3t0"));
            socksProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("s3gr3t0"));
        }
        defaults().setString(SettingsKey::proxy, socks ? socksProxy.address(scheme) : httpProxy.address());

        const ExtractionResult result = await(m_service->analyze(m_site.url(QStringLiteral("/page.html")), false));
        // What the analysis found, from the page, the master and the probe.
        QCOMPARE(result.candidates.size(), 2);
        QCOMPARE(result.candidates[0].formats.size(), 2);

        QList<QByteArray> asked;
        for (const TestSupport::HttpRequest &request : m_site.requests())
            asked << request.path();
        QVERIFY(asked.contains("/page.html"));
        QVERIFY(asked.contains("/stream/master.m3u8"));
        QVERIFY(asked.contains("/v/alfa.mp4"));
        // Every one of them came through the proxy.
        if (socks) {
            QList<QByteArray> carried;
            for (const QByteArray &line : socksProxy.requestLines())
                carried << pathOf(line);
            QCOMPARE(sorted(carried), sorted(asked));
            for (const TestSupport::SocksConnection &connection : socksProxy.connections())
                QCOMPARE(connection.user, credentials ? QStringLiteral("utente") : QString());
        } else {
            QCOMPARE(sorted(httpProxy.forwardedPaths()), sorted(asked));
            QCOMPARE(httpProxy.tunnels(), 0);
        }
    }

    // A page whose host only the proxy knows (as behind Tor, or a proxy of
    // an office network): the host names it names go to the proxy, which
    // resolves them, and are probed through it like any other, though
    // they do not resolve on this computer.
    void namesOnlyTheProxyKnowsAreProbedThroughIt_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("socks5") << QStringLiteral("socks5");
        QTest::newRow("socks5h") << QStringLiteral("socks5h");
    }

    void namesOnlyTheProxyKnowsAreProbedThroughIt()
    {
        QFETCH(QString, scheme);
        LoggingSocksProxy proxy;
        proxy.mapHost(QStringLiteral("sito.mivelo.test"), QStringLiteral("127.0.0.1"));
        defaults().setString(SettingsKey::proxy, proxy.address(scheme));
        QUrl page = m_site.url(QStringLiteral("/page.html"));
        page.setHost(QStringLiteral("sito.mivelo.test"));

        const ExtractionResult result = await(m_service->analyze(page, false));
        QCOMPARE(result.candidates.size(), 2);
        // The master was read: one format per variant.
        QCOMPARE(result.candidates[0].formats.size(), 2);
        QList<QByteArray> carried;
        for (const TestSupport::SocksConnection &connection : proxy.connections()) {
            QVERIFY(connection.byName);
            QCOMPARE(connection.host, QStringLiteral("sito.mivelo.test"));
            carried << pathOf(connection.requestLine);
        }
        QVERIFY(carried.contains("/page.html"));
        QVERIFY(carried.contains("/stream/master.m3u8"));
        QVERIFY(carried.contains("/v/alfa.mp4"));
    }

    // A proxy the application's requests cannot go through: nothing reaches
    // the site, not even the page, and the failure says why.
    void noRequestWithAProxyThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("reason");
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:%1")
                               << QStringLiteral("Le richieste di Mivelo passano solo da un proxy http:// o socks5://: "
                                                 "con un proxy https:// non vengono fatte, per non aggirarlo.");
        QTest::newRow("socks4") << QStringLiteral("socks4://127.0.0.1:%1")
                                << QStringLiteral("Le richieste di Mivelo passano solo da un proxy http:// o "
                                                  "socks5://: con un proxy socks4:// non vengono fatte, per non "
                                                  "aggirarlo.");
        QTest::newRow("not an address") << QStringLiteral("127.0.0.1:%1/proxy.pac")
                                        << QStringLiteral("L'impostazione del proxy non è valida: correggila nelle "
                                                          "Impostazioni o lasciala vuota.");
    }

    void noRequestWithAProxyThatCannotBeUsed()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, reason);
        LoggingProxy listening;
        defaults().setString(SettingsKey::proxy, proxy.arg(listening.port()));
        QStringList notes;
        try {
            await(m_service->analyze(m_site.url(QStringLiteral("/page.html")), false));
            QFAIL("the analysis found something");
        } catch (const ExtractionService::ExtractionError &error) {
            notes = error.notes();
            QVERIFY(error.description().contains(reason));
        }
        QVERIFY2(notes.contains(reason), qPrintable(notes.join(u'\n')));
        QCOMPARE(m_site.requests().size(), 0);
        QCOMPARE(listening.requests().size(), 0);
    }
};

MIVELO_TEST_MAIN(TestAnalysisProxy)
#include "tst_AnalysisProxy.moc"
