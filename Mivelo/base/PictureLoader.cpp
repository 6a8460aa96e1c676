#include "base/PictureLoader.h"

#include "base/UserAgent.h"

#include <QFile>
#include <QNetworkReply>
#include <QTimer>

#include <limits>

PictureLoader::PictureLoader(Options options, NetworkAccess::RouteSource route, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_network(std::move(route))
    , m_images(options.cachedPictures > 0 ? options.cachedPictures : std::numeric_limits<int>::max())
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void PictureLoader::insert(const QUrl &url, const QImage &image)
{
    m_images.insert(url, new QImage(image.scaled(m_options.keptSize, Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation)));
    m_failed.remove(url);
    emit loaded(url);
}

std::optional<QImage> PictureLoader::image(const QUrl &url)
{
    if (const QImage *found = m_images.object(url))
        return *found;
    if (!url.isValid() || m_pending.contains(url) || m_failed.contains(url))
        return std::nullopt;
    if (m_options.localFiles && url.isLocalFile()) {
        m_pending.insert(url);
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

void PictureLoader::store(const QUrl &url, const QByteArray &data)
{
    m_pending.remove(url);
    QImage picture;
    if (!data.isEmpty() && data.size() <= maximumBytes && picture.loadFromData(data) && !picture.isNull())
        insert(url, picture);
    else
        m_failed.insert(url);
}
