#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

namespace TestSupport {

// One connection a SOCKS5 client asked the proxy to open.
struct SocksConnection
{
    QByteArray methods;     // the authentication methods the client offered
    QString user;           // as the client sent them (method 2)
    QString password;
    QString host;           // the destination as the client named it
    bool byName = false;    // named by host name (the proxy resolves it), not by number
    quint16 port = 0;
    bool opened = false;    // the tunnel was opened
    QByteArray requestLine; // the first line the client sent through it ("GET /a HTTP/1.1")
};

// A small SOCKS5 proxy (RFC 1928, CONNECT only) on 127.0.0.1 with an
// ephemeral port that records every connection it is asked for. A
// destination named by host name is reached at the number mapHost() gives
// it, so that a client can ask for a site only the proxy knows; any other
// name is refused. With credentials required, only user and password
// authentication (RFC 1929) with those credentials is accepted.
//
// It lives on the thread that creates it and serves only while that
// thread's event loop runs (as TestHttpServer does).
//
//   LoggingSocksProxy proxy;
//   proxy.mapHost("sito.mivelo.test", "127.0.0.1");
//   ... a request to http://sito.mivelo.test:<port>/ through proxy.address() ...
//   QCOMPARE(proxy.connections().first().requestLine, "GET / HTTP/1.1");
class LoggingSocksProxy : public QObject
{
    Q_OBJECT

public:
    explicit LoggingSocksProxy(QObject *parent = nullptr);
    ~LoggingSocksProxy() override;

    quint16 port() const;
    // "socks5://127.0.0.1:<port>" (with "user:password@" when credentials
    // are required); `scheme` may name another form ("socks5h").
    QString address(const QString &scheme = QStringLiteral("socks5")) const;

    void requireCredentials(const QString &user, const QString &password);
    // A host name the proxy resolves to `address` (a number).
    void mapHost(const QString &name, const QString &address);

    QList<SocksConnection> connections() const { return m_connections; }
    // The request lines carried through opened tunnels, in order.
    QList<QByteArray> requestLines() const;

private:
    void accept();

    QTcpServer *m_server = nullptr;
    QString m_user;
    QString m_password;
    QHash<QString, QString> m_hosts;
    QList<SocksConnection> m_connections;
};

} // namespace TestSupport
