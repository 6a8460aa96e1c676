/*
 * Checks a page address and wraps it, percent-encoded, in a mivelo link, as text or as a QUrl
 * parsed from that text. An address that fails the check gives no link in either form.
 */
#include "base/HandOffURL.h"

bool HandOffURL::isWebAddress(const QString &text)
{
    // The tolerant parse may mend the address, but only for this check: make() encodes the text as
    // given.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<QString> HandOffURL::make(Host host, const QString &pageAddress)
{
    if (!isWebAddress(pageAddress))
        return std::nullopt;
    // Unreserved characters stay; everything else, "%" included, is encoded.
    const QByteArray value = pageAddress.toUtf8().toPercentEncoding();
    const QLatin1String prefix =
        host == Host::browse ? QLatin1String("mivelo://browse?url=") : QLatin1String("mivelo://download?url=");
    // An escape already in the address is encoded again: "%20" becomes "%2520", which decodes back
    // to "%20".
    return prefix + QString::fromLatin1(value);
}

std::optional<QUrl> HandOffURL::makeURL(Host host, const QString &pageAddress)
{
    const std::optional<QString> text = make(host, pageAddress);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
