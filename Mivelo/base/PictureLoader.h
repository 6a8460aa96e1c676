#pragma once

#include "base/NetworkAccess.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QUrl>

#include <optional>

// The pictures of videos (thumbnails) for a view: each address is fetched
// once, web addresses (http and https) through the network and, where the
// view allows it, local files from disk; any other address is refused (a
// page cannot make the view read a local file). At most maximumBytes per
// picture; a picture is scaled to fill `keptSize` and kept in a cache. A
// picture that cannot be had is not asked for again: its view keeps its
// placeholder. Pictures from the web come the way `route` says at each
// request (the application's proxy setting). Main thread only.
class PictureLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumBytes = 8 * 1024 * 1024;
    static constexpr int transferTimeoutMs = 20000;

    struct Options
    {
        QSize keptSize;
        // Pictures the cache keeps at the most; 0 keeps every one.
        int cachedPictures = 0;
        bool localFiles = false;
    };

    PictureLoader(Options options, NetworkAccess::RouteSource route, QObject *parent = nullptr);

    // The picture when it is there; otherwise starts fetching it (once).
    std::optional<QImage> image(const QUrl &url);
    // Puts a picture in the cache (previews made without the network).
    void insert(const QUrl &url, const QImage &image);

signals:
    void loaded(const QUrl &url);

private:
    void store(const QUrl &url, const QByteArray &data);

    Options m_options;
    NetworkAccess m_network;
    QCache<QUrl, QImage> m_images;
    QSet<QUrl> m_pending;
    QSet<QUrl> m_failed;
};
