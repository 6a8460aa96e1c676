/*
 * Requests an address over HTTP and returns the body as text, following redirects by hand. fetch()
 * narrows the given cookies once through cookiesFor(), then loops: each round builds a request,
 * adds the cookies that host and scheme allow, waits for the reply, and either moves to the
 * redirect's target or hands the body to decode(). The matching and decoding functions keep no
 * state between calls.
 */
#include "browser/PageSourceFetch.h"

#include "base/NetworkAccess.h"
#include "base/UserAgent.h"
#include "base/WebAddress.h"
#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <unicode/ucnv.h>

#include <limits>
#include <memory>

namespace {

// The host as it goes over the wire (ASCII, IDN in its ACE form), lower-cased.
QString wireHost(const QUrl &address)
{
    return address.host(QUrl::FullyEncoded).toLower();
}

// toAce() gives an empty result for a domain it cannot convert; the lower-cased original then
// stands in, so the comparison with the host still has a value.
QString aceDomain(const QString &domain)
{
    const QByteArray ace = QUrl::toAce(domain);
    return ace.isEmpty() ? domain.toLower() : QString::fromLatin1(ace).toLower();
}

// Other 3xx statuses, such as 304, count as final answers.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Two cookies become "a=1; b=2"; no cookies give an empty header, which fetch() does not send.
QByteArray cookieHeader(const QList<QNetworkCookie> &cookies)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : cookies) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}

// The IANA name ICU knows the charset by; empty when it is no IANA name.
QByteArray ianaName(const QByteArray &charset)
{
    if (charset.isEmpty())
        return {};
    UErrorCode error = U_ZERO_ERROR;
    // Aliases come out as one spelling, for example "latin1" as "ISO-8859-1", which lets decode()
    // compare names directly. ICU owns the returned string, so it is copied below.
    const char *name = ucnv_getStandardName(charset.constData(), "IANA", &error);
    if (U_FAILURE(error) || !name)
        return {};
    return QByteArray(name);
}

// Decodes strictly through ICU; nothing when a byte sequence does not fit.
std::optional<QString> decodeWithICU(const QByteArray &body, const QByteArray &charset)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter *)> converter(
        ucnv_open(charset.constData(), &error), ucnv_close);
    if (U_FAILURE(error) || !converter)
        return std::nullopt;
    // By default ICU puts a substitute character for bad bytes; stopping turns them into an error,
    // so decode() can fall back to UTF-8.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // ICU takes sizes as int32_t, so a body too large for that is refused before the casts below.
    if (U_FAILURE(error) || body.size() > std::numeric_limits<int32_t>::max() / 2)
        return std::nullopt;
    // The first pass has no buffer and only measures. Overflow is therefore the expected status
    // here, not a failure.
    const int32_t length = ucnv_toUChars(converter.get(), nullptr, 0, body.constData(), int32_t(body.size()), &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    // ICU functions return at once when handed a failed status, so the overflow from measuring has
    // to be cleared before the second pass.
    error = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter.get());
    ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), length + 1, body.constData(),
        int32_t(body.size()), &error);
    if (U_FAILURE(error))
        return std::nullopt;
    return text;
}

} // namespace

// A domain with a leading dot covers the host itself and its subdomains; one without covers that
// exact host alone. Domain, Secure, expiry and path must all fit.
bool PageSourceFetch::cookieMatches(const QNetworkCookie &cookie, const QUrl &address, const QDateTime &now)
{
    const QString host = wireHost(address);
    if (host.isEmpty())
        return false;
    const QString domain = cookie.domain().toLower();
    if (domain.startsWith(u'.')) {
        const QString parent = aceDomain(domain.mid(1));
        if (parent.isEmpty() || (host != parent && !host.endsWith(u'.' + parent)))
            return false;
    } else if (domain.isEmpty() || host != aceDomain(domain)) {
        return false;
    }
    if (cookie.isSecure() && address.scheme().toLower() != u"https")
        return false;
    // A cookie without an expiry date has an invalid one and counts as a session cookie, so it
    // passes.
    if (cookie.expirationDate().isValid() && cookie.expirationDate() < now)
        return false;

    QString path = address.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    QString cookiePath = cookie.path();
    if (cookiePath.isEmpty())
        cookiePath = QStringLiteral("/");
    if (path == cookiePath)
        return true;
    // The added slash keeps the match on whole path segments: "/docs" fits "/docs/a" but not
    // "/docsets".
    if (!cookiePath.endsWith(u'/'))
        cookiePath += u'/';
    return path.startsWith(cookiePath);
}

QList<QNetworkCookie> PageSourceFetch::cookiesFor(const QList<QNetworkCookie> &cookies, const QUrl &address)
{
    // One moment serves the whole list, so two cookies with the same expiry are judged alike.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie &cookie : cookies) {
        if (cookieMatches(cookie, address, now))
            kept.append(cookie);
    }
    return kept;
}

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first wait.
QCoro::Task<std::optional<QString>> PageSourceFetch::fetch(
    QUrl address, QList<QNetworkCookie> cookies, std::chrono::milliseconds timeout)
{
    if (!address.isValid() || !hasWebScheme(address) || wireHost(address).isEmpty())
        co_return std::nullopt;
    const QString firstHost = wireHost(address);
    const QList<QNetworkCookie> chosen = cookiesFor(cookies, address);

    // A session of this fetch alone, through the proxy of the settings;
    // requests neither read nor fill its cookie jar, and it has no cache.
    NetworkAccess network(NetworkSettings::proxyRoutes(UserDefaults::standard()));
    QUrl url = address;
    // Hop counts the redirects already followed. With a limit of 10, hops 0 to 10 make up to 11
    // requests, and a redirect answered to the last one fails.
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setTransferTimeout(int(timeout.count()));
        // Qt must not follow redirects itself, or the choice of cookies below would be skipped for
        // the later hops.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
        request.setRawHeader("Accept", acceptHeader);

        // The cookies go to the host they were chosen for, and Secure ones
        // only over https, on every hop.
        QList<QNetworkCookie> sent;
        // The test is against the first host, not the previous one: a chain that leaves for
        // another host and comes back sends cookies again on its return.
        if (wireHost(url) == firstHost) {
            const bool https = url.scheme().toLower() == u"https";
            for (const QNetworkCookie &cookie : chosen) {
                if (https || !cookie.isSecure())
                    sent.append(cookie);
            }
        }
        if (!sent.isEmpty())
            request.setRawHeader("Cookie", cookieHeader(sent));

        // Declared after the network object, the reply is destroyed before it, and also on each
        // continue and early return.
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
            network.get(request), [](QNetworkReply *r) { delete r; });
        co_await qCoro(reply.get()).waitForFinished();

        // No status means that no HTTP answer came, as with a failed connection.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            co_return std::nullopt;
        // A redirect status without a Location header is treated as a final answer and its body is
        // returned.
        if (isRedirectStatus(status.toInt()) && reply->hasRawHeader("Location")) {
            if (hop >= maxRedirects)
                co_return std::nullopt;
            const QUrl next
                = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed(), QUrl::TolerantMode));
            if (!next.isValid() || !hasWebScheme(next) || wireHost(next).isEmpty())
                co_return std::nullopt;
            url = next;
            continue;
        }
        const QString text = decode(reply->readAll(), reply->rawHeader("Content-Type"));
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    }
}

QByteArray PageSourceFetch::charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 to skip the media type. The first charset parameter wins: text/html;
    // Charset="UTF-8" gives utf-8.
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const QByteArray part = parts[k].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed().toLower();
    }
    return {};
}

QString PageSourceFetch::decode(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray name = ianaName(charsetOf(contentType));
    // Latin-1 maps each byte to the character of the same number, so this cannot fail and needs no
    // fallback.
    if (name == "ISO-8859-1")
        return QString::fromLatin1(body);
    if (!name.isEmpty() && name != "UTF-8") {
        // When ICU cannot open the charset or the bytes do not fit it, control falls through to
        // UTF-8 below.
        if (const std::optional<QString> text = decodeWithICU(body, name))
            return *text;
    }
    // UTF-8, named or not; bytes that are no UTF-8 become U+FFFD.
    return QString::fromUtf8(body);
}
