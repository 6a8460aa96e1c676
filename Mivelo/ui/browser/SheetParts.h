#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

// Small pieces shared by the browser's sheets and panels: plain-text labels
// in their fonts and colours, scaled fonts, a symbol of the icon map as a
// label, and the outline of a sheet that has the keyboard.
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
    // Whether the keyboard of the widget's window is in the widget or in
    // one of its parts.
    static bool holdsKeys(const QWidget *widget);
    // A sheet shown inside a window, over a panel, is outlined in the accent
    // while it has the keyboard (Return and Escape answer it then), and not
    // while the keys are elsewhere; a sheet of its own window is not.
    static void paintKeysOutline(QPainter &painter, const QWidget *sheet);
};
