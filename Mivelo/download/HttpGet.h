#pragma once

#include "base/NetworkAccess.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QTcpSocket;

// One HTTP/1.1 GET of an http or https address over a connection of its
// own, on the thread the object lives in. The body is read straight from
// the socket by the caller, in the caller's own buffer: no other thread
// takes part, and no more than the socket's bounded buffer is held.
//
// TLS uses the default configuration (the system's certificate
// authorities); the peer is checked against the address's host, and any
// certificate error ends the request. The connection goes the way the
// request's route says (NetworkAccess::Route::connection()), whatever Qt's
// application proxy (the web engine's, see WebProfile): straight to the
// server, or through its proxy for the whole request: an HTTP proxy gets a
// plain http request in absolute form (with the proxy's user and password
// as Basic credentials) and tunnels https with CONNECT; a SOCKS5 proxy
// carries either. A route that refuses fails the request at once with
// NetworkAccess::refusedError and the route's reason, before anything is
// sent. A proxy that refuses its credentials (407) fails the request with
// ProxyAuthenticationRequiredError, for a plain request as for a tunnel.
// Redirects are not followed: the caller sees the 3xx status and its
// Location.
//
// The body is read as sent with a Content-Length, in chunks
// ("Transfer-Encoding: chunked") or up to the end of the connection. The
// request ends with a time-out when nothing arrives for the given time.
class HttpGet : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request
    {
        QUrl url;
        Headers headers; // sent as given, after Host
        NetworkAccess::Route route; // from NetworkSettings::proxyRoute(); none given refuses
        std::chrono::milliseconds timeout{60'000};
        qint64 socketBuffer = 1 << 20; // bytes the socket may hold for us
    };

    explicit HttpGet(Request request, QObject *parent = nullptr);
    ~HttpGet() override;

    // Connects and sends the request.
    void start();
    // Closes the connection; no signal follows.
    void abort();

    const QUrl &url() const { return m_request.url; }

    // The answer's status once headersReceived was emitted, else 0.
    int status() const { return m_status; }
    // The first value of a header of the answer (case-insensitive); empty
    // when absent.
    QByteArray header(QByteArrayView name) const;
    // The body's announced length (none in chunks or up to the end of the
    // connection).
    std::optional<qint64> contentLength() const { return m_contentLength; }

    // Up to maxSize bytes of the body; 0 when none is at hand now. The
    // caller may leave bytes unread after readyRead and read them later (a
    // speed limit): what the socket holds stays, also after the server has
    // closed the connection, and no more than its buffer is taken from the
    // network meanwhile.
    qint64 read(char *data, qint64 maxSize);

    // Whether the request ended (the body complete, or a failure).
    bool isFinished() const { return m_finished; }
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    // The status and headers of the answer are known (emitted once; an
    // informational answer such as 100 is skipped).
    void headersReceived();
    // Body bytes wait to be read.
    void readyRead();
    // The body is complete and read, or the request failed. Emitted once.
    void finished();

private:
    enum class Framing { none, length, chunked, untilClose };
    enum class ChunkState { sizeLine, data, dataEnd, trailer, done };

    void connected();
    void socketReadyRead();
    void socketDisconnected();
    void socketError();
    void timedOut();
    bool parseHead();
    qint64 unchunk(char *data, qint64 size);
    bool takeLine(const char *data, qint64 size, qint64 &index);
    bool bodyComplete() const;
    void checkFinished();
    void endAfterClose();
    void fail(QNetworkReply::NetworkError error, const QString &text);
    void emitFinished();
    void touch();

    Request m_request;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timeout;
    bool m_viaHttpProxy = false; // a plain http request through an HTTP proxy
    QByteArray m_proxyAuthorization; // of that proxy
    bool m_headersDone = false;
    bool m_finished = false;
    bool m_finishedEmitted = false;
    bool m_disconnected = false;
    QByteArray m_head;     // the answer's head while it is read
    QByteArray m_pending;  // body bytes that came with the head
    int m_status = 0;
    Headers m_headers;
    std::optional<qint64> m_contentLength;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0; // of a body with a Content-Length
    ChunkState m_chunkState = ChunkState::sizeLine;
    qint64 m_chunkLeft = 0;
    QByteArray m_line;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};
