/*
 * Makes the palettes, fonts, labels and style strings that the sheet's widgets share, and keeps no
 * state of its own. The two capsules, badge() and faintTag(), take their font from scaled() and
 * leave the drawing to TintedPlate.
 */
#include "ui/add_sheet/SheetStyle.h"

#include "ui/theme/TintedPlate.h"

#include <QLabel>
#include <QWidget>

void SheetStyle::setTextColor(QWidget *widget, const QColor &color)
{
    // Works on a copy of the widget's palette, so roles other than the three text ones keep their
    // colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QFont SheetStyle::scaled(const QFont &base, qreal factor, int weight)
{
    QFont font = base;
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead, to no
    // less than 8: 9 px at 0.78 rounds to 7 and becomes 8.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(8, qRound(font.pixelSize() * factor)));
    if (weight >= 0)
        font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel *SheetStyle::plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // By default QLabel guesses the format, and a text with tags in it would be shown as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

TintedPlate *SheetStyle::badge(const QString &text, const QColor &color, QWidget *parent)
{
    const QFont font = parent ? parent->font() : QFont();
    return TintedPlate::capsuleLabel(text, color, TintedPlate::tint(color, 0.18), scaled(font, 0.78, QFont::DemiBold),
                                     QMargins(6, 2, 6, 2), parent);
}

TintedPlate *SheetStyle::faintTag(const QString &text, const QFont &base, QWidget *parent)
{
    return TintedPlate::capsuleLabel(text, QColor(248, 248, 242, 150), QColor(255, 255, 255, 22), scaled(base, 0.78),
                                     QMargins(5, 1, 5, 1), parent);
}

QString SheetStyle::linkButtonStyle(const QColor &color)
{
    return QStringLiteral("QPushButton, QToolButton { color: %1; background: transparent; border: none; padding: 0; }"
                          "QPushButton:hover, QToolButton:hover { text-decoration: underline; }"
                          "QPushButton:disabled, QToolButton:disabled { color: rgba(248, 248, 242, 90); }")
        .arg(color.name());
}
