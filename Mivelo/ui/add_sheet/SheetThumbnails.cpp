#include "ui/add_sheet/SheetThumbnails.h"

#include "base/UserAgent.h"

#include <QNetworkReply>

SheetThumbnails::SheetThumbnails(QObject *parent)
    : QObject(parent)
    , m_images(cachedPictures)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

SheetThumbnails &SheetThumbnails::shared()
{
    static SheetThumbnails *const instance = new SheetThumbnails;
    return *instance;
}

void SheetThumbnails::insert(const QUrl &url, const QImage &image)
{
    m_images.insert(url, new QImage(image.scaled(keptWidth, keptHeight, Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation)));
    m_failed.remove(url);
    emit loaded(url);
}

std::optional<QImage> SheetThumbnails::image(const QUrl &url)
{
    if (const QImage *found = m_images.object(url))
        return *found;
    if (!url.isValid() || m_pending.contains(url) || m_failed.contains(url))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_failed.insert(url);
        return std::nullopt;
    }
    m_pending.insert(url);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, safariUserAgent());
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maximumBytes || total > maximumBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        store(url, reply->error() == QNetworkReply::NoError ? reply->read(maximumBytes + 1) : QByteArray());
    });
    return std::nullopt;
}

void SheetThumbnails::store(const QUrl &url, const QByteArray &data)
{
    m_pending.remove(url);
    QImage picture;
    if (!data.isEmpty() && data.size() <= maximumBytes && picture.loadFromData(data) && !picture.isNull()) {
        insert(url, picture);
    } else {
        m_failed.insert(url);
    }
}
