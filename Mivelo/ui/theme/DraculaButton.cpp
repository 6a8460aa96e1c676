/*
 * Draws a push button as a capsule with an optional icon before its text, bypassing the native
 * style. labelSize() measures the content, sizeHint() adds padding and the room for a focus ring,
 * and capsuleRect() takes that room off again to find the body that paintEvent() fills. Measuring
 * and painting use the same font and icon side, so a change to one must be made in the other.
 * Setters that alter the measurements call updateGeometry(), or the layout would keep the old
 * size.
 */
#include "ui/theme/DraculaButton.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int iconSpacing = 6;

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    // Half the height as radius makes the two ends semicircles.
    const qreal radius = rect.height() / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

DraculaButton::DraculaButton(const QString &text, DraculaButtonStyle::Kind kind, QWidget *parent)
    : QPushButton(text, parent)
    , m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DraculaButton::setKind(DraculaButtonStyle::Kind kind)
{
    m_kind = kind;
    // The kind affects colours only, so a repaint is enough.
    update();
}

void DraculaButton::setFullWidth(bool on)
{
    m_fullWidth = on;
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void DraculaButton::setControlSize(DraculaButtonStyle::ControlSize size)
{
    m_controlSize = size;
    updateGeometry();
    update();
}

void DraculaButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void DraculaButton::setMinimumLabelWidth(int width)
{
    m_minimumLabelWidth = width;
    updateGeometry();
}

void DraculaButton::setShowsFocus(bool on)
{
    if (m_showsFocus == on)
        return;
    m_showsFocus = on;
    // Room for the ring is reserved as soon as the option is on, not when focus arrives, so the
    // button does not change size as focus moves.
    updateGeometry();
    update();
}

QFont DraculaButton::labelFont() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize DraculaButton::labelSize() const
{
    const QFontMetrics metrics(labelFont());
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!m_symbol.isEmpty()) {
        // The icon is a square as tall as the text line: with a height of 16 it adds 16 + 6 = 22
        // pixels.
        width += metrics.height() + iconSpacing;
        height = std::max(height, metrics.height());
    }
    // The minimum applies to icon and text together, before padding.
    return QSize(std::max(width, m_minimumLabelWidth), height);
}

QSize DraculaButton::sizeHint() const
{
    const QMargins padding = DraculaButtonStyle::padding(m_controlSize);
    const QSize label = labelSize();
    const int room = m_showsFocus ? 2 * focusRoom : 0;
    return QSize(label.width() + padding.left() + padding.right() + room,
                 label.height() + padding.top() + padding.bottom() + room);
}

QSize DraculaButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF DraculaButton::capsuleRect() const
{
    QRectF body(rect());
    if (m_showsFocus)
        body.adjust(focusRoom, focusRoom, -focusRoom, -focusRoom);
    // The hint includes the ring's room, which the body has already lost, so it comes off here
    // before the two widths are compared.
    const QSize hint = sizeHint() - (m_showsFocus ? QSize(2 * focusRoom, 2 * focusRoom) : QSize());
    // A button stretched without full width keeps its natural capsule, centred: a body 200 wide
    // with a hint of 120 is drawn from 40 to 160.
    if (!m_fullWidth && body.width() > hint.width())
        body = QRectF(body.center().x() - hint.width() / 2.0, body.top(), hint.width(), body.height());
    return body;
}

bool DraculaButton::hitButton(const QPoint &pos) const
{
    // Points in the corners outside the rounded ends do not press the button.
    return capsule(QRectF(rect())).contains(QPointF(pos));
}

void DraculaButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    if (isDown())
        painter.setOpacity(DraculaButtonStyle::pressedOpacity);

    const QRectF body = capsuleRect();
    if (m_showsFocus && hasFocus()) {
        // The ring in the accent, as round the address field being edited,
        // a pixel clear of the capsule.
        painter.save();
        // The ring stays at full strength while the button is pressed; restore() brings the
        // pressed opacity back for the capsule.
        painter.setOpacity(1.0);
        painter.setPen(QPen(DraculaTheme::purple(), 2));
        painter.setBrush(Qt::NoBrush);
        // The path lies 2 pixels out and the pen is 2 wide, so the stroke covers 1 to 3 pixels
        // from the capsule.
        painter.drawPath(capsule(body.adjusted(-2, -2, 2, 2)));
        painter.restore();
    }
    painter.fillPath(capsule(body), DraculaButtonStyle::fillColor(m_kind, enabled));

    const QColor labelColor = DraculaButtonStyle::labelColor(m_kind, enabled);
    painter.setPen(labelColor);
    painter.setFont(labelFont());
    const QFontMetrics metrics(labelFont());
    const int textWidth = metrics.horizontalAdvance(text());
    const int iconSide = m_symbol.isEmpty() ? 0 : metrics.height();
    const int contentWidth = textWidth + (iconSide ? iconSide + iconSpacing : 0);
    // Icon, gap and text are centred as one block, so a minimum label width leaves equal space on
    // both sides.
    qreal x = body.center().x() - contentWidth / 2.0;
    if (iconSide) {
        const QRectF iconRect(x, body.center().y() - iconSide / 2.0, iconSide, iconSide);
        // The pixmap is requested in the label's colour and for the screen's pixel ratio, so it
        // follows the enabled state and high-density displays.
        painter.drawPixmap(iconRect.toRect(), IconMap::pixmap(m_symbol, labelColor, iconSide, devicePixelRatioF()));
        x += iconSide + iconSpacing;
    }
    painter.drawText(QRectF(x, body.top(), textWidth + 1, body.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     text());
}
