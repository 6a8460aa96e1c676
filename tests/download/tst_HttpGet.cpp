#include "download/HttpGet.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestCertificate;
using TestSupport::TestHttpServer;

namespace {

// A server that answers every connection with the given bytes once the
// request's head has come, then closes; it keeps the heads it received.
class RawServer : public QObject
{
public:
    explicit RawServer(QByteArray answer, bool answers = true) : m_answer(std::move(answer)), m_answers(answers)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_buffer += socket->readAll();
                    if (!m_buffer.contains("\r\n\r\n") || !m_answers)
                        return;
                    heads << m_buffer;
                    m_buffer.clear();
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path)); }

    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    QByteArray m_answer;
    bool m_answers;
    QByteArray m_buffer;
};

// A whole request: what came, in reads of at most readSize bytes.
struct Fetched
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int headerSignals = 0;
};

Fetched fetch(HttpGet::Request request, qint64 readSize = 1 << 16)
{
    Fetched result;
    HttpGet get(std::move(request));
    QSignalSpy finished(&get, &HttpGet::finished);
    QObject::connect(&get, &HttpGet::headersReceived, &get, [&] {
        ++result.headerSignals;
        result.status = get.status();
    });
    QObject::connect(&get, &HttpGet::readyRead, &get, [&] {
        QByteArray piece(readSize, Qt::Uninitialized);
        for (qint64 got; (got = get.read(piece.data(), readSize)) > 0;)
            result.body += piece.left(got);
    });
    get.start();
    finished.wait(10000);
    QTest::qWait(20); // a second finished would come now
    // Exactly one finished signal, else an error no request gives.
    result.error = finished.size() == 1 ? get.error() : QNetworkReply::UnknownServerError;
    return result;
}

HttpGet::Request requestFor(const QUrl &url)
{
    HttpGet::Request request;
    request.url = url;
    request.route = NetworkAccess::Route::direct();
    request.timeout = 5s;
    return request;
}

} // namespace

class TestHttpGet : public QObject
{
    Q_OBJECT

private slots:
    // The body as the server framed it, read in pieces small enough to cut
    // through the framing.
    void framings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("readSize");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        const int none = QNetworkReply::NoError;
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                << qint64(1 << 16) << 200 << QByteArray("hello") << none;
        QTest::newRow("bytes past the length are not body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nhello") << qint64(2) << 200 << QByteArray("hel")
            << none;
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;name=value\r\nhello\r\nA\r\n, chunked!\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << qint64(1 << 16) << 200 << QByteArray("hello, chunked!") << none;
        QTest::newRow("chunked, read in pieces of 3")
            << QByteArray("HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
                          "5\r\nhello\r\nA\r\n, chunked!\r\n0\r\n\r\n")
            << qint64(3) << 200 << QByteArray("hello, chunked!") << none;
        QTest::newRow("up to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << qint64(4) << 200
                                         << QByteArray("all of it") << none;
        QTest::newRow("informational answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 206 Partial\r\nContent-Length: 2\r\n\r\nok")
            << qint64(1 << 16) << 206 << QByteArray("ok") << none;
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << qint64(1 << 16) << 204
                                    << QByteArray() << none;
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this")
                                   << qint64(1 << 16) << 200 << QByteArray("only this")
                                   << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("chunks cut short")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
            << qint64(1 << 16) << 200 << QByteArray("hello") << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n")
            << qint64(1 << 16) << 200 << QByteArray() << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nxx") << qint64(1 << 16)
                                    << 0 << QByteArray() << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << qint64(1 << 16) << 0 << QByteArray()
                                  << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("closed without an answer") << QByteArray() << qint64(1 << 16) << 0 << QByteArray()
                                                  << int(QNetworkReply::RemoteHostClosedError);
    }

    void framings()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, readSize);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        RawServer server(answer);
        const Fetched fetched = fetch(requestFor(server.url(QStringLiteral("/file"))), readSize);
        QCOMPARE(int(fetched.error), error);
        QCOMPARE(fetched.status, status);
        QCOMPARE(fetched.headerSignals, status ? 1 : 0);
        QCOMPARE(fetched.body, body);
    }

    // A reader that leaves what came for later (as under a speed limit)
    // gets the whole body, also when the server closed the connection long
    // before; a body cut short fails once what came is read.
    void aLateReaderGetsWhatCame_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QByteArray body(200'000, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 26);
        QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype at = 0; at < body.size(); at += 50'000)
            chunked += QByteArray::number(50'000, 16) + "\r\n" + body.mid(at, 50'000) + "\r\n";
        chunked += "0\r\n\r\n";
        const int none = QNetworkReply::NoError;
        QTest::newRow("length") << "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body << body << none;
        QTest::newRow("chunked") << chunked << body << none;
        QTest::newRow("up to the close") << "HTTP/1.0 200 OK\r\n\r\n" + body << body << none;
        QTest::newRow("cut short") << "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + body << body
                                   << int(QNetworkReply::RemoteHostClosedError);
    }

    void aLateReaderGetsWhatCame()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        RawServer server(answer);
        HttpGet::Request request = requestFor(server.url(QStringLiteral("/file")));
        request.socketBuffer = 4096;
        HttpGet get(request);
        QSignalSpy finished(&get, &HttpGet::finished);
        QByteArray received;
        QTimer reader; // reads a little now and then, never when readyRead comes
        QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
            char piece[1000];
            const qint64 got = get.read(piece, sizeof piece);
            received.append(piece, got);
        });
        reader.start(1ms);
        get.start();
        QVERIFY(finished.wait(30000));
        reader.stop();
        QCOMPARE(int(get.error()), error);
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
        QCOMPARE(finished.size(), 1);
    }

    // What goes to the server: directly, or in absolute form to an HTTP proxy.
    void theRequest_data()
    {
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("proxyAuthorization");
        QTest::newRow("direct") << false << QStringLiteral("http://127.0.0.1:%1/a%20b/c.mp4?x=1&y=%2F#part")
                                << QByteArray("GET /a%20b/c.mp4?x=1&y=%2F HTTP/1.1") << QByteArray("127.0.0.1:%1")
                                << QByteArray() << QByteArray();
        QTest::newRow("no path") << false << QStringLiteral("http://127.0.0.1:%1") << QByteArray("GET / HTTP/1.1")
                                 << QByteArray("127.0.0.1:%1") << QByteArray() << QByteArray();
        QTest::newRow("user in the address")
            << false << QStringLiteral("http://me:s%40cret@127.0.0.1:%1/v") << QByteArray("GET /v HTTP/1.1")
            << QByteArray("127.0.0.1:%1") << QByteArray("Basic " + QByteArray("me:s@cret").toBase64())
            << QByteArray();
        QTest::newRow("through an HTTP proxy")
            << true << QStringLiteral("http://media.example:8080/v.mp4?k=2")
            << QByteArray("GET http://media.example:8080/v.mp4?k=2 HTTP/1.1") << QByteArray("media.example:8080")
            << QByteArray() << QByteArray("Basic " + QByteArray("proxyuser:pw").toBase64());
    }

    void theRequest()
    {
        QFETCH(bool, viaProxy);
        QFETCH(QString, address);
        QFETCH(QByteArray, requestLine);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, proxyAuthorization);
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        const QByteArray port = QByteArray::number(server.port());
        HttpGet::Request request = requestFor(QUrl(address.contains(u"%1") ? address.arg(server.port()) : address));
        request.headers = {{"Referer", "https://example.com/"}, {"Range", "bytes=10-"}};
        if (viaProxy)
            request.route = NetworkAccess::Route::through(QNetworkProxy(QNetworkProxy::HttpProxy,
                                                                        QStringLiteral("127.0.0.1"), server.port(),
                                                                        QStringLiteral("proxyuser"), QStringLiteral("pw")));
        const Fetched fetched = fetch(request);
        QCOMPARE(fetched.error, QNetworkReply::NoError);
        QCOMPARE(fetched.body, QByteArray("ok"));
        QCOMPARE(server.heads.size(), 1);
        const QList<QByteArray> lines = server.heads.first().split('\n');
        QCOMPARE(lines.first().trimmed(), requestLine);
        const auto value = [&lines](const QByteArray &name) {
            for (const QByteArray &line : lines) {
                if (line.toLower().startsWith(name.toLower() + ':'))
                    return line.mid(name.size() + 1).trimmed();
            }
            return QByteArray();
        };
        QCOMPARE(value("Host"), QByteArray(host).replace("%1", port));
        QCOMPARE(value("Referer"), QByteArray("https://example.com/"));
        QCOMPARE(value("Range"), QByteArray("bytes=10-"));
        QCOMPARE(value("Connection"), QByteArray("close"));
        QCOMPARE(value("Authorization"), authorization);
        QCOMPARE(value("Proxy-Authorization"), proxyAuthorization);
    }

    void overTls()
    {
        const TestCertificate trusted = TestCertificate::make();
        trusted.trustInThisProcess();
        const QByteArray body(300'000, 'v');
        TestHttpServer server(trusted.serverConfiguration());
        server.route(QStringLiteral("/v.mp4"), HttpResponse::bytes(body, "video/mp4"));
        const Fetched fetched = fetch(requestFor(server.url(QStringLiteral("/v.mp4"))));
        QCOMPARE(fetched.error, QNetworkReply::NoError);
        QCOMPARE(fetched.status, 200);
        QVERIFY(fetched.body == body);

        // A certificate nobody trusts ends the request before it is sent.
        TestHttpServer stranger(TestCertificate::make().serverConfiguration());
        stranger.route(QStringLiteral("/v.mp4"), HttpResponse::bytes(body, "video/mp4"));
        const Fetched refused = fetch(requestFor(stranger.url(QStringLiteral("/v.mp4"))));
        QCOMPARE(refused.error, QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(refused.headerSignals, 0);
        QCOMPARE(stranger.requests().size(), 0);
    }

    // A request whose route refuses, or that was given none, sends nothing
    // and fails at once with the route's reason.
    void aRefusedRouteSendsNothing_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("a route that refuses") << true;
        QTest::newRow("no route") << false;
    }

    void aRefusedRouteSendsNothing()
    {
        QFETCH(bool, given);
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        HttpGet::Request request = requestFor(server.url(QStringLiteral("/v.mp4")));
        request.route = given ? NetworkAccess::Route::refused(QStringLiteral("Niente richieste con questo proxy."))
                              : NetworkAccess::Route();
        HttpGet get(request);
        QSignalSpy finished(&get, &HttpGet::finished);
        get.start();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(get.error(), NetworkAccess::refusedError);
        QCOMPARE(get.errorString(), request.route.refusal());
        QCOMPARE(get.status(), 0);
        // No socket was made: nothing could go out, not even a name lookup.
        QVERIFY(get.findChildren<QAbstractSocket *>().isEmpty());
        QVERIFY(server.heads.isEmpty());
    }

    // https through an HTTP proxy is tunnelled: the proxy is asked to
    // connect, and nothing goes around it.
    void tunnelsTlsThroughTheProxy()
    {
        TestHttpServer origin(TestCertificate::make().serverConfiguration());
        RawServer proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        HttpGet::Request request = requestFor(origin.url(QStringLiteral("/v.mp4")));
        request.route = NetworkAccess::Route::through(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        const Fetched fetched = fetch(request);
        QVERIFY(fetched.error != QNetworkReply::NoError);
        QCOMPARE(fetched.headerSignals, 0);
        QVERIFY(!proxy.heads.isEmpty());
        for (const QByteArray &head : std::as_const(proxy.heads)) // the proxy's refusal may be tried again
            QVERIFY2(head.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(origin.port()) + ' '), head.constData());
        QCOMPARE(origin.requests().size(), 0);
    }

    void silenceTimesOut()
    {
        RawServer silent(QByteArray(), false);
        HttpGet::Request request = requestFor(silent.url(QStringLiteral("/never")));
        request.timeout = 200ms;
        const Fetched fetched = fetch(request);
        QCOMPARE(fetched.error, QNetworkReply::TimeoutError);
        QCOMPARE(fetched.headerSignals, 0);
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        const Fetched fetched = fetch(requestFor(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))));
        QCOMPARE(fetched.error, QNetworkReply::ConnectionRefusedError);
    }
};

MIVELO_TEST_MAIN(TestHttpGet)
#include "tst_HttpGet.moc"
