/*
 * Draws a rounded plate from a look: fill, glass and outline, each optional, painted in that
 * order. Painting goes from paintEvent() through paint() to shape(), which takes its corner from
 * radius(); the last three work from the area and look they are given, not from the widget's
 * state. setLook() replaces the look and asks for a repaint, while capsuleLabel() builds a plate
 * round a text label.
 */
#include "ui/theme/TintedPlate.h"

#include "ui/theme/DraculaTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

TintedPlate::TintedPlate(const Look &look, QWidget *parent)
    : QWidget(parent), m_look(look)
{
}

void TintedPlate::setLook(const Look &look)
{
    m_look = look;
    update();
}

TintedPlate *TintedPlate::capsuleLabel(const QString &text, const QColor &textColor, const QColor &fill,
                                       const QFont &font, const QMargins &padding, QWidget *parent)
{
    Look look;
    look.fill = fill;
    look.capsule = true;
    auto *plate = new TintedPlate(look, parent);
    auto *row = new QHBoxLayout(plate);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    auto *label = new QLabel(text, plate);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    palette.setColor(QPalette::Text, textColor);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    plate->m_label = label;
    // Fixed both ways, so a layout doesn't stretch the capsule beyond its label and padding.
    plate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return plate;
}

QColor TintedPlate::tint(QColor color, qreal opacity)
{
    // Replaces the alpha the colour had; it does not multiply it.
    color.setAlphaF(float(opacity));
    return color;
}

qreal TintedPlate::radius(const QRectF &area, const Look &look)
{
    const QRectF plate = area.marginsRemoved(QMarginsF(look.inset));
    const qreal half = std::min(plate.width(), plate.height()) / 2;
    // Limited to half the shorter side, and to 0 when the inset exceeds the area. A capsule plate
    // of 96 by 26 gets 13; one of 20 by 40 gets 10, not 20.
    return std::max<qreal>(0, std::min(look.capsule ? plate.height() / 2 : look.radius, half));
}

QPainterPath TintedPlate::shape(const QRectF &area, const Look &look)
{
    QRectF plate = area.marginsRemoved(QMarginsF(look.inset));
    qreal corner = radius(area, look);
    // A line is drawn on the pixels inside the edge.
    if (look.outline.isValid() || look.glass) {
        // A 1-pixel line centred 0.5 inside the edge covers just the outermost pixels; on the edge
        // itself it would blur over two. The corner shrinks by the same 0.5 to stay parallel to
        // the edge.
        plate.adjust(0.5, 0.5, -0.5, -0.5);
        corner = std::max<qreal>(0, corner - 0.5);
    }
    QPainterPath path;
    path.addRoundedRect(plate, corner, corner);
    return path;
}

void TintedPlate::paint(QPainter &painter, const QRectF &area, const Look &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath plate = shape(area, look);
    if (look.fill.isValid())
        painter.fillPath(plate, look.fill);
    if (look.glass)
        DraculaTheme::paintGlass(painter, plate);
    if (look.outline.isValid()) {
        painter.setPen(QPen(look.outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(plate);
    }
    painter.restore();
}

void TintedPlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_look);
}
