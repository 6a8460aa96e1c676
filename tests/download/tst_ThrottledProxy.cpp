#include "download/ThrottledProxy.h"
#include "model/NetworkSettings.h"
#include "support/LoggingProxy.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using TestSupport::HttpResponse;
using TestSupport::LoggingProxy;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

namespace {

// Whether an answer has come whole: its head and the body its
// Content-Length announces.
bool isWhole(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = length.match(QString::fromLatin1(answer.left(end)));
    return match.hasMatch() && answer.size() - end - 4 >= match.captured(1).toLongLong();
}

// One raw request to the relay; the whole answer, once it came whole (the
// client closes then, as FFmpeg does) or the relay ended the connection.
// `seen` gets (milliseconds since the request, bytes so far) at every
// piece of the answer.
QByteArray ask(const QUrl &relay, const QByteArray &request, QList<std::pair<qint64, qint64>> *seen = nullptr)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QByteArray answer;
    QElapsedTimer clock;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        answer += socket.readAll();
        if (seen)
            seen->append(std::pair(clock.elapsed(), qint64(answer.size())));
    });
    socket.connectToHost(relay.host(), quint16(relay.port()));
    if (!socket.waitForConnected(5000))
        return {};
    clock.start();
    socket.write(request);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState || isWhole(answer); },
                         30000))
        return "the answer did not come whole";
    answer += socket.readAll();
    return answer;
}

// The head of the answer to a CONNECT request: a tunnel that opens stays
// open, with no length.
QByteArray tunnelAnswer(const QUrl &relay, const QByteArray &request)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(relay.host(), quint16(relay.port()));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray answer;
    if (!QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n");
            },
            30000))
        return "no answer";
    return answer;
}

// The route of a proxy setting, as the stream copy takes it.
NetworkAccess::Route routeOf(const QString &proxy)
{
    NetworkSettings network;
    network.proxy = proxy;
    return network.proxyRoute();
}

const NetworkAccess::Route straight = routeOf(QString());

QByteArray credentialsOf(const QUrl &relay)
{
    return "Proxy-Authorization: Basic " + (relay.userName() + u':' + relay.password()).toUtf8().toBase64() + "\r\n";
}

QByteArray plainGet(const QUrl &target, const QByteArray &extraHeaders)
{
    return "GET " + target.toEncoded() + " HTTP/1.1\r\nHost: " + target.authority().toUtf8() + "\r\n" + extraHeaders
        + "\r\n";
}

// The body of an answer.
QByteArray bodyOf(const QByteArray &answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

} // namespace

class TestThrottledProxy : public QObject
{
    Q_OBJECT

private slots:
    // Only a client with the relay's own credentials is served; the others
    // are asked for them, and nothing reaches a server. A request not in
    // absolute form is refused.
    void servesOnlyItsOwnClient_data()
    {
        QTest::addColumn<QByteArray>("authorization"); // "own": the relay's
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("its credentials") << QByteArray("own") << true << QByteArray("HTTP/1.1 200");
        QTest::newRow("none") << QByteArray() << true << QByteArray("HTTP/1.1 407");
        QTest::newRow("others") << QByteArray("Proxy-Authorization: Basic bWl2ZWxvOng=\r\n") << true
                                << QByteArray("HTTP/1.1 407");
        QTest::newRow("origin form") << QByteArray("own") << false << QByteArray("HTTP/1.1 400");
    }

    void servesOnlyItsOwnClient()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(bool, absolute);
        QFETCH(QByteArray, status);
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes("video", "video/mp4"));
        ThrottledProxy relay(1 << 20, straight, {});
        const QUrl address(relay.address());
        QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
        if (authorization == "own")
            authorization = credentialsOf(address);
        QByteArray request = plainGet(server.url(QStringLiteral("/clip")), authorization);
        if (!absolute)
            request.replace(server.url(QStringLiteral("/clip")).toEncoded(), "/clip");
        const QByteArray answer = ask(address, request);
        QVERIFY2(answer.startsWith(status), answer.constData());
        if (status.endsWith("200")) {
            QCOMPARE(bodyOf(answer), QByteArray("video"));
            QCOMPARE(server.requests().size(), 1);
            // The server gets the request in origin form, without the
            // relay's credentials.
            QCOMPARE(server.requests()[0].target, QByteArray("/clip"));
            QVERIFY(!server.requests()[0].hasHeader("proxy-authorization"));
        } else {
            QVERIFY(server.requests().isEmpty());
        }
    }

    // With an upstream proxy every request goes on to it, with the
    // upstream's credentials and never the relay's.
    void goesOnThroughTheUpstream()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes("video", "video/mp4"));
        LoggingProxy upstream;
        upstream.requireCredentials(QStringLiteral("utente"), QStringLiteral("p@ss"));
        ThrottledProxy relay(1 << 20, routeOf(QStringLiteral("http://utente:p%40ss@127.0.0.1:%1").arg(upstream.port())),
                             {});
        const QUrl address(relay.address());
        const QByteArray answer = ask(address, plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QCOMPARE(bodyOf(answer), QByteArray("video"));
        QCOMPARE(upstream.forwardedPaths(), QList<QByteArray>{"/clip"});
        QCOMPARE(upstream.requests().size(), 1);
        QCOMPARE(upstream.requests()[0].proxyAuthorization, "Basic " + QByteArray("utente:p@ss").toBase64());
        QCOMPARE(server.requests().size(), 1);
    }

    // What comes back keeps the limit: by every piece the client got, at
    // most a quarter of a second of the limit (what goes at once) and its
    // share of the time since the request, besides the answer's head. The
    // bound holds however slowly the test runs: a piece is counted after it
    // came. The body comes whole, and so does the relay's count.
    void holdsTheLimit()
    {
        TestHttpServer server;
        const QByteArray body = TestMedia::patternBytes(0, 384 << 10);
        server.route(QStringLiteral("/clip"), HttpResponse::bytes(body, "video/mp4"));
        const qint64 rate = 256 << 10;
        ThrottledProxy relay(rate, straight, {});
        const QUrl address(relay.address());
        QList<std::pair<qint64, qint64>> seen;
        const QByteArray answer =
            ask(address, plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)), &seen);
        QVERIFY(bodyOf(answer) == body);
        QCOMPARE(relay.bytesRelayed(), qint64(answer.size()));
        QVERIFY2(seen.size() >= 4, QByteArray::number(seen.size()));
        const qint64 head = answer.size() - body.size();
        for (const auto &[milliseconds, bytes] : std::as_const(seen)) {
            const qint64 allowed = head + rate / 4 + rate * (milliseconds + 1) / 1000;
            QVERIFY2(bytes <= allowed, QStringLiteral("%1 bytes after %2 ms, %3 allowed")
                                           .arg(bytes).arg(milliseconds).arg(allowed).toUtf8());
        }
    }

    // A server that cannot be reached is the relay's answer 502.
    void anUnreachableServerIsABadGateway()
    {
        quint16 closedPort = 0;
        {
            TestHttpServer gone;
            closedPort = gone.port();
        }
        ThrottledProxy relay(1 << 20, straight, {});
        const QUrl address(relay.address());
        const QByteArray answer = ask(
            address, plainGet(QUrl(QStringLiteral("http://127.0.0.1:%1/clip").arg(closedPort)), credentialsOf(address)));
        QVERIFY2(answer.startsWith("HTTP/1.1 502"), answer.constData());
    }
    // A link on which nothing moves for the idle time is ended: a client
    // that asks nothing, a server that stops sending.
    void endsAnIdleLink_data()
    {
        QTest::addColumn<bool>("asks");
        QTest::newRow("a client that asks nothing") << false;
        QTest::newRow("a server that stops sending") << true;
    }

    void endsAnIdleLink()
    {
        QFETCH(bool, asks);
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes(QByteArray(8000, 'v'), "video/mp4").pausingAt(1000));
        ThrottledProxy::Options options;
        options.idleTimeout = std::chrono::milliseconds(100);
        ThrottledProxy relay(1 << 20, straight, options);
        const QUrl address(relay.address());
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
        socket.connectToHost(address.host(), quint16(address.port()));
        QVERIFY(socket.waitForConnected(5000));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);
        if (asks) {
            socket.write(plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)));
            QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 10000);
        if (asks) {
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
            QVERIFY(bodyOf(answer).size() < 8000);
        }
        server.releasePaused();
    }

    // An answer that comes slower than the idle time, because the limit
    // holds it, is not idle: it comes whole.
    void anAnswerHeldByTheLimitIsNotIdle()
    {
        TestHttpServer server;
        const QByteArray body = TestMedia::patternBytes(0, 384 << 10);
        server.route(QStringLiteral("/clip"), HttpResponse::bytes(body, "video/mp4"));
        ThrottledProxy::Options options;
        options.idleTimeout = std::chrono::milliseconds(100);
        // Pieces of 64 KiB at 256 KiB/s: one every quarter of a second.
        ThrottledProxy relay(256 << 10, straight, options);
        const QUrl address(relay.address());
        const QByteArray answer = ask(address, plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)));
        QVERIFY(bodyOf(answer) == body);
    }

    // No more links than the bound are served at once: the next client is
    // answered 503, and served again once a link has ended.
    void boundsItsLinks()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes("video", "video/mp4"));
        ThrottledProxy::Options options;
        options.maxLinks = 2;
        ThrottledProxy relay(1 << 20, straight, options);
        const QUrl address(relay.address());
        const QByteArray request = plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 2; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->setProxy(QNetworkProxy::NoProxy);
            held.back()->connectToHost(address.host(), quint16(address.port()));
            QVERIFY(held.back()->waitForConnected(5000));
        }
        const QByteArray refused = ask(address, request);
        QVERIFY2(refused.startsWith("HTTP/1.1 503"), refused.constData());
        QVERIFY(server.requests().isEmpty());
        // The links held are served.
        QTcpSocket *first = held[0].get();
        QByteArray answer;
        QObject::connect(first, &QTcpSocket::readyRead, first, [&] { answer += first->readAll(); });
        first->write(request);
        QTRY_VERIFY_WITH_TIMEOUT(isWhole(answer), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        // Once a client has gone, its place is free.
        held[1]->abort();
        // (Each try is a new client: the relay may not have seen the end
        // of the last one yet.)
        QByteArray again;
        QVERIFY(QTest::qWaitFor([&] { return (again = ask(address, request)).startsWith("HTTP/1.1 200"); }, 10000));
    }

    // The hosts of the route's "no_proxy" list are reached without the
    // upstream, the others through it; an entry with a port names its host
    // at that port alone. Without a limit the relay applies the list all
    // the same.
    void listedHostsGoAroundTheUpstream_data()
    {
        QTest::addColumn<QString>("noProxy"); // "%1": the server's port
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("direct");
        QTest::newRow("every host") << QStringLiteral("*") << true << true;
        QTest::newRow("the server's") << QStringLiteral("localhost,127.0.0.1") << true << true;
        QTest::newRow("other hosts") << QStringLiteral(".example.com, 10.0.0.1") << true << false;
        QTest::newRow("none") << QString() << true << false;
        QTest::newRow("the server's host and port") << QStringLiteral("127.0.0.1:%1") << true << true;
        QTest::newRow("the server's host at another port") << QStringLiteral("127.0.0.1:1") << true << false;
        QTest::newRow("the server's, without a limit") << QStringLiteral("127.0.0.1") << false << true;
        QTest::newRow("other hosts, without a limit") << QStringLiteral("10.0.0.1") << false << false;
    }

    void listedHostsGoAroundTheUpstream()
    {
        QFETCH(QString, noProxy);
        QFETCH(bool, limited);
        QFETCH(bool, direct);
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes("video", "video/mp4"));
        if (noProxy.contains(QLatin1String("%1")))
            noProxy = noProxy.arg(server.port());
        LoggingProxy upstream;
        ThrottledProxy relay(limited ? std::optional<qint64>(1 << 20) : std::nullopt,
                             routeOf(upstream.address()).except(noProxy), {});
        const QUrl address(relay.address());
        const QByteArray answer = ask(address, plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QCOMPARE(bodyOf(answer), QByteArray("video"));
        QCOMPARE(upstream.forwardedPaths().size(), direct ? 0 : 1);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].target, QByteArray("/clip"));
        // A tunnel too: the answer to CONNECT comes from the relay itself
        // or from the upstream.
        const QByteArray tunnel = tunnelAnswer(address, "CONNECT " + server.url().authority().toUtf8()
                                                            + " HTTP/1.1\r\n" + credentialsOf(address) + "\r\n");
        QVERIFY2(tunnel.startsWith("HTTP/1.1 200"), tunnel.constData());
        QCOMPARE(upstream.tunnels(), direct ? 0 : 1);
    }

    // A route that refuses sends nothing anywhere: the client is answered
    // 403.
    void aRefusedRouteSendsNothing()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes("video", "video/mp4"));
        ThrottledProxy relay(1 << 20, routeOf(QStringLiteral("https://127.0.0.1:3128")), {});
        const QUrl address(relay.address());
        const QByteArray answer = ask(address, plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)));
        QVERIFY2(answer.startsWith("HTTP/1.1 403"), answer.constData());
        QVERIFY(server.requests().isEmpty());
    }

    // The relay knows what the upstream did: nothing listens at it, or it
    // refused the credentials (the client gets that answer).
    void knowsTheUpstreamsTrouble_data()
    {
        QTest::addColumn<QString>("password"); // null: nothing listens at the upstream
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<int>("trouble");
        QTest::addColumn<QByteArray>("status");
        const int none = int(ThrottledProxy::UpstreamTrouble::none);
        const int refused = int(ThrottledProxy::UpstreamTrouble::refused);
        const int unreachable = int(ThrottledProxy::UpstreamTrouble::unreachable);
        QTest::newRow("right password") << QStringLiteral("giusta") << false << none << QByteArray("HTTP/1.1 200");
        QTest::newRow("right password, tunnel") << QStringLiteral("giusta") << true << none
                                                << QByteArray("HTTP/1.1 200");
        QTest::newRow("wrong password") << QStringLiteral("sbagliata") << false << refused
                                        << QByteArray("HTTP/1.1 407");
        QTest::newRow("wrong password, tunnel") << QStringLiteral("sbagliata") << true << refused
                                                << QByteArray("HTTP/1.1 407");
        QTest::newRow("nothing listening") << QString() << false << unreachable << QByteArray("HTTP/1.1 502");
        QTest::newRow("nothing listening, tunnel") << QString() << true << unreachable << QByteArray("HTTP/1.1 502");
    }

    void knowsTheUpstreamsTrouble()
    {
        QFETCH(QString, password);
        QFETCH(bool, tunnel);
        QFETCH(int, trouble);
        QFETCH(QByteArray, status);
        TestHttpServer server;
        server.route(QStringLiteral("/clip"), HttpResponse::bytes("video", "video/mp4"));
        LoggingProxy upstream;
        upstream.requireCredentials(QStringLiteral("utente"), QStringLiteral("giusta"));
        quint16 port = upstream.port();
        if (password.isNull()) {
            TestHttpServer gone;
            port = gone.port();
        }
        const QString upstreamAddress = QStringLiteral("http://utente:%1@127.0.0.1:%2")
                                            .arg(password.isNull() ? QStringLiteral("giusta") : password)
                                            .arg(port);
        ThrottledProxy relay(1 << 20, routeOf(upstreamAddress), {});
        QCOMPARE(relay.upstreamTrouble(), ThrottledProxy::UpstreamTrouble::none);
        const QUrl address(relay.address());
        const QByteArray answer =
            tunnel ? tunnelAnswer(address, "CONNECT " + server.url().authority().toUtf8() + " HTTP/1.1\r\n"
                                               + credentialsOf(address) + "\r\n")
                   : ask(address, plainGet(server.url(QStringLiteral("/clip")), credentialsOf(address)));
        QVERIFY2(answer.startsWith(status), answer.constData());
        QCOMPARE(int(relay.upstreamTrouble()), trouble);
    }
};

MIVELO_TEST_MAIN(TestThrottledProxy)
#include "tst_ThrottledProxy.moc"
