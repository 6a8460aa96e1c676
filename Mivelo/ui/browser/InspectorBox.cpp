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
    // As tall as its content at its width (wrapped names and details
    // included); the list's closing stretch keeps it from growing further.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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
