#pragma once

#include <QString>

// The one user agent sent with every request the application makes and
// given to the tools: that of desktop Safari.
inline QString safariUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                          "(KHTML, like Gecko) Version/27.0 Safari/605.1.15");
}
