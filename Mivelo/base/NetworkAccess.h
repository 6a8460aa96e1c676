#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The network access of the application's own requests: the page fetches,
// playlists and probes of the analysis, site icons and pictures of videos,
// the tools' release lookups and downloads, the update checks and the page
// source. Each goes through one of these, never through a plain
// QNetworkAccessManager (tst_NetworkAccess reads the source tree for that).
//
// At every request it asks its route where the request goes: straight to
// the site, through a proxy, or nowhere. The application's routes follow the
// proxy setting as it is at that moment (NetworkSettings::proxyRoutes).
// A route that refuses (a proxy that Qt cannot speak to) makes no request at
// all: the reply is finished at once, with refusedError and the route's
// reason as its error text, which NetworkError gives to the user. Asking
// again when the request is sent covers a setting changed in between.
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
    // Where a request goes. A value.
    class Route
    {
    public:
        // Straight to the site.
        static Route direct();
        // Through the proxy (an HTTP or SOCKS5 proxy).
        static Route through(QNetworkProxy proxy);
        // Nowhere; `reason` says why, to the user, in Italian.
        static Route refused(QString reason);

        bool isRefused() const { return m_refused; }
        // The proxy of a connection of our own: NoProxy straight to the
        // site; none when the route refuses.
        std::optional<QNetworkProxy> proxy() const;
        // Why nothing goes out; empty unless refused.
        const QString &refusal() const { return m_refusal; }
        // An HTTP proxy as the address the tools take
        // ("http://user:password@host:port"); none for any other route.
        std::optional<QUrl> httpProxyAddress() const;

        // Qt's application proxy that stands for this route, for what follows
        // only that (the web engine): a refusal is a proxy no connection
        // reaches, so that nothing goes straight to a site instead.
        QNetworkProxy applicationProxy() const;

        bool operator==(const Route &other) const;

    private:
        QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
        bool m_refused = false;
        QString m_refusal;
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
