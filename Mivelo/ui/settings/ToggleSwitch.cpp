/*
 * Paints a checkable button as a pill with a knob, working out the geometry anew from the widget's
 * rectangle at each paint.
 */
#include "ui/settings/ToggleSwitch.h"

#include "ui/theme/DraculaTheme.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {38, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 38 by 22 the track is 36 by 18 with a radius of 9, and the knob is 14 wide:
    // its left edge is at 3 when off and at 37 - 2 - 14 = 21 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? DraculaTheme::purple() : DraculaTheme::currentLine();
    if (!isEnabled())
        fill.setAlphaF(0.45);
    painter.setPen(hasFocus() ? QPen(DraculaTheme::cyan(), 1.2) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knobSize = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    QColor knob = DraculaTheme::foreground();
    if (!isEnabled())
        knob.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawEllipse(QRectF(x, track.top() + 2, knobSize, knobSize));
}
