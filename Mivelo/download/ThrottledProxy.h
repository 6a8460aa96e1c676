#pragma once

#include <QString>
#include <QThread>
#include <QUrl>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>

// A small HTTP proxy on 127.0.0.1 that holds what passes through it to a
// speed limit: FFmpeg, which has no limit of its own, reads a stream through
// it (its "-http_proxy" option, which carries the playlist, the segments and
// the keys alike).
//
// Each connection carries one request: a CONNECT tunnel (https) or a plain
// http request in absolute form. Without an upstream proxy the relay
// connects to the server itself, opens the tunnel or sends the request on
// in origin form; with one, it sends every request to that HTTP proxy
// instead, with the upstream's credentials, so that the user's proxy is
// never bypassed. Requests go on with "Connection: close": a client asks a
// new connection for its next request. Every byte that comes back, on all
// connections together, is taken from one TransferThrottle; a server's
// socket holds no more than a quarter of a second of the limit, so the
// network is read no faster than the limit allows.
//
// Only a client that gives the relay's own credentials (those in address())
// is served; others are asked for them (407): no other program can use the
// relay, nor the upstream's credentials through it.
//
// The relay works on a thread of its own from its construction to its
// destruction, which ends every connection.
class ThrottledProxy
{
public:
    // Starts listening at a free port. `bytesPerSecond` is above 0;
    // `upstream`, when given, is an "http://" proxy address, with a user and
    // password when it needs them. Throws GenericError when it cannot listen.
    ThrottledProxy(qint64 bytesPerSecond, std::optional<QUrl> upstream);
    ~ThrottledProxy();

    ThrottledProxy(const ThrottledProxy &) = delete;
    ThrottledProxy &operator=(const ThrottledProxy &) = delete;

    // The relay as a proxy address with its credentials:
    // "http://USER:TOKEN@127.0.0.1:PORT", the token new for every relay.
    QString address() const { return m_address; }

    // The bytes passed back to the clients so far. Any thread.
    qint64 bytesRelayed() const { return m_relayed->load(); }

private:
    class Worker;

    QThread m_thread;
    Worker *m_worker = nullptr;
    QString m_address;
    std::shared_ptr<std::atomic<qint64>> m_relayed = std::make_shared<std::atomic<qint64>>(0);
};
