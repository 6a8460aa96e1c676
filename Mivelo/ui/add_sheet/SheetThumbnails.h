#pragma once

#include <QCache>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <optional>

// The pictures of the videos an analysis found, for the add sheet: one
// network access manager for the whole application, web addresses only
// (http and https: a page cannot make the sheet read a local file), at most
// maximumBytes per picture, and a bounded cache of scaled pictures. A picture
// that cannot be had is not asked for again; its view keeps the placeholder.
// Main thread only.
class SheetThumbnails : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumBytes = 8 * 1024 * 1024;
    // Pictures kept in the cache.
    static constexpr int cachedPictures = 96;
    static constexpr int keptWidth = 352;
    static constexpr int keptHeight = 198;
    static constexpr int transferTimeoutMs = 20000;

    explicit SheetThumbnails(QObject *parent = nullptr);

    // The application's one instance.
    static SheetThumbnails &shared();

    // The picture when it is there; otherwise starts fetching it (once).
    std::optional<QImage> image(const QUrl &url);
    // Puts a picture in the cache (previews made without the network).
    void insert(const QUrl &url, const QImage &image);

signals:
    void loaded(const QUrl &url);

private:
    void store(const QUrl &url, const QByteArray &data);

    QNetworkAccessManager m_network;
    QCache<QUrl, QImage> m_images;
    QSet<QUrl> m_pending;
    QSet<QUrl> m_failed;
};
