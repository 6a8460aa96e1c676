#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace TestSupport {

// One request the proxy was asked to carry.
struct ProxiedRequest
{
    QByteArray method;             // "GET", "CONNECT", …
    QByteArray target;             // "http://host:port/path" or, for CONNECT, "host:port"
    QByteArray proxyAuthorization; // as sent, empty when none
    bool forwarded = false;        // carried on (false: refused for its credentials)

    // The path of an absolute target ("/hls/index.m3u8"); empty for CONNECT.
    QByteArray path() const;
};

// A small HTTP forward proxy on 127.0.0.1 with an ephemeral port that
// records every request it is asked to carry. A plain http request in
// absolute form goes on to its server in origin form, with
// "Connection: close"; a CONNECT opens a tunnel to its host and port. One
// request per connection: the connection ends with the answer.
//
// With credentials required, a request without them is answered 407 with a
// Basic challenge (and still recorded, as not forwarded).
//
// It lives on the thread that creates it and serves only while that
// thread's event loop runs (as TestHttpServer does).
//
//   LoggingProxy proxy;
//   ... FFmpeg with -http_proxy proxy.address() ...
//   QCOMPARE(proxy.forwardedPaths(), server request paths);
class LoggingProxy : public QObject
{
    Q_OBJECT

public:
    explicit LoggingProxy(QObject *parent = nullptr);
    ~LoggingProxy() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>", with "user:password@" when credentials are
    // required.
    QString address() const;

    void requireCredentials(const QString &user, const QString &password);

    QList<ProxiedRequest> requests() const { return m_requests; }
    // The paths of the plain requests carried on, in order.
    QList<QByteArray> forwardedPaths() const;
    // The CONNECT tunnels opened.
    int tunnels() const;

private:
    void accept();
    void readHead(QTcpSocket *client);

    QTcpServer *m_server = nullptr;
    QString m_user;
    QString m_password;
    QList<ProxiedRequest> m_requests;
};

} // namespace TestSupport
