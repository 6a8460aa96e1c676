#pragma once

#include "ui/theme/TintedPlate.h"

#include <QColor>

// A card of the About pane: a coloured symbol, a title with its explanation
// (wrapping, never cut), and an optional widget on the right, on a rounded,
// slightly lighter surface.
class InfoCard : public TintedPlate
{
    Q_OBJECT

public:
    InfoCard(const QString &symbol, const QColor &color, const QString &title, const QString &text,
             QWidget *accessory = nullptr, QWidget *parent = nullptr);
};
