#include "ui/browser/InspectorBox.h"

#include "ui/theme/DraculaTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

InspectorBox::InspectorBox(QWidget *parent)
    : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void InspectorBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    QColor fill = DraculaTheme::currentLine();
    fill.setAlphaF(0.45);
    painter.fillPath(shape, fill);
}
