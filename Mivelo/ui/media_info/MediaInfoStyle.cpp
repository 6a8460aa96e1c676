/*
 * Derives the looks of the window from a widget's palette and font, or from the application's when
 * the widget is null. Colours are blends of two palette roles, so they keep their contrast on
 * light and dark themes alike, and fonts are the base font scaled by a factor. Results are
 * snapshots: a later palette change reaches neither a returned colour, icon or font nor a style
 * sheet already made.
 */
#include "ui/media_info/MediaInfoStyle.h"

#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {

QPalette paletteOf(const QWidget *widget)
{
    return widget ? widget->palette() : QApplication::palette();
}

QFont fontOf(const QWidget *widget)
{
    return widget ? widget->font() : QApplication::font();
}

// A font has its size in points or in pixels, and Qt reports -1 for the unit not in use. Scaling
// the unit in force keeps a pixel-sized font valid; its result is cut to whole pixels, so 15
// pixels times 1.1 gives 16.
QFont scaledFont(const QWidget *widget, double factor, int weight)
{
    QFont font = fontOf(widget);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(int(font.pixelSize() * factor));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Linear blend per channel: share 0 gives a, share 1 gives b. With 0.2 and 0.1 at share 0.7 a
// channel becomes 0.06 + 0.07 = 0.13. Alpha is not carried over, so the result is opaque.
QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share, a.greenF() * (1 - share) + b.greenF() * share,
                            a.blueF() * (1 - share) + b.blueF() * share);
}

} // namespace

QIcon MediaInfoStyle::symbol(const QString &name, const QWidget *widget, int size)
{
    return IconMap::icon(name, secondaryText(widget), size);
}

QIcon MediaInfoStyle::toolbarSymbol(const QString &name, const QWidget *widget)
{
    return IconMap::icon(name, paletteOf(widget).color(QPalette::WindowText), toolbarIconSize);
}

QColor MediaInfoStyle::groupBackground(const QWidget *widget)
{
    const QPalette palette = paletteOf(widget);
    return mix(palette.color(QPalette::Window), palette.color(QPalette::Base), 0.7);
}

QColor MediaInfoStyle::separator(const QWidget *widget)
{
    const QPalette palette = paletteOf(widget);
    // Starts from the group's background, on which the lines lie, so a change to that blend moves
    // the lines along with it.
    return mix(groupBackground(widget), palette.color(QPalette::WindowText), 0.12);
}

QColor MediaInfoStyle::secondaryText(const QWidget *widget)
{
    const QPalette palette = paletteOf(widget);
    // Keeps 60% of the text colour: white on black becomes a grey of 0.6, black on white one of
    // 0.4.
    return mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.4);
}

QFont MediaInfoStyle::headlineFont(const QWidget *widget)
{
    return scaledFont(widget, 1.1, QFont::DemiBold);
}

QFont MediaInfoStyle::calloutFont(const QWidget *widget)
{
    return scaledFont(widget, 0.95, QFont::Normal);
}

QFont MediaInfoStyle::failureTitleFont(const QWidget *widget)
{
    return scaledFont(widget, 1.35, QFont::Bold);
}

QFont MediaInfoStyle::sectionTitleFont(const QWidget *widget)
{
    return scaledFont(widget, 0.9, QFont::DemiBold);
}

QString MediaInfoStyle::styleSheet(const QWidget *widget)
{
    // The rules match by object name, so a frame gets this look only when it is named
    // mediaInfoGroup or mediaInfoSeparator.
    return QStringLiteral("QFrame#mediaInfoGroup { background: %1; border-radius: %2px; }"
                          "QFrame#mediaInfoSeparator { background: %3; border: none; }")
        .arg(groupBackground(widget).name())
        .arg(groupRadius)
        .arg(separator(widget).name());
}

QPushButton *MediaInfoStyle::prominentButton(const QString &text)
{
    // Made without a parent; the layout the caller adds it to gives it one.
    auto *button = new QPushButton(text);
    const QPalette palette = button->palette();
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefault(false);
    button->setAutoDefault(false);
    // The colours are written into the sheet as fixed values. darker(125) divides the brightness
    // by 1.25, so a value of 200 drops to 160 while pressed.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                         " padding: 6px 18px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(palette.color(QPalette::Highlight).name(),
                                   palette.color(QPalette::HighlightedText).name(),
                                   palette.color(QPalette::Highlight).darker(125).name()));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}
