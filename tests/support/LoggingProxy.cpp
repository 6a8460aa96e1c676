/*
 * Carries HTTP requests from local clients to their servers and keeps a record of each. accept()
 * hands a new client to readHead(), which gathers the request head, checks credentials, records
 * the request and opens the server connection; joinSockets() then copies bytes both ways until one
 * side ends. The path and tunnel queries read the same list of records. All of it is driven by
 * socket signals, so the thread's event loop has to run.
 */
#include "support/LoggingProxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace TestSupport {

namespace {

// Ends both sides of a carried connection together.
void joinSockets(QTcpSocket *client, QTcpSocket *server)
{
    QObject::connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
    QObject::connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
    // The last bytes of the answer are passed on before the client is closed; disconnectFromHost()
    // still sends what is waiting to be written.
    QObject::connect(server, &QTcpSocket::disconnected, client, [client, server] {
        client->write(server->readAll());
        client->disconnectFromHost();
    });
    // With the client gone nobody can take the answer. The server's signals to the client are cut
    // first, so that abort() does not call back into a socket that is closing.
    QObject::connect(client, &QTcpSocket::disconnected, server, [client, server] {
        server->disconnect(client);
        server->abort();
    });
    // A server closing its side is the normal end of an answer and is left to the disconnected
    // handler. Other errors, such as a refused connection, close the client without an HTTP
    // answer.
    QObject::connect(server, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->disconnectFromHost();
    });
}

} // namespace

QByteArray ProxiedRequest::path() const
{
    if (method == "CONNECT")
        return {};
    return QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toUtf8();
}

LoggingProxy::LoggingProxy(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Keeps an application-wide proxy setting from applying to this listener.
    m_server->setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("LoggingProxy: cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &LoggingProxy::accept);
}

LoggingProxy::~LoggingProxy() = default;

quint16 LoggingProxy::port() const
{
    return m_server->serverPort();
}

QString LoggingProxy::address() const
{
    const QString credentials = m_user.isEmpty() ? QString() : m_user + u':' + m_password + u'@';
    return QStringLiteral("http://") + credentials + QStringLiteral("127.0.0.1:") + QString::number(port());
}

void LoggingProxy::requireCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

QList<QByteArray> LoggingProxy::forwardedPaths() const
{
    QList<QByteArray> paths;
    for (const ProxiedRequest &request : m_requests) {
        if (request.forwarded && request.method != "CONNECT")
            paths << request.path();
    }
    return paths;
}

int LoggingProxy::tunnels() const
{
    int count = 0;
    for (const ProxiedRequest &request : m_requests)
        count += request.forwarded && request.method == "CONNECT" ? 1 : 0;
    return count;
}

void LoggingProxy::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
    }
}

void LoggingProxy::readHead(QTcpSocket *client)
{
    // A head may arrive in pieces. What has come so far waits in a property of the socket until
    // the blank line is found.
    QByteArray head = client->property("head").toByteArray() + client->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        client->setProperty("head", head);
        return;
    }
    // From here on the client's bytes belong to the relay; this handler would otherwise take them
    // and look for another head.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    // Bytes read past the blank line, such as the start of a body or of a tunnel's traffic. They
    // have to be sent on explicitly, since no later readyRead brings them again.
    const QByteArray rest = head.mid(end + 4);
    QList<QByteArray> lines = head.left(end).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    ProxiedRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    QByteArray headers;
    // The proxy's credentials are recorded but not passed on. The connection headers concern only
    // this hop and are replaced below by a single "Connection: close".
    for (const QByteArray &line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "proxy-authorization")
            request.proxyAuthorization = line.mid(colon + 1).trimmed();
        else if (name != "connection" && name != "proxy-connection" && name != "keep-alive")
            headers += line + "\r\n";
    }
    // The header value a client has to send: user "u" with password "p" gives "Basic dTpw". It
    // stays empty when no user is set, and then the check is skipped.
    const QByteArray expected =
        m_user.isEmpty() ? QByteArray() : "Basic " + (m_user + u':' + m_password).toUtf8().toBase64();
    if (!expected.isEmpty() && request.proxyAuthorization != expected) {
        m_requests << request;
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    // Means that the request got past the credentials check; the server connection is tried only
    // afterwards.
    request.forwarded = true;
    m_requests << request;

    // As a child of the client, the server socket is deleted along with it.
    auto *server = new QTcpSocket(client);
    server->setProxy(QNetworkProxy::NoProxy);
    QByteArray toServer;
    if (request.method == "CONNECT") {
        const qsizetype colon = request.target.lastIndexOf(':');
        // The client hears of success only once the server is connected, and the early bytes go
        // out first.
        connect(server, &QTcpSocket::connected, client, [client, server, rest] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            server->write(rest);
        });
        server->connectToHost(QString::fromLatin1(request.target.left(colon)), request.target.mid(colon + 1).toUShort());
    } else {
        const QUrl url = QUrl::fromEncoded(request.target);
        const QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        toServer = request.method + ' ' + (path.isEmpty() ? QByteArray("/") : path) + ' ' + requestLine.value(2)
            + "\r\n" + headers + "Connection: close\r\n\r\n" + rest;
        connect(server, &QTcpSocket::connected, client, [server, toServer] { server->write(toServer); });
        // A URL without a port means port 80.
        server->connectToHost(url.host(), quint16(url.port(80)));
    }
    joinSockets(client, server);
}

} // namespace TestSupport
