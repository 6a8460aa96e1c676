/*
 * Carries one request and one reply over a local socket, for both ends. On the server side,
 * listen() opens the socket, accept() turns away peers of other users, and serve() gathers bytes
 * until a frame is whole, hands the decoded request to the handler and writes the reply back.
 * send() is the blocking client side, which needs no instance of the class. Both ends rely on
 * frame() for writing and announcedLength() for reading the prefix.
 */
#include "platform/LocalInstanceChannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr qsizetype lengthSize = 4;

// The length announced by a frame's first four bytes; none when it is
// beyond the bound.
std::optional<qsizetype> announcedLength(const QByteArray &buffer)
{
    // Reads four bytes without looking at the size, so callers first make sure that the buffer
    // holds at least lengthSize.
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(InstanceRequest::maximumEncodedSize))
        return std::nullopt;
    return qsizetype(length);
}

} // namespace

LocalInstanceChannel::LocalInstanceChannel(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

LocalInstanceChannel::~LocalInstanceChannel() = default;

QByteArray LocalInstanceChannel::frame(const QByteArray &payload)
{
    QByteArray framed(lengthSize, Qt::Uninitialized);
    // A 300-byte payload gets the prefix 00 00 01 2C, and its frame is 304 bytes long.
    qToBigEndian<quint32>(quint32(payload.size()), framed.data());
    return framed + payload;
}

bool LocalInstanceChannel::isSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const int descriptor = int(socket.socketDescriptor());
    // A socket without a descriptor, or one whose credentials cannot be had, counts as another
    // user's.
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
}

bool LocalInstanceChannel::listen(const QString &socketPath)
{
    delete m_server;
    m_server = new QLocalServer(this);
    // Has to come before listen(), which creates the socket file with these permissions.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the instance lock: a socket file there is left over.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        qWarning("The local instance socket %s cannot listen: %s", qPrintable(socketPath),
                 qPrintable(m_server->errorString()));
        // Back to null, so that socketPath() answers with an empty string after a failure.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LocalInstanceChannel::accept);
    return true;
}

QString LocalInstanceChannel::socketPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void LocalInstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!isSameUser(*socket)) {
            qWarning("A process of another user reached the instance socket; it is refused.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void LocalInstanceChannel::serve(QLocalSocket *socket)
{
    // The timer is the socket's child and goes with it, so it cannot fire for a deleted socket.
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // The time runs from the connection, not from the last byte: a peer that sends slowly gains
    // nothing.
    timer->start(connectionTimeout);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

    // A frame may arrive in pieces over several readyRead signals; the lambda keeps the bytes
    // between them.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, timer] {
        buffer->append(socket->readAll());
        if (buffer->size() < lengthSize)
            return;
        const std::optional<qsizetype> length = announcedLength(*buffer);
        // Bytes past the frame are refused like a length beyond the bound: with 10 announced, 14
        // bytes are a whole request and 15 drop the peer.
        if (!length || buffer->size() > lengthSize + *length) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (buffer->size() < lengthSize + *length)
            return;
        // From here the handler may take longer than connectionTimeout, and later bytes cannot
        // start it a second time.
        timer->stop();
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        const std::optional<InstanceRequest> request = InstanceRequest::decoded(buffer->mid(lengthSize));
        // The handler may run a nested event loop: the peer may be gone after it.
        const QPointer<QLocalSocket> held(socket);
        InstanceReply reply;
        if (!request)
            reply = InstanceReply::failure(tr("Mivelo non ha capito la richiesta."));
        else if (!request->isWithinBounds())
            reply = InstanceReply::failure(tr("La richiesta è troppo grande: al massimo %1 indirizzi di %2 caratteri "
                                              "ciascuno.")
                                               .arg(InstanceRequest::maximumURIs)
                                               .arg(InstanceRequest::maximumTextLength));
        else
            reply = m_handler ? m_handler(*request) : InstanceReply::success();
        if (!held)
            return;
        socket->write(frame(reply.encoded()));
        // Closes only once the pending reply is written; the disconnected signal then deletes the
        // socket.
        socket->disconnectFromServer();
    });
}

std::optional<InstanceReply> LocalInstanceChannel::send(const QString &socketPath, const InstanceRequest &request,
                                                        std::chrono::milliseconds timeout, bool *connected)
{
    if (connected)
        *connected = false;
    // One deadline spans all the waits: of 1000 ms, 300 spent connecting leave about 700 for the
    // rest.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    // Set before the request is written, so true without a reply means that the failure came after
    // connecting.
    if (connected)
        *connected = true;
    socket.write(frame(request.encoded()));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray buffer;
    for (;;) {
        if (buffer.size() >= lengthSize) {
            const std::optional<qsizetype> length = announcedLength(buffer);
            if (!length)
                return std::nullopt;
            if (buffer.size() >= lengthSize + *length)
                return InstanceReply::decoded(buffer.mid(lengthSize, *length));
        }
        if (deadline.hasExpired())
            return std::nullopt;
        // At least 1 ms, as the deadline may run out between the check above and this call.
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // A failed wait may mean a closed connection, and the server closes right after its
            // reply, so the last bytes are gathered before giving up.
            buffer.append(socket.readAll());
            if (socket.state() != QLocalSocket::ConnectedState && buffer.size() < lengthSize)
                return std::nullopt;
            if (socket.state() != QLocalSocket::ConnectedState) {
                const std::optional<qsizetype> length = announcedLength(buffer);
                if (length && buffer.size() >= lengthSize + *length)
                    return InstanceReply::decoded(buffer.mid(lengthSize, *length));
                return std::nullopt;
            }
            continue;
        }
        buffer.append(socket.readAll());
    }
}
