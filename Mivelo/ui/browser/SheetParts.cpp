/*
 * Stateless helpers that build labels and tell where the keyboard is. label() scales the font and
 * hands the colour to setTextColor(); title() goes through label() without a colour, then takes
 * its parent's palette. paintKeysOutline() asks holdsKeys() at each paint, so a sheet has to
 * repaint when the keys move.
 */
#include "ui/browser/SheetParts.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QLabel>
#include <QPainter>

QLabel *SheetParts::label(const QString &text, QWidget *parent, const QColor &color, double scale,
                          QFont::Weight weight, bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    // A font sized in pixels reports a point size of -1, which can't be scaled; it keeps its size.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel *SheetParts::title(const QString &text, QWidget *parent)
{
    QLabel *title = label(text, parent, QColor(), 1.3, QFont::DemiBold, true);
    title->setPalette(parent ? parent->palette() : title->palette());
    return title;
}

QLabel *SheetParts::symbol(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(IconMap::pixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

void SheetParts::setTextColor(QLabel *label, const QColor &color)
{
    // An invalid colour leaves the palette as it is; title() counts on this.
    if (!color.isValid())
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont SheetParts::scaled(QFont font, double factor, QFont::Weight weight)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

bool SheetParts::holdsKeys(const QWidget *widget)
{
    if (!widget)
        return false;
    // The window's focus widget is known even while the window is inactive.
    const QWidget *focused = widget->window()->focusWidget();
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

void SheetParts::paintKeysOutline(QPainter &painter, const QWidget *sheet)
{
    if (sheet->isWindow() || !holdsKeys(sheet))
        return;
    // The application's accent, as around the address field being edited.
    QColor accent = DraculaTheme::purple();
    accent.setAlphaF(0.8);
    painter.save();
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so the inset of 1 keeps the whole stroke inside
    // the sheet.
    painter.drawRect(QRectF(sheet->rect()).adjusted(1, 1, -1, -1));
    painter.restore();
}
