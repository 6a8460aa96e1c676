#include "base/HandOff.h"

#include <QByteArray>
#include <QUrl>

namespace HandOff {

bool isWebPageAddress(const QString &text)
{
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !parsed.host().isEmpty();
}

std::optional<QString> url(Host host, const QString &pageAddress)
{
    if (!isWebPageAddress(pageAddress))
        return std::nullopt;
    // Everything but the unreserved characters is escaped, so "%", "&", "=",
    // "#", "+", spaces and non-ASCII characters all come back as they were.
    const QByteArray value = QUrl::toPercentEncoding(pageAddress);
    const QLatin1String name = host == Host::browse ? QLatin1String("browse") : QLatin1String("download");
    return QStringLiteral("mivelo://") + name + QStringLiteral("?url=") + QString::fromLatin1(value);
}

} // namespace HandOff
