#include "base/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>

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

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const NetworkAccess::Route route = m_network->route();
        int port = query.peerPort();
        if (port < 0)
            port = query.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
        if (const std::optional<QNetworkProxy> proxy = route.proxyToward(query.peerHostName(), quint16(port)))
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

NetworkAccess::Route::Route()
    : m_refused(true),
      m_refusal(QCoreApplication::translate("NetworkAccess", "Richiesta non fatta: nessuna rete configurata."))
{
}

NetworkAccess::Route NetworkAccess::Route::direct()
{
    Route route;
    route.m_refused = false;
    route.m_refusal.clear();
    return route;
}

NetworkAccess::Route NetworkAccess::Route::through(QNetworkProxy proxy)
{
    Route route = direct();
    route.m_proxy = std::move(proxy);
    return route;
}

NetworkAccess::Route NetworkAccess::Route::refused(QString reason, Refusal why)
{
    Route route;
    route.m_why = why;
    route.m_refusal = std::move(reason);
    return route;
}

std::optional<QNetworkProxy> NetworkAccess::Route::proxy() const
{
    if (isRefused())
        return std::nullopt;
    return m_proxy;
}

std::optional<QNetworkProxy> NetworkAccess::Route::proxyToward(const QString &host, quint16 port) const
{
    if (isRefused())
        return std::nullopt;
    if (m_proxy.type() != QNetworkProxy::NoProxy && listNames(m_exceptions, host, port))
        return QNetworkProxy(QNetworkProxy::NoProxy);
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

NetworkAccess::Route NetworkAccess::Route::except(QString noProxy) const
{
    Route route = *this;
    route.m_exceptions = std::move(noProxy);
    return route;
}

bool NetworkAccess::Route::listNames(const QString &noProxy, const QString &host, quint16 port)
{
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return false;
    // The port of an entry: after the closing bracket of an IPv6 address,
    // else after the one colon of a name or an IPv4 address (a bare IPv6
    // address has several and no port).
    const auto portOf = [](QStringView text) -> std::optional<quint16> {
        bool ok = false;
        const uint number = text.toUInt(&ok);
        if (!ok || number == 0 || number > 65535)
            return std::nullopt;
        return quint16(number);
    };
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    for (QString entry : noProxy.toLower().split(separators, Qt::SkipEmptyParts)) {
        std::optional<quint16> entryPort;
        if (entry.startsWith(u'[')) {
            const qsizetype close = entry.indexOf(u']');
            if (close < 0)
                continue;
            const QStringView rest = QStringView(entry).mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(u':') || !(entryPort = portOf(rest.mid(1))))
                    continue;
            }
            entry = entry.mid(1, close - 1);
        } else if (entry.count(u':') == 1) {
            const qsizetype colon = entry.indexOf(u':');
            if (!(entryPort = portOf(QStringView(entry).mid(colon + 1))))
                continue;
            entry.truncate(colon);
        }
        if (entryPort && *entryPort != port)
            continue;
        if (entry == u"*")
            return true;
        if (entry.startsWith(u'*'))
            entry.remove(0, 1);
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry.isEmpty() || !name.endsWith(entry))
            continue;
        if (name.size() == entry.size() || name[name.size() - entry.size() - 1] == u'.')
            return true;
    }
    return false;
}

std::optional<NetworkAccess::Route::Connection> NetworkAccess::Route::connection(const QString &host, quint16 port,
                                                                                  bool tls, QObject *parent) const
{
    const std::optional<QNetworkProxy> proxy = proxyToward(host, port);
    if (!proxy)
        return std::nullopt;
    Connection connection;
    connection.host = host;
    connection.port = port;
    connection.socket = tls ? new QSslSocket(parent) : new QTcpSocket(parent);
    if (!tls && proxy->type() == QNetworkProxy::HttpProxy) {
        // A plain request goes to the HTTP proxy itself, which takes it in
        // absolute form (Qt's HTTP proxy for a socket only tunnels).
        connection.socket->setProxy(QNetworkProxy::NoProxy);
        connection.host = proxy->hostName();
        connection.port = proxy->port();
        connection.toHttpProxy = true;
        if (!proxy->user().isEmpty())
            connection.proxyAuthorization = "Basic " + (proxy->user() + u':' + proxy->password()).toUtf8().toBase64();
    } else {
        // Qt tunnels TLS through an HTTP proxy with CONNECT, answering its
        // challenge with the proxy's user and password, and speaks SOCKS5.
        connection.socket->setProxy(*proxy);
    }
    return connection;
}

QNetworkProxy NetworkAccess::Route::applicationProxy() const
{
    return isRefused() ? unreachableProxy() : m_proxy;
}

void NetworkAccess::Route::applyAsApplicationProxy() const
{
    QNetworkProxy::setApplicationProxy(applicationProxy());
}

bool NetworkAccess::Route::isApplicationProxy() const
{
    const QNetworkProxy now = QNetworkProxy::applicationProxy();
    const QNetworkProxy mine = applicationProxy();
    return now == mine && now.capabilities() == mine.capabilities();
}

bool NetworkAccess::Route::operator==(const Route &other) const
{
    return m_refused == other.m_refused && m_refusal == other.m_refusal && m_why == other.m_why
           && m_proxy == other.m_proxy && m_proxy.capabilities() == other.m_proxy.capabilities()
           && m_exceptions == other.m_exceptions;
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
        return Route();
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
