#include "ui/main_window/ThumbnailLoader.h"

#include "base/UserAgent.h"

#include <QFile>
#include <QNetworkReply>
#include <QTimer>

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : QObject(parent)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

std::optional<QImage> ThumbnailLoader::image(const QUrl &url)
{
    const auto found = m_images.constFind(url);
    if (found != m_images.cend())
        return *found;
    if (m_pending.contains(url) || m_failed.contains(url))
        return std::nullopt;

    m_pending.insert(url);
    if (url.isLocalFile()) {
        // Read on the next turn, as a fetch would arrive.
        QTimer::singleShot(0, this, [this, url] {
            QFile file(url.toLocalFile());
            QByteArray data;
            if (file.open(QIODevice::ReadOnly) && file.size() <= maximumBytes)
                data = file.readAll();
            store(url, data);
        });
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_pending.remove(url);
        m_failed.insert(url);
        return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, safariUserAgent());
    request.setTransferTimeout(20000);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        store(url, reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray());
    });
    return std::nullopt;
}

void ThumbnailLoader::store(const QUrl &url, const QByteArray &data)
{
    m_pending.remove(url);
    QImage picture;
    if (!data.isEmpty() && picture.loadFromData(data) && !picture.isNull()) {
        m_images.insert(url, picture.scaled(keptWidth, keptHeight, Qt::KeepAspectRatioByExpanding,
                                            Qt::SmoothTransformation));
        emit loaded(url);
    } else {
        m_failed.insert(url);
    }
}
