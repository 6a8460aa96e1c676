#pragma once

#include <QImage>
#include <QMargins>
#include <QPushButton>

#include <cstdlib>

namespace TestSupport {

// The room a push button leaves around its label, as drawn: the columns
// from each side of the button to the nearest ink of the label, and the
// rows above and below the label's line of text. Ink is what stands out
// from the button's own surface on the same row (sampled just inside its
// left border), so the gradient and frame of the style do not count.
inline QMargins labelRoom(QPushButton &button)
{
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int inset = 3;
    int first = width;
    int last = -1;
    for (int y = inset; y < height - inset; ++y) {
        const QColor surface = image.pixelColor(inset, y);
        for (int x = inset; x < width - inset; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - surface.red()) + std::abs(pixel.green() - surface.green())
                                 + std::abs(pixel.blue() - surface.blue());
            if (distance < 90)
                continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    if (last < 0)
        return {};
    // The label's line: the font's height, centred as the style centres it.
    const int line = button.fontMetrics().height();
    const int top = (button.height() - line) / 2;
    return QMargins(first, top, width - 1 - last, button.height() - line - top);
}

} // namespace TestSupport
