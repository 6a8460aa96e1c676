#pragma once

#include "base/NetworkAccess.h"

#include <QList>
#include <QNetworkCookie>

#include <memory>

// The one network session of page analysis (page fetches, probes, capped
// downloads) and of the browser library's icon fetches. It keeps nothing:
// no cookies (its cookie jar takes none), no cache and no credentials on
// disk. Its requests follow the proxy setting of the standard store as it
// is when each is made. Created on first use and kept until the process
// ends; it lives on the main thread and is used only there.
NetworkAccess *ephemeralSession();

// A session like ephemeralSession() that sends `cookies` (those given to the
// download engine) where each belongs, by its domain, path and secure flag,
// also after a redirect to another site, and takes none from the answers.
// For a request of the application's own that must read what the engine's
// requests read. Used on the main thread; the caller owns it.
std::unique_ptr<NetworkAccess> sessionWithCookies(const QList<QNetworkCookie> &cookies);
