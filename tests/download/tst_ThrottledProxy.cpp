#include "download/ThrottledProxy.h"
#include "support/LoggingProxy.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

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
        ThrottledProxy relay(1 << 20, std::nullopt);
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
        ThrottledProxy relay(1 << 20, QUrl(QStringLiteral("http://utente:p%40ss@127.0.0.1:%1").arg(upstream.port())));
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
        ThrottledProxy relay(rate, std::nullopt);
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
        ThrottledProxy relay(1 << 20, std::nullopt);
        const QUrl address(relay.address());
        const QByteArray answer = ask(
            address, plainGet(QUrl(QStringLiteral("http://127.0.0.1:%1/clip").arg(closedPort)), credentialsOf(address)));
        QVERIFY2(answer.startsWith("HTTP/1.1 502"), answer.constData());
    }
};

MIVELO_TEST_MAIN(TestThrottledProxy)
#include "tst_ThrottledProxy.moc"
