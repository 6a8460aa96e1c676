#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpSocket;

// The network access of the application: every request and every
// connection of its own goes the way a Route says, and every Route of the
// application comes from the proxy setting (NetworkSettings::proxyRoute).
// The requests (the page fetches, playlists and probes of the analysis,
// site icons and pictures of videos, the tools' release lookups and
// downloads, the update checks and the page source) go through a
// NetworkAccess, never through a plain QNetworkAccessManager; the sockets
// (the direct downloader's, the certificate reader's, the stream copy's
// relay) come from Route::connection(), never from a QTcpSocket or
// QSslSocket made by hand, and no proxy is made or set anywhere else
// (tst_NetworkAccess reads the source tree for all of these).
//
// At every request a NetworkAccess asks its route where the request goes:
// straight to the site, through a proxy, or nowhere. The application's
// routes follow the proxy setting as it is at that moment
// (NetworkSettings::proxyRoutes). A route that refuses (a proxy that Qt
// cannot speak to) makes no request at all: the reply is finished at once,
// with refusedError and the route's reason as its error text, which
// NetworkError gives to the user. Asking again when the request is sent
// covers a setting changed in between.
//
// Only requests to the network are routed: local files and data addresses
// are read as QNetworkAccessManager reads them.
//
//   NetworkAccess network(NetworkSettings::proxyRoutes(UserDefaults::standard()));
//   QNetworkReply *reply = network.get(QNetworkRequest(url));
//
// Lives and is used on one thread, as QNetworkAccessManager is.
class NetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    // Where a request goes. A value. A route made without one of the
    // functions below refuses, so that nothing that forgot to ask goes out.
    class Route
    {
    public:
        // Nowhere: no route was given.
        Route();
        // Straight to the site.
        static Route direct();
        // Through the proxy (an HTTP or SOCKS5 proxy).
        static Route through(QNetworkProxy proxy);
        // Why a route refuses.
        enum class Refusal {
            proxyKind,   // a kind of proxy that Qt cannot speak to (https://, socks4://, ...)
            invalidText, // a setting that names no proxy at all
        };
        // Nowhere; `reason` says why, to the user, in Italian.
        static Route refused(QString reason, Refusal why = Refusal::proxyKind);

        bool isRefused() const { return m_refused; }
        // Straight to every site (no proxy, and not refused).
        bool isDirect() const { return !m_refused && m_proxy.type() == QNetworkProxy::NoProxy; }
        // The proxy of a connection of our own: NoProxy straight to the
        // site; none when the route refuses.
        std::optional<QNetworkProxy> proxy() const;
        // Why nothing goes out; empty unless refused.
        const QString &refusal() const { return m_refusal; }
        // Whether the route refuses because the setting names no proxy at
        // all, rather than a proxy of a kind Qt cannot speak to.
        bool refusesTheText() const { return m_refused && m_why == Refusal::invalidText; }
        // An HTTP proxy as the address the tools take
        // ("http://user:password@host:port"); none for any other route.
        std::optional<QUrl> httpProxyAddress() const;

        // This route, except that it reaches straight the hosts a
        // "no_proxy" list names (listNames()).
        Route except(QString noProxy) const;
        // The proxy of a connection to `host`:`port` (NoProxy straight to
        // it); none when the route refuses.
        std::optional<QNetworkProxy> proxyToward(const QString &host, quint16 port) const;
        // Whether a "no_proxy" list names `host` at `port`: entries apart by
        // commas or spaces; "*" names every host; an entry names its own
        // host and the hosts under it ("example.com", ".example.com" and
        // "*.example.com" all name "cdn.example.com" and "example.com",
        // never "badexample.com"); an entry with a port ("example.com:8080",
        // "[::1]:8080") names them at that port alone. Letters in either case.
        static bool listNames(const QString &noProxy, const QString &host, quint16 port);

        // A connection of our own to a server: a socket made for it (not
        // connected yet) and where to connect it.
        struct Connection
        {
            // A QSslSocket when TLS was asked for (connectToHostEncrypted()
            // to `host` then checks the server's name), else a QTcpSocket.
            QTcpSocket *socket = nullptr;
            QString host;
            quint16 port = 0;
            // The socket goes to an HTTP proxy that takes the request itself:
            // a plain http request in absolute form, or CONNECT, with
            // `proxyAuthorization` as its Proxy-Authorization when that is
            // not empty.
            bool toHttpProxy = false;
            QByteArray proxyAuthorization;
        };
        // The one way the application makes a socket to the network: a
        // connection to `host`:`port` along this route, with `parent`. Over
        // TLS (`tls`) the socket speaks TLS with the server, through a
        // tunnel of the proxy; a plain connection goes through a SOCKS5
        // proxy, or to an HTTP proxy itself (toHttpProxy), or straight to
        // the server. Never through Qt's application proxy, which stands
        // for the web engine's (applyAsApplicationProxy()). None when the
        // route refuses.
        std::optional<Connection> connection(const QString &host, quint16 port, bool tls,
                                             QObject *parent = nullptr) const;

        // Qt's application proxy that stands for this route, for what follows
        // only that (the web engine): a refusal is a proxy no connection
        // reaches, so that nothing goes straight to a site instead.
        QNetworkProxy applicationProxy() const;
        // Makes applicationProxy() Qt's application proxy.
        void applyAsApplicationProxy() const;
        // Whether Qt's application proxy is this route's now.
        bool isApplicationProxy() const;

        bool operator==(const Route &other) const;

    private:
        QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
        bool m_refused = false;
        Refusal m_why = Refusal::proxyKind;
        QString m_refusal;
        QString m_exceptions; // a "no_proxy" list
    };

    // Asked at every request; an empty function refuses everything.
    using RouteSource = std::function<Route()>;

    // The error of a reply that was never sent.
    static constexpr QNetworkReply::NetworkError refusedError = QNetworkReply::UnknownProxyError;

    explicit NetworkAccess(RouteSource route, QObject *parent = nullptr);
    ~NetworkAccess() override;

    // The route as it is now.
    Route route() const;

    // Why a reply of a NetworkAccess was not sent; none for one that was.
    static std::optional<QString> refusalOf(const QNetworkReply &reply);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    RouteSource m_route;
};
