/*
 * Turns a fixed set of colours into the application's palette, style sheet and title font, and
 * installs them through apply(). Palette, sheet and derived shades call the same colour functions,
 * so a change to one colour reaches them together, save for a few darker shades written in place.
 * Resource registration and font loading each run once, on first need, and keep their results in
 * function-local statics; loading the font registers the resources first, because the font file
 * lives among them.
 */
#include "ui/theme/DraculaTheme.h"

#include "ui/theme/DraculaStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

// Outside any namespace, as the resource system's initialiser needs.
static void initThemeResources()
{
    Q_INIT_RESOURCE(theme);
}

namespace {

// Loads the font file on the first call and remembers its family name for the rest of the run. A
// failure is remembered too, as an empty name, and not tried again, so the first call has to come
// after the QApplication exists, which the font database needs.
QString loadedTitleFamily()
{
    static const QString family = [] {
        DraculaTheme::ensureResources();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/theme/fonts/SpaceGrotesk-Bold.woff"));
        if (id < 0)
            return QString();
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.constFirst();
    }();
    return family;
}

// A colour in style sheet notation. The short hex form has no alpha, so a translucent colour is
// written out instead: currentLineDimmed() would become rgba(68, 71, 90, 0.60).
QString css(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

} // namespace

QColor DraculaTheme::background() { return QColor(40, 42, 54); }
QColor DraculaTheme::foreground() { return QColor(248, 248, 242); }
QColor DraculaTheme::currentLine() { return QColor(68, 71, 90); }
QColor DraculaTheme::comment() { return QColor(98, 114, 164); }
QColor DraculaTheme::pink() { return QColor(255, 121, 198); }
QColor DraculaTheme::purple() { return QColor(189, 147, 249); }
QColor DraculaTheme::green() { return QColor(80, 250, 123); }
QColor DraculaTheme::cyan() { return QColor(139, 233, 253); }
QColor DraculaTheme::orange() { return QColor(255, 184, 108); }
QColor DraculaTheme::red() { return QColor(255, 85, 85); }
QColor DraculaTheme::panel() { return QColor(47, 50, 64); }

QColor DraculaTheme::currentLineDimmed()
{
    QColor color = currentLine();
    color.setAlphaF(0.6f);
    return color;
}

QColor DraculaTheme::secondaryText()
{
    QColor color = foreground();
    color.setAlphaF(0.62f);
    return color;
}

QColor DraculaTheme::tertiaryText()
{
    QColor color = foreground();
    color.setAlphaF(0.36f);
    return color;
}

QColor DraculaTheme::disabledButtonText()
{
    const QColor over = currentLine();
    const QColor ink = foreground();
    // In whole numbers: red gives 68 + 180 * 2 / 3 = 188, green 189, blue 191. Multiplying before
    // dividing matters, as 2 / 3 alone would be cut to 0.
    const auto mix = [](int a, int b) { return a + (b - a) * 2 / 3; };
    return QColor(mix(over.red(), ink.red()), mix(over.green(), ink.green()), mix(over.blue(), ink.blue()));
}

QPalette DraculaTheme::palette()
{
    QPalette palette;
    const auto all = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    all(QPalette::Window, background());
    all(QPalette::WindowText, foreground());
    all(QPalette::Base, background());
    all(QPalette::AlternateBase, panel());
    all(QPalette::Text, foreground());
    all(QPalette::Button, currentLine());
    all(QPalette::ButtonText, foreground());
    all(QPalette::BrightText, Qt::white);
    all(QPalette::Highlight, currentLine());
    all(QPalette::HighlightedText, foreground());
    all(QPalette::ToolTipBase, panel());
    all(QPalette::ToolTipText, foreground());
    all(QPalette::PlaceholderText, comment());
    all(QPalette::Link, cyan());
    all(QPalette::LinkVisited, purple());
    all(QPalette::Light, currentLine().lighter(130));
    all(QPalette::Midlight, currentLine());
    all(QPalette::Mid, panel());
    all(QPalette::Dark, QColor(33, 34, 44));
    all(QPalette::Shadow, QColor(20, 21, 28));
    // Has to follow the calls above: they set every colour group, the disabled one included, and
    // would overwrite these.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, comment());
    // The comment colour reads poorly on a button's surface.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledButtonText());
    return palette;
}

QString DraculaTheme::styleSheet()
{
    // The single arg() call fills %1 to %9 in the order of its arguments, so a colour inserted
    // among them renumbers the ones after it. %5, the window's colour, is the text on the purple
    // of %4.
    return QStringLiteral(
               "QToolTip { color: %1; background-color: %2; border: 1px solid %3; padding: 4px 6px; }"
               "QMenu { background-color: %2; color: %1; border: 1px solid %3; border-radius: 8px; padding: 5px; }"
               "QMenu::item { padding: 5px 22px 5px 12px; border-radius: 5px; }"
               "QMenu::item:selected { background-color: %4; color: %5; }"
               "QMenu::item:disabled { color: %6; }"
               "QMenu::separator { height: 1px; background: %3; margin: 5px 8px; }"
               "QMenu::icon { padding-left: 8px; }"
               "QLineEdit { background-color: %7; color: %1; border: 1px solid %3; border-radius: 7px;"
               " padding: 4px 8px; selection-background-color: %4; selection-color: %5; }"
               "QLineEdit:focus { border: 1px solid %4; }"
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %3; border-radius: 3px; min-height: 28px; }"
               "QScrollBar::handle:vertical:hover { background: %6; }"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QSplitter::handle { background-color: %8; }"
               "QMessageBox { background-color: %9; }")
        .arg(css(foreground()), css(panel()), css(currentLine()), css(purple()), css(background()), css(comment()),
             css(QColor(33, 34, 44)), css(QColor(33, 34, 44)), css(background()));
}

void DraculaTheme::apply(QApplication &application)
{
    // The style goes first, since setting one puts the application's palette back to its default.
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new DraculaStyle);
    QApplication::setPalette(palette());
    application.setStyleSheet(styleSheet());
    // Loads the font now, so that the first title need not wait for it.
    loadedTitleFamily();
}

QFont DraculaTheme::titleFont(int pixelSize)
{
    QFont font;
    const QString family = loadedTitleFamily();
    if (!family.isEmpty())
        font.setFamilies({family});
    else
        font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

void DraculaTheme::ensureResources()
{
    // The initialiser runs on the first call alone; loadedTitleFamily() and IconMap call this
    // before they read a file.
    static const bool done = [] {
        initThemeResources();
        return true;
    }();
    Q_UNUSED(done);
}

bool DraculaTheme::hasTitleFont()
{
    return !loadedTitleFamily().isEmpty();
}

void DraculaTheme::paintGlass(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor(255, 255, 255, 15));
    // The pen is centred on the path, so half its width falls outside the shape and half over the
    // fill. For a crisp line the caller passes a shape moved in by half a pixel, as
    // TintedPlate::shape() does.
    painter.setPen(QPen(QColor(255, 255, 255, 23), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}
