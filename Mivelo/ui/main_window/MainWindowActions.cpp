#include "ui/main_window/MainWindowActions.h"

#include <QWidget>

void MainWindowActions::showMainWindow()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainWindowActions::activate()
{
    if (m_window && m_window->isVisible())
        m_window->activateWindow();
}

void MainWindowActions::openBrowser(const std::optional<QUrl> &, bool)
{
    // No browser window here yet: the main window comes forward instead.
    showMainWindow();
}
