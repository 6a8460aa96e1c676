#pragma once

#include "base/NetworkAccess.h"

#include <QCoreApplication>
#include <QString>

// The footer of the Advanced pane's network section: what the speed limit
// and the proxy apply to, which kinds of proxy each part of the application
// takes, what each reaches without the proxy (the downloads FFmpeg copies:
// the hosts of the environment's no_proxy; the browser's pages: loopback and
// link-local addresses; Mivelo's own requests: nothing), and, while the proxy written in the setting keeps the application's own
// requests from being made, why.
class NetworkFooter
{
    Q_DECLARE_TR_FUNCTIONS(NetworkFooter)

public:
    NetworkFooter() = delete;

    // The footer under the route of the proxy setting as it is now
    // (NetworkSettings::proxyRoute).
    static QString text(const NetworkAccess::Route &route);
};
