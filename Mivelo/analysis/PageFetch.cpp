/*
 * Downloads the page at an address and turns its bytes into text, or reports that the address is
 * media instead. fetchPage() drives it: it classifies the address, sends the request built by
 * pageRequest(), then alternates between draining the reply and waiting for its next event until
 * the reply ends, the size limit is reached or the head names a media type. What was read then
 * goes through decodePage(), which picks a charset by byte order mark, declaration or inspection
 * of the bytes. The only state shared between calls here is the atomic timeout, read as each
 * request is built.
 */
#include "analysis/PageFetch.h"

#include "analysis/EphemeralSession.h"
#include "analysis/HTMLMediaScanner.h"
#include "analysis/NextReplyEvent.h"
#include "base/NetworkError.h"
#include "base/UserAgent.h"
#include "base/WebAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <memory>

namespace {

// In milliseconds. Atomic so that setTimeout() and timeout() may be called from different threads;
// a change affects requests built afterwards, not one already running.
std::atomic<qint64> currentTimeout{PageFetch::defaultTimeout.count()};

// How much the network layer may hold for us before we read it.
constexpr qint64 replyBufferSize = 1 << 20;

// The characters of the bytes 0x80 to 0x9F in Windows-1252 (the rest are
// Latin-1's); the five bytes it leaves undefined stand for themselves, as in
// browsers.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Cannot fail, since every byte has exactly one character: 0x93 is entry 0x13 of the table,
// U+201C, while 0xE9 lies outside it and stays U+00E9. This makes it the last resort of
// decodePage().
QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        // char may be signed, in which case 0x93 would be negative and miss the range test below.
        const uchar c = uchar(byte);
        *out++ = QChar(c >= 0x80 && c < 0xA0 ? windows1252High[c - 0x80] : char16_t(c));
    }
    return text;
}

// Whether the bytes are UTF-8; a character cut at the end (a page cut at
// the size limit) does not count against them.
bool isUtf8(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const uchar lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length;
        char32_t code;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte characters start at
        // 0xC2. Continuation bytes (0x80 to 0xBF) and leads above 0xF4 fall through to the
        // rejection.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        for (qsizetype k = 1; k < length; ++k) {
            if (i + k >= size)
                return true; // cut at the end
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: for C3 A9, 0x03 becomes 0xC0, and with 0x29 it
            // gives 0xE9. The finished code is what exposes bad forms: E0 80 80 yields 0, below
            // 0x800, and F4 90 80 80 yields 0x110000.
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        // No overlong forms, surrogates or code points beyond Unicode.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// The charset named in a media type's or meta tag's parameters.
std::optional<QString> charsetIn(const QString &text)
{
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([a-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charset.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Lower case because decodedAs() compares names exactly. From "text/html; charset="UTF-8""
    // this gives "utf-8": the quote is skipped before the group and ends it after.
    return match.captured(1).toLower();
}

// The charset a page's first 1024 bytes declare in a meta tag.
std::optional<QString> declaredInPage(const QByteArray &body)
{
    // Latin-1 maps each byte to one character, so ASCII tags can be searched before the real
    // charset is known.
    const QString head = QString::fromLatin1(body.left(1024));
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        // The whole tag is searched, so both a charset attribute and a "charset=" inside a content
        // attribute are found. Tags without one are passed over.
        if (const auto name = charsetIn(it.next().captured(0)))
            return name;
    }
    return std::nullopt;
}

// The text in a named charset; nothing when this system cannot decode it.
std::optional<QString> decodedAs(const QString &name, const QByteArray &bytes)
{
    // The Latin-1 and ASCII names are read as Windows-1252 too, so bytes 0x80 to 0x9F become its
    // printable characters instead of control codes.
    static const QStringList western = {
        QStringLiteral("windows-1252"), QStringLiteral("cp1252"), QStringLiteral("x-cp1252"),
        QStringLiteral("iso-8859-1"),   QStringLiteral("iso8859-1"), QStringLiteral("iso_8859-1"),
        QStringLiteral("latin1"),       QStringLiteral("l1"),     QStringLiteral("us-ascii"),
        QStringLiteral("ascii"),        QStringLiteral("cp819"),  QStringLiteral("ibm819"),
    };
    if (western.contains(name))
        return fromWindows1252(bytes);
    // A page cannot really be in UTF-16 when its code says so in ASCII.
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8") || name.startsWith(QLatin1String("utf-16")))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(bytes);
}

} // namespace

// A byte order mark outranks every declaration and is cut off before decoding, so it does not
// appear in the text. An empty body gives an empty text.
QString PageFetch::decodePage(const QByteArray &body, const QString &contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    if (body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(body.startsWith("\xFE\xFF") ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        return decoder.decode(body.mid(2));
    }
    // The header's charset is tried before the page's own. A name the system cannot decode does
    // not end the search: the next one gets its turn, then the inspection of the bytes.
    for (const std::optional<QString> &name : {charsetIn(contentType), declaredInPage(body)}) {
        if (!name)
            continue;
        if (std::optional<QString> text = decodedAs(*name, body))
            return *text;
    }
    return isUtf8(body) ? QString::fromUtf8(body) : fromWindows1252(body);
}

std::chrono::milliseconds PageFetch::timeout()
{
    return std::chrono::milliseconds(currentTimeout.load());
}

void PageFetch::setTimeout(std::chrono::milliseconds timeout)
{
    currentTimeout.store(timeout.count());
}

// The redirect policy follows redirects but refuses one from https to http. The transfer timeout
// limits idle time, not the length of the whole download.
QNetworkRequest PageFetch::pageRequest(const QUrl &url, bool prefersItalian)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout().count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,*/*;q=0.8");
    request.setRawHeader("Accept-Language", prefersItalian ? "it-IT,it;q=0.9,en;q=0.8" : "en-US,en;q=0.9");
    return request;
}

std::optional<MediaKind> PageFetch::mediaKindOfType(const QString &contentType)
{
    // Parameters are dropped first: "Audio/MPEGURL; charset=utf-8" is tested as "audio/mpegurl".
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const bool isMedia = type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/"))
                         || type.contains(QLatin1String("mpegurl")) || type.contains(QLatin1String("dash+xml"));
    if (!isMedia)
        return std::nullopt;
    // Tested before the general case, because "audio/mpegurl" also starts with "audio/" and would
    // otherwise count as a direct file.
    if (type.contains(QLatin1String("mpegurl")))
        return MediaKind::hls;
    if (type.contains(QLatin1String("dash")))
        return MediaKind::dash;
    return MediaKind::direct;
}

// The parameters are taken by value because the coroutine still uses them after suspending, when
// the caller's arguments may be gone.
QCoro::Task<PageFetch::Page> PageFetch::fetchPage(QUrl url, bool prefersItalian, CancellationToken token)
{
    // An address already recognized as media is answered without any request, ahead of the scheme
    // and cancellation checks.
    if (const auto kind = HTMLMediaScanner::classify(url))
        co_return Page::media(url, *kind);
    // Only web addresses are fetched: the network layer would also read
    // local files and data addresses.
    if (!url.isValid() || !hasWebScheme(url))
        throw NetworkError(QNetworkReply::ProtocolUnknownError, QStringLiteral("Not an http or https address"));
    token.throwIfCancelled();

    const NextReplyEvent::OwnedReply reply(ephemeralSession()->get(pageRequest(url, prefersItalian)));
    // With a bounded buffer the network layer stops reading once it is full, so the loop below has
    // to keep draining it for the transfer to go on.
    reply->setReadBufferSize(replyBufferSize);
    QPointer<QNetworkReply> guardedReply(reply.get());
    const CancellationToken::Registration onCancel(token, [guardedReply] {
        // Queued, so the abort runs from the event loop of the reply's thread and not inside the
        // call that cancels. The pointer is tested again there because the reply may have been
        // destroyed meanwhile.
        QMetaObject::invokeMethod(guardedReply, [guardedReply] {
            if (guardedReply)
                guardedReply->abort();
        }, Qt::QueuedConnection);
    });

    QByteArray body;
    body.reserve(initialCapacity);
    bool headSeen = false;
    bool stopped = false; // we ended the transfer: media answer or size limit
    std::optional<MediaKind> mediaKind;
    for (;;) {
        // A redirect's answer has a status and perhaps a content type of its own; judging it would
        // classify the wrong resource. Once the final head is seen it is not examined again.
        if (!headSeen && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
            && !NextReplyEvent::isFollowingRedirect(*reply)) {
            headSeen = true;
            mediaKind = mediaKindOfType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
            if (mediaKind) {
                stopped = true;
                reply->abort();
                break;
            }
        }
        // Each read is capped at the room left, so the body never grows past sizeLimit.
        while (reply->bytesAvailable() > 0 && body.size() < sizeLimit)
            body += reply->read(std::min<qint64>(reply->bytesAvailable(), sizeLimit - body.size()));
        if (body.size() >= sizeLimit) {
            stopped = true;
            reply->abort();
            break;
        }
        // Checked only after draining, so bytes that arrive together with the end of the transfer
        // are kept.
        if (reply->isFinished())
            break;
        NextReplyEvent event(reply.get());
        co_await event;
    }

    // Must come before the error check: an abort by onCancel leaves the same
    // OperationCanceledError as an idle timeout and would be reported as one. A page that finished
    // just before the cancellation is discarded too.
    if (token.isCancelled())
        throw CancellationError();
    // After redirects the reply's address differs from the requested one, and the result carries
    // the address that actually answered.
    const QUrl finalURL = reply->url().isValid() ? reply->url() : url;
    if (mediaKind)
        co_return Page::media(finalURL, *mediaKind);
    // A transfer stopped at the size limit also carries an error from abort(), hence the flag; its
    // partial body is still decoded. HTTP status errors pass as well, so the body of an error page
    // is returned as a page. Other failures discard what was read.
    if (!stopped && reply->error() != QNetworkReply::NoError && !NextReplyEvent::isHttpStatusError(*reply)) {
        // The network layer ends a transfer that stays idle too long by
        // cancelling it; nothing else here cancels without stopping.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            throw NetworkError::timedOut();
        throw NetworkError::fromReply(*reply);
    }
    co_return Page::html(decodePage(body, reply->header(QNetworkRequest::ContentTypeHeader).toString()), finalURL);
}
