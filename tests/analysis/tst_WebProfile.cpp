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

// A site only the proxies know by name: the web engine reaches the
// addresses of this computer without any proxy, and this one it cannot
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
        // address of this computer's network, which the engine would reach
        // without a proxy).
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
        WebProfile::close();
    }
};

MIVELO_WEB_TEST_MAIN(TestWebProfile)
#include "tst_WebProfile.moc"
