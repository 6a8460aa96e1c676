#pragma once

#include "base/NetworkAccess.h"

#include <QString>
#include <QThread>
#include <QUrl>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// A small HTTP proxy on 127.0.0.1 that holds what passes through it to a
// speed limit: FFmpeg, which has no limit of its own, reads a stream through
// it (its "-http_proxy" option, which carries the playlist, the segments and
// the keys alike). Without a limit it only sends each request the way its
// route says, for a route that reaches some hosts without its proxy (a
// "no_proxy" list, NetworkAccess::Route::except()), which FFmpeg would read
// in its own way.
//
// Each connection carries one request: a CONNECT tunnel (https) or a plain
// http request in absolute form. The relay connects where its route says
// (NetworkAccess::Route::connection()): straight to the server, where it
// opens the tunnel or sends the request on in origin form; or to the
// route's HTTP proxy, which gets every request with the proxy's
// credentials, so that the user's proxy is never bypassed, except for the
// hosts the route's "no_proxy" list names. Requests go on with
// "Connection: close": a client asks a new connection for its next
// request. Every byte that comes back, on all connections together, is
// taken from one TransferThrottle; a server's socket holds no more than a
// quarter of a second of the limit, so the network is read no faster than
// the limit allows.
//
// Only a client that gives the relay's own credentials (those in address())
// is served; others are asked for them (407): no other program can use the
// relay, nor the upstream's credentials through it.
//
// A connection on which nothing has moved for Options::idleTimeout is ended
// (one whose answer only waits for the limit is not idle), and no more than
// Options::maxLinks are served at once: the next ones are answered 503.
//
// The relay works on a thread of its own from its construction to its
// destruction, which ends every connection.
class ThrottledProxy
{
public:
    // How long a connection may stay without traffic.
    static constexpr std::chrono::milliseconds defaultIdleTimeout{30'000};
    // How many connections are served at once.
    static constexpr int defaultMaxLinks = 32;

    struct Options
    {
        // Tests shorten these.
        std::chrono::milliseconds idleTimeout = defaultIdleTimeout;
        int maxLinks = defaultMaxLinks;
    };

    // What went wrong between the relay and the upstream proxy.
    enum class UpstreamTrouble {
        none,
        unreachable, // no connection to it (nothing listening, no such host, no answer)
        refused,     // it answered 407: wrong or missing credentials
    };

    // Starts listening at a free port. `bytesPerSecond`, when given, is
    // above 0; none: no limit. `route` is where the requests go
    // (NetworkSettings::proxyRoute(), with the stream copy's "no_proxy"
    // list); a route that refuses answers every request 403. Throws
    // GenericError when it cannot listen.
    ThrottledProxy(std::optional<qint64> bytesPerSecond, NetworkAccess::Route route, Options options);
    ~ThrottledProxy();

    ThrottledProxy(const ThrottledProxy &) = delete;
    ThrottledProxy &operator=(const ThrottledProxy &) = delete;

    // The relay as a proxy address with its credentials:
    // "http://USER:TOKEN@127.0.0.1:PORT", the token new for every relay.
    QString address() const { return m_address; }

    // The bytes passed back to the clients so far. Any thread.
    qint64 bytesRelayed() const { return m_relayed->load(); }

    // The first trouble met with the route's proxy; none when all went
    // well or there is no proxy. Any thread.
    UpstreamTrouble upstreamTrouble() const { return UpstreamTrouble(m_trouble->load()); }

private:
    class Worker;

    QThread m_thread;
    Worker *m_worker = nullptr;
    QString m_address;
    std::shared_ptr<std::atomic<qint64>> m_relayed = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<int>> m_trouble = std::make_shared<std::atomic<int>>(int(UpstreamTrouble::none));
};
