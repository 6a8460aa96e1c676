#pragma once

#include "base/NetworkAccess.h"
#include "platform/UserDefaults.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What the settings say about the network of the downloads: the speed limit
// and the proxy. The download engine gets them among its common arguments,
// the direct downloader and the stream copy from the download step; every
// one of them takes them from current(), so that all apply the same values.
struct NetworkSettings
{
    // The limit as the engine takes it ("--limit-rate NK"): whole kilobytes
    // of 1024 bytes per second (Settings::speedLimitKilobytes); none when
    // the limit is off or 0.
    std::optional<qint64> speedLimitKilobytes;
    // The proxy address as the user wrote it, trimmed of spaces and tabs;
    // empty when none.
    QString proxy;

    // The limit in bytes per second.
    std::optional<qint64> bytesPerSecond() const;

    bool operator==(const NetworkSettings &) const = default;

    // The settings as they are now.
    static NetworkSettings current(const UserDefaults &defaults);

    // Where the application's requests and connections go under this proxy
    // (see NetworkAccess): the one maker of the application's routes. None
    // set, straight to the site; an http:// address or a bare "host:port",
    // through that HTTP proxy; socks5:// and socks5h:// alike, through that
    // SOCKS5 proxy, which also resolves the host names (as the built-in
    // browser's engine has it). A user and password in the address are the
    // proxy's. Qt speaks to no other kind of proxy (https:// would need TLS
    // to the proxy itself, socks4:// is not offered): with one of those, or
    // with a text that names no proxy (Route::refusesTheText()), the route
    // refuses, with an Italian reason, so that nothing goes around the proxy.
    NetworkAccess::Route proxyRoute() const;
    // The route of the settings as they are at each call.
    static NetworkAccess::RouteSource proxyRoutes(const UserDefaults &defaults);
};
