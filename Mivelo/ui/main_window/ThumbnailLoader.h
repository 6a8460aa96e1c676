#pragma once

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <optional>

// The pictures of download rows: each thumbnail address is fetched once
// (web addresses through the network, local files from disk), scaled down
// to the row's size and kept for the session. A picture that cannot be had
// is not asked for again; its row keeps the placeholder symbol.
// Main thread only.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    // The most a thumbnail may weigh.
    static constexpr qint64 maximumBytes = 8 * 1024 * 1024;
    // Pictures are kept at this size (twice the row's, for sharp screens).
    static constexpr int keptWidth = 192;
    static constexpr int keptHeight = 108;

    explicit ThumbnailLoader(QObject *parent = nullptr);

    // The picture when it is there; otherwise starts fetching it (once).
    std::optional<QImage> image(const QUrl &url);

signals:
    void loaded(const QUrl &url);

private:
    void store(const QUrl &url, const QByteArray &data);

    QNetworkAccessManager m_network;
    QHash<QUrl, QImage> m_images;
    QSet<QUrl> m_pending;
    QSet<QUrl> m_failed;
};
