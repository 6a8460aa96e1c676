/*
 * Reads the application's focus state from Qt and brings one of its windows forward.
 */
#include "platform/ApplicationActivity.h"

#include <QGuiApplication>
#include <QWindow>

ApplicationActivity::~ApplicationActivity() = default;

bool GuiApplicationActivity::isActive() const
{
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void GuiApplicationActivity::activate()
{
    if (!qGuiApp)
        return;
    // The focus window is preferred; without one, the first visible top-level window that is
    // neither a tooltip nor a popup is taken. With none, nothing happens.
    QWindow *window = QGuiApplication::focusWindow();
    if (!window) {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            if (candidate->isVisible() && candidate->type() != Qt::ToolTip && candidate->type() != Qt::Popup) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return;
    window->raise();
    window->requestActivate();
}
