#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The application's symbols by name. Each name stands for an SVG kept with
// the application (from the Tabler icon set, MIT licence in icons/LICENSE)
// and is drawn in the colour asked for. Names ending in ".circle.fill"
// are drawn as a filled disc with the symbol cut out of it, the look of the
// row buttons. Rendered pixmaps are cached by name, colour, size and scale.
//
// Main thread only.
class IconMap
{
public:
    IconMap() = delete;

    // Whether a symbol of that name exists.
    static bool contains(const QString &name);
    // The symbol as a square pixmap of `size` logical pixels; an empty
    // pixmap for an unknown name.
    static QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
    // The symbol as an icon (normal and disabled states).
    static QIcon icon(const QString &name, const QColor &color, int size = 18);
};
