// Stands for the file that makes the routes and their connections.

QTcpSocket *open(const QNetworkProxy &proxy, bool tls, QObject *parent)
{
    QTcpSocket *socket = tls ? new QSslSocket(parent) : new QTcpSocket(parent);
    socket->setProxy(proxy);
    return socket;
}
