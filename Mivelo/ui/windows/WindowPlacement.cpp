#include "ui/windows/WindowPlacement.h"

#include "ui/windows/OnScreenKeeper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect WindowPlacement::frame(const QWidget *window)
{
    return window ? window->geometry() : QRect();
}

void WindowPlacement::place(QWidget *window, const QRect &frame, bool keepSize)
{
    if (!window || !frame.isValid())
        return;
    const QSize size = keepSize ? window->size() : frame.size();
    const QRect wanted(frame.topLeft(), size);
    bool onScreen = false;
    for (const QScreen *screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    if (onScreen)
        window->setGeometry(wanted);
    else
        window->resize(size);
    // A place kept on a larger screen, or a window that has grown since,
    // still ends within the screen it comes back on.
    OnScreenKeeper::keep(window);
}
