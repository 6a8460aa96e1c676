// Network uses that take their route from the proxy setting.

class Fetch
{
    QTcpSocket *m_socket = nullptr;
};

void fetch(QObject *parent, const QUrl &url, QTcpServer *server)
{
    const NetworkAccess::Route route = NetworkSettings::current(UserDefaults::standard()).proxyRoute();
    const std::optional<NetworkAccess::Route::Connection> connection = route.connection(url.host(), 443, true, parent);
    auto *secure = qobject_cast<QSslSocket *>(connection->socket);
    secure->connectToHostEncrypted(connection->host, connection->port);
    std::optional<QNetworkProxy> proxy = route.proxy();
    if (proxy && proxy->type() == QNetworkProxy::NoProxy)
        return;
    while (QTcpSocket *client = server->nextPendingConnection())
        client->abort();
    NetworkAccess network(NetworkSettings::proxyRoutes(UserDefaults::standard()));
}
