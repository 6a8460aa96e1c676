#pragma once

#include <QRect>

class QWidget;

// Where a window stands on the screen, as the windows that come back at the
// next start keep it: the rectangle of its content, without the frame the
// window manager draws around it (QWidget::geometry()). place() puts the
// content back on that rectangle, so the frame lands where it was left.
// (Moving the frame's corner to the content's corner would push the window
// down by its title bar at every start.)
class WindowPlacement
{
public:
    WindowPlacement() = delete;

    // The rectangle to keep for the window.
    static QRect frame(const QWidget *window);
    // Puts the window on a kept rectangle, best before it is shown. A
    // rectangle on no screen any more keeps only its size, and the window
    // manager places the window. With `keepSize` (windows that size
    // themselves) only the position is taken. From then on the window is
    // kept within its screen's available area (OnScreenKeeper). An empty
    // rectangle changes nothing.
    static void place(QWidget *window, const QRect &frame, bool keepSize = false);
};
