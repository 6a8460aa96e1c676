#include "analysis/MediaRequestInterceptor.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

namespace {

const QRegularExpression &extensionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\.(m3u8|mpd|mp4|m4v|webm|mov|mkv|ogv|flv|m4a|mp3|aac|ogg|opus)(\\?|#|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &hintPattern()
{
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

} // namespace

MediaRequestInterceptor::MediaRequestInterceptor(QObject *parent) : QWebEngineUrlRequestInterceptor(parent)
{
}

MediaRequestInterceptor::~MediaRequestInterceptor() = default;

std::optional<MediaRequestInterceptor::Request>
MediaRequestInterceptor::mediaRequest(const QUrl &url, const QUrl &firstPartyUrl, bool isMediaRequest)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!isMediaRequest && !extensionPattern().match(path).hasMatch()
        && !hintPattern().match(url.toString(QUrl::FullyEncoded)).hasMatch())
        return std::nullopt;
    if (segmentPattern().match(path).hasMatch() && !path.contains(QLatin1String(".m3u8"), Qt::CaseInsensitive)
        && !path.contains(QLatin1String(".mpd"), Qt::CaseInsensitive))
        return std::nullopt;
    return Request{url, firstPartyUrl, isMediaRequest};
}

void MediaRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const auto request = mediaRequest(info.requestUrl(), info.firstPartyUrl(),
                                      info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMedia);
    if (!request)
        return;
    if (QThread::currentThread() == thread())
        dispatch(*request);
    else
        QMetaObject::invokeMethod(this, [this, request = *request] { dispatch(request); }, Qt::QueuedConnection);
}

quint64 MediaRequestInterceptor::addListener(Listener listener)
{
    const quint64 key = m_nextKey++;
    m_listeners.insert(key, std::move(listener));
    return key;
}

void MediaRequestInterceptor::removeListener(quint64 key)
{
    m_listeners.remove(key);
}

void MediaRequestInterceptor::dispatch(const Request &request)
{
    // A listener may remove itself (or another) while it runs.
    const QList<quint64> keys = m_listeners.keys();
    for (quint64 key : keys) {
        const auto it = m_listeners.constFind(key);
        if (it != m_listeners.cend()) {
            const Listener listener = it.value();
            listener(request);
        }
    }
}
