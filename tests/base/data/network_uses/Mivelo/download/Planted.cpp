// Network uses made by hand, one on each line below.

void plant(QObject *parent, const QString &host, const QString &reason)
{
    QNetworkAccessManager manager;
    auto *other = new QNetworkAccessManager(parent);
    auto *socket = new QTcpSocket(parent);
    auto *secure = new QSslSocket(parent);
    QSslSocket reader;
    auto owned = std::make_unique<QTcpSocket>();
    QUdpSocket datagrams;
    const QNetworkProxy made = QNetworkProxy(QNetworkProxy::Socks5Proxy, host, 1080);
    QNetworkProxy upstream(QNetworkProxy::HttpProxy, host, 3128);
    QNetworkProxy none;
    std::optional<QNetworkProxy> straight = QNetworkProxy::NoProxy;
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    socket->setProxy(upstream);
    QNetworkProxy::setApplicationProxy(none);
    other->setProxyFactory(nullptr);
    NetworkAccess network([] { return NetworkAccess::Route::direct(); });
    const NetworkAccess::Route route = NetworkAccess::Route::through(upstream);
    const NetworkAccess::Route closed = NetworkAccess::Route::refused(reason);
}

QNetworkProxy::ProxyType plainKind()
{
    return QNetworkProxy::HttpProxy;
}

class Relay : public QTcpSocket
{
};

class Requests : public QNetworkAccessManager
{
};
