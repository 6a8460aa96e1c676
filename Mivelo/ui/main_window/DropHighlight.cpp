/*
 * Paints the whole overlay in one pass from back to front: wash, dashed frame, capsule, then icon
 * and text. All positions are worked out from the current size and font at each paint, so the
 * owner only has to set the geometry and the visibility.
 */
#include "ui/main_window/DropHighlight.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QPainter>
#include <QPainterPath>

DropHighlight::DropHighlight(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to the widgets beneath, and without a system background the list
    // stays visible behind the wash.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAcceptDrops(false);
}

QString DropHighlight::text() const
{
    return tr("Rilascia qui URL o File Video");
}

void DropHighlight::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(10, 10, -10, -10);

    QPainterPath shape;
    shape.addRoundedRect(frame, 18, 18);
    QColor wash = DraculaTheme::orange();
    wash.setAlphaF(0.08f);
    painter.fillPath(shape, wash);

    // The stroke inside the shape: inset by half its width.
    QPainterPath inner;
    // The radius shrinks by the same 1.5 as the frame, which keeps the stroke parallel to the wash
    // at the corners.
    inner.addRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 16.5, 16.5);
    QPen dashed(DraculaTheme::orange(), 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths: at a width of 3 this gives dashes of 9 pixels and gaps of
    // 7.
    dashed.setDashPattern({3.0, 7.0 / 3.0});
    painter.setPen(dashed);
    painter.drawPath(inner);

    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(title);
    const int iconSide = metrics.height();
    // Icon, gap of 8 and text. The capsule adds 44, the 22 on each side that iconRect starts from
    // below; change them together. With an icon of 20 and a text of 240 the capsule is 312 wide.
    const int contentWidth = iconSide + 8 + metrics.horizontalAdvance(text());
    const QRectF capsule(frame.center().x() - (contentWidth + 44) / 2.0, frame.center().y() - (metrics.height() + 24) / 2.0,
                         contentWidth + 44, metrics.height() + 24);
    QPainterPath capsulePath;
    capsulePath.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    QColor plate = DraculaTheme::background();
    plate.setAlphaF(0.9f);
    painter.fillPath(capsulePath, plate);
    QPainterPath capsuleBorder;
    capsuleBorder.addRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), capsule.height() / 2 - 0.5,
                                 capsule.height() / 2 - 0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawPath(capsuleBorder);

    const QRectF iconRect(capsule.left() + 22, capsule.center().y() - iconSide / 2.0, iconSide, iconSide);
    painter.drawPixmap(iconRect.toRect(), IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::foreground(),
                                                          iconSide, devicePixelRatioF()));
    painter.setFont(title);
    painter.setPen(DraculaTheme::foreground());
    painter.drawText(QRectF(iconRect.right() + 8, capsule.top(), metrics.horizontalAdvance(text()) + 2, capsule.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}
