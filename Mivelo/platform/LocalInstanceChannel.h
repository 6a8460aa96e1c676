#pragma once

#include "platform/InstanceRequest.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

// The way a second start reaches the running instance when there is no
// session bus: a local socket in the user's runtime folder. Each connection
// carries one request and one reply, each a 4-byte big-endian length
// followed by that many bytes of JSON (InstanceRequest::encoded()), at most
// InstanceRequest::maximumEncodedSize.
//
// The server accepts only peers of the same user (the socket is the user's
// only, and each peer's credentials are checked), drops a peer that sends
// more than the bound or nothing within connectionTimeout, and answers a
// request it cannot read with a failure. Main thread only.
class LocalInstanceChannel : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<InstanceReply(const InstanceRequest &)>;

    // A peer that does not complete its request in this time is dropped.
    static constexpr std::chrono::milliseconds connectionTimeout{5000};

    explicit LocalInstanceChannel(Handler handler, QObject *parent = nullptr);
    ~LocalInstanceChannel() override;

    // Listens at the path, replacing a socket file left by a process that
    // is gone. Call only while holding the instance lock.
    bool listen(const QString &socketPath);
    QString socketPath() const;

    // The client side: connects, sends, waits for the reply. A failure
    // (nobody listening, no answer in time, a reply that cannot be read)
    // gives none; `connected` tells whether the request went out.
    static std::optional<InstanceReply> send(const QString &socketPath, const InstanceRequest &request,
                                             std::chrono::milliseconds timeout, bool *connected = nullptr);

    // The frame of one message.
    static QByteArray frame(const QByteArray &payload);

    // Whether the peer on the other end of a connected socket runs as this
    // process's user.
    static bool isSameUser(const QLocalSocket &socket);

private:
    void accept();
    void serve(QLocalSocket *socket);

    Handler m_handler;
    QLocalServer *m_server = nullptr;
};
