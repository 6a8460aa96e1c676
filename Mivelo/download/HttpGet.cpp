/*
 * Drives one GET as a state machine fed by the socket's signals. start() takes a connection from
 * the route, connected() writes the request, and socketReadyRead() collects the head until
 * parseHead() has set the status, the headers and the framing. The body then waits for the owner's
 * read(), which takes m_pending first and the socket second and advances the framing counters.
 * checkFinished() ends a complete body and fail() a broken request; both set m_finished, drop the
 * socket and queue emitFinished().
 */
#include "download/HttpGet.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {

// An answer's head (status line and headers) longer than this is refused.
constexpr qsizetype maximumHeadSize = 64 << 10;
// A line of chunk framing longer than this is refused.
constexpr qsizetype maximumChunkLine = 4096;

// The three TLS errors become one handshake failure, and errors without a case become
// UnknownNetworkError; socketError() passes the socket's own text along, which keeps the detail.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QByteArray basicCredentials(const QString &user, const QString &password)
{
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

} // namespace

HttpGet::HttpGet(Request request, QObject *parent) : QObject(parent), m_request(std::move(request))
{
    // touch() restarts the timer on activity, so it measures silence and not the length of the
    // whole request.
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &HttpGet::timedOut);
}

HttpGet::~HttpGet()
{
    abort();
}

void HttpGet::start()
{
    const QUrl &url = m_request.url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const std::optional<NetworkAccess::Route::Connection> connection =
        m_request.route.connection(url.host(), quint16(url.port(tls ? 443 : 80)), tls, this);
    // fail() queues its signal, so the caller meets finished() after start() has returned and not
    // inside it.
    if (!connection) {
        // Nothing goes out: not even the host is looked up.
        fail(NetworkAccess::refusedError, m_request.route.refusal());
        return;
    }
    m_socket = connection->socket;
    m_viaHttpProxy = connection->toHttpProxy;
    m_proxyAuthorization = connection->proxyAuthorization;
    auto *secure = qobject_cast<QSslSocket *>(m_socket);
    // Once the buffer is full the socket stops taking data from the network, and TCP slows the
    // server down to the reader's pace.
    m_socket->setReadBufferSize(m_request.socketBuffer);
    // A TLS socket emits connected before its handshake; waiting for encrypted keeps the request
    // from being written before the peer has been verified.
    if (secure)
        connect(secure, &QSslSocket::encrypted, this, &HttpGet::connected);
    else
        connect(m_socket, &QAbstractSocket::connected, this, &HttpGet::connected);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpGet::socketReadyRead);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HttpGet::touch);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpGet::socketDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpGet::socketError);
    // Started before the connection attempt, so the host lookup, the connection and the handshake
    // fall under the time-out too.
    m_timeout.start(m_request.timeout);
    if (secure)
        secure->connectToHostEncrypted(connection->host, connection->port);
    else
        m_socket->connectToHost(connection->host, connection->port);
}

void HttpGet::abort()
{
    m_timeout.stop();
    m_finished = true;
    // An emitFinished() already queued finds this flag and stays silent.
    m_finishedEmitted = true; // nothing more is said
    if (m_socket) {
        // Must come before the socket's abort(), whose disconnected signal would otherwise reach
        // socketDisconnected().
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray HttpGet::header(QByteArrayView name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void HttpGet::touch()
{
    // Data or reads after the end must not wake the timer again.
    if (!m_finished)
        m_timeout.start(m_request.timeout);
}

void HttpGet::connected()
{
    touch();
    const QUrl &url = m_request.url;
    QByteArray target;
    if (m_viaHttpProxy) {
        target = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    } else {
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: "
        + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto &[name, value] : std::as_const(m_request.headers))
        head += name + ": " + value + "\r\n";
    if (!url.userName().isEmpty())
        head += "Authorization: "
            + basicCredentials(url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)) + "\r\n";
    if (m_viaHttpProxy && !m_proxyAuthorization.isEmpty())
        head += "Proxy-Authorization: " + m_proxyAuthorization + "\r\n";
    // The connection serves this one request, and the close marks the end of a body that has
    // neither a length nor chunks.
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
}

void HttpGet::socketReadyRead()
{
    if (m_finished)
        return;
    touch();
    // A handler of the signals below may delete this object. The pointer is then null, and no
    // member may be touched any more.
    const QPointer<HttpGet> self(this);
    if (!m_headersDone) {
        // May take the first bytes of the body along with the head; parseHead() moves them to
        // m_pending, where read() looks first.
        m_head += m_socket->read(maximumHeadSize + m_request.socketBuffer);
        if (!parseHead())
            return;
        emit headersReceived();
        if (!self || m_finished)
            return;
    }
    if (!m_pending.isEmpty() || m_socket->bytesAvailable() > 0) {
        emit readyRead();
        if (!self || m_finished)
            return;
    }
    // An answer without a body, such as a 204 or one with "Content-Length: 0", may never be read
    // from, so its end is found here.
    checkFinished();
}

// Reads the answer's head from m_head; true once it is whole (the bytes
// after it kept as the start of the body). Informational answers are
// skipped.
bool HttpGet::parseHead()
{
    for (;;) {
        qsizetype end = m_head.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        // Lines ended by LF alone are understood too. The earlier blank line wins, because the
        // body may contain one of the other kind.
        const qsizetype bare = m_head.indexOf("\n\n");
        if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            skip = 2;
        }
        if (end < 0) {
            if (m_head.size() > maximumHeadSize)
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's head is too long"));
            return false;
        }
        // Splitting at LF leaves a CR at the end of the lines; the trimmed() calls remove it.
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        const QByteArray statusLine = lines.first().trimmed();
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> words = statusLine.split(' ');
        // Stays false when the line lacks the HTTP/ prefix or a second word, so these cases fail
        // the same test as a status that is no number.
        bool ok = false;
        const int status = words.size() >= 2 && statusLine.startsWith("HTTP/") ? words.at(1).toInt(&ok) : 0;
        if (!ok || status < 100 || status > 999) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("Not an HTTP answer"));
            return false;
        }
        Headers headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
                headers.last().second += ' ' + line.trimmed(); // a folded line
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            // A line without a colon, or with nothing before it, is passed over and does not fail
            // the answer.
            if (colon <= 0)
                continue;
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QByteArray rest = m_head.mid(end + skip);
        // The loop goes on at once because the final answer may already be in `rest`, and no
        // further signal is sure to come for bytes already taken from the socket.
        if (status < 200) { // 100 Continue and the like: the answer follows
            m_head = rest;
            continue;
        }
        // The HTTP proxy itself refused its credentials, as it refuses a
        // tunnel's: no answer of the server.
        if (m_viaHttpProxy && status == 407) {
            fail(QNetworkReply::ProxyAuthenticationRequiredError, QString::fromLatin1(statusLine));
            return false;
        }
        m_status = status;
        // Has to be set before the framing is chosen, since header() looks in m_headers.
        m_headers = std::move(headers);
        m_pending = rest;
        m_head.clear();
        m_headersDone = true;
        const QByteArray length = header("Content-Length");
        // The order matters: 204 and 304 have no body whatever their headers say, and chunked
        // framing overrides a Content-Length. In both cases contentLength() stays empty.
        if (status == 204 || status == 304) {
            m_framing = Framing::none;
        } else if (header("Transfer-Encoding").toLower().contains("chunked")) {
            m_framing = Framing::chunked;
        } else if (!length.isEmpty()) {
            const qint64 value = length.toLongLong(&ok);
            if (!ok || value < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid Content-Length"));
                return false;
            }
            m_framing = Framing::length;
            m_contentLength = value;
            m_remaining = value;
        } else {
            m_framing = Framing::untilClose;
        }
        return true;
    }
}

qint64 HttpGet::read(char *data, qint64 maxSize)
{
    // Nothing is handed out after a failure, an abort() or the finished signal.
    if (!m_headersDone || !m_socket || m_error != QNetworkReply::NoError || m_finishedEmitted)
        return 0;
    qint64 total = 0;
    while (total < maxSize && !bodyComplete()) {
        qint64 want = maxSize - total;
        // Bytes beyond the announced length are left in place and never reach the caller.
        if (m_framing == Framing::length)
            want = std::min(want, m_remaining);
        qint64 got = 0;
        if (!m_pending.isEmpty()) {
            got = std::min<qint64>(want, m_pending.size());
            std::memcpy(data + total, m_pending.constData(), size_t(got));
            m_pending.remove(0, got);
        } else {
            got = m_socket->read(data + total, want);
            if (got <= 0)
                break;
        }
        // The framing is read into the caller's buffer and squeezed out there: the 10 bytes of
        // "5\r\nhello\r\n" leave 5. A pass may leave 0 bytes of body, which is why the loop goes
        // on and does not take that for the end.
        if (m_framing == Framing::chunked) {
            got = unchunk(data + total, got);
            if (m_error != QNetworkReply::NoError)
                return total;
        } else if (m_framing == Framing::length) {
            m_remaining -= got;
        }
        total += got;
    }
    if (total > 0)
        touch(); // what the socket held was waiting for this reader
    // Queued, so that the end is not handled inside the caller's read(). Repeated calls do no
    // harm: once m_finished is set, both functions return at once.
    if (bodyComplete())
        QMetaObject::invokeMethod(this, &HttpGet::checkFinished, Qt::QueuedConnection);
    else if (m_disconnected)
        QMetaObject::invokeMethod(this, &HttpGet::endAfterClose, Qt::QueuedConnection);
    return total;
}

// Takes the bytes of a framing line from data[index...] into m_line; true
// once the line is whole (its end taken too).
bool HttpGet::takeLine(const char *data, qint64 size, qint64 &index)
{
    // A line may be spread over several reads: the part found stays in m_line and the next call
    // appends to it. The LF is consumed but not stored, and a CR stays until the caller trims the
    // line.
    const void *found = std::memchr(data + index, '\n', size_t(size - index));
    const qint64 end = found ? static_cast<const char *>(found) - data : size;
    m_line.append(data + index, end - index);
    index = found ? end + 1 : size;
    if (m_line.size() > maximumChunkLine) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid chunk framing"));
        return false;
    }
    return found != nullptr;
}

// Removes the chunk framing from data[0...size) in place; returns the
// bytes of the body that remain at the start of data.
qint64 HttpGet::unchunk(char *data, qint64 size)
{
    qint64 out = 0;
    qint64 index = 0;
    // A break after takeLine() returned false leaves only the switch; the loop then ends because
    // `index` has reached `size` or fail() has set m_error.
    while (index < size && m_chunkState != ChunkState::done && m_error == QNetworkReply::NoError) {
        switch (m_chunkState) {
        case ChunkState::sizeLine: {
            if (!takeLine(data, size, index))
                break;
            QByteArray line = m_line.trimmed();
            m_line.clear();
            // Anything after a semicolon is a chunk extension and is ignored: "1a;x=y" is a chunk
            // of 26 bytes.
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line = line.left(extension).trimmed();
            bool ok = false;
            const qint64 chunk = line.toLongLong(&ok, 16);
            if (!ok || chunk < 0 || line.isEmpty()) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid chunk size"));
                break;
            }
            m_chunkLeft = chunk;
            // The chunk of size zero carries no data; only trailer lines follow it.
            m_chunkState = chunk == 0 ? ChunkState::trailer : ChunkState::data;
            break;
        }
        case ChunkState::data: {
            const qint64 count = std::min(m_chunkLeft, size - index);
            // `out` lags behind `index` by the framing removed so far, so the two ranges can
            // overlap and memcpy would not do.
            if (out != index)
                std::memmove(data + out, data + index, size_t(count));
            out += count;
            index += count;
            m_chunkLeft -= count;
            if (m_chunkLeft == 0)
                m_chunkState = ChunkState::dataEnd;
            break;
        }
        // The line end after a chunk's data is not counted in its size, so it is taken here and
        // must be empty.
        case ChunkState::dataEnd:
            if (!takeLine(data, size, index))
                break;
            if (!m_line.trimmed().isEmpty()) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid chunk end"));
                break;
            }
            m_line.clear();
            m_chunkState = ChunkState::sizeLine;
            break;
        case ChunkState::trailer:
            if (!takeLine(data, size, index))
                break;
            // Trailer headers are dropped; the empty line after them ends the body. With
            // "0\r\n\r\n" that line comes at once.
            if (m_line.trimmed().isEmpty())
                m_chunkState = ChunkState::done;
            m_line.clear();
            break;
        case ChunkState::done:
            break;
        }
    }
    return out;
}

bool HttpGet::bodyComplete() const
{
    switch (m_framing) {
    case Framing::none:
        return true;
    case Framing::length:
        return m_remaining == 0;
    case Framing::chunked:
        return m_chunkState == ChunkState::done;
    case Framing::untilClose:
        // The close alone is not enough: bytes that arrived before it must be read first.
        return m_disconnected && m_pending.isEmpty() && (!m_socket || m_socket->bytesAvailable() == 0);
    }
    return false;
}

void HttpGet::checkFinished()
{
    if (m_finished || !m_headersDone || !bodyComplete())
        return;
    m_finished = true;
    m_timeout.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    // Sent from the event loop, so a handler that deletes this object does not do so beneath the
    // functions that led here.
    QMetaObject::invokeMethod(this, &HttpGet::emitFinished, Qt::QueuedConnection);
}

void HttpGet::socketDisconnected()
{
    if (m_finished)
        return;
    // Set before the remaining bytes are announced, so that a handler which drains them makes a
    // body read up to the close complete.
    m_disconnected = true;
    const QPointer<HttpGet> self(this);
    if (m_socket->bytesAvailable() > 0 || !m_pending.isEmpty()) {
        socketReadyRead(); // what came before the close
        if (!self || m_finished)
            return;
    }
    if (!m_headersDone) {
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the answer"));
        return;
    }
    endAfterClose();
}

// Once the server has closed the connection: the request ends when the
// body is complete, and fails when it is not and nothing that came is left
// to read. A reader that reads less than came (a speed limit) meets the end
// at a later read.
void HttpGet::endAfterClose()
{
    if (m_finished)
        return;
    if (bodyComplete())
        checkFinished();
    else if (m_pending.isEmpty() && (!m_socket || m_socket->bytesAvailable() == 0))
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the end of the answer"));
}

void HttpGet::socketError()
{
    if (m_finished)
        return;
    // A close by the server is an end of the body or a failure, as the
    // framing says: the disconnection decides.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError
        && m_socket->state() != QAbstractSocket::ConnectedState) {
        if (!m_disconnected)
            socketDisconnected();
        return;
    }
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return; // disconnected follows
    fail(replyError(m_socket->error()), m_socket->errorString());
}

void HttpGet::timedOut()
{
    fail(QNetworkReply::TimeoutError, QStringLiteral("The request timed out"));
}

void HttpGet::fail(QNetworkReply::NetworkError error, const QString &text)
{
    // Only the first end counts: a later error or time-out cannot replace the error already
    // stored.
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_errorString = text;
    m_timeout.stop();
    // Null when the route refused the request and no connection was made.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    QMetaObject::invokeMethod(this, &HttpGet::emitFinished, Qt::QueuedConnection);
}

void HttpGet::emitFinished()
{
    if (m_finishedEmitted)
        return;
    // Set before the signal, because its handler may delete this object.
    m_finishedEmitted = true;
    emit finished();
}
