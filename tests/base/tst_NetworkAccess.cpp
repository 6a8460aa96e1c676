/*
 * Checks that the application's requests and sockets go where a route sends them, using a local
 * web server and local HTTP and SOCKS5 proxies that log what reaches them. The request tests read
 * both ends, the reply and the logged paths, so a request that took the wrong way shows even when
 * it succeeded. The tests of host lists and connections compare what Route returns with tables of
 * expected values. A last pair scans C++ sources with regular expressions for network objects made
 * by hand: first the product's folders, then a planted fixture that shows the patterns do match.
 * One plain site serves the whole class, and its log is emptied before each test function and data
 * row.
 */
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
#include <QSslSocket>
#include <QTcpSocket>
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
    // A reply from QNetworkAccessManager is the caller's to delete, hence the smart pointer.
    // Callers declare the network access before the reply, so the reply is destroyed first and the
    // manager has no child left to delete a second time.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A refused reply is already finished on return with its signals still to come, so this does
    // not turn the event loop for it. The result of the wait is dropped: after 20 seconds the
    // reply comes back unfinished, and a test that must tell the difference checks isFinished()
    // itself.
    if (!reply->isFinished() && finished.isEmpty())
        finished.wait(20000);
    return reply;
}

// Keeps the order and the repeats of the site's log, so one comparison with a list checks which
// requests arrived, how many and in what order.
QList<QByteArray> paths(const TestHttpServer &server)
{
    QList<QByteArray> list;
    for (const TestSupport::HttpRequest &request : server.requests())
        list << request.path();
    return list;
}

// The product's folders, where every network use takes its route.
const QStringList productFolders{QStringLiteral("Mivelo"), QStringLiteral("MiveloShare"),
                                 QStringLiteral("MiveloSafari")};

// The files that make the routes and what they give: the proxy setting's
// reader and the network access itself.
bool makesRoutes(const QString &relativePath)
{
    // Compares the whole path from the scanned root, so a file of the same name in another folder
    // is still scanned. The planted fixture has a file at one of these paths, and is exempt there
    // by the same rule.
    return relativePath == u"Mivelo/base/NetworkAccess.cpp" || relativePath == u"Mivelo/base/NetworkAccess.h"
        || relativePath == u"Mivelo/model/NetworkSettings.cpp" || relativePath == u"Mivelo/model/NetworkSettings.h";
}

// What a file may not do: make a network access, a socket, a proxy or a
// route of its own, or set a proxy.
const QList<std::pair<QString, QRegularExpression>> &handMadePatterns()
{
    // Put in place of every %1 of the socket pattern. The group keeps the alternatives inside the
    // name; without it, "|" would split the whole pattern.
    static const QString socket = QStringLiteral("Q(?:Tcp|Ssl|Udp|Sctp)Socket");
    // Compiled once, at the first call. The patterns read raw text, so a comment that spells out a
    // match counts too. A by-value declaration needs white space and then a word after the type,
    // which leaves pointers such as "QTcpSocket *m_socket" alone. The lookbehind before "=" leaves
    // comparisons alone: in "== QNetworkProxy::NoProxy" the second "=" follows another one.
    // QNetworkProxy converts from its type, so assigning or returning a bare type counts as making
    // a proxy.
    static const QList<std::pair<QString, QRegularExpression>> patterns{
        {QStringLiteral("a network access manager"),
         QRegularExpression(QStringLiteral(R"((new\s+QNetworkAccessManager\b)|(make_(unique|shared)\s*<\s*)"
                                           R"(QNetworkAccessManager\s*>)|(\bQNetworkAccessManager\s+\w+\s*[;({=]))"
                                           R"(|(\b(public|protected|private)\s+QNetworkAccessManager\b))"))},
        {QStringLiteral("a socket"),
         QRegularExpression(QStringLiteral(R"((\bnew\s+%1\b)|(make_(unique|shared)\s*<\s*%1\s*>)|(\b%1\s+\w+\s*[;({=]))"
                                           R"(|(\b(public|protected|private)\s+(%1|QAbstractSocket)\b))")
                                .arg(socket))},
        {QStringLiteral("a proxy"),
         QRegularExpression(QStringLiteral(R"((\bQNetworkProxy\s*[({])|(\bQNetworkProxy\s+\w+\s*[;({]))"
                                           R"(|((?<![=!<>])=\s*QNetworkProxy::\w+\b)|(\breturn\s+QNetworkProxy::\w+\b))"
                                           R"(|(\bQNetworkProxyFactory\b))"))},
        {QStringLiteral("a proxy set"),
         QRegularExpression(QStringLiteral(R"(\b(setProxy|setApplicationProxy|setProxyFactory)\s*\()"))},
        {QStringLiteral("a route"), QRegularExpression(QStringLiteral(R"(\bRoute::(direct|through|refused)\s*\()"))},
    };
    return patterns;
}

// The network uses made by hand in the C++ files of the product's folders
// under `root`, as "path:line: what": everything that does not take its
// route from the proxy setting. `files` counts the files read.
QStringList handMadeNetworkUses(const QString &root, int *files = nullptr)
{
    QStringList found;
    for (const QString &folder : productFolders) {
        // A folder that does not exist yields no files and no error, so a wrong root looks like a
        // scan without findings. The `files` count is what tells the two apart.
        QDirIterator it(root + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Cuts off the root and the slash after it: with the root "/src", mid(5) turns
            // "/src/Mivelo/base/a.h" into "Mivelo/base/a.h", the form makesRoutes() compares with.
            const QString relative = path.mid(root.size() + 1);
            // Counted before the exemption and before the file is opened, so exempt and unreadable
            // files are included. The number is added to what the variable holds; the caller
            // starts it at 0.
            if (files)
                ++*files;
            if (makesRoutes(relative))
                continue;
            QFile file(path);
            // An unreadable file becomes a finding of its own, so the test of the application
            // fails rather than passing over code it has not seen.
            if (!file.open(QIODevice::ReadOnly)) {
                found << relative + QStringLiteral(": unreadable");
                continue;
            }
            // The text is matched as a whole and not line by line, because "\s" also takes line
            // breaks: a "new" at the end of one line and its "QTcpSocket" on the next are still
            // found.
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto &[what, pattern] : handMadePatterns()) {
                for (auto match = pattern.globalMatch(text); match.hasNext();) {
                    const qsizetype at = match.next().capturedStart();
                    found << QStringLiteral("%1:%2: %3").arg(relative).arg(text.left(at).count(u'\n') + 1).arg(what);
                }
            }
        }
    }
    // The directory iterator promises no order, so sorting keeps a failure message the same from
    // run to run. The order is that of text: "a.cpp:10" comes before "a.cpp:9".
    found.sort();
    return found;
}

// The fixture of planted network uses.
QString plantedTree()
{
    // The fixture repeats the product's folder names below this directory, so
    // handMadeNetworkUses() can take it as a root. The scan of the application does not reach it,
    // since "tests" is not among the product's folders.
    return TestSupport::sourceDirectory() + QStringLiteral("/tests/base/data/network_uses");
}

// The line of `file` (below the planted tree) that holds `snippet`; 0 when none does.
int plantedLine(const QString &file, const QString &snippet)
{
    QFile source(plantedTree() + u'/' + file);
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first line that holds the snippet wins, even if it is a comment. A snippet must
        // therefore not occur in the fixture file above the line it stands for.
        if (lines[i].contains(snippet))
            return int(i + 1);
    }
    return 0;
}

} // namespace

// The application's own requests: each goes where the route says at the
// moment it is made, through an HTTP or a SOCKS5 proxy with their
// credentials, and nowhere at all when the route refuses.
class TestNetworkAccess : public QObject
{
    Q_OBJECT

private:
    // The plain HTTP site of the tests that need neither TLS nor a host name of their own.
    TestHttpServer m_site;
    // One certificate for the whole run: the process is made to trust the same object that the TLS
    // sites are set up with.
    const TestSupport::TestCertificate m_certificate = TestSupport::TestCertificate::make();

private slots:
    void initTestCase()
    {
        // Has to come before the first https request. The TLS rows expect a reply without error
        // and do not ask for certificate errors to be ignored.
        m_certificate.trustInThisProcess();
        for (const char *path : {"/1", "/2", "/3", "/4", "/page"})
            m_site.route(QString::fromLatin1(path), HttpResponse::text(QStringLiteral("ok")));
    }

    // Qt Test calls this before every test function and every data row, so paths(m_site) speaks of
    // the current one alone.
    void init() { m_site.clearRequests(); }

    // The route is asked at every request: a change of the setting between
    // two requests counts for the second.
    void theRouteOfTheMomentCounts()
    {
        LoggingProxy proxy;
        Route route = Route::direct();
        // The lambda reads the local by reference, so each assignment to `route` below is a change
        // of the setting under a live network access. `route` is declared first and so outlives
        // it.
        NetworkAccess network([&route] { return route; });

        QCOMPARE(get(network, m_site.url(QStringLiteral("/1")))->error(), QNetworkReply::NoError);
        route = Route::through(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        QCOMPARE(get(network, m_site.url(QStringLiteral("/2")))->error(), QNetworkReply::NoError);
        route = Route::refused(QStringLiteral("Niente richieste con questo proxy."));
        // Kept until the end: its error and its reason are read after the route has changed back
        // and another request has gone out, so a refusal must neither lose its reason nor block
        // what follows.
        const std::unique_ptr<QNetworkReply> refused = get(network, m_site.url(QStringLiteral("/3")));
        route = Route::direct();
        QCOMPARE(get(network, m_site.url(QStringLiteral("/4")))->readAll(), QByteArray("ok"));

        // The two logs together place each request: "/1" and "/4" are in the site's alone and went
        // straight, "/2" is in both and went through the proxy, and "/3" is in neither.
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
        // The reply is finished on return, yet its signals are still to come: the two spies below
        // are attached only now and must each see one. Signals sent from within get() would be
        // gone before a caller could connect to them.
        QVERIFY(reply->isFinished());
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QSignalSpy failed(reply.get(), &QNetworkReply::errorOccurred);
        // Turns the event loop until finished() has arrived. The two counts after it are compared
        // without waiting, so errorOccurred() and the manager's own finished() must have come by
        // then.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(managerFinished.size(), 1);
        QCOMPARE(reply->readAll(), QByteArray());
        QCOMPARE(NetworkAccess::refusalOf(*reply), reason);
        // The reason must outlast the turn into a NetworkError, and isRefusal() must tell it from
        // a failure of the network.
        const NetworkError error = NetworkError::fromReply(*reply);
        QVERIFY(error.isRefusal());
        QCOMPARE(error.description(), reason);

        std::unique_ptr<QNetworkReply> posted(
            network.post(QNetworkRequest(m_site.url(QStringLiteral("/page"))), QByteArray("dati")));
        // A request with a body is refused in the same way as a GET: finished at once, with the
        // same error.
        QVERIFY(posted->isFinished());
        QCOMPARE(posted->error(), NetworkAccess::refusedError);
        // With no route at all nothing goes out either.
        NetworkAccess none(NetworkAccess::RouteSource{});
        QCOMPARE(get(none, m_site.url(QStringLiteral("/1")))->error(), NetworkAccess::refusedError);

        // A request that is sent after them is the only one the site has;
        // it names no refusal.
        NetworkAccess open([] { return Route::direct(); });
        // The reply is a temporary that lives until the end of the full expression, long enough
        // for refusalOf() to read it. The result must hold no value at all, which is more than an
        // empty reason.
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
        // Closed before the request, as the text may sit in QFile's buffer until then and the
        // reply would read an empty file.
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
        // The values follow the order of the columns, so "true, false, true, false" means SOCKS5,
        // no password, by name, no TLS.
        QTest::newRow("http") << false << false << false << false;
        QTest::newRow("http, https site") << false << false << false << true;
        QTest::newRow("http with a password") << false << true << false << false;
        QTest::newRow("http with a password, https site") << false << true << false << true;
        QTest::newRow("socks5") << true << false << false << false;
        QTest::newRow("socks5, https site") << true << false << false << true;
        QTest::newRow("socks5 with a password") << true << true << false << false;
        // Only a SOCKS5 row sets byName, since the test body gives a host mapping to that proxy
        // alone.
        QTest::newRow("socks5, a name the proxy resolves") << true << false << true << false;
    }

    void throughEachKindOfProxy()
    {
        QFETCH(bool, socks);
        QFETCH(bool, credentials);
        QFETCH(bool, byName);
        QFETCH(bool, tls);
        // Each row gets a site of its own, because TLS is chosen when the server is made. Its log
        // starts empty, so the count of one below is exact.
        std::unique_ptr<TestHttpServer> site =
            tls ? std::make_unique<TestHttpServer>(m_certificate.serverConfiguration()) : std::make_unique<TestHttpServer>();
        site->route(QStringLiteral("/video.m3u8"), HttpResponse::text(QStringLiteral("#EXTM3U\n")));
        QUrl url = site->url(QStringLiteral("/video.m3u8"));
        // Both proxies run in every row. The one the row does not use is a witness: its log must
        // stay empty.
        LoggingProxy httpProxy;
        LoggingSocksProxy socksProxy;
        QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                            socks ? socksProxy.port() : httpProxy.port());
        // Both proxies ask for the credentials, whichever the row uses. The password has an "@"
        // and a space, which would need escaping in a URL and must reach the proxy unchanged here.
        if (credentials) {
            httpProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("p@ss w"));
            socksProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("p@ss w"));
            proxy.setUser(QStringLiteral("utente"));
            proxy.setPassword(QStringLiteral("p@ss w"));
        }
        // The top-level domain "test" is reserved and has no public addresses, so the request can
        // succeed only when the name is handed to the proxy, which maps it to this machine.
        // setHost() keeps the site's port and path.
        if (byName) {
            socksProxy.mapHost(QStringLiteral("video.mivelo.test"), QStringLiteral("127.0.0.1"));
            url.setHost(QStringLiteral("video.mivelo.test"));
        }
        NetworkAccess network([&proxy] { return Route::through(proxy); });
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // Waits here rather than in get(), so that a request that never ends fails on this line as
        // a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("#EXTM3U\n"));
        // One request must reach the site even if the proxy first asked for credentials and the
        // request was made again.
        QCOMPARE(site->requests().size(), 1);

        if (socks) {
            QCOMPARE(httpProxy.requests().size(), 0);
            const QList<TestSupport::SocksConnection> connections = socksProxy.connections();
            QCOMPARE(connections.size(), 1);
            QVERIFY(connections.first().opened);
            QCOMPARE(connections.first().byName, byName);
            // The host as the proxy was told it. The bare name shows that the lookup was left to
            // the proxy; in the other rows it gets the address from the URL.
            QCOMPARE(connections.first().host, byName ? QStringLiteral("video.mivelo.test") : QStringLiteral("127.0.0.1"));
            QCOMPARE(connections.first().port, site->port());
            QCOMPARE(connections.first().user, credentials ? QStringLiteral("utente") : QString());
            // With TLS the proxy carries encrypted bytes, so there is a request line to compare
            // only in the plain rows.
            if (!tls)
                QCOMPARE(connections.first().requestLine, QByteArray("GET /video.m3u8 HTTP/1.1"));
        } else {
            QCOMPARE(socksProxy.connections().size(), 0);
            // An https request crosses an HTTP proxy in a CONNECT tunnel, where the proxy learns
            // the target but no path: one tunnel and no forwarded paths. A plain request is
            // forwarded as such and shows its path.
            if (tls) {
                QCOMPARE(httpProxy.tunnels(), 1);
                QVERIFY(httpProxy.forwardedPaths().isEmpty());
            } else {
                QCOMPARE(httpProxy.forwardedPaths(), QList<QByteArray>{"/video.m3u8"});
            }
            if (credentials) {
                // Basic authentication is the scheme's name, a space, and the base64 form of user
                // name, colon and password. The check holds only for requests the proxy passed on,
                // as one it turned back may have come without the header.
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
        // The user name is the one given to the route below and only the password differs, so the
        // password alone is what the proxies turn down.
        httpProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        socksProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                            socks ? socksProxy.port() : httpProxy.port(), QStringLiteral("utente"),
                            QStringLiteral("sbagliata"));
        NetworkAccess network([&proxy] { return Route::through(proxy); });
        const std::unique_ptr<QNetworkReply> reply = get(network, m_site.url(QStringLiteral("/page")));
        // get() also returns when its wait runs out, so this tells a request that has ended from
        // one that still hangs.
        QVERIFY(reply->isFinished());
        QCOMPARE(m_site.requests().size(), 0);
        // HTTP and SOCKS5 must end in the same Qt error, from which the one message below is made.
        // That message is compared word for word, so a change of its text has to be made here too.
        QVERIFY2(reply->error() == QNetworkReply::ProxyAuthenticationRequiredError,
                 qPrintable(reply->errorString()));
        QCOMPARE(NetworkError::fromReply(*reply).description(),
                 QStringLiteral("Il proxy delle Impostazioni non accetta il nome utente e la password indicati."));
    }

    // A "no_proxy" list names hosts and the hosts under them, at any port
    // or, with a port, at that one alone.
    void listNames_data()
    {
        QTest::addColumn<QString>("noProxy");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("named");
        QTest::newRow("every host") << QStringLiteral("*") << QStringLiteral("cdn.example.com") << 443 << true;
        QTest::newRow("the host") << QStringLiteral("cdn.example.com") << QStringLiteral("cdn.example.com") << 443
                                  << true;
        QTest::newRow("a domain") << QStringLiteral("example.com") << QStringLiteral("cdn.example.com") << 443 << true;
        // A leading dot makes the entry no narrower: the domain itself is named as well as the
        // hosts under it.
        QTest::newRow("a domain with a dot") << QStringLiteral(".example.com") << QStringLiteral("example.com") << 443
                                             << true;
        // The star covers more than one label, here "a.b".
        QTest::newRow("a domain with a star") << QStringLiteral("*.example.com") << QStringLiteral("a.b.example.com")
                                              << 443 << true;
        // The host ends with the entry, but the character before that end is "b" + "a" + "d" and
        // not a dot. A plain comparison of endings would wrongly name it.
        QTest::newRow("not a part of a name") << QStringLiteral("example.com") << QStringLiteral("badexample.com")
                                              << 443 << false;
        // Commas and spaces both separate entries, and the empty ones between them count for
        // nothing: this list holds three entries, the last of which names the host.
        QTest::newRow("among others") << QStringLiteral(" localhost ,, 10.0.0.1 example.com")
                                      << QStringLiteral("example.com") << 443 << true;
        QTest::newRow("in capitals") << QStringLiteral("Example.COM") << QStringLiteral("cdn.example.com") << 443
                                     << true;
        QTest::newRow("an address") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1") << 80 << true;
        QTest::newRow("another address") << QStringLiteral("127.0.0.1") << QStringLiteral("27.0.0.1") << 80 << false;
        // The reverse of a domain entry: here the host is the tail of the entry, after a dot, and
        // is not named. Entries reach down to subdomains, not up to the parent.
        QTest::newRow("a longer list entry") << QStringLiteral("www.example.com") << QStringLiteral("example.com")
                                             << 443 << false;
        QTest::newRow("an empty list") << QString() << QStringLiteral("example.com") << 443 << false;
        // A star has a meaning alone or as a leading "*.", and is no wildcard inside a name.
        QTest::newRow("a star inside") << QStringLiteral("ex*.com") << QStringLiteral("example.com") << 443 << false;
        QTest::newRow("host and port") << QStringLiteral("cdn.example.com:8080") << QStringLiteral("cdn.example.com")
                                       << 8080 << true;
        QTest::newRow("host and another port") << QStringLiteral("cdn.example.com:8080")
                                               << QStringLiteral("cdn.example.com") << 443 << false;
        QTest::newRow("a domain and port") << QStringLiteral(".example.com:443") << QStringLiteral("cdn.example.com")
                                           << 443 << true;
        QTest::newRow("an address and port") << QStringLiteral("10.0.0.1:3128") << QStringLiteral("10.0.0.1") << 3128
                                             << true;
        QTest::newRow("an address and another port") << QStringLiteral("10.0.0.1:3128") << QStringLiteral("10.0.0.1")
                                                     << 80 << false;
        QTest::newRow("every host at a port") << QStringLiteral("*:8080") << QStringLiteral("example.com") << 8080
                                              << true;
        // The colons of a bare IPv6 address must not be read as the start of a port. A port needs
        // the brackets, as in "[::1]:8080" of the next row.
        QTest::newRow("an IPv6 address") << QStringLiteral("::1") << QStringLiteral("::1") << 80 << true;
        QTest::newRow("an IPv6 address and port") << QStringLiteral("[::1]:8080") << QStringLiteral("::1") << 8080
                                                  << true;
        QTest::newRow("an IPv6 address and another port") << QStringLiteral("[::1]:8080") << QStringLiteral("::1")
                                                          << 80 << false;
        // An entry whose port is not a number names nothing; it does not fall back to the host at
        // any port.
        QTest::newRow("a port that is none") << QStringLiteral("example.com:http") << QStringLiteral("example.com")
                                             << 80 << false;
    }

    void listNames()
    {
        QFETCH(QString, noProxy);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, named);
        // The column is an int and is narrowed here; the rows stay below 65536, so no value is
        // cut.
        QCOMPARE(Route::listNames(noProxy, host, quint16(port)), named);
    }

    // A connection of our own is made where its route says: straight to
    // the server, through a SOCKS5 proxy, to an HTTP proxy itself for a
    // plain request (with its credentials), through an HTTP proxy's tunnel
    // for TLS; none for a route that refuses, nor for one made without a
    // route. A host of the route's "no_proxy" list is reached straight.
    void connectionsGoWhereTheRouteSays_data()
    {
        QTest::addColumn<int>("kind"); // 0: straight, 1: HTTP, 2: SOCKS5, 3: refused, 4: no route
        QTest::addColumn<QString>("except");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("socketProxy"); // -1: no connection
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("toHttpProxy");
        // Held as int to share a column with -1. NoProxy is a setting of its own, distinct from
        // DefaultProxy, with which a socket would follow the application's proxy.
        const int none = QNetworkProxy::NoProxy;
        const int http = QNetworkProxy::HttpProxy;
        const int socks = QNetworkProxy::Socks5Proxy;
        QTest::newRow("straight") << 0 << QString() << false << none << QStringLiteral("video.example") << 80 << false;
        QTest::newRow("straight, TLS") << 0 << QString() << true << none << QStringLiteral("video.example") << 443
                                       << false;
        // For a plain request the socket connects to the proxy as to a server, hence NoProxy on
        // the socket and the proxy's address as the target. The caller then has to word the
        // request for a proxy.
        QTest::newRow("HTTP proxy") << 1 << QString() << false << none << QStringLiteral("proxy.lan") << 3128 << true;
        // With TLS the target is the site and the socket itself holds the proxy, so Qt opens the
        // tunnel before the handshake.
        QTest::newRow("HTTP proxy, TLS") << 1 << QString() << true << http << QStringLiteral("video.example") << 443
                                         << false;
        QTest::newRow("HTTP proxy, a host it leaves out") << 1 << QStringLiteral(".example") << false << none
                                                          << QStringLiteral("video.example") << 80 << false;
        // The test asks for port 80 when there is no TLS, so an entry for port 8080 leaves this
        // connection with the proxy.
        QTest::newRow("HTTP proxy, a host at another port") << 1 << QStringLiteral("video.example:8080") << false
                                                            << none << QStringLiteral("proxy.lan") << 3128 << true;
        QTest::newRow("SOCKS5 proxy") << 2 << QString() << false << socks << QStringLiteral("video.example") << 80
                                      << false;
        QTest::newRow("SOCKS5 proxy, TLS") << 2 << QString() << true << socks << QStringLiteral("video.example") << 443
                                           << false;
        QTest::newRow("refused") << 3 << QString() << false << -1 << QString() << 0 << false;
        // A refusal outranks the list: even "*", which names every host, opens no straight way.
        QTest::newRow("refused, TLS, a host it would leave out") << 3 << QStringLiteral("*") << true << -1 << QString()
                                                                 << 0 << false;
        QTest::newRow("no route") << 4 << QString() << false << -1 << QString() << 0 << false;
    }

    void connectionsGoWhereTheRouteSays()
    {
        QFETCH(int, kind);
        QFETCH(QString, except);
        QFETCH(bool, tls);
        QFETCH(int, socketProxy);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, toHttpProxy);
        // Indexed by the `kind` column, so the order here has to stay that of the numbers listed
        // there.
        const Route routes[] = {
            Route::direct(),
            Route::through(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.lan"), 3128,
                                         QStringLiteral("utente"), QStringLiteral("p@ss"))),
            Route::through(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.lan"), 1080)),
            Route::refused(QStringLiteral("no")),
            Route(),
        };
        // except() gives back a route and leaves the const original as it was. Most rows pass an
        // empty list, which leaves no host out.
        const Route route = routes[kind].except(except);
        QObject owner;
        const std::optional<Route::Connection> connection =
            route.connection(QStringLiteral("video.example"), tls ? 443 : 80, tls, &owner);
        // The proxy types of Qt are not negative, so -1 can stand for a connection that must not
        // exist.
        QCOMPARE(connection.has_value(), socketProxy >= 0);
        if (!connection) {
            // Without a connection the owner must not have been given a socket either.
            QVERIFY(owner.children().isEmpty());
            return;
        }
        // The socket is the owner's child and is deleted with it, so neither the connection nor
        // its user deletes it.
        QCOMPARE(connection->socket->parent(), &owner);
        QCOMPARE(qobject_cast<QSslSocket *>(connection->socket) != nullptr, tls);
        // Never Qt's application proxy, which is the web engine's.
        QCOMPARE(int(connection->socket->proxy().type()), socketProxy);
        QCOMPARE(connection->host, host);
        QCOMPARE(int(connection->port), port);
        QCOMPARE(connection->toHttpProxy, toHttpProxy);
        // The header is for the caller to send, and so is filled only when the request goes to the
        // HTTP proxy itself. Elsewhere it stays empty: a tunnel takes the credentials from the
        // socket's proxy, checked next.
        QCOMPARE(connection->proxyAuthorization,
                 toHttpProxy ? "Basic " + QByteArray("utente:p@ss").toBase64() : QByteArray());
        if (socketProxy == QNetworkProxy::HttpProxy) {
            QCOMPARE(connection->socket->proxy().user(), QStringLiteral("utente"));
            QCOMPARE(connection->socket->proxy().password(), QStringLiteral("p@ss"));
        }
    }

    // The requests of a route that leaves some hosts out go straight to
    // them, and through the proxy to the others.
    void requestsFollowTheRoutesList()
    {
        LoggingProxy proxy;
        const Route through =
            Route::through(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        // Names the site at its own port, so "/1" goes around the proxy. Both lists are set on the
        // unchanged `through`, so the second replaces the first rather than adding to it.
        Route route = through.except(QStringLiteral("127.0.0.1:%1").arg(m_site.port()));
        NetworkAccess network([&route] { return route; });
        QCOMPARE(get(network, m_site.url(QStringLiteral("/1")))->error(), QNetworkReply::NoError);
        // The same address at port 1 is not the site, so "/2" goes through the proxy. Host and
        // port have to match together.
        route = through.except(QStringLiteral("127.0.0.1:1"));
        QCOMPARE(get(network, m_site.url(QStringLiteral("/2")))->error(), QNetworkReply::NoError);
        QCOMPARE(paths(m_site), (QList<QByteArray>{"/1", "/2"}));
        QCOMPARE(proxy.forwardedPaths(), QList<QByteArray>{"/2"});
    }

    // The one way out: no network access manager, socket, proxy or route
    // is made anywhere in the application but where the routes are made
    // (another would go around the proxy setting).
    void everyNetworkUseOfTheApplicationIsRouted()
    {
        int files = 0;
        const QStringList found = handMadeNetworkUses(TestSupport::sourceDirectory(), &files);
        // A wrong source directory would give no files and so no findings, and the test would pass
        // having read nothing. This floor makes that case fail.
        QVERIFY(files > 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // The scan finds each kind of network use made by hand that is planted
    // in its fixture, and nothing in the uses that take their route or in
    // the files that make the routes.
    void theScanFindsWhatIsMadeByHand_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("found"); // empty: nothing
        const QString planted = QStringLiteral("Mivelo/download/Planted.cpp");
        const QString routed = QStringLiteral("Mivelo/download/Routed.cpp");
        // This path is one that makesRoutes() exempts, so its rows hold text that the patterns do
        // match and still expect nothing. The routed file is not exempt and has to match no
        // pattern on the lines looked at.
        const QString maker = QStringLiteral("Mivelo/base/NetworkAccess.cpp");
        const QString manager = QStringLiteral("a network access manager");
        const QString socket = QStringLiteral("a socket");
        const QString proxy = QStringLiteral("a proxy");
        const QString set = QStringLiteral("a proxy set");
        const QString route = QStringLiteral("a route");
        QTest::newRow("a manager by value") << planted << QStringLiteral("QNetworkAccessManager manager;") << manager;
        QTest::newRow("a manager with new") << planted << QStringLiteral("new QNetworkAccessManager(") << manager;
        // The match begins at "public" and not at "class", so both have to stand on one line of
        // the fixture for the reported line to be that of the snippet.
        QTest::newRow("a manager of one's own") << planted << QStringLiteral("class Requests : public QNetworkAccessManager")
                                                << manager;
        QTest::newRow("a socket with new") << planted << QStringLiteral("new QTcpSocket(") << socket;
        QTest::newRow("a TLS socket with new") << planted << QStringLiteral("new QSslSocket(") << socket;
        QTest::newRow("a socket by value") << planted << QStringLiteral("QSslSocket reader;") << socket;
        QTest::newRow("a socket made unique") << planted << QStringLiteral("std::make_unique<QTcpSocket>()") << socket;
        QTest::newRow("a datagram socket") << planted << QStringLiteral("QUdpSocket datagrams;") << socket;
        QTest::newRow("a socket of one's own") << planted << QStringLiteral("class Relay : public QTcpSocket") << socket;
        QTest::newRow("a proxy made") << planted << QStringLiteral("QNetworkProxy(QNetworkProxy::Socks5Proxy") << proxy;
        QTest::newRow("a proxy by value") << planted << QStringLiteral("QNetworkProxy upstream(") << proxy;
        QTest::newRow("a proxy of no kind") << planted << QStringLiteral("QNetworkProxy none;") << proxy;
        QTest::newRow("a proxy from its kind") << planted << QStringLiteral("= QNetworkProxy::NoProxy;") << proxy;
        QTest::newRow("a proxy returned from its kind") << planted << QStringLiteral("return QNetworkProxy::HttpProxy;")
                                                        << proxy;
        QTest::newRow("a proxy factory") << planted << QStringLiteral("QNetworkProxyFactory::setUseSystemConfiguration")
                                         << proxy;
        QTest::newRow("a socket's proxy set") << planted << QStringLiteral("socket->setProxy(") << set;
        QTest::newRow("the application's proxy set") << planted << QStringLiteral("setApplicationProxy(") << set;
        QTest::newRow("a manager's proxies set") << planted << QStringLiteral("setProxyFactory(") << set;
        QTest::newRow("a straight route") << planted << QStringLiteral("NetworkAccess::Route::direct()") << route;
        QTest::newRow("a route through a proxy") << planted << QStringLiteral("Route::through(") << route;
        QTest::newRow("a refusing route") << planted << QStringLiteral("Route::refused(") << route;
        QTest::newRow("a socket pointer") << routed << QStringLiteral("QTcpSocket *m_socket = nullptr;") << QString();
        QTest::newRow("a connection of a route") << routed << QStringLiteral("route.connection(") << QString();
        QTest::newRow("a TLS socket of a route") << routed << QStringLiteral("qobject_cast<QSslSocket *>") << QString();
        QTest::newRow("a proxy compared") << routed << QStringLiteral("== QNetworkProxy::NoProxy") << QString();
        // The type is followed by ">" here, so neither the pattern for a construction nor the one
        // for a declaration applies.
        QTest::newRow("a route's proxy") << routed << QStringLiteral("std::optional<QNetworkProxy> proxy =")
                                         << QString();
        QTest::newRow("an accepted socket") << routed << QStringLiteral("server->nextPendingConnection()") << QString();
        QTest::newRow("a network access of the setting") << routed << QStringLiteral("NetworkAccess network(")
                                                         << QString();
        QTest::newRow("the maker's socket") << maker << QStringLiteral("new QSslSocket(") << QString();
        QTest::newRow("the maker's proxy") << maker << QStringLiteral("setProxy(") << QString();
    }

    void theScanFindsWhatIsMadeByHand()
    {
        QFETCH(QString, file);
        QFETCH(QString, snippet);
        QFETCH(QString, found);
        const int line = plantedLine(file, snippet);
        QVERIFY2(line > 0, qPrintable(snippet));
        const QStringList uses = handMadeNetworkUses(plantedTree());
        const QString prefix = QStringLiteral("%1:%2: ").arg(file).arg(line);
        // The path is escaped because its dots would otherwise match any character.
        const QStringList atLine = uses.filter(QRegularExpression(u'^' + QRegularExpression::escape(prefix)));
        // Where something is expected, the list must hold that one entry alone, so a planted line
        // may match one pattern only, and once.
        if (found.isEmpty())
            QVERIFY2(atLine.isEmpty(), qPrintable(atLine.join(u'\n')));
        else
            QCOMPARE(atLine, QStringList{prefix + found});
    }
};

// The class is declared in a source file and not in a header, so the moc output with its
// meta-object code is included below it, where the class is already known.
MIVELO_TEST_MAIN(TestNetworkAccess)
#include "tst_NetworkAccess.moc"
