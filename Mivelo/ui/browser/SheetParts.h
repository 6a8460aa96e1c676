#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Small pieces shared by the browser's sheets and panels: plain-text labels
// in their fonts and colours, scaled fonts, and a symbol of the icon map as
// a label.
class SheetParts
{
public:
    SheetParts() = delete;

    // A plain-text label (never read as rich text).
    static QLabel *label(const QString &text, QWidget *parent, const QColor &color, double scale = 1.0,
                         QFont::Weight weight = QFont::Normal, bool wrap = false);
    // A title (title-3 size, semibold).
    static QLabel *title(const QString &text, QWidget *parent);
    // A symbol of the icon map, `size` pixels, in the colour.
    static QLabel *symbol(const QString &name, const QColor &color, int size, QWidget *parent);
    static void setTextColor(QLabel *label, const QColor &color);
    // The font `factor` times as large, in that weight.
    static QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal);
};
