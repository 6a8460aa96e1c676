/*
 * Carries out window requests on a window held by a QPointer, which turns null when that window is
 * destroyed, so later requests do nothing. The quick-add window is created on first use and then
 * reused. Its addresses go to the shared model.
 */
#include "ui/main_window/MainWindowActions.h"

#include "app/shell/AppModel.h"
#include "app/shell/WindowManagement.h"
#include "ui/add_sheet/QuickAddWindow.h"
#include "ui/theme/WindowFront.h"

#include <QWidget>

// Defaulted here because destroying the unique_ptr member needs the complete QuickAddWindow type.
MainWindowActions::MainWindowActions() = default;
MainWindowActions::~MainWindowActions() = default;

void MainWindowActions::showMainWindow()
{
    if (m_window)
        WindowFront::bringForward(m_window);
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
