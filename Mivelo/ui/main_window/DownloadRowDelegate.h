#pragma once

#include "app/main_window/DownloadRowText.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class DownloadItem;
class DownloadListModel;
class ThumbnailLoader;

// Draws one download row (76 high): the thumbnail, the title, the progress
// bar, the status line with its icon, and the round icon buttons of the
// item's state at the trailing edge, from what the list model keeps for the
// row. A click on a button reports its action; a hover over one shows its
// title.
class DownloadRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 76;
    static constexpr int thumbnailWidth = 96;
    static constexpr int thumbnailHeight = 54;
    static constexpr int buttonSize = 24;
    static constexpr int buttonSpacing = 4;
    static constexpr int horizontalPadding = 14;

    DownloadRowDelegate(DownloadListModel &model, ThumbnailLoader &thumbnails, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The rectangles of the row's buttons, left to right.
    static QList<QRect> buttonRects(const QRect &row, int count);
    static QRect thumbnailRect(const QRect &row);
    // The button under the point, or -1.
    static int buttonAt(const QRect &row, int count, const QPoint &point);

    // The position of sliding bars, 0 … 1, advanced by the view while one shows.
    void setAnimationPhase(qreal phase) { m_phase = phase; }
    void setHovered(const QPersistentModelIndex &index, int button);

signals:
    void buttonClicked(DownloadItem *item, DownloadRowText::Action action);

private:
    void paintThumbnail(QPainter &painter, const QRect &rect, const DownloadRowText::Content &content) const;
    void paintBar(QPainter &painter, const QRectF &rect, const DownloadRowText::Content &content) const;

    DownloadListModel &m_model;
    ThumbnailLoader &m_thumbnails;
    qreal m_phase = 0;
    QPersistentModelIndex m_hoveredIndex;
    int m_hoveredButton = -1;
    int m_pressedButton = -1;
};
