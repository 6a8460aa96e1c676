/*
 * Speaks the proxy side of SOCKS5 to local clients and records what they offered, sent and asked
 * for. The readyRead handler set up in accept() is a state machine: it collects bytes in a buffer
 * and moves a client from greeting, through authentication if a user is set, to the request, and
 * then relays in both directions. A stage whose message is incomplete returns and waits for the
 * next read. Host names are looked up only in the table that mapHost() fills, so that has to
 * happen before the request arrives. Serving needs a running event loop.
 */
#include "support/LoggingSocksProxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>
#include <utility>

namespace TestSupport {

namespace {

// Where one client's conversation stands.
struct SocksClient
{
    enum class Stage { greeting, authentication, request, relaying, closed };
    Stage stage = Stage::greeting;
    QByteArray buffer;     // bytes read and not used yet
    // An index rather than a pointer, because the list may move its entries when another client is
    // added.
    qsizetype record = -1; // its entry among the connections
    QPointer<QTcpSocket> server;
};

// The address part of a reply: 0.0.0.0:0 (nothing is bound for the client).
const QByteArray noBinding("\x01\x00\x00\x00\x00\x00\x00", 7);

void refuse(QTcpSocket *client, SocksClient &state, char code)
{
    // The reply is ten bytes: version, code, a zero and the seven bytes of the empty address. The
    // stage is set before closing so that the parsing loop takes nothing more from this client.
    client->write(QByteArray("\x05", 1) + code + QByteArray("\x00", 1) + noBinding);
    state.stage = SocksClient::Stage::closed;
    client->disconnectFromHost();
}

} // namespace

LoggingSocksProxy::LoggingSocksProxy(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->setProxy(QNetworkProxy::NoProxy);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("LoggingSocksProxy: cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &LoggingSocksProxy::accept);
}

LoggingSocksProxy::~LoggingSocksProxy() = default;

quint16 LoggingSocksProxy::port() const
{
    return m_server->serverPort();
}

QString LoggingSocksProxy::address(const QString &scheme) const
{
    const QString credentials = m_user.isEmpty() ? QString() : m_user + u':' + m_password + u'@';
    return scheme + QStringLiteral("://") + credentials + QStringLiteral("127.0.0.1:") + QString::number(port());
}

void LoggingSocksProxy::requireCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

void LoggingSocksProxy::mapHost(const QString &name, const QString &address)
{
    // Stored in lower case and looked up the same way, so the case of a requested name does not
    // matter.
    m_hosts.insert(name.toLower(), address);
}

QList<QByteArray> LoggingSocksProxy::requestLines() const
{
    QList<QByteArray> lines;
    for (const SocksConnection &connection : m_connections) {
        if (connection.opened && !connection.requestLine.isEmpty())
            lines << connection.requestLine;
    }
    return lines;
}

void LoggingSocksProxy::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        // Shared by the handlers of this client and its server socket; it is freed when the last
        // of those connections goes.
        auto state = std::make_shared<SocksClient>();
        connect(client, &QTcpSocket::disconnected, client, [client, state] {
            // The server may not exist yet or may be gone already; the QPointer is null in both
            // cases.
            if (state->server)
                state->server->disconnectFromHost();
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, state] {
            SocksClient &s = *state;
            if (s.stage == SocksClient::Stage::relaying) {
                const QByteArray data = client->readAll();
                SocksConnection &record = m_connections[s.record];
                if (!record.requestLine.contains("\r\n") && record.requestLine.size() < 4096)
                    record.requestLine += data.left(4096);
                const qsizetype end = record.requestLine.indexOf("\r\n");
                if (end >= 0)
                    record.requestLine.truncate(end);
                if (s.server)
                    s.server->write(data);
                return;
            }
            s.buffer += client->readAll();
            // One read may hold several messages, so parsing goes on until a stage lacks bytes,
            // the client is refused or relaying begins.
            while (s.stage != SocksClient::Stage::closed && s.stage != SocksClient::Stage::relaying) {
                const QByteArray &b = s.buffer;
                if (s.stage == SocksClient::Stage::greeting) {
                    // The second byte counts the methods that follow: 05 02 00 02 is complete at 2
                    // + 2 = 4 bytes and offers methods 00 and 02.
                    if (b.size() < 2 || b.size() < 2 + uchar(b[1]))
                        return;
                    const bool version5 = uchar(b[0]) == 5;
                    SocksConnection record;
                    record.methods = b.mid(2, uchar(b[1]));
                    // Recorded before the checks, so a client turned away here still shows up with
                    // the methods it offered.
                    m_connections << record;
                    s.record = m_connections.size() - 1;
                    const bool wantsCredentials = !m_user.isEmpty();
                    const char method = wantsCredentials ? '\x02' : '\x00';
                    s.buffer.remove(0, 2 + record.methods.size());
                    // The one method the proxy wants must be among those offered. With a user set
                    // that is 02, and a client offering only 00 is refused with FF.
                    if (!version5 || !record.methods.contains(method)) {
                        client->write(QByteArray("\x05\xFF", 2));
                        s.stage = SocksClient::Stage::closed;
                        client->disconnectFromHost();
                        return;
                    }
                    client->write(QByteArray("\x05", 1) + method);
                    s.stage = wantsCredentials ? SocksClient::Stage::authentication : SocksClient::Stage::request;
                } else if (s.stage == SocksClient::Stage::authentication) {
                    // The message is a version, a length and the user, a length and the password.
                    // For "ab" and "c" it is 01 02 61 62 01 63: the password's length stands at 2
                    // + 2 = 4, its text starts at 5, and the whole takes 3 + 2 + 1 = 6 bytes. Each
                    // length is read only once its byte has arrived.
                    if (b.size() < 2)
                        return;
                    const int userLength = uchar(b[1]);
                    if (b.size() < 3 + userLength)
                        return;
                    const int passwordLength = uchar(b[2 + userLength]);
                    if (b.size() < 3 + userLength + passwordLength)
                        return;
                    SocksConnection &record = m_connections[s.record];
                    record.user = QString::fromUtf8(b.mid(2, userLength));
                    record.password = QString::fromUtf8(b.mid(3 + userLength, passwordLength));
                    s.buffer.remove(0, 3 + userLength + passwordLength);
                    const bool accepted = record.user == m_user && record.password == m_password;
                    client->write(accepted ? QByteArray("\x01\x00", 2) : QByteArray("\x01\x01", 2));
                    if (!accepted) {
                        s.stage = SocksClient::Stage::closed;
                        client->disconnectFromHost();
                        return;
                    }
                    s.stage = SocksClient::Stage::request;
                } else if (s.stage == SocksClient::Stage::request) {
                    // Five bytes reach up to the length of a host name, which is needed to tell
                    // how long the request is.
                    if (b.size() < 5)
                        return;
                    const uchar kind = uchar(b[3]);
                    qsizetype length = 0;
                    // Four leading bytes, the address and a two-byte port. An IPv4 request takes
                    // 10 bytes, an IPv6 one 22, and one for the name "a.test" takes 4 + 1 + 6 + 2
                    // = 13.
                    if (kind == 1)
                        length = 4 + 4 + 2;
                    else if (kind == 3)
                        length = 4 + 1 + uchar(b[4]) + 2;
                    else if (kind == 4)
                        length = 4 + 16 + 2;
                    else
                        return refuse(client, s, '\x08');
                    if (b.size() < length)
                        return;
                    SocksConnection &record = m_connections[s.record];
                    QString target;
                    if (kind == 1) {
                        record.host = QHostAddress(qFromBigEndian<quint32>(b.constData() + 4)).toString();
                        target = record.host;
                    } else if (kind == 4) {
                        record.host = QHostAddress(reinterpret_cast<const quint8 *>(b.constData() + 4)).toString();
                        target = record.host;
                    } else {
                        record.host = QString::fromUtf8(b.mid(5, uchar(b[4])));
                        record.byName = true;
                        // An unmapped name gives an empty target, which is refused below; numeric
                        // addresses are used as they came.
                        target = m_hosts.value(record.host.toLower());
                    }
                    // The port is the last two bytes in network order: 00 50 is 80. It and the
                    // command have to be read before the buffer is cut.
                    record.port = qFromBigEndian<quint16>(b.constData() + length - 2);
                    const bool connectCommand = uchar(b[1]) == 1;
                    s.buffer.remove(0, length);
                    // The refusals come after host and port are recorded, so a test can see what
                    // was asked for.
                    if (!connectCommand)
                        return refuse(client, s, '\x07');
                    if (target.isEmpty())
                        return refuse(client, s, '\x04');
                    auto *server = new QTcpSocket(client);
                    server->setProxy(QNetworkProxy::NoProxy);
                    s.server = server;
                    // Set before the connection is made: later bytes from the client are no longer
                    // parsed as SOCKS messages.
                    s.stage = SocksClient::Stage::relaying;
                    const qsizetype index = s.record;
                    connect(server, &QTcpSocket::connected, client, [this, client, server, index, state] {
                        m_connections[index].opened = true;
                        client->write(QByteArray("\x05\x00\x00", 3) + noBinding);
                        // Bytes that arrived together with the request were left in the buffer;
                        // they are taken out and sent on once the server can receive them.
                        if (!state->buffer.isEmpty())
                            server->write(std::exchange(state->buffer, {}));
                    });
                    connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
                    connect(server, &QTcpSocket::disconnected, client, [client, server] {
                        // Whatever the server sent last goes to the client before its side is
                        // closed.
                        client->write(server->readAll());
                        client->disconnectFromHost();
                    });
                    connect(server, &QTcpSocket::errorOccurred, client, [this, client, server, index, state](QAbstractSocket::SocketError) {
                        // Before the connection stands, the client is still waiting for a reply
                        // and gets a failure code. Once it is open, a SOCKS reply would land in
                        // the middle of the relayed data.
                        if (!m_connections[index].opened) {
                            state->stage = SocksClient::Stage::closed;
                            client->write(QByteArray("\x05\x05\x00", 3) + noBinding);
                        }
                        // While the server socket still counts as connected, closing is left to
                        // the disconnected handler, which first passes on the remaining data.
                        if (server->state() != QAbstractSocket::ConnectedState)
                            client->disconnectFromHost();
                    });
                    server->connectToHost(target, record.port);
                    return;
                }
            }
        });
    }
}

} // namespace TestSupport
