#include "download/ThrottledProxy.h"

#include "base/Errors.h"
#include "download/TransferThrottle.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

namespace {

// What the relay takes from a server's socket at a time.
constexpr qint64 relayPiece = 64 << 10;
// A request head longer than this is refused.
constexpr qint64 longestRequestHead = 64 << 10;
// Bytes waiting to go to a client before the relay reads on for it.
constexpr qint64 clientBacklog = 256 << 10;
// The user name of the relay's credentials; the password is its token.
constexpr QLatin1StringView relayUser("mivelo");

// Headers that concern one hop: the relay's own credentials and the
// client's wishes for its connection to the relay.
bool isHopHeader(QByteArrayView name)
{
    static const QByteArray hopHeaders[] = {"proxy-authorization", "proxy-connection", "connection", "keep-alive"};
    const QByteArray lower = name.trimmed().toByteArray().toLower();
    return std::find(std::begin(hopHeaders), std::end(hopHeaders), lower) != std::end(hopHeaders);
}

QByteArray basicAuthorization(const QString &user, const QString &password)
{
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

QByteArray plainAnswer(QByteArrayView statusLine, QByteArrayView extraHeaders = {})
{
    return "HTTP/1.1 " + statusLine.toByteArray() + "\r\n" + extraHeaders.toByteArray()
        + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// The host and port of a CONNECT target: "host:port" or "[v6]:port".
std::optional<std::pair<QString, quint16>> splitAuthority(QByteArrayView authority)
{
    QByteArrayView host;
    QByteArrayView port;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0 || authority.size() < close + 2 || authority[close + 1] != ':')
            return std::nullopt;
        host = authority.sliced(1, close - 1);
        port = authority.sliced(close + 2);
    } else {
        const qsizetype colon = authority.lastIndexOf(':');
        if (colon <= 0)
            return std::nullopt;
        host = authority.first(colon);
        port = authority.sliced(colon + 1);
    }
    bool ok = false;
    const uint number = port.toByteArray().toUInt(&ok);
    if (!ok || number == 0 || number > 65535 || host.isEmpty())
        return std::nullopt;
    return std::pair(QString::fromLatin1(host), quint16(number));
}

} // namespace

// Lives on the relay's thread; everything below runs there.
class ThrottledProxy::Worker : public QObject
{
public:
    Worker(std::optional<qint64> bytesPerSecond, NetworkAccess::Route route, Options options,
           QByteArray credentials, std::shared_ptr<std::atomic<qint64>> relayed,
           std::shared_ptr<std::atomic<int>> trouble)
        : m_route(std::move(route)),
          m_options(std::move(options)),
          m_credentials(std::move(credentials)),
          m_relayed(std::move(relayed)),
          m_trouble(std::move(trouble)),
          // A quarter of a second of the limit, as the throttle lets go at once.
          m_socketBuffer(bytesPerSecond ? std::clamp<qint64>(*bytesPerSecond / 4, 4 << 10, 1 << 20) : 1 << 20)
    {
        if (bytesPerSecond)
            m_throttle.emplace(*bytesPerSecond, TransferThrottle::Clock::now());
    }

    // The port listened at; 0 when the relay cannot listen.
    quint16 listen()
    {
        // Listening on this computer's loopback address takes no proxy.
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *client = server->nextPendingConnection())
                accept(client);
        });
        return server->serverPort();
    }

private:
    // One client connection and the server connection it asked for.
    struct Link : QObject
    {
        using QObject::QObject;
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        QByteArray head;        // the request head, while it is read
        bool headRead = false;
        QByteArray toServer;    // what goes to the server once connected
        QByteArray toClient;    // what the client gets once the server is connected
        bool connected = false; // the server connection is up
        bool serverEnded = false;
        bool closing = false;
        bool viaUpstream = false;   // the server connection goes to the route's HTTP proxy
        bool answerChecked = false; // the start of the answer has been looked at
        QTimer *idle = nullptr;     // runs out when nothing has moved for a while
    };

    void accept(QTcpSocket *client)
    {
        if (m_links.size() >= m_options.maxLinks) {
            turnAway(client);
            return;
        }
        auto *link = new Link(this);
        client->setParent(link);
        link->client = client;
        link->idle = new QTimer(link);
        link->idle->setSingleShot(true);
        link->idle->setInterval(m_options.idleTimeout);
        connect(link->idle, &QTimer::timeout, link, [this, link] { idleTimeout(link); });
        link->idle->start();
        m_links.append(link);
        connect(client, &QTcpSocket::readyRead, link, [this, link] {
            link->idle->start();
            readClient(link);
        });
        connect(client, &QTcpSocket::bytesWritten, link, [this, link] {
            link->idle->start();
            pump(link);
        });
        connect(client, &QTcpSocket::disconnected, link, [this, link] { drop(link); });
        readClient(link);
    }

    // A connection past the bound: answered 503 and closed, never read.
    void turnAway(QTcpSocket *client)
    {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // One that does not take its answer is not kept either.
        QTimer::singleShot(m_options.idleTimeout, client, [client] { client->abort(); });
        client->write(plainAnswer("503 Service Unavailable"));
        client->disconnectFromHost();
    }

    // Nothing has moved on the link for the idle time: it ends, unless an
    // answer waits only for the speed limit.
    void idleTimeout(Link *link)
    {
        if (link->closing) {
            // Its last bytes or its refusal have not been taken.
            endLink(link);
            return;
        }
        const bool heldByTheLimit = link->connected && link->server->bytesAvailable() > 0
            && link->client->bytesToWrite() < clientBacklog;
        if (heldByTheLimit) {
            link->idle->start();
            return;
        }
        if (link->server && !link->connected) {
            // No answer to the connection: a server, or the upstream, that
            // cannot be reached.
            if (link->viaUpstream)
                noteTrouble(UpstreamTrouble::unreachable);
            refuse(link, "504 Gateway Timeout");
            return;
        }
        endLink(link);
    }

    void noteTrouble(UpstreamTrouble trouble)
    {
        int none = int(UpstreamTrouble::none);
        m_trouble->compare_exchange_strong(none, int(trouble));
    }

    void readClient(Link *link)
    {
        if (link->closing)
            return;
        if (link->headRead) {
            const QByteArray data = link->client->readAll();
            if (link->connected)
                link->server->write(data);
            else
                link->toServer += data;
            return;
        }
        link->head += link->client->read(longestRequestHead + 4 - link->head.size());
        const qsizetype end = link->head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (link->head.size() > longestRequestHead)
                refuse(link, "400 Bad Request");
            return;
        }
        link->headRead = true;
        const QByteArray rest = link->head.mid(end + 4) + link->client->readAll();
        link->head.truncate(end);
        start(link, rest);
    }

    // Reads the request and connects to where it goes.
    void start(Link *link, const QByteArray &rest)
    {
        QList<QByteArray> lines = link->head.split('\n');
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        const QList<QByteArray> request = lines.takeFirst().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/")) {
            refuse(link, "400 Bad Request");
            return;
        }
        const QByteArray &method = request[0];
        const QByteArray &target = request[1];
        const QByteArray &version = request[2];
        bool authorised = false;
        QByteArray headers;
        for (const QByteArray &line : std::as_const(lines)) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArrayView name = QByteArrayView(line).first(colon);
            if (name.trimmed().compare("Proxy-Authorization", Qt::CaseInsensitive) == 0)
                authorised = authorised || line.mid(colon + 1).trimmed() == m_credentials;
            if (!isHopHeader(name))
                headers += line + "\r\n";
        }
        if (!authorised) {
            refuse(link, "407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"Mivelo\"\r\n");
            return;
        }
        const bool tunnel = method == "CONNECT";
        QString host;
        quint16 port = 0;
        QByteArray path; // of a plain request, in origin form
        QByteArray requestLine = link->head.left(link->head.indexOf('\n')).trimmed();
        if (tunnel) {
            const std::optional<std::pair<QString, quint16>> authority = splitAuthority(target);
            if (!authority) {
                refuse(link, "400 Bad Request");
                return;
            }
            std::tie(host, port) = *authority;
        } else {
            const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != u"http" || url.host().isEmpty()) {
                refuse(link, "400 Bad Request");
                return;
            }
            host = url.host();
            port = quint16(url.port(80));
            path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
            if (path.isEmpty())
                path = "/";
            headers += "Connection: close\r\n";
        }
        const std::optional<NetworkAccess::Route::Connection> hop = m_route.connection(host, port, false, link);
        if (!hop) {
            refuse(link, "403 Forbidden");
            return;
        }
        link->viaUpstream = hop->toHttpProxy;
        if (!link->viaUpstream && !tunnel)
            requestLine = method + ' ' + path + ' ' + version;
        if (link->viaUpstream && !hop->proxyAuthorization.isEmpty())
            headers += "Proxy-Authorization: " + hop->proxyAuthorization + "\r\n";
        if (tunnel && !link->viaUpstream)
            link->toClient = "HTTP/1.1 200 Connection established\r\n\r\n";
        else
            link->toServer = requestLine + "\r\n" + headers + "\r\n";
        link->toServer += rest;

        QTcpSocket *server = hop->socket;
        link->server = server;
        server->setReadBufferSize(m_socketBuffer);
        connect(server, &QTcpSocket::connected, link, [this, link] {
            link->idle->start();
            link->connected = true;
            link->server->write(std::exchange(link->toServer, {}));
            link->client->write(std::exchange(link->toClient, {}));
            pump(link);
        });
        connect(server, &QTcpSocket::readyRead, link, [this, link] {
            link->idle->start();
            pump(link);
        });
        connect(server, &QTcpSocket::disconnected, link, [this, link] {
            link->serverEnded = true;
            pump(link);
        });
        connect(server, &QTcpSocket::errorOccurred, link, [this, link](QAbstractSocket::SocketError error) {
            if (link->closing)
                return;
            if (!link->connected) {
                if (link->viaUpstream)
                    noteTrouble(UpstreamTrouble::unreachable);
                refuse(link, "502 Bad Gateway");
            } else if (error != QAbstractSocket::RemoteHostClosedError) {
                link->serverEnded = true;
                pump(link);
            }
        });
        server->connectToHost(hop->host, hop->port);
    }

    // Passes what the server sent on to the client, as the throttle allows.
    void pump(Link *link)
    {
        if (link->closing || !link->connected)
            return;
        QTcpSocket *server = link->server;
        if (link->viaUpstream && !link->answerChecked) {
            // The upstream's answer to its first request, or the server's
            // through it: a 407 is the upstream refusing its credentials.
            const QByteArray start = server->peek(12);
            if (start.size() < 12 && !link->serverEnded)
                return; // readyRead comes back here
            link->answerChecked = true;
            if (start.startsWith("HTTP/1.") && start.mid(8, 4) == " 407")
                noteTrouble(UpstreamTrouble::refused);
        }
        for (;;) {
            if (link->client->bytesToWrite() >= clientBacklog)
                return; // bytesWritten comes back here
            const qint64 available = server->bytesAvailable();
            if (available <= 0)
                break;
            const qint64 allowed = std::min(
                {relayPiece, available,
                 m_throttle ? m_throttle->allowance(TransferThrottle::Clock::now()) : relayPiece});
            if (allowed <= 0) {
                wakeLater();
                return;
            }
            const QByteArray data = server->read(allowed);
            if (data.isEmpty())
                break;
            if (m_throttle)
                m_throttle->take(data.size());
            m_relayed->fetch_add(data.size());
            link->client->write(data);
        }
        if (link->serverEnded && server->bytesAvailable() == 0) {
            // The client gets what is on its way, then the end.
            link->closing = true;
            link->client->disconnectFromHost();
            if (link->client->state() == QAbstractSocket::UnconnectedState)
                drop(link);
        }
    }

    // Pumps every connection again once the throttle lets a piece go.
    void wakeLater()
    {
        if (m_wakeScheduled)
            return;
        m_wakeScheduled = true;
        const std::chrono::milliseconds wait = m_throttle->waitFor(relayPiece, TransferThrottle::Clock::now());
        QTimer::singleShot(std::max(wait, std::chrono::milliseconds(1)), Qt::PreciseTimer, this, [this] {
            m_wakeScheduled = false;
            const QList<QPointer<Link>> links = m_links;
            for (const QPointer<Link> &link : links) {
                if (link)
                    pump(link);
            }
        });
    }

    // Answers the client with a status of the relay's own and ends it.
    void refuse(Link *link, QByteArrayView statusLine, QByteArrayView headers = {})
    {
        if (link->closing)
            return;
        link->closing = true;
        if (link->server)
            link->server->abort();
        link->client->write(plainAnswer(statusLine, headers));
        link->client->disconnectFromHost();
        if (link->client->state() == QAbstractSocket::UnconnectedState)
            drop(link);
    }

    // Ends the link at once, both ways.
    void endLink(Link *link)
    {
        QTcpSocket *client = link->client;
        drop(link);
        client->abort();
    }

    // The client is gone: so is its server connection.
    void drop(Link *link)
    {
        link->closing = true;
        link->idle->stop();
        m_links.removeAll(link);
        link->client->disconnect(link);
        if (link->server) {
            link->server->disconnect(link);
            link->server->abort();
        }
        link->deleteLater();
    }

    std::optional<TransferThrottle> m_throttle; // none: no limit
    NetworkAccess::Route m_route;
    Options m_options;
    QByteArray m_credentials; // the Proxy-Authorization value clients give
    std::shared_ptr<std::atomic<qint64>> m_relayed;
    std::shared_ptr<std::atomic<int>> m_trouble;
    qint64 m_socketBuffer;
    QList<QPointer<Link>> m_links;
    bool m_wakeScheduled = false;
};

ThrottledProxy::ThrottledProxy(std::optional<qint64> bytesPerSecond, NetworkAccess::Route route, Options options)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
    options.maxLinks = std::max(options.maxLinks, 1);
    if (bytesPerSecond)
        bytesPerSecond = std::max<qint64>(*bytesPerSecond, 1);
    m_worker = new Worker(bytesPerSecond, std::move(route), std::move(options), basicAuthorization(relayUser, token),
                          m_relayed, m_trouble);
    m_thread.setObjectName(QStringLiteral("ThrottledProxy"));
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(m_worker, [this, &port] { port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    if (port == 0) {
        m_thread.quit();
        m_thread.wait();
        throw GenericError(QCoreApplication::translate(
            "ThrottledProxy", "Impossibile applicare il limite di velocità alla copia del flusso."));
    }
    m_address = QStringLiteral("http://%1:%2@127.0.0.1:%3").arg(relayUser, token).arg(port);
}

ThrottledProxy::~ThrottledProxy()
{
    m_thread.quit();
    m_thread.wait();
}
