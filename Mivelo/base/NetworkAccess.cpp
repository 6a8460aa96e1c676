#include "base/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QPointer>

#include <utility>

namespace {

// The property that marks a reply of ours that was never sent, with its reason.
constexpr const char *refusalProperty = "miveloRefusal";

// A proxy that no connection reaches: an HTTP proxy at the broadcast
// address, which the system refuses to connect to before anything is sent.
QNetworkProxy unreachableProxy()
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("255.255.255.255"), 1);
}

// A reply that was never sent: finished from the start, with the route's
// reason as its error. Its signals come on the next turn of the event loop,
// as those of a request that fails at once.
class RefusedReply final : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, const QString &reason,
                 QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setProperty(refusalProperty, reason);
        QNetworkReply::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(NetworkAccess::refusedError, reason);
        setFinished(true);
        QMetaObject::invokeMethod(this, [this] {
            emit errorOccurred(error());
            emit finished();
        }, Qt::QueuedConnection);
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Asks the manager's route for every request when it is sent.
class RouteProxies final : public QNetworkProxyFactory
{
public:
    explicit RouteProxies(const NetworkAccess *network) : m_network(network) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        const NetworkAccess::Route route = m_network->route();
        if (const std::optional<QNetworkProxy> proxy = route.proxy())
            return {*proxy};
        // Refused since the request was made: a proxy the network layer
        // finds unsuitable for any request, which it then fails.
        QNetworkProxy none = unreachableProxy();
        none.setCapabilities({});
        return {none};
    }

private:
    const NetworkAccess *m_network;
};

bool isLocalScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Route --------------------------------------------------------------------------

NetworkAccess::Route NetworkAccess::Route::direct()
{
    return Route();
}

NetworkAccess::Route NetworkAccess::Route::through(QNetworkProxy proxy)
{
    Route route;
    route.m_proxy = std::move(proxy);
    return route;
}

NetworkAccess::Route NetworkAccess::Route::refused(QString reason)
{
    Route route;
    route.m_refused = true;
    route.m_refusal = std::move(reason);
    return route;
}

std::optional<QNetworkProxy> NetworkAccess::Route::proxy() const
{
    if (isRefused())
        return std::nullopt;
    return m_proxy;
}

std::optional<QUrl> NetworkAccess::Route::httpProxyAddress() const
{
    if (isRefused() || m_proxy.type() != QNetworkProxy::HttpProxy)
        return std::nullopt;
    QUrl address;
    address.setScheme(QStringLiteral("http"));
    address.setUserName(m_proxy.user(), QUrl::DecodedMode);
    address.setPassword(m_proxy.password(), QUrl::DecodedMode);
    address.setHost(m_proxy.hostName());
    address.setPort(m_proxy.port());
    return address;
}

QNetworkProxy NetworkAccess::Route::applicationProxy() const
{
    return isRefused() ? unreachableProxy() : m_proxy;
}

bool NetworkAccess::Route::operator==(const Route &other) const
{
    return m_refused == other.m_refused && m_refusal == other.m_refusal && m_proxy == other.m_proxy
           && m_proxy.capabilities() == other.m_proxy.capabilities();
}

// --- NetworkAccess ---------------------------------------------------------------------

NetworkAccess::NetworkAccess(RouteSource route, QObject *parent)
    : QNetworkAccessManager(parent), m_route(std::move(route))
{
    // Qt answers the proxy's challenge with the user and password the
    // proxy carries; a proxy that refuses them ends the request.
    setProxyFactory(new RouteProxies(this));
}

NetworkAccess::~NetworkAccess() = default;

NetworkAccess::Route NetworkAccess::route() const
{
    if (!m_route)
        return Route::refused(QCoreApplication::translate("NetworkAccess", "Richiesta non fatta: nessuna rete configurata."));
    return m_route();
}

std::optional<QString> NetworkAccess::refusalOf(const QNetworkReply &reply)
{
    const QVariant reason = reply.property(refusalProperty);
    if (!reason.isValid())
        return std::nullopt;
    return reason.toString();
}

QNetworkReply *NetworkAccess::createRequest(Operation operation, const QNetworkRequest &request,
                                            QIODevice *outgoingData)
{
    if (!isLocalScheme(request.url().scheme())) {
        const Route now = route();
        if (now.isRefused())
            return new RefusedReply(operation, request, now.refusal(), this);
    }
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}
