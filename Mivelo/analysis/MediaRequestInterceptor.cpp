/*
 * Sorts each request of a page by resource type and address and passes on those that matter.
 * Picture requests go to one listener and end there; the rest pass a chain of tests, from scheme
 * through extension or hint to stream segment, and the survivors go to the other listener. Both
 * deliveries hop to the interceptor's own thread when the engine calls from another one.
 */
#include "analysis/MediaRequestInterceptor.h"

#include "analysis/HTMLMediaScanner.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

namespace {

const QRegularExpression &extensionPattern()
{
    // Matched against the path alone, so the extension must end it: /clip.mp4 fits, /clip.mp4/info
    // does not.
    static const QRegularExpression pattern(
        QStringLiteral("\\.(m3u8|mpd|mp4|m4v|webm|mov|mkv|ogv|flv|m4a|mp3|aac|ogg|opus)(\\?|#|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &hintPattern()
{
    // Searched in the whole address, query included, so /get?file=a.m3u8 is caught although its
    // path has no extension.
    static const QRegularExpression pattern(
        QStringLiteral("(\\.m3u8|\\.mpd|videoplayback|\\/manifest\\b|master\\.json|playlist\\.json)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &segmentPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\.ts|\\.m4s|\\.aac|init\\.mp4|seg[-_]?\\d+|chunk[-_]?\\d+|frag[-_]?\\d+)(\\?|#|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A plain counter without a lock, so interceptors must be created and destroyed on one thread.
int liveInterceptors = 0;

} // namespace

MediaRequestInterceptor::MediaRequestInterceptor(Listener listener, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_listener(std::move(listener))
{
    ++liveInterceptors;
}

MediaRequestInterceptor::~MediaRequestInterceptor()
{
    --liveInterceptors;
}

int MediaRequestInterceptor::liveCount()
{
    return liveInterceptors;
}

std::optional<MediaRequestInterceptor::Request>
MediaRequestInterceptor::mediaRequest(const QUrl &url, const QUrl &firstPartyUrl,
                                      QWebEngineUrlRequestInfo::ResourceType type)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // A poster, a thumbnail or an icon is never the video.
    if (isPictureRequest(type) || HTMLMediaScanner::isImage(url))
        return std::nullopt;
    // Nor is the subtitle file a player loads beside it.
    if (HTMLMediaScanner::isTextTrack(url))
        return std::nullopt;
    const bool isMediaRequest = type == QWebEngineUrlRequestInfo::ResourceTypeMedia;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!isMediaRequest && !extensionPattern().match(path).hasMatch()
        && !hintPattern().match(url.toString(QUrl::FullyEncoded)).hasMatch())
        return std::nullopt;
    // This applies to a player's own requests too: /live/seg-12.ts is dropped, while
    // /live.m3u8/chunk_3 stays because its path names a manifest.
    if (segmentPattern().match(path).hasMatch() && !path.contains(QLatin1String(".m3u8"), Qt::CaseInsensitive)
        && !path.contains(QLatin1String(".mpd"), Qt::CaseInsensitive))
        return std::nullopt;
    return Request{url, firstPartyUrl, isMediaRequest};
}

bool MediaRequestInterceptor::isPictureRequest(QWebEngineUrlRequestInfo::ResourceType type)
{
    return type == QWebEngineUrlRequestInfo::ResourceTypeImage || type == QWebEngineUrlRequestInfo::ResourceTypeFavicon;
}

void MediaRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (isPictureRequest(info.resourceType())) {
        if (m_pictureListener)
            onOwnThread([this, url = info.requestUrl()] { m_pictureListener(url); });
        return;
    }
    if (!m_listener)
        return;
    // The request is captured by value, since a queued call runs after `info` has gone out of
    // reach.
    if (const auto request = mediaRequest(info.requestUrl(), info.firstPartyUrl(), info.resourceType()))
        onOwnThread([this, request = *request] { m_listener(request); });
}

void MediaRequestInterceptor::onOwnThread(std::function<void()> call)
{
    // On the same thread the listener runs before interceptRequest() returns. Otherwise the call
    // is queued with this object as its context, so Qt drops it if the interceptor is destroyed
    // first and the captured `this` is not used afterwards.
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}
