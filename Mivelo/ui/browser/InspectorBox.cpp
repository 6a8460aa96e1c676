#include "ui/browser/InspectorBox.h"

#include "ui/theme/DraculaTheme.h"

#include <QVBoxLayout>

InspectorBox::InspectorBox(QWidget *parent)
    : TintedPlate({.fill = tint(DraculaTheme::currentLine(), 0.45), .radius = 10}, parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    // As tall as its content at its width (wrapped names and details
    // included); the list's closing stretch keeps it from growing further.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}
