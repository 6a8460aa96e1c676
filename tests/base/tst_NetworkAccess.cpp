#include "base/NetworkAccess.h"
#include "base/NetworkError.h"
#include "support/IsolatedEnvironment.h"
#include "support/LoggingProxy.h"
#include "support/LoggingSocksProxy.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::HttpResponse;
using TestSupport::LoggingProxy;
using TestSupport::LoggingSocksProxy;
using TestSupport::TestHttpServer;

namespace {

using Route = NetworkAccess::Route;

// The reply of a GET, once finished.
std::unique_ptr<QNetworkReply> get(NetworkAccess &network, const QUrl &url)
{
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && finished.isEmpty())
        finished.wait(20000);
    return reply;
}

QList<QByteArray> paths(const TestHttpServer &server)
{
    QList<QByteArray> list;
    for (const TestSupport::HttpRequest &request : server.requests())
        list << request.path();
    return list;
}

} // namespace

// The application's own requests: each goes where the route says at the
// moment it is made, through an HTTP or a SOCKS5 proxy with their
// credentials, and nowhere at all when the route refuses.
class TestNetworkAccess : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_site;
    const TestSupport::TestCertificate m_certificate = TestSupport::TestCertificate::make();

private slots:
    void initTestCase()
    {
        m_certificate.trustInThisProcess();
        for (const char *path : {"/1", "/2", "/3", "/4", "/page"})
            m_site.route(QString::fromLatin1(path), HttpResponse::text(QStringLiteral("ok")));
    }

    void init() { m_site.clearRequests(); }

    // The route is asked at every request: a change of the setting between
    // two requests counts for the second.
    void theRouteOfTheMomentCounts()
    {
        LoggingProxy proxy;
        Route route = Route::direct();
        NetworkAccess network([&route] { return route; });

        QCOMPARE(get(network, m_site.url(QStringLiteral("/1")))->error(), QNetworkReply::NoError);
        route = Route::through(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        QCOMPARE(get(network, m_site.url(QStringLiteral("/2")))->error(), QNetworkReply::NoError);
        route = Route::refused(QStringLiteral("Niente richieste con questo proxy."));
        const std::unique_ptr<QNetworkReply> refused = get(network, m_site.url(QStringLiteral("/3")));
        route = Route::direct();
        QCOMPARE(get(network, m_site.url(QStringLiteral("/4")))->readAll(), QByteArray("ok"));

        QCOMPARE(paths(m_site), (QList<QByteArray>{"/1", "/2", "/4"}));
        QCOMPARE(proxy.forwardedPaths(), QList<QByteArray>{"/2"});
        QCOMPARE(refused->error(), NetworkAccess::refusedError);
        QCOMPARE(refused->errorString(), QStringLiteral("Niente richieste con questo proxy."));
    }

    // A refused request is never sent, not even to look up the host, and it
    // ends the way a failed one does: signals on the next turn, its reason
    // as the user's message.
    void aRefusedRequestSendsNothing()
    {
        LoggingProxy proxy;
        const QString reason = QStringLiteral("Le richieste di Mivelo non passano da questo proxy.");
        NetworkAccess network([&reason] { return Route::refused(reason); });
        QSignalSpy managerFinished(&network, &QNetworkAccessManager::finished);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(m_site.url(QStringLiteral("/page")))));
        QVERIFY(reply->isFinished());
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QSignalSpy failed(reply.get(), &QNetworkReply::errorOccurred);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(managerFinished.size(), 1);
        QCOMPARE(reply->readAll(), QByteArray());
        QCOMPARE(NetworkAccess::refusalOf(*reply), reason);
        const NetworkError error = NetworkError::fromReply(*reply);
        QVERIFY(error.isRefusal());
        QCOMPARE(error.description(), reason);

        std::unique_ptr<QNetworkReply> posted(
            network.post(QNetworkRequest(m_site.url(QStringLiteral("/page"))), QByteArray("dati")));
        QVERIFY(posted->isFinished());
        QCOMPARE(posted->error(), NetworkAccess::refusedError);
        // With no route at all nothing goes out either.
        NetworkAccess none(NetworkAccess::RouteSource{});
        QCOMPARE(get(none, m_site.url(QStringLiteral("/1")))->error(), NetworkAccess::refusedError);

        // A request that is sent after them is the only one the site has;
        // it names no refusal.
        NetworkAccess open([] { return Route::direct(); });
        QVERIFY(!NetworkAccess::refusalOf(*get(open, m_site.url(QStringLiteral("/4")))));
        QCOMPARE(paths(m_site), QList<QByteArray>{"/4"});
        QCOMPARE(proxy.requests().size(), 0);
    }

    // Local files are no request to the network: a route that refuses
    // leaves them readable.
    void localFilesAreNotRouted()
    {
        NetworkAccess network([] { return Route::refused(QStringLiteral("no")); });
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("locale");
        file.close();
        const std::unique_ptr<QNetworkReply> reply = get(network, QUrl::fromLocalFile(file.fileName()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("locale"));
    }

    void throughEachKindOfProxy_data()
    {
        QTest::addColumn<bool>("socks");
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<bool>("byName"); // the site's name is known to the proxy alone
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false << false << false << false;
        QTest::newRow("http, https site") << false << false << false << true;
        QTest::newRow("http with a password") << false << true << false << false;
        QTest::newRow("http with a password, https site") << false << true << false << true;
        QTest::newRow("socks5") << true << false << false << false;
        QTest::newRow("socks5, https site") << true << false << false << true;
        QTest::newRow("socks5 with a password") << true << true << false << false;
        QTest::newRow("socks5, a name the proxy resolves") << true << false << true << false;
    }

    void throughEachKindOfProxy()
    {
        QFETCH(bool, socks);
        QFETCH(bool, credentials);
        QFETCH(bool, byName);
        QFETCH(bool, tls);
        std::unique_ptr<TestHttpServer> site =
            tls ? std::make_unique<TestHttpServer>(m_certificate.serverConfiguration()) : std::make_unique<TestHttpServer>();
        site->route(QStringLiteral("/video.m3u8"), HttpResponse::text(QStringLiteral("#EXTM3U\n")));
        QUrl url = site->url(QStringLiteral("/video.m3u8"));
        LoggingProxy httpProxy;
        LoggingSocksProxy socksProxy;
        QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                            socks ? socksProxy.port() : httpProxy.port());
        if (credentials) {
            httpProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("p@ss w"));
            socksProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("p@ss w"));
            proxy.setUser(QStringLiteral("utente"));
            proxy.setPassword(QStringLiteral("p@ss w"));
        }
        if (byName) {
            socksProxy.mapHost(QStringLiteral("video.mivelo.test"), QStringLiteral("127.0.0.1"));
            url.setHost(QStringLiteral("video.mivelo.test"));
        }
        NetworkAccess network([&proxy] { return Route::through(proxy); });
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("#EXTM3U\n"));
        QCOMPARE(site->requests().size(), 1);

        if (socks) {
            QCOMPARE(httpProxy.requests().size(), 0);
            const QList<TestSupport::SocksConnection> connections = socksProxy.connections();
            QCOMPARE(connections.size(), 1);
            QVERIFY(connections.first().opened);
            QCOMPARE(connections.first().byName, byName);
            QCOMPARE(connections.first().host, byName ? QStringLiteral("video.mivelo.test") : QStringLiteral("127.0.0.1"));
            QCOMPARE(connections.first().port, site->port());
            QCOMPARE(connections.first().user, credentials ? QStringLiteral("utente") : QString());
            if (!tls)
                QCOMPARE(connections.first().requestLine, QByteArray("GET /video.m3u8 HTTP/1.1"));
        } else {
            QCOMPARE(socksProxy.connections().size(), 0);
            if (tls) {
                QCOMPARE(httpProxy.tunnels(), 1);
                QVERIFY(httpProxy.forwardedPaths().isEmpty());
            } else {
                QCOMPARE(httpProxy.forwardedPaths(), QList<QByteArray>{"/video.m3u8"});
            }
            if (credentials) {
                const QByteArray expected = "Basic " + QByteArray("utente:p@ss w").toBase64();
                for (const TestSupport::ProxiedRequest &carried : httpProxy.requests())
                    QVERIFY(!carried.forwarded || carried.proxyAuthorization == expected);
            }
        }
    }

    // A proxy that refuses the credentials ends the request with a message
    // that names the proxy; the site sees nothing.
    void aProxyThatRefusesTheCredentials_data()
    {
        QTest::addColumn<bool>("socks");
        QTest::newRow("http") << false;
        QTest::newRow("socks5") << true;
    }

    void aProxyThatRefusesTheCredentials()
    {
        QFETCH(bool, socks);
        LoggingProxy httpProxy;
        LoggingSocksProxy socksProxy;
        httpProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        socksProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                            socks ? socksProxy.port() : httpProxy.port(), QStringLiteral("utente"),
                            QStringLiteral("sbagliata"));
        NetworkAccess network([&proxy] { return Route::through(proxy); });
        const std::unique_ptr<QNetworkReply> reply = get(network, m_site.url(QStringLiteral("/page")));
        QVERIFY(reply->isFinished());
        QCOMPARE(m_site.requests().size(), 0);
        QVERIFY2(reply->error() == QNetworkReply::ProxyAuthenticationRequiredError,
                 qPrintable(reply->errorString()));
        QCOMPARE(NetworkError::fromReply(*reply).description(),
                 QStringLiteral("Il proxy delle Impostazioni non accetta il nome utente e la password indicati."));
    }

    // The one way out: no other network access manager is made anywhere in
    // the application (a new one would go around the proxy setting).
    void everyNetworkAccessOfTheApplicationIsRouted()
    {
        const QString root = TestSupport::sourceDirectory();
        // A manager made by value, with new or by make_unique/shared.
        static const QRegularExpression made(QStringLiteral(
            R"((new\s+QNetworkAccessManager\b)|(make_(unique|shared)\s*<\s*QNetworkAccessManager\s*>)|)"
            R"((\bQNetworkAccessManager\s+\w+\s*[;({=]))"));
        QStringList found;
        int files = 0;
        for (const QString &folder : {QStringLiteral("Mivelo"), QStringLiteral("MiveloShare"), QStringLiteral("MiveloSafari")}) {
            QDirIterator it(root + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                ++files;
                if (path.endsWith(QLatin1String("/base/NetworkAccess.cpp"))
                    || path.endsWith(QLatin1String("/base/NetworkAccess.h")))
                    continue;
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto match = made.globalMatch(text); match.hasNext();)
                    found << path.mid(root.size() + 1) + QStringLiteral(": ") + match.next().captured(0);
            }
        }
        QVERIFY(files > 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

MIVELO_TEST_MAIN(TestNetworkAccess)
#include "tst_NetworkAccess.moc"
