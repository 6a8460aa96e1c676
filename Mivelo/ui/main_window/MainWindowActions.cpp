#include "ui/main_window/MainWindowActions.h"

#include "app/AppModel.h"
#include "app/WindowManagement.h"
#include "ui/add_sheet/QuickAddWindow.h"

#include <QWidget>

MainWindowActions::MainWindowActions() = default;
MainWindowActions::~MainWindowActions() = default;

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

void MainWindowActions::showQuickAdd()
{
    if (!m_quickAdd) {
        m_quickAdd = std::make_unique<QuickAddWindow>(
            [](const QStringList &addresses) { WindowManagement::routeIncomingURLs(AppModel::shared(), addresses); });
    }
    m_quickAdd->present();
}
