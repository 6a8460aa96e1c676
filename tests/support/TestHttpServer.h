#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

class QSslConfiguration;
class QTcpServer;

namespace TestSupport {

// One request as the server received it.
struct HttpRequest
{
    QByteArray method;                               // "GET", "HEAD", "POST", ...
    QByteArray target;                               // path with query, as sent: "/a/b.mp4?x=1"
    QList<std::pair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;
    QDateTime receivedAt;                            // UTC
    qint64 msecsSinceStart = 0;                      // since the server started listening

    QByteArray path() const;  // the target without its query
    QByteArray query() const; // the query without "?", empty when none
    // First value of a header, looked up case-insensitively (empty when absent).
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// What the server answers. Build it with the factories and the with...()
// modifiers, which chain:
//
//   HttpResponse::file(path).withoutRange().dripping(4096, 20ms)
//   HttpResponse::bytes("hello").withStatus(403).withHeader("Retry-After", "5")
//
// Body offsets (pauseAt, truncateAt) count bytes of the whole body, so a
// Range request that starts past them is not affected.
struct HttpResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers; // sent as given, after the status line
    QByteArray body;
    QString filePath;            // when set, the body is this file, read in chunks while sending
    bool honourRange = true;     // false: Range is ignored and the whole body comes with 200
    bool sendContentLength = true;
    qint64 dripBytes = 0;        // > 0: send the body in pieces of this size...
    std::chrono::milliseconds dripInterval{0}; // ...the first at once, then one per interval
    qint64 pauseAt = -1;         // >= 0: stall before this body offset until releasePaused()
    qint64 truncateAt = -1;      // >= 0: close the connection at this body offset

    // A body of bytes; with no content type, the route's file extension decides.
    static HttpResponse bytes(QByteArray body, QByteArray contentType = {});
    static HttpResponse text(const QString &text, QByteArray contentType = "text/plain; charset=utf-8");
    static HttpResponse html(const QString &html);
    static HttpResponse json(QByteArray json);
    // The file is opened per request (a missing file answers 404); with no
    // content type, its extension decides.
    static HttpResponse file(QString path, QByteArray contentType = {});
    // 301, 302, 303, 307 or 308 with this Location (relative or absolute).
    static HttpResponse redirect(const QString &location, int status = 302);
    // A status with a short text body ("404 Not Found").
    static HttpResponse error(int status);

    HttpResponse &withStatus(int status);
    // Sets a header, replacing one of the same name (case-insensitive).
    HttpResponse &withHeader(QByteArray name, QByteArray value);
    HttpResponse &withContentType(QByteArray contentType);
    HttpResponse &withoutRange();
    // No Content-Length: the body ends when the connection closes.
    HttpResponse &withoutContentLength();
    HttpResponse &dripping(qint64 bytesPerChunk, std::chrono::milliseconds interval);
    // The transfer stalls (headers and the bytes before bodyOffset sent)
    // until TestHttpServer::releasePaused(), or for ever; the server emits
    // transferPaused. A Range request starting past bodyOffset does not stall.
    // At the body's size it stalls after the last byte, before the end.
    HttpResponse &pausingAt(qint64 bodyOffset);
    // Content-Length still announces the whole body; the connection is closed
    // once the bytes before bodyOffset are sent.
    HttpResponse &truncatedAt(qint64 bodyOffset);

    QByteArray headerValue(QByteArrayView name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests. It
// lives on the thread that creates it (the test's main thread) and serves
// only while that thread's event loop runs: wait with TestSupport::await,
// QTRY_*, QSignalSpy::wait or TestSupport::runProcess (never with
// QProcess::waitForFinished). Every response ends with "Connection: close";
// any number of connections are served at once. Large files are sent in
// chunks as the socket drains.
//
// GET and HEAD of a 200 response honour Range ("bytes=a-b", "bytes=a-",
// "bytes=-n"): 206 with Content-Range, or 416 with "Content-Range: bytes */size"
// when no byte is in range. Malformed or multiple ranges are ignored (200).
// HEAD sends the headers GET would send, with no body.
//
// Qt's network access sometimes sends a request it follows a redirect to a
// second time (against any server that closes connections); count requests
// made through it with that in mind.
//
//   TestHttpServer server;
//   server.route("/video.mp4", HttpResponse::file(TestMedia::h264Mp4()));
//   server.route("/old", HttpResponse::redirect("/video.mp4", 301));
//   server.route("/slow.bin", HttpResponse::bytes(data).pausingAt(1000));
//   server.route("/api?id=7", [](const HttpRequest &r) { return HttpResponse::json(r.body); });
//   server.routeDirectory("/hls/", TestMedia::hlsMasterDirectory());
//   ... download server.url("/video.mp4") ...
//   QCOMPARE(server.requests().last().header("range"), QByteArray("bytes=100-"));
//
// Pausing and cancelling mid-transfer:
//
//   QSignalSpy paused(&server, &TestHttpServer::transferPaused);
//   ... start the download of server.url("/slow.bin") ...
//   QVERIFY(paused.wait());                 // 1000 bytes are out, the rest waits
//   ... pause or cancel the download ...
//   QTRY_COMPARE(server.activeConnections(), 0); // the client hung up
//   (or server.releasePaused() to let it finish)
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    // Starts listening at once (a failure to listen is fatal).
    explicit TestHttpServer(QObject *parent = nullptr);
    // The same over TLS ("https://127.0.0.1:<port>"), with the certificate
    // and key of the configuration (see TestCertificate).
    explicit TestHttpServer(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" (https over TLS) followed by pathAndQuery (which starts with "/").
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    QString urlText(const QString &pathAndQuery = QStringLiteral("/")) const;

    // A route answers one path. A path with "?query" answers only that exact
    // query; a path without one answers any query (an exact match wins).
    // Paths are compared as sent, then percent-decoded ("/a b" answers
    // "/a%20b"). Adding a route again replaces it. Unknown paths answer 404.
    // A handler runs on the server's thread for every request of its path.
    void route(const QString &path, HttpResponse response);
    void route(const QString &path, Handler handler);
    // Serves the files below a folder under a path prefix ("/hls/": a
    // missing "/" is added at either end) with the files' content types;
    // routes of single paths win. Paths leaving the folder (by "..", an
    // encoded "%2e%2e" or a symbolic link) and folders answer 404.
    void routeDirectory(const QString &prefix, const QString &directory);
    // Removes the route of a path, or of a folder by its prefix.
    void removeRoute(const QString &path);

    // Every request received so far, oldest first.
    QList<HttpRequest> requests() const { return m_requests; }
    QList<HttpRequest> requestsFor(const QByteArray &path) const; // by path, any query
    void clearRequests() { m_requests.clear(); }

    // Transfers stalled at their pause point now, and their release: each one
    // continues to its end. Later transfers stall again at their pause point.
    int pausedTransfers() const;
    void releasePaused();

    // Connections that are reading a request or sending an answer now (a
    // client that cancels closes its connection, which ends it).
    int activeConnections() const;
    // Bytes the server holds that the sockets have not taken yet: large
    // bodies are read from their file only as the clients drain them.
    qint64 unsentBytes() const;

    // Content type for a file name by its extension ("application/octet-stream" when unknown).
    static QByteArray contentTypeForName(const QString &fileName);

signals:
    // A request was read whole and logged; its answer follows.
    void requestReceived(const TestSupport::HttpRequest &request);
    // A transfer stalled at its pause point.
    void transferPaused(const TestSupport::HttpRequest &request);

private:
    class Connection;

    void accept();
    HttpResponse respond(const HttpRequest &request) const;

    void listen();

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    QHash<QString, Handler> m_routes;
    QList<std::pair<QString, QString>> m_directories; // prefix, folder
    QList<HttpRequest> m_requests;
    QList<QPointer<Connection>> m_connections;
    QElapsedTimer m_clock;
};

} // namespace TestSupport

Q_DECLARE_METATYPE(TestSupport::HttpRequest)
