// test-options: web timeout=180
#include "analysis/WebProfile.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/LoggingSocksProxy.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <optional>

using TestSupport::HttpResponse;
using TestSupport::LoggingSocksProxy;
using TestSupport::TestHttpServer;

namespace {

// A site only the proxies know by name: the web engine reaches this
// computer's loopback addresses without any proxy, and this one it cannot
// find on its own.
const QString siteName = QStringLiteral("sito.mivelo.test");

// An IPv4 address of this computer outside loopback, if it has one.
std::optional<QHostAddress> networkAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !address.isLinkLocal())
            return address;
    }
    return std::nullopt;
}

QList<QByteArray> paths(const LoggingSocksProxy &proxy)
{
    QList<QByteArray> list;
    for (const QByteArray &line : proxy.requestLines())
        list << line.split(' ').value(1);
    return list;
}

} // namespace

// The web engine's pages (the built-in browser's, the deep scan's) follow
// the proxy setting: the proxy set when the engine starts, a change made
// while its pages are open from the next load on, and with a proxy that the
// application's requests cannot go through, no load at all.
class TestWebProfile : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_site;

    QUrl site(const QString &path) const
    {
        QUrl url = m_site.url(path);
        url.setHost(siteName);
        return url;
    }

    // Loads the address; whether the load succeeded.
    static bool load(QWebEnginePage &page, const QUrl &url)
    {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000))
            return false;
        return finished.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        for (const char *path : {"/a", "/b", "/c", "/d"})
            m_site.route(QString::fromLatin1(path), HttpResponse::html(QStringLiteral("<title>%1</title>ok").arg(QLatin1String(path))));
        m_site.route(QStringLiteral("/favicon.ico"), HttpResponse::error(404));
        Settings::registerDefaults(UserDefaults::standard());
    }

    void theEngineFollowsTheProxySetting()
    {
        LoggingSocksProxy first;
        LoggingSocksProxy second;
        for (LoggingSocksProxy *proxy : {&first, &second})
            proxy->mapHost(siteName, QStringLiteral("127.0.0.1"));
        UserDefaults &defaults = UserDefaults::standard();

        // Set before the engine starts.
        defaults.setString(SettingsKey::proxy, first.address(QStringLiteral("socks5h")));
        QVERIFY(!WebProfile::isOpen());
        auto page = std::make_unique<QWebEnginePage>(WebProfile::shared());
        QVERIFY(load(*page, site(QStringLiteral("/a"))));
        QCOMPARE(page->title(), QStringLiteral("/a"));
        QVERIFY(paths(first).contains("/a"));

        // Changed while a page is open: the very next load takes it.
        defaults.setString(SettingsKey::proxy, second.address());
        QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        QVERIFY(load(*page, site(QStringLiteral("/b"))));
        QCOMPARE(page->title(), QStringLiteral("/b"));
        QVERIFY(paths(second).contains("/b"));
        QVERIFY(!paths(first).contains("/b"));

        // A proxy the application's requests cannot go through: nothing goes
        // out, neither through a proxy nor straight to a site (one on an
        // address of this computer's network).
        QTcpServer outside;
        outside.setProxy(QNetworkProxy::NoProxy);
        const std::optional<QHostAddress> address = networkAddress();
        if (address)
            QVERIFY(outside.listen(*address, 0));
        QSignalSpy reached(&outside, &QTcpServer::newConnection);
        defaults.setString(SettingsKey::proxy, QStringLiteral("https://127.0.0.1:%1").arg(first.port()));
        QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        const qsizetype connections = first.connections().size() + second.connections().size();
        QVERIFY(!load(*page, site(QStringLiteral("/c"))));
        if (address) {
            QUrl direct;
            direct.setScheme(QStringLiteral("http"));
            direct.setHost(address->toString());
            direct.setPort(outside.serverPort());
            direct.setPath(QStringLiteral("/c"));
            QVERIFY(!load(*page, direct));
            QCOMPARE(reached.size(), 0);
        } else {
            qInfo("No address outside loopback: the direct load is not tried.");
        }
        QCOMPARE(first.connections().size() + second.connections().size(), connections);
        QVERIFY(m_site.requestsFor("/c").isEmpty());

        // Back to a usable proxy: the pages load again.
        defaults.setString(SettingsKey::proxy, first.address());
        QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        QVERIFY(load(*page, site(QStringLiteral("/d"))));
        QVERIFY(paths(first).contains("/d"));

        defaults.remove(SettingsKey::proxy);
        QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
        page.reset();
    }

    // What the engine reaches without the proxy, as the settings' network
    // footer tells it: this computer through its loopback addresses, and
    // nothing else; a page on this computer's own network address, or on a
    // link-local one, goes through the proxy.
    void theEngineGoesAroundTheProxyForLoopbackAlone_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("usable"); // a proxy Mivelo's requests go through
        QTest::addColumn<bool>("direct");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true << true;
        QTest::newRow("127.0.0.1, a proxy the requests cannot use") << QStringLiteral("127.0.0.1") << false << true;
        QTest::newRow("another loopback number") << QStringLiteral("127.0.0.2") << true << true;
        QTest::newRow("localhost") << QStringLiteral("localhost") << true << true;
        QTest::newRow("a name under localhost") << QStringLiteral("sito.localhost") << true << true;
        QTest::newRow("IPv6 loopback") << QStringLiteral("[::1]") << true << true;
        QTest::newRow("link-local") << QStringLiteral("169.254.7.7") << true << true;
        QTest::newRow("this computer's network address") << QStringLiteral("network") << true << false;
        QTest::newRow("a site by name") << siteName << true << false;
    }

    void theEngineGoesAroundTheProxyForLoopbackAlone()
    {
        QFETCH(QString, host);
        QFETCH(bool, usable);
        QFETCH(bool, direct);
        // The page's server listens where the address leads.
        QTcpServer server;
        server.setProxy(QNetworkProxy::NoProxy);
        QHostAddress listening(QHostAddress::LocalHost);
        if (host == QLatin1String("network")) {
            const std::optional<QHostAddress> address = networkAddress();
            if (!address)
                QSKIP("This computer has no network address outside loopback.");
            listening = *address;
            host = address->toString();
        } else if (host == QLatin1String("[::1]")) {
            listening = QHostAddress::LocalHostIPv6;
        } else if (host == QLatin1String("127.0.0.2")) {
            listening = QHostAddress(QStringLiteral("127.0.0.2"));
        }
        // No server listens on a link-local address: the load fails.
        const bool linkLocal = host.startsWith(QLatin1String("169.254."));
        if (!linkLocal && !server.listen(listening, 0))
            QSKIP("No server can listen there on this computer.");
        QSignalSpy reached(&server, &QTcpServer::newConnection);
        LoggingSocksProxy proxy;
        proxy.mapHost(siteName, QStringLiteral("127.0.0.1"));
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(SettingsKey::proxy, usable ? proxy.address(QStringLiteral("socks5h"))
                                                      : QStringLiteral("https://127.0.0.1:%1").arg(proxy.port()));
        const auto restore = qScopeGuard([&defaults] { defaults.remove(SettingsKey::proxy); });
        QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);

        QWebEnginePage page(WebProfile::shared());
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        QUrl url(QStringLiteral("http://%1/pagina").arg(host));
        url.setPort(linkLocal ? 8080 : server.serverPort());
        page.load(url);
        if (linkLocal) {
            // Tried straight and failed; the proxy heard of nothing.
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
            QCOMPARE(finished.first().first().toBool(), false);
            QVERIFY(proxy.connections().isEmpty());
        } else if (direct) {
            // Straight to the server; the proxy hears of nothing.
            QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty(), 30000);
            QVERIFY(proxy.connections().isEmpty());
        } else {
            // The proxy is asked for the host; the server hears nothing.
            QTRY_VERIFY_WITH_TIMEOUT(!proxy.connections().isEmpty(), 30000);
            QCOMPARE(proxy.connections().first().host,
                     host.startsWith(u'[') ? host.mid(1, host.size() - 2) : host);
            if (host != siteName)
                QCOMPARE(reached.size(), 0);
        }
        page.triggerAction(QWebEnginePage::Stop);
    }

    void cleanupTestCase()
    {
        WebProfile::close();
    }
};

MIVELO_WEB_TEST_MAIN(TestWebProfile)
#include "tst_WebProfile.moc"
