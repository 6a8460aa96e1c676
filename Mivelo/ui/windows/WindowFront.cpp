/*
 * Shows the window before raising and activating it; the pointer must not be null.
 */
#include "ui/windows/WindowFront.h"

#include <QWidget>

void WindowFront::bringForward(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
