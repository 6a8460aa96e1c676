#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Fetches a page again as the site sends it, with the browser's cookies for
// that page, for the page-source window and its save button.
//
// Only the cookies that belong to the address are sent (domain, path,
// Secure, expiry), in a session of its own that keeps no cookie, cache or
// credential: cookies the answer sets are dropped. Redirects are followed
// here, at most maxRedirects of them: at every hop the cookies are chosen
// again, so they go only to the host they were chosen for, and a Secure
// cookie never goes over plain http. Any HTTP status gives its body; a
// transport failure, a time-out, an address that is not http or https, or
// an empty body give nothing.
//
// The body is decoded with the charset the answer names (UTF-8 and Latin-1
// directly, every other known charset through ICU), UTF-8 when it names none
// or an unknown one, and as UTF-8 with replacement characters when the bytes
// do not fit the charset.
//
//   const auto html = co_await PageSourceFetch::fetch(address, cookies);
class PageSourceFetch
{
public:
    PageSourceFetch() = delete;

    // A transfer that stays silent this long fails.
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};
    // A longer chain of redirects fails.
    static constexpr int maxRedirects = 10;
    static constexpr const char *acceptHeader = "text/html,application/xhtml+xml,*/*;q=0.8";

    // Whether the cookie belongs in a request for the address at `now`.
    static bool cookieMatches(
        const QNetworkCookie &cookie, const QUrl &address, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The matching cookies, in their order.
    static QList<QNetworkCookie> cookiesFor(const QList<QNetworkCookie> &cookies, const QUrl &address);

    static QCoro::Task<std::optional<QString>> fetch(
        QUrl address, QList<QNetworkCookie> cookies, std::chrono::milliseconds timeout = defaultTimeout);

    // The body as text under the charset of a Content-Type header value.
    static QString decode(const QByteArray &body, const QByteArray &contentType);
    // The charset a Content-Type header value names, lower-cased; empty when none.
    static QByteArray charsetOf(const QByteArray &contentType);
};
