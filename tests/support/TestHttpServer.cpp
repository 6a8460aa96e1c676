/*
 * Serves prepared or computed answers over HTTP or HTTPS on a loopback port the system picks, and
 * lets a test control how they arrive. accept() wraps a new socket in a Connection, which reads
 * one request, records it in the server, asks respond() for an HttpResponse and sends it as the
 * socket drains. Connections share the server's routes, request log and connection list, and take
 * themselves off that list when they close. Signals and timers drive all this, so the server's
 * thread must run an event loop for data to move.
 */
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>

namespace TestSupport {

namespace {

// Body bytes handed to the socket at once, and the amount of unsent bytes the
// socket may hold before the server waits for it to drain.
constexpr qint64 SendChunkBytes = 1024 * 1024;
// pump() adds a chunk while less than this is waiting, so the socket's buffer stays below 3 MiB:
// with 1.9 MiB unsent one more chunk goes in, with 2 MiB none does.
constexpr qint64 SendHighWaterBytes = 2 * 1024 * 1024;
// Requests whose head or body exceed these are refused.
constexpr qsizetype MaximumHeadBytes = 64 * 1024;
constexpr qint64 MaximumRequestBodyBytes = 64 * 1024 * 1024;
// After an answer of announced length, the server leaves the closing to the
// client ("Connection: close") for this long before it closes itself; a body
// that ends with the connection gets its end (FIN) at once, and the client
// then has this long to close. Closing first and at once races clients that
// have not yet noticed that their request went out: Qt's network access
// then sends the request again.
constexpr auto LingerTime = std::chrono::seconds(2);

// Header names are compared without regard to case, so "content-length" finds "Content-Length".
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Rejects signs, spaces and empty text, which keeps "-5" or "+5" from passing as a number in
// lengths and ranges.
bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Informational answers, 204 and 304 end after their head by the rules of HTTP. answer() then
// drops a body given by the route and sends no Content-Length of its own.
bool statusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

enum class RangeKind { None, Satisfiable, Unsatisfiable };

// Reads a single byte range of a body of `size` bytes into [start, end).
// Forms that are malformed or ask for several ranges give None (the whole body).
RangeKind parseRange(QByteArrayView value, qint64 size, qint64 &start, qint64 &end)
{
    const QByteArrayView trimmed = value.trimmed();
    if (!trimmed.startsWith("bytes="))
        return RangeKind::None;
    // Six is the length of "bytes=".
    const QByteArrayView rangeSet = trimmed.sliced(6).trimmed();
    const qsizetype dash = rangeSet.indexOf('-');
    if (dash < 0 || rangeSet.contains(','))
        return RangeKind::None;
    const QByteArrayView first = rangeSet.first(dash).trimmed();
    const QByteArrayView last = rangeSet.sliced(dash + 1).trimmed();

    // A suffix range asks for the last bytes: "bytes=-200" of a 1000-byte body gives [800, 1000).
    // A suffix longer than the body starts at 0 and covers it whole.
    if (first.isEmpty()) {
        if (!isDigits(last))
            return RangeKind::None;
        const qint64 suffix = last.toLongLong();
        if (suffix == 0 || size == 0)
            return RangeKind::Unsatisfiable;
        start = std::max<qint64>(0, size - suffix);
        end = size;
        return RangeKind::Satisfiable;
    }
    if (!isDigits(first) || (!last.isEmpty() && !isDigits(last)))
        return RangeKind::None;
    const qint64 a = first.toLongLong();
    // An open range runs to the last byte. Taking at least `a` keeps a start beyond the body from
    // looking reversed: "bytes=1000-" of 1000 bytes gives b = 1000, passes the next check and ends
    // as Unsatisfiable rather than None.
    const qint64 b = last.isEmpty() ? std::max<qint64>(size - 1, a) : last.toLongLong();
    if (b < a)
        return RangeKind::None;
    if (a >= size)
        return RangeKind::Unsatisfiable;
    start = a;
    // The last position in the header is inclusive, while `end` is exclusive: "bytes=0-499" gives
    // [0, 500). A last position past the body is cut to the body's end.
    end = std::min(b, size - 1) + 1;
    return RangeKind::Satisfiable;
}

// Replaces all headers of that name, whatever their case, and appends the new one. The name is
// moved from only after the removal has compared against it.
void setHeaderIn(QList<std::pair<QByteArray, QByteArray>> &headers, QByteArray name, QByteArray value)
{
    headers.removeIf([&](const auto &header) { return sameName(header.first, name); });
    headers.emplaceBack(std::move(name), std::move(value));
}

// Gives the first match, or an empty array when there is none. An empty value looks the same, so
// callers that must tell them apart use hasHeaderIn().
QByteArray headerIn(const QList<std::pair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (sameName(header.first, name))
            return header.second;
    }
    return {};
}

bool hasHeaderIn(const QList<std::pair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &header) { return sameName(header.first, name); });
}

} // namespace

// ---------------------------------------------------------------- HttpRequest

QByteArray HttpRequest::path() const
{
    // The target stays percent-encoded here. "/a%20b?x=1" gives the path "/a%20b" and the query
    // "x=1".
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

QByteArray HttpRequest::query() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? QByteArray() : target.mid(question + 1);
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    return headerIn(headers, name);
}

// Repeated headers are kept apart in the order they came, where header() gives just the first.
QList<QByteArray> HttpRequest::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto &header : headers) {
        if (sameName(header.first, name))
            values.append(header.second);
    }
    return values;
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    return hasHeaderIn(headers, name);
}

// --------------------------------------------------------------- HttpResponse

HttpResponse HttpResponse::bytes(QByteArray body, QByteArray contentType)
{
    HttpResponse response;
    response.body = std::move(body);
    if (!contentType.isEmpty())
        response.withContentType(std::move(contentType));
    return response;
}

HttpResponse HttpResponse::text(const QString &text, QByteArray contentType)
{
    return bytes(text.toUtf8(), std::move(contentType));
}

HttpResponse HttpResponse::html(const QString &html)
{
    return bytes(html.toUtf8(), "text/html; charset=utf-8");
}

HttpResponse HttpResponse::json(QByteArray json)
{
    return bytes(std::move(json), "application/json");
}

// Stores the path and reads nothing yet. The file is opened when a request is answered, so it may
// be created or changed after the route is set; if it is no regular file by then, the client gets
// a 404.
HttpResponse HttpResponse::file(QString path, QByteArray contentType)
{
    HttpResponse response = bytes({}, std::move(contentType));
    response.filePath = std::move(path);
    return response;
}

// The location goes into the header and, for a reader, into the body. It is used as given, so a
// relative one stays relative.
HttpResponse HttpResponse::redirect(const QString &location, int status)
{
    HttpResponse response = text(QStringLiteral("Redirecting to %1\n").arg(location));
    response.status = status;
    return response.withHeader("Location", location.toUtf8());
}

HttpResponse HttpResponse::error(int status)
{
    HttpResponse response = text(QString::number(status) + QLatin1Char(' ') + QString::fromLatin1(reasonPhrase(status)) + QLatin1Char('\n'));
    response.status = status;
    return response;
}

HttpResponse &HttpResponse::withStatus(int newStatus)
{
    status = newStatus;
    return *this;
}

HttpResponse &HttpResponse::withHeader(QByteArray name, QByteArray value)
{
    setHeaderIn(headers, std::move(name), std::move(value));
    return *this;
}

HttpResponse &HttpResponse::withContentType(QByteArray contentType)
{
    return withHeader("Content-Type", std::move(contentType));
}

// The answer then ignores a Range header and does not offer Accept-Ranges, as a server without
// range support would.
HttpResponse &HttpResponse::withoutRange()
{
    honourRange = false;
    return *this;
}

// Without a length the client finds the end of the body when the connection ends, so the server
// closes its side as soon as all is sent.
HttpResponse &HttpResponse::withoutContentLength()
{
    sendContentLength = false;
    return *this;
}

// A positive bytesPerChunk switches from sending as the socket drains to sending by timer: 4 bytes
// every 100 ms deliver a 10-byte body as 4, 4 and 2. Zero leaves dripping off.
HttpResponse &HttpResponse::dripping(qint64 bytesPerChunk, std::chrono::milliseconds interval)
{
    dripBytes = bytesPerChunk;
    dripInterval = interval;
    return *this;
}

// The offset counts from the start of the whole body, also when the client asks for a range. A
// range that starts after it is not paused.
HttpResponse &HttpResponse::pausingAt(qint64 bodyOffset)
{
    pauseAt = bodyOffset;
    return *this;
}

// The head still announces the full length, so the client sees the connection end too early. The
// offset counts from the start of the whole body, as for pausingAt().
HttpResponse &HttpResponse::truncatedAt(qint64 bodyOffset)
{
    truncateAt = bodyOffset;
    return *this;
}

QByteArray HttpResponse::headerValue(QByteArrayView name) const
{
    return headerIn(headers, name);
}

// ----------------------------------------------------------------- Connection

// One client connection: reads one request, answers it, closes.
class TestHttpServer::Connection : public QObject
{
public:
    Connection(TestHttpServer *server, QTcpSocket *socket);
    ~Connection() override;

    bool isPaused() const { return m_phase == Phase::Paused; }
    // Still reading the request or sending the answer.
    bool isActive() const { return m_phase < Phase::Finishing; }
    qint64 unsentBytes() const { return m_phase == Phase::Closed ? 0 : m_socket->bytesToWrite(); }
    void release();

private:
    // The order matters: isActive() takes the phases before Finishing as active. A connection
    // moves forward through them, save that release() leads from Paused back to Sending. Finishing
    // waits for the last bytes to leave and for the client to close.
    enum class Phase { ReadingHead, ReadingBody, Sending, Paused, Finishing, Closed };

    void readRequest();
    bool parseHead(qsizetype headEnd);
    void refuse(int status);
    void answer();
    void writeHead(const HttpResponse &response, int status, const QList<std::pair<QByteArray, QByteArray>> &extra);
    // The offset where sending has to stop for now (pause point, truncation or end).
    qint64 stopOffset(bool &pausing) const;
    // Pauses or finishes when the stop offset is reached; true when it was.
    bool atStop();
    void writeBody(qint64 maximum);
    void startSending();
    void pump();
    void drip();
    // Ends the answer; sendEnd closes our side as soon as all is sent
    // (always so when the body is cut short or has no announced length).
    void finish(bool sendEnd = false);
    void endWhenFlushed();
    void closed();

    TestHttpServer *m_server;
    QTcpSocket *m_socket;
    Phase m_phase = Phase::ReadingHead;
    QByteArray m_buffer;
    qint64 m_bodyLength = 0;
    HttpRequest m_request;
    HttpResponse m_response;
    QFile m_file;
    // m_start and m_end bound the part of the body to send, end exclusive, and m_offset is the
    // next byte to hand to the socket. All three count from the start of the whole body, not of
    // the range.
    qint64 m_start = 0;
    qint64 m_offset = 0;
    qint64 m_end = 0;
    // Set once the pause has been lifted, so that the same offset does not stop the transfer
    // again.
    bool m_released = false;
    QTimer m_dripTimer;
    bool m_lengthAnnounced = true; // the client knows where the answer ends
    QTimer m_lingerTimer;
    // m_sendEnd says that our side is to be closed once the socket is empty, m_ended that this has
    // been done.
    bool m_sendEnd = false;
    bool m_ended = false;
};

TestHttpServer::Connection::Connection(TestHttpServer *server, QTcpSocket *socket)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
{
    // The connection takes the socket over from the listening server, so both are destroyed
    // together.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::readRequest);
    connect(socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &Connection::closed);
    connect(&m_dripTimer, &QTimer::timeout, this, &Connection::drip);
    m_dripTimer.setTimerType(Qt::PreciseTimer);
    m_lingerTimer.setSingleShot(true);
    // The timer can run out twice. If the client was left to close first and did not, our side is
    // closed and the client gets another LingerTime; if our side was already due to close, the
    // socket is aborted.
    connect(&m_lingerTimer, &QTimer::timeout, this, [this] {
        if (!m_sendEnd) { // the client did not close: close our side
            m_sendEnd = true;
            m_lingerTimer.start(LingerTime);
            endWhenFlushed();
            return;
        }
        m_socket->abort();
        closed();
    });
    // Bytes may have arrived before readyRead was connected, and no further signal would announce
    // them.
    readRequest();
}

// The signals are cut first because abort() can emit `disconnected`, and closed() would then work
// on an object that is being destroyed.
TestHttpServer::Connection::~Connection()
{
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

void TestHttpServer::Connection::readRequest()
{
    if (m_phase != Phase::ReadingHead && m_phase != Phase::ReadingBody) {
        m_socket->readAll(); // anything after the request is not ours to answer
        return;
    }
    m_buffer += m_socket->readAll();
    if (m_phase == Phase::ReadingHead) {
        // The head may come in several pieces, so the search runs over the whole buffer until the
        // blank line is there.
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_buffer.size() > MaximumHeadBytes)
                refuse(431);
            return;
        }
        if (!parseHead(headEnd))
            return;
        // What follows the blank line (4 bytes) is already the beginning of the body and stays in
        // the buffer.
        m_buffer.remove(0, headEnd + 4);
        m_phase = Phase::ReadingBody;
        // Such a client holds its body back until it gets this interim answer. The real answer
        // follows when the body is complete.
        if (m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0 && m_bodyLength > 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    // Without a Content-Length m_bodyLength is 0, so a plain GET passes here at once. Otherwise
    // later calls keep filling the buffer until the length is reached.
    if (m_buffer.size() < m_bodyLength)
        return;
    m_request.body = m_buffer.left(m_bodyLength);
    m_buffer.clear();
    answer();
}

// Fills m_request and m_bodyLength from the first headEnd bytes of the buffer. On false the client
// has already been refused, and the caller must stop.
bool TestHttpServer::Connection::parseHead(qsizetype headEnd)
{
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off below.
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        refuse(400);
        return false;
    }
    m_request.method = requestLine[0];
    m_request.target = requestLine[1];
    if (m_request.target.startsWith("http://")) { // absolute form: keep path and query
        const qsizetype slash = m_request.target.indexOf('/', 7);
        m_request.target = slash < 0 ? QByteArray("/") : m_request.target.mid(slash);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon or with nothing before it are skipped, and the request is still
        // served.
        if (colon <= 0)
            continue;
        m_request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    if (m_request.hasHeader("transfer-encoding")) {
        refuse(501); // request bodies in chunks are not needed by any test
        return false;
    }
    const QByteArray length = m_request.header("content-length");
    if (!length.isEmpty()) {
        if (!isDigits(length) || length.toLongLong() > MaximumRequestBodyBytes) {
            refuse(400);
            return false;
        }
        m_bodyLength = length.toLongLong();
    }
    return true;
}

// Answers without consulting the routes or recording the request. No Content-Length is sent, so
// the body has to end with the connection, hence finish(true).
void TestHttpServer::Connection::refuse(int status)
{
    m_response = HttpResponse::error(status);
    writeHead(m_response, status, {});
    m_socket->write(m_response.body);
    finish(true);
}

void TestHttpServer::Connection::answer()
{
    m_request.receivedAt = QDateTime::currentDateTimeUtc();
    m_request.msecsSinceStart = m_server->m_clock.elapsed();
    // The request is logged before the signal goes out, so a slot finds it in the server's list.
    m_server->m_requests.append(m_request);
    // A slot may delete the server, and this connection with it, or the connection may close
    // meanwhile. Members may be touched again only after this check.
    QPointer<Connection> self(this);
    emit m_server->requestReceived(m_request);
    if (!self || m_phase == Phase::Closed)
        return;

    m_response = m_server->respond(m_request);
    if (!m_response.filePath.isEmpty()) {
        // From here on an open m_file means that the body comes from disk. After a 404 the file is
        // not open, and the body held in memory is sent.
        m_file.setFileName(m_response.filePath);
        if (!QFileInfo(m_response.filePath).isFile() || !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            m_response = HttpResponse::error(404);
    }
    // A type set by the route wins. Otherwise it is guessed from the name of the served file or,
    // for a body in memory, from the request path.
    if (!hasHeaderIn(m_response.headers, "content-type") && (m_file.isOpen() || !m_response.body.isEmpty())) {
        const QString name = m_file.isOpen() ? m_response.filePath : QString::fromUtf8(m_request.path());
        m_response.withContentType(contentTypeForName(name));
    }

    const bool isHead = m_request.method == "HEAD";
    // A route that sets its own status, such as 404 or 206, is sent as it stands, whatever range
    // is asked for.
    const bool rangeApplies = m_response.honourRange && m_response.status == 200
        && (isHead || m_request.method == "GET");
    const qint64 size = m_file.isOpen() ? m_file.size() : m_response.body.size();
    int status = m_response.status;
    m_start = 0;
    m_end = statusHasBody(status) ? size : 0;
    QList<std::pair<QByteArray, QByteArray>> extra;
    if (rangeApplies) {
        extra.emplaceBack("Accept-Ranges", "bytes");
        qint64 start = 0, end = 0;
        switch (parseRange(m_request.header("range"), size, start, end)) {
        case RangeKind::None:
            break;
        case RangeKind::Satisfiable:
            status = 206;
            m_start = start;
            m_end = end;
            // The header wants an inclusive last byte: [800, 1000) of 1000 bytes reads "bytes
            // 800-999/1000".
            extra.emplaceBack("Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end - 1) + '/' + QByteArray::number(size));
            break;
        case RangeKind::Unsatisfiable:
            status = 416;
            // With m_start still 0 the body is empty, and Content-Length becomes 0.
            m_end = 0;
            extra.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
            break;
        }
    }
    // For HEAD this is the length a GET would have, although no body follows.
    if (m_response.sendContentLength && statusHasBody(status))
        extra.emplaceBack("Content-Length", QByteArray::number(m_end - m_start));
    // Decides whether the client can tell where the answer ends without the connection closing. A
    // Content-Length that the route set itself counts too.
    m_lengthAnnounced = isHead || !statusHasBody(status) || m_response.sendContentLength
        || hasHeaderIn(m_response.headers, "content-length");
    writeHead(m_response, status, extra);

    if (isHead || m_start == m_end) {
        finish();
        return;
    }
    m_offset = m_start;
    if (m_file.isOpen() && !m_file.seek(m_start)) {
        finish();
        return;
    }
    startSending();
}

void TestHttpServer::Connection::writeHead(const HttpResponse &response, int status,
                                           const QList<std::pair<QByteArray, QByteArray>> &extra)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Headers of the response come before the computed ones and replace them, so a route can send
    // a Content-Length or Content-Range that does not match its body.
    for (const auto &[name, value] : extra) {
        if (!hasHeaderIn(response.headers, name))
            head += name + ": " + value + "\r\n";
    }
    if (!hasHeaderIn(response.headers, "connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);
}

qint64 TestHttpServer::Connection::stopOffset(bool &pausing) const
{
    qint64 stop = m_end;
    // Truncation may lie before the start of a range. Keeping the stop at m_offset or later then
    // means that nothing is sent, rather than giving a negative count.
    if (m_response.truncateAt >= 0)
        stop = std::max(m_offset, std::min(stop, m_response.truncateAt));
    // A pause at the end of the body holds the transfer open after its
    // last byte.
    pausing = !m_released && m_response.pauseAt >= m_start
        && (m_response.pauseAt < stop || (m_response.pauseAt == stop && stop == m_end));
    // With a 100-byte body, a pause at 40 and truncation at 60, sending stops at 40, and after
    // release() at 60. If both are 40, truncation wins and there is no pause.
    if (pausing)
        stop = m_response.pauseAt;
    return stop;
}

bool TestHttpServer::Connection::atStop()
{
    bool pausing = false;
    if (m_offset < stopOffset(pausing))
        return false;
    // The phase is set and the timer stopped before the signal, so a slot may call releasePaused()
    // at once: release() needs Phase::Paused, and stopping the timer afterwards would halt a
    // resumed drip.
    if (pausing) {
        m_phase = Phase::Paused;
        m_dripTimer.stop();
        emit m_server->transferPaused(m_request);
    } else {
        finish();
    }
    return true;
}

// Sends up to `maximum` bytes but not past the stop offset, so pauses and truncation fall on the
// exact byte. Reaching the stop is left to atStop(), which the callers ask.
void TestHttpServer::Connection::writeBody(qint64 maximum)
{
    bool pausing = false;
    const qint64 count = std::min(maximum, stopOffset(pausing) - m_offset);
    if (count <= 0)
        return;
    if (m_file.isOpen()) {
        const QByteArray chunk = m_file.read(count);
        if (chunk.isEmpty()) { // the file shrank: end the body where it ends
            finish();
            return;
        }
        m_socket->write(chunk);
        // A read may give less than asked, so the offset moves by what was really read.
        m_offset += chunk.size();
    } else {
        m_socket->write(m_response.body.constData() + m_offset, count);
        m_offset += count;
    }
}

// Runs at the start and again when the socket reports written bytes, which keeps a large body
// flowing without holding it all in memory.
void TestHttpServer::Connection::pump()
{
    // Nothing is left to add, but the last bytes may just have gone out, and our side can then be
    // closed. This applies to dripped answers too, so it comes before the next check.
    if (m_phase == Phase::Finishing) {
        endWhenFlushed();
        return;
    }
    if (m_response.dripBytes > 0)
        return;
    // atStop() may change the phase, to Paused or Finishing, which ends the loop.
    while (m_phase == Phase::Sending && !atStop() && m_socket->bytesToWrite() < SendHighWaterBytes)
        writeBody(SendChunkBytes);
}

void TestHttpServer::Connection::drip()
{
    if (m_phase != Phase::Sending || atStop())
        return;
    writeBody(m_response.dripBytes);
    // Checking right after the write ends or pauses the answer with its last piece instead of one
    // interval later. writeBody() may itself have finished it, hence the test of the phase.
    if (m_phase == Phase::Sending)
        atStop();
}

// Serves both the first start and the resumption after a pause; sending goes on from m_offset. A
// dripped answer sends its first piece now and the rest by timer.
void TestHttpServer::Connection::startSending()
{
    m_phase = Phase::Sending;
    if (m_response.dripBytes > 0) {
        m_dripTimer.start(m_response.dripInterval);
        drip();
    } else {
        pump();
    }
}

void TestHttpServer::Connection::release()
{
    if (m_phase != Phase::Paused)
        return;
    m_released = true;
    startSending();
}

void TestHttpServer::Connection::finish(bool sendEnd)
{
    // Several paths can lead here for one answer; the first one decides how it ends.
    if (m_phase == Phase::Finishing || m_phase == Phase::Closed)
        return;
    m_phase = Phase::Finishing;
    m_dripTimer.stop();
    m_file.close();
    // A body that stopped before m_end or has no announced length can be ended for the client only
    // by closing the connection.
    m_sendEnd = sendEnd || m_offset < m_end || !m_lengthAnnounced;
    m_lingerTimer.start(LingerTime);
    endWhenFlushed();
}

// Called again as the socket drains, until nothing is waiting; closing earlier would cut off the
// tail of the answer.
void TestHttpServer::Connection::endWhenFlushed()
{
    if (!m_sendEnd || m_ended || m_socket->bytesToWrite() > 0)
        return;
    // The client reads up to our end, then closes; `disconnected` follows.
    m_ended = true;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
}

void TestHttpServer::Connection::closed()
{
    // Reached by the `disconnected` signal and by the linger timer, whose abort() may emit that
    // signal first. The second call finds the phase Closed and does nothing.
    if (m_phase == Phase::Closed)
        return;
    m_phase = Phase::Closed;
    m_lingerTimer.stop();
    m_dripTimer.stop();
    m_file.close();
    m_server->m_connections.removeAll(this);
    // This runs inside a signal of the socket that the connection owns, so deletion has to wait
    // for the event loop.
    deleteLater();
}

// ------------------------------------------------------------- TestHttpServer

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Clients that connect before the signal is connected are not lost: they are reported once the
    // event loop runs.
    listen();
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::accept);
}

TestHttpServer::TestHttpServer(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_tls(true)
{
    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    m_server = server;
    listen();
    // A TLS connection is pending only once its handshake has ended.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
}

void TestHttpServer::listen()
{
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide.
    // port() and url() give the chosen one.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    // msecsSinceStart of the recorded requests counts from here.
    m_clock.start();
}

TestHttpServer::~TestHttpServer()
{
    m_server->close();
    // The connections are deleted here, while the members they use still exist; as children they
    // would otherwise go in QObject's destructor, after those members. Emptying the list first
    // keeps the loop on a list of its own.
    const QList<QPointer<Connection>> connections = std::exchange(m_connections, {});
    for (const QPointer<Connection> &connection : connections)
        delete connection.data();
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(urlText(pathAndQuery));
}

QString TestHttpServer::urlText(const QString &pathAndQuery) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QLatin1String("https") : QLatin1String("http"))
        .arg(port())
        .arg(pathAndQuery);
}

void TestHttpServer::route(const QString &path, HttpResponse response)
{
    // The response is stored in a handler that returns a copy, so one route can answer many
    // requests. Setting a route again replaces the former one.
    m_routes.insert(path, [response = std::move(response)](const HttpRequest &) { return response; });
}

void TestHttpServer::route(const QString &path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void TestHttpServer::routeDirectory(const QString &folderPrefix, const QString &directory)
{
    // "media", "/media" and "/media/" all become "/media/". The closing slash keeps the prefix
    // from matching "/media2/x".
    QString prefix = folderPrefix;
    if (!prefix.startsWith(QLatin1Char('/')))
        prefix.prepend(QLatin1Char('/'));
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix.append(QLatin1Char('/'));
    m_directories.removeIf([&](const auto &entry) { return entry.first == prefix; });
    // respond() compares canonical paths, so symbolic links in the folder's own path are resolved
    // here as well.
    m_directories.append(std::pair(prefix, QDir(directory).canonicalPath()));
    // Longest prefix first, so a deeper folder wins.
    std::sort(m_directories.begin(), m_directories.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

// Removes an exact route and a directory of that name. Directories are stored with a slash at both
// ends, so one set up as "media" is removed with "/media/".
void TestHttpServer::removeRoute(const QString &path)
{
    m_routes.remove(path);
    m_directories.removeIf([&](const auto &entry) { return entry.first == path; });
}

// Compares with the path as the client sent it, still percent-encoded but without the query, so
// requests that differ in their query are found together.
QList<HttpRequest> TestHttpServer::requestsFor(const QByteArray &path) const
{
    QList<HttpRequest> found;
    for (const HttpRequest &request : m_requests) {
        if (request.path() == path)
            found.append(request);
    }
    return found;
}

int TestHttpServer::pausedTransfers() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const QPointer<Connection> &connection) { return connection && connection->isPaused(); }));
}

void TestHttpServer::releasePaused()
{
    // Works on a copy, since resuming a transfer emits signals and may change m_connections during
    // the loop. The pointers turn null if a connection is deleted meanwhile.
    const QList<QPointer<Connection>> connections = m_connections;
    for (const QPointer<Connection> &connection : connections) {
        if (connection)
            connection->release();
    }
}

// Counts paused transfers too, but not connections whose answer is complete and that merely wait
// for the client to close.
int TestHttpServer::activeConnections() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const QPointer<Connection> &connection) { return connection && connection->isActive(); }));
}

qint64 TestHttpServer::unsentBytes() const
{
    qint64 total = 0;
    for (const QPointer<Connection> &connection : m_connections) {
        if (connection)
            total += connection->unsentBytes();
    }
    return total;
}

void TestHttpServer::accept()
{
    // One signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        m_connections.append(new Connection(this, socket));
}

HttpResponse TestHttpServer::respond(const HttpRequest &request) const
{
    const QString target = QString::fromUtf8(request.target);
    const QString path = QString::fromUtf8(request.path());
    const QString decodedPath = QUrl::fromPercentEncoding(request.path());
    // The most exact key comes first: for "/a%20b?x=1" these are "/a%20b?x=1", "/a%20b" and "/a
    // b". A route can thus answer one query differently from the rest of its path. Routes go
    // before directories.
    for (const QString &key : {target, path, decodedPath}) {
        const auto found = m_routes.constFind(key);
        if (found != m_routes.constEnd()) {
            const Handler handler = *found; // the handler may change the routes
            return handler(request);
        }
    }
    for (const auto &[prefix, folder] : m_directories) {
        if (!decodedPath.startsWith(prefix))
            continue;
        const QString relative = decodedPath.mid(prefix.size());
        // The canonical path has ".." and symbolic links resolved and is empty for a missing file.
        // Comparing it with the folder plus a slash refuses "../x" and also a sibling such as
        // "/srv/media2" for the folder "/srv/media".
        const QString file = QFileInfo(folder + QLatin1Char('/') + relative).canonicalFilePath();
        if (!relative.isEmpty() && file.startsWith(folder + QLatin1Char('/')) && QFileInfo(file).isFile())
            return HttpResponse::file(file);
        // The first matching prefix decides: a file missing there is not looked for under a
        // shorter prefix.
        return HttpResponse::error(404);
    }
    return HttpResponse::error(404);
}

QByteArray TestHttpServer::contentTypeForName(const QString &fileName)
{
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("m4s"), "video/iso.segment"},
        {QStringLiteral("mov"), "video/quicktime"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("mkv"), "video/x-matroska"},
        {QStringLiteral("ts"), "video/mp2t"},
        {QStringLiteral("m3u8"), "application/vnd.apple.mpegurl"},
        {QStringLiteral("m3u"), "audio/x-mpegurl"},
        {QStringLiteral("mpd"), "application/dash+xml"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("aac"), "audio/aac"},
        {QStringLiteral("opus"), "audio/ogg"},
        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("wav"), "audio/wav"},
        {QStringLiteral("vtt"), "text/vtt; charset=utf-8"},
        {QStringLiteral("srt"), "application/x-subrip"},
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("htm"), "text/html; charset=utf-8"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("xml"), "application/xml"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("ico"), "image/x-icon"},
    };
    // Only the last path segment counts, so a dot in a folder name is no extension.
    // "/v1.2/clip.MP4" gives "mp4", while "/v1.2/clip" has no dot left and gets the general type.
    const QString name = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "application/octet-stream";
    return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

} // namespace TestSupport
