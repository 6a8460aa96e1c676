#include "analysis/PageFetch.h"

#include "analysis/EphemeralSession.h"
#include "analysis/HTMLMediaScanner.h"
#include "analysis/NextReplyEvent.h"
#include "base/NetworkError.h"
#include "base/UserAgent.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <atomic>
#include <memory>

namespace {

std::atomic<qint64> currentTimeout{PageFetch::defaultTimeout.count()};

// How much the network layer may hold for us before we read it.
constexpr qint64 replyBufferSize = 1 << 20;

bool hasWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

std::chrono::milliseconds PageFetch::timeout()
{
    return std::chrono::milliseconds(currentTimeout.load());
}

void PageFetch::setTimeout(std::chrono::milliseconds timeout)
{
    currentTimeout.store(timeout.count());
}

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
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const bool isMedia = type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/"))
                         || type.contains(QLatin1String("mpegurl")) || type.contains(QLatin1String("dash+xml"));
    if (!isMedia)
        return std::nullopt;
    if (type.contains(QLatin1String("mpegurl")))
        return MediaKind::hls;
    if (type.contains(QLatin1String("dash")))
        return MediaKind::dash;
    return MediaKind::direct;
}

QCoro::Task<PageFetch::Page> PageFetch::fetchPage(QUrl url, bool prefersItalian, CancellationToken token)
{
    if (const auto kind = HTMLMediaScanner::classify(url))
        co_return Page::media(url, *kind);
    // Only web addresses are fetched: the network layer would also read
    // local files and data addresses.
    if (!hasWebScheme(url))
        throw NetworkError(QNetworkReply::ProtocolUnknownError, QStringLiteral("Not an http or https address"));
    token.throwIfCancelled();

    const NextReplyEvent::OwnedReply reply(ephemeralSession()->get(pageRequest(url, prefersItalian)));
    reply->setReadBufferSize(replyBufferSize);
    QPointer<QNetworkReply> guardedReply(reply.get());
    const CancellationToken::Registration onCancel(token, [guardedReply] {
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
        while (reply->bytesAvailable() > 0 && body.size() < sizeLimit)
            body += reply->read(std::min<qint64>(reply->bytesAvailable(), sizeLimit - body.size()));
        if (body.size() >= sizeLimit) {
            stopped = true;
            reply->abort();
            break;
        }
        if (reply->isFinished())
            break;
        NextReplyEvent event(reply.get());
        co_await event;
    }

    if (token.isCancelled())
        throw CancellationError();
    const QUrl finalURL = reply->url().isValid() ? reply->url() : url;
    if (mediaKind)
        co_return Page::media(finalURL, *mediaKind);
    if (!stopped && reply->error() != QNetworkReply::NoError && !NextReplyEvent::isHttpStatusError(*reply)) {
        // The network layer ends a transfer that stays idle too long by
        // cancelling it; nothing else here cancels without stopping.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            throw NetworkError::timedOut();
        throw NetworkError::fromReply(*reply);
    }
    co_return Page::html(QString::fromUtf8(body), finalURL);
}
