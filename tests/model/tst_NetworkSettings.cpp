#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "support/TestMain.h"

#include <QNetworkProxy>
#include <QTemporaryDir>

class TestNetworkSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    // The limit is the one the download engine gets: whole kilobytes of
    // 1024 bytes, none when it is off or 0; the proxy is the setting
    // trimmed of spaces and tabs.
    void theSettingsAsTheyAre_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("megabytes");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<qint64>("kilobytes"); // 0: none
        QTest::addColumn<QString>("expectedProxy");
        QTest::newRow("off") << false << 5.0 << QString() << qint64(0) << QString();
        QTest::newRow("on") << true << 5.0 << QString() << qint64(5 << 10) << QString();
        QTest::newRow("0 is no limit") << true << 0.0 << QString() << qint64(0) << QString();
        QTest::newRow("64K") << true << 0.0625 << QString() << qint64(64) << QString();
        QTest::newRow("0.03 MB/s, rounded to 31K") << true << 0.03 << QString() << qint64(31) << QString();
        QTest::newRow("less than 1K is 1K") << true << 0.0000001 << QString() << qint64(1) << QString();
        QTest::newRow("a proxy") << false << 5.0 << QStringLiteral(" \thttp://u:p@127.0.0.1:3128 ") << qint64(0)
                                 << QStringLiteral("http://u:p@127.0.0.1:3128");
    }

    void theSettingsAsTheyAre()
    {
        QFETCH(bool, enabled);
        QFETCH(double, megabytes);
        QFETCH(QString, proxy);
        QFETCH(qint64, kilobytes);
        QFETCH(QString, expectedProxy);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentDataTag())));
        Settings::registerDefaults(defaults);
        defaults.setBoolean(SettingsKey::speedLimitEnabled, enabled);
        defaults.setReal(SettingsKey::speedLimitMB, megabytes);
        defaults.setString(SettingsKey::proxy, proxy);
        const NetworkSettings network = NetworkSettings::current(defaults);
        QCOMPARE(network.speedLimitKilobytes, kilobytes ? std::optional<qint64>(kilobytes) : std::nullopt);
        QCOMPARE(network.bytesPerSecond(), kilobytes ? std::optional<qint64>(kilobytes * 1024) : std::nullopt);
        QCOMPARE(network.proxy, expectedProxy);
    }

    // Where the application's own requests go under each form of the proxy
    // text: the kinds of proxy Qt speaks to, with their credentials; any
    // other text refuses, with the reason the user reads.
    void proxyRoute_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<int>("type"); // -1: refused
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal"); // refused: the reason

        const int http = QNetworkProxy::HttpProxy;
        const int socks = QNetworkProxy::Socks5Proxy;
        const QString invalid =
            QStringLiteral("L'impostazione del proxy non è valida: correggila nelle Impostazioni o lasciala vuota.");
        const auto unusable = [](const QString &kind) {
            return QStringLiteral("Le richieste di Mivelo passano solo da un proxy http:// o socks5://: con un proxy "
                                  "%1 non vengono fatte, per non aggirarlo.")
                .arg(kind);
        };
        QTest::newRow("none") << QString() << int(QNetworkProxy::NoProxy) << QString() << 0 << QString() << QString()
                              << QString();
        QTest::newRow("http") << QStringLiteral("http://proxy.lan:3128") << http << QStringLiteral("proxy.lan") << 3128
                              << QString() << QString() << QString();
        QTest::newRow("http, its default port") << QStringLiteral("http://proxy.lan") << http
                                                << QStringLiteral("proxy.lan") << 80 << QString() << QString()
                                                << QString();
        QTest::newRow("host and port alone") << QStringLiteral("proxy.lan:8080") << http << QStringLiteral("proxy.lan")
                                             << 8080 << QString() << QString() << QString();
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://Proxy.LAN:1") << http
                                            << QStringLiteral("proxy.lan") << 1 << QString() << QString() << QString();
        QTest::newRow("IPv6") << QStringLiteral("http://[::1]:3128") << http << QStringLiteral("::1") << 3128
                              << QString() << QString() << QString();
        QTest::newRow("user and password, encoded") << QStringLiteral("http://ut%40ente:p%3Ass%20w@proxy.lan:3128")
                                                    << http << QStringLiteral("proxy.lan") << 3128
                                                    << QStringLiteral("ut@ente") << QStringLiteral("p:ss w") << QString();
        QTest::newRow("socks5") << QStringLiteral("socks5://10.0.0.1") << socks << QStringLiteral("10.0.0.1") << 1080
                                << QString() << QString() << QString();
        QTest::newRow("socks5h") << QStringLiteral("socks5h://127.0.0.1:9050") << socks
                                 << QStringLiteral("127.0.0.1") << 9050 << QString() << QString() << QString();
        QTest::newRow("socks5 with a password") << QStringLiteral("SOCKS5://u:p@proxy.lan:1081") << socks
                                                << QStringLiteral("proxy.lan") << 1081 << QStringLiteral("u")
                                                << QStringLiteral("p") << QString();
        QTest::newRow("https: TLS to the proxy") << QStringLiteral("https://proxy.lan:443") << -1 << QString() << 0
                                                 << QString() << QString() << unusable(QStringLiteral("https://"));
        QTest::newRow("socks4") << QStringLiteral("socks4://proxy.lan:1080") << -1 << QString() << 0 << QString()
                                << QString() << unusable(QStringLiteral("socks4://"));
        QTest::newRow("socks4a") << QStringLiteral("socks4a://proxy.lan:1080") << -1 << QString() << 0 << QString()
                                 << QString() << unusable(QStringLiteral("socks4a://"));
        QTest::newRow("no host") << QStringLiteral("http://") << -1 << QString() << 0 << QString() << QString()
                                 << invalid;
        QTest::newRow("a path") << QStringLiteral("http://proxy.lan:3128/proxy.pac") << -1 << QString() << 0
                                << QString() << QString() << invalid;
        QTest::newRow("port 0") << QStringLiteral("http://proxy.lan:0") << -1 << QString() << 0 << QString()
                                << QString() << invalid;
        QTest::newRow("port too large") << QStringLiteral("proxy.lan:70000") << -1 << QString() << 0 << QString()
                                        << QString() << invalid;
        QTest::newRow("a space inside") << QStringLiteral("http://pro xy.lan:3128") << -1 << QString() << 0 << QString()
                                        << QString() << invalid;
    }

    void proxyRoute()
    {
        QFETCH(QString, proxy);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        NetworkSettings network;
        network.proxy = proxy;
        const NetworkAccess::Route route = network.proxyRoute();
        QCOMPARE(route.isRefused(), type < 0);
        if (type < 0) {
            QCOMPARE(route.refusal(), refusal);
            // Whether it is the text that names no proxy, or the proxy's kind.
            QCOMPARE(route.refusesTheText(), refusal.startsWith(QStringLiteral("L'impostazione del proxy")));
            QVERIFY(!route.proxy());
            QVERIFY(!route.isDirect());
            // The web engine, which takes nothing but a proxy, gets one that
            // nothing reaches rather than none.
            QVERIFY(route.applicationProxy().type() != QNetworkProxy::NoProxy);
            QVERIFY(route.applicationProxy().type() != QNetworkProxy::DefaultProxy);
            return;
        }
        QVERIFY(route.proxy());
        QVERIFY(!route.refusesTheText());
        QCOMPARE(route.isDirect(), type == QNetworkProxy::NoProxy);
        const QNetworkProxy taken = *route.proxy();
        QCOMPARE(int(taken.type()), type);
        QCOMPARE(route.applicationProxy(), taken);
        if (type == QNetworkProxy::NoProxy)
            return;
        QCOMPARE(taken.hostName(), host);
        QCOMPARE(int(taken.port()), port);
        QCOMPARE(taken.user(), user);
        QCOMPARE(taken.password(), password);
        // Host names go to the proxy, which resolves them.
        QVERIFY(taken.capabilities() & QNetworkProxy::HostNameLookupCapability);
    }

    // The routes of a store follow its setting from one request to the next.
    void proxyRoutesFollowTheStore()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("routes.conf")));
        Settings::registerDefaults(defaults);
        const NetworkAccess::RouteSource routes = NetworkSettings::proxyRoutes(defaults);
        QCOMPARE(routes(), NetworkAccess::Route::direct());
        defaults.setString(SettingsKey::proxy, QStringLiteral(" socks5h://127.0.0.1:9050\t"));
        QCOMPARE(routes().proxy()->type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(routes().proxy()->port(), 9050);
        defaults.setString(SettingsKey::proxy, QStringLiteral("https://proxy.lan"));
        QVERIFY(routes().isRefused());
        defaults.remove(SettingsKey::proxy);
        QCOMPARE(routes(), NetworkAccess::Route::direct());
    }
};

MIVELO_TEST_MAIN(TestNetworkSettings)
#include "tst_NetworkSettings.moc"
