#pragma once

#include "ui/theme/TintedPlate.h"

class QVBoxLayout;

// The card of the caught-videos panel: its content with 12 of margin on
// every side, the full width, on a rounded rectangle of the current-line
// colour at 45 %.
class InspectorBox : public TintedPlate
{
    Q_OBJECT

public:
    explicit InspectorBox(QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};
