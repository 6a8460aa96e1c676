/*
 * Paints one download row and turns mouse events over it into button actions, both from the
 * content that the model keeps under the row's number. Painting, clicks and tool tips take their
 * rectangles from the same static functions, so what is drawn and what reacts stay in the same
 * place. One delegate serves the whole list, so the hovered button, the pressed button and the
 * phase of the sliding bars are single values shared by its rows. Hover and phase are set from
 * outside and only stored: whoever sets them must also ask for the repaint.
 */
#include "ui/main_window/DownloadRowDelegate.h"

#include "app/main_window/DownloadListModel.h"
#include "ui/main_window/ThumbnailLoader.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QAbstractItemView>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {

QColor tint(DownloadRowText::Tint tint)
{
    switch (tint) {
    case DownloadRowText::Tint::secondary:
        return DraculaTheme::secondaryText();
    case DownloadRowText::Tint::green:
        return DraculaTheme::green();
    case DownloadRowText::Tint::orange:
        return DraculaTheme::orange();
    case DownloadRowText::Tint::red:
        return DraculaTheme::red();
    case DownloadRowText::Tint::comment:
        return DraculaTheme::comment();
    }
    // The switch names its cases without a default, so a compiler can warn when a new tint lacks
    // one. Only a value outside the named tints gets here.
    return DraculaTheme::secondaryText();
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QFont titleFont(const QFont &base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// A QFont carries its size in points or in pixels, and the unused one reads as -1, so the size
// that is set gets scaled. 10 pt becomes 8.6 pt. 13 px becomes 11 px, and 10 px would become 8 but
// is held at 9.
QFont captionFont(const QFont &base)
{
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.86);
    else
        font.setPixelSize(std::max(9, int(font.pixelSize() * 0.86)));
    return font;
}

} // namespace

DownloadRowDelegate::DownloadRowDelegate(DownloadListModel &model, ThumbnailLoader &thumbnails, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_thumbnails(thumbnails)
{
}

// The width is only a fallback for a call without a laid-out rectangle; the height is the same for
// every row.
QSize DownloadRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 600, rowHeight);
}

// Centred vertically: in a row 76 high the picture starts 11 pixels below the top, since (76 - 54)
// / 2 = 11.
QRect DownloadRowDelegate::thumbnailRect(const QRect &row)
{
    return QRect(row.left() + horizontalPadding, row.top() + (row.height() - thumbnailHeight) / 2, thumbnailWidth,
                 thumbnailHeight);
}

// Laid out from the trailing edge. QRect::right() is the last pixel inside, hence the + 1. For a
// row from 0 to 599 with two buttons, x starts at 599 - 14 + 1 - 48 - 4 = 534 and the second
// button at 562, ending at 585, which leaves 14 pixels free. A count of 0 gives an empty list.
QList<QRect> DownloadRowDelegate::buttonRects(const QRect &row, int count)
{
    QList<QRect> rects;
    int x = row.right() - horizontalPadding + 1 - count * buttonSize - std::max(0, count - 1) * buttonSpacing;
    const int y = row.top() + (row.height() - buttonSize) / 2;
    for (int i = 0; i < count; ++i) {
        rects.append(QRect(x, y, buttonSize, buttonSize));
        x += buttonSize + buttonSpacing;
    }
    return rects;
}

// Each button reacts 2 pixels beyond its edges, half the spacing of 4. Buttons at 534 and 562 thus
// cover 532 to 559 and 560 to 587: no dead gap between them and no overlap. A larger margin would
// let the left one win over its neighbour.
int DownloadRowDelegate::buttonAt(const QRect &row, int count, const QPoint &point)
{
    const QList<QRect> rects = buttonRects(row, count);
    for (int i = 0; i < rects.size(); ++i) {
        if (rects.at(i).adjusted(-2, -2, 2, 2).contains(point))
            return i;
    }
    return -1;
}

// The index is persistent, so it follows its row when others are inserted or removed, and turns
// invalid when its own row goes.
void DownloadRowDelegate::setHovered(const QPersistentModelIndex &index, int button)
{
    m_hoveredIndex = index;
    m_hoveredButton = button;
}

void DownloadRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view's row number is used directly on m_model, so the view has to show that model's rows
    // in the same order, with no sorting or filtering in between.
    const DownloadRowText::Content &content = m_model.content(index.row());
    const QRect row = option.rect;
    // The view paints its rows with one painter, so the hints, font and pen set here must not
    // reach the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // Background: alternating rows, the hover and the selection on rounded plates.
    const QRectF plate = QRectF(row).adjusted(6, 2, -6, -2);
    // A selected row shows only the selection colour. Otherwise the stripe and the hover add up,
    // so an odd row under the mouse gets both faint white layers.
    if (option.state & QStyle::State_Selected) {
        painter->fillPath(rounded(plate, 9), DraculaTheme::currentLine());
    } else {
        if (index.row() % 2 == 1)
            painter->fillPath(rounded(plate, 9), QColor(255, 255, 255, 8));
        if (option.state & QStyle::State_MouseOver)
            painter->fillPath(rounded(plate, 9), QColor(255, 255, 255, 10));
    }

    const QRect thumb = thumbnailRect(row);
    paintThumbnail(*painter, thumb, content);

    const QList<QRect> buttons = buttonRects(row, int(content.buttons.size()));
    // The text column lies between picture and buttons. In a row from 0 to 599 with two buttons it
    // runs from 109 + 1 + 12 = 122 to 534 - 8 = 526, so it is 404 wide. In a very narrow row the
    // width stops at 0 instead of going negative.
    const int textLeft = thumb.right() + 1 + 12;
    const int textRight = (buttons.isEmpty() ? row.right() - horizontalPadding : buttons.first().left()) - 8;
    const QRect column(textLeft, row.top() + (row.height() - thumbnailHeight) / 2, std::max(0, textRight - textLeft),
                       thumbnailHeight);

    // Title at the top.
    const QFont title = titleFont(option.font);
    const QFontMetrics titleMetrics(title);
    painter->setFont(title);
    painter->setPen(DraculaTheme::foreground());
    const QRect titleRect(column.left(), column.top(), column.width(), titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(content.title, Qt::ElideMiddle, column.width()));

    // Status line at the bottom.
    const QFont caption = captionFont(option.font);
    const QFontMetrics captionMetrics(caption);
    // Lines up the bottom of the text with the bottom of the thumbnail.
    QRect statusRect(column.left(), column.bottom() + 1 - captionMetrics.height(), column.width(),
                     captionMetrics.height());
    if (content.statusSymbol) {
        const int side = captionMetrics.height() - 2;
        const QRect iconRect(statusRect.left(), statusRect.center().y() - side / 2, side, side);
        painter->drawPixmap(iconRect, IconMap::pixmap(*content.statusSymbol, tint(content.statusTint), side,
                                                      painter->device()->devicePixelRatioF()));
        // The text starts after the icon, and since the rectangle itself shrinks, the eliding
        // below counts with the room that is left.
        statusRect.setLeft(iconRect.right() + 1 + 4);
    }
    painter->setFont(caption);
    painter->setPen(DraculaTheme::secondaryText());
    painter->drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(content.status, Qt::ElideRight, statusRect.width()));

    // The bar between them, always in its place, drawn only when visible.
    if (content.barVisible) {
        const qreal middle = (titleRect.bottom() + 1 + statusRect.top()) / 2.0;
        paintBar(*painter, QRectF(column.left(), middle - 2.5, column.width(), 5), content);
    }

    // The buttons.
    const bool hoveredRow = m_hoveredIndex.isValid() && m_hoveredIndex == index;
    for (int i = 0; i < buttons.size(); ++i) {
        QColor color = DraculaTheme::secondaryText();
        if (hoveredRow && m_hoveredButton == i)
            color = DraculaTheme::foreground();
        // The pixmap is asked for at the device's pixel ratio, so the icon stays sharp on a scaled
        // screen.
        painter->drawPixmap(buttons.at(i), IconMap::pixmap(content.buttons.at(i).symbol, color, buttonSize,
                                                           painter->device()->devicePixelRatioF()));
    }
    painter->restore();
}

// Tries the picture, then the file's icon, then a film symbol. The file's icon is considered only
// when there is no picture address: a picture that is not available yet shows the film symbol
// until a repaint finds it.
void DownloadRowDelegate::paintThumbnail(QPainter &painter, const QRect &rect,
                                         const DownloadRowText::Content &content) const
{
    const QPainterPath shape = rounded(rect, 8);
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, DraculaTheme::currentLineDimmed());
    if (content.thumbnailMissing) {
        painter.setOpacity(0.45);
    }

    bool drawn = false;
    if (content.thumbnailURL) {
        if (const std::optional<QImage> picture = m_thumbnails.image(*content.thumbnailURL)) {
            QImage shown = content.thumbnailMissing ? picture->convertToFormat(QImage::Format_Grayscale8) : *picture;
            // Scaled to cover the whole frame, with the overflow cut by the clip. A square picture
            // of 400 by 400 becomes 96 by 96 in the 96 by 54 frame and loses 42 pixels of height.
            const QSizeF fill = QSizeF(shown.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(rect.center().x() - fill.width() / 2 + 0.5, rect.center().y() - fill.height() / 2 + 0.5,
                                fill.width(), fill.height());
            painter.drawImage(target, shown);
            drawn = true;
        }
    } else if (content.thumbnailFile) {
        // Created at the first use and then kept, so that repainting does not build a new provider
        // for each row.
        static QFileIconProvider provider;
        const QIcon icon = provider.icon(QFileInfo(content.thumbnailFile->toLocalFile()));
        if (!icon.isNull()) {
            const QRect inner = rect.adjusted(6, 6, -6, -6);
            const int side = std::min(inner.width(), inner.height());
            const QRect square(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side);
            QIcon::Mode mode = content.thumbnailMissing ? QIcon::Disabled : QIcon::Normal;
            icon.paint(&painter, square, Qt::AlignCenter, mode);
            drawn = true;
        }
    }
    if (!drawn) {
        const int side = 24;
        // QRect::center() rounds down for an even size, and the + 1 makes up for it. In a frame
        // from 14 to 109 the centre is 61, so the symbol covers 50 to 73 with 36 pixels free on
        // both sides.
        const QRect symbol(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side);
        painter.drawPixmap(symbol, IconMap::pixmap(QStringLiteral("film"), DraculaTheme::tertiaryText(), side,
                                                   painter.device()->devicePixelRatioF()));
    }
    // Back to full opacity: the mark for a missing file must stand out from the dimmed picture
    // beneath it.
    painter.setOpacity(1.0);
    if (content.thumbnailMissing) {
        const int side = 30;
        const QRect symbol(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side);
        // The same symbol in translucent black, one pixel lower and drawn first, serves as a
        // shadow that keeps the white one readable on a bright picture.
        painter.drawPixmap(symbol.translated(0, 1), IconMap::pixmap(QStringLiteral("questionmark.folder.fill"),
                                                                    QColor(0, 0, 0, 84), side,
                                                                    painter.device()->devicePixelRatioF()));
        painter.drawPixmap(symbol, IconMap::pixmap(QStringLiteral("questionmark.folder.fill"), Qt::white, side,
                                                   painter.device()->devicePixelRatioF()));
    }
    painter.restore();
}

void DownloadRowDelegate::paintBar(QPainter &painter, const QRectF &rect, const DownloadRowText::Content &content) const
{
    QColor track = DraculaTheme::foreground();
    track.setAlphaF(0.14f);
    painter.fillPath(rounded(rect, rect.height() / 2), track);
    const QColor fill = tint(content.barTint);
    painter.save();
    // Keeps the fill inside the rounded track, even for a value above 1.
    painter.setClipPath(rounded(rect, rect.height() / 2));
    if (content.barValue) {
        // A fill narrower than the bar's height could not have round ends, so a small value is
        // widened: 0.005 of 404 pixels is 2, drawn as 5. A value of 0 draws nothing.
        const qreal width = rect.width() * *content.barValue;
        if (width > 0)
            painter.fillPath(rounded(QRectF(rect.left(), rect.top(), std::max(width, rect.height()), rect.height()),
                                     rect.height() / 2),
                             fill);
    } else {
        // A segment of 30 % sliding to the end and back.
        const qreal segment = rect.width() * 0.3;
        const qreal travel = rect.width() - segment;
        // The cosine gives 0 at phase 0, 0.5 at 0.25, 1 at 0.5 and 0 again at 1. The segment slows
        // down at both ends, and a phase that wraps from 1 to 0 causes no jump.
        const qreal position = 0.5 - 0.5 * std::cos(m_phase * 2 * M_PI);
        painter.fillPath(rounded(QRectF(rect.left() + travel * position, rect.top(), segment, rect.height()),
                                 rect.height() / 2),
                         fill);
    }
    painter.restore();
}

// A click is a press and a release of the left button on the same row button. Returning true tells
// the view that the event is used up; the rest of the row returns false and leaves it to the view.
bool DownloadRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const DownloadRowText::Content &content = m_model.content(index.row());
    const int button = buttonAt(option.rect, int(content.buttons.size()), mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // Also stored when it is -1: a press beside the buttons followed by a release over one is
        // then no click.
        m_pressedButton = button;
        return button >= 0;
    }
    // The second press of a double click arrives as this event and does not set m_pressedButton,
    // which the first release has put back to -1. The second release therefore matches nothing,
    // and a quick double click on a button acts once.
    if (event->type() == QEvent::MouseButtonDblClick)
        return button >= 0;
    const bool clicked = button >= 0 && button == m_pressedButton;
    m_pressedButton = -1;
    if (clicked) {
        // Without an item no signal is sent, but the event still counts as used. The content is
        // not read after the signal, since a slot may change the rows.
        if (DownloadItem *item = m_model.itemAt(index.row()))
            emit buttonClicked(item, content.buttons.at(button).action);
        return true;
    }
    return button >= 0;
}

bool DownloadRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const DownloadRowText::Content &content = m_model.content(index.row());
        const int button = buttonAt(option.rect, int(content.buttons.size()), event->pos());
        if (button >= 0) {
            QToolTip::showText(event->globalPos(), content.buttons.at(button).title, view);
            return true;
        }
    }
    // Beside the buttons the base class decides, with whatever tool tip the model offers.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
