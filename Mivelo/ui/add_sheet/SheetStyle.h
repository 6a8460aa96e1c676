#pragma once

#include "ui/theme/TintedPlate.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Small helpers that give the add sheet's widgets their look: text colours
// and fonts by role, the capsule badge, and the link-style buttons.
class SheetStyle
{
public:
    SheetStyle() = delete;

    static void setTextColor(QWidget *widget, const QColor &color);
    // A font scaled from the application's (caption 0.85, caption2 0.78,
    // callout 0.95, headline 1.05 semibold, title3 1.25).
    static QFont scaled(const QFont &base, qreal factor, int weight = -1);
    // A label that shows outside text as it is.
    static QLabel *plainLabel(const QString &text, QWidget *parent);
    // The origin badge: semibold caption2 text in the colour on a capsule
    // filled with the colour at 18 %.
    static TintedPlate *badge(const QString &text, const QColor &color, QWidget *parent);
    // The faint tag of an automatic subtitle track: caption2 text on a
    // capsule of white at 9 %.
    static TintedPlate *faintTag(const QString &text, const QFont &base, QWidget *parent);
    // The style sheet of a flat button drawn as a link in the colour.
    static QString linkButtonStyle(const QColor &color);
};
