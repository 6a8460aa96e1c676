/*
 * Turns each tray command into a closure over the application's objects. Nothing runs while make()
 * builds the set: state such as the clipboard or the sidebar selection is looked up when a command
 * is chosen. Commands that need the main window share showMainWindow().
 */
#include "ui/shell/TrayActions.h"

#include "app/shell/AppModel.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/shell/ApplicationServices.h"
#include "app/shell/WindowManagement.h"
#include "app/updates/Updater.h"
#include "queue/DownloadManager.h"
#include "ui/shell/DropShelfWindow.h"
#include "ui/shell/ShellWindows.h"

#include <QClipboard>
#include <QGuiApplication>

StatusItemController::Actions TrayActions::make(const Collaborators &c)
{
    // The closures capture the objects these references name, not the struct itself, which may be
    // gone once make() has returned.
    AppModel &model = c.model;
    ShellWindows &windows = c.windows;
    ApplicationServices &services = c.services;
    ApplicationLifecycle &lifecycle = c.lifecycle;
    Updater &updater = c.updater;
    DropShelfWindow &shelf = c.shelf;

    StatusItemController::Actions actions;
    actions.newDownload = [&services] { services.newDownloadFromClipboard(QGuiApplication::clipboard()->mimeData()); };
    actions.showDropShelf = [&shelf] { shelf.open(); };
    actions.pauseAll = [&model] { model.downloads().pauseAll(); };
    actions.resumeAll = [&model] { model.downloads().resumeAll(); };
    actions.openMivelo = [&windows] { showMainWindow(windows); };
    actions.showActiveDownloads = [&model, &windows] {
        // The filter is chosen before the window comes forward, and a selection already on it is
        // not set again.
        if (model.sidebarSelection() != SidebarFilter::active)
            model.setSidebarSelection(SidebarFilter::active);
        showMainWindow(windows);
    };
    actions.checkForUpdates = [&windows, &updater] {
        windows.activate();
        updater.checkNow();
    };
    actions.showAbout = [&windows] { windows.showSettings(QStringLiteral("about")); };
    actions.showSettings = [&windows] { windows.showSettings(QString()); };
    actions.quit = [&lifecycle] { lifecycle.requestQuit(); };
    actions.openMediaInfo = [&windows](const QUrl &file) { windows.openMediaInfo(file); };
    actions.routeIncomingURLs = [&model](const QStringList &addresses) {
        WindowManagement::routeIncomingURLs(model, addresses);
    };
    return actions;
}

void TrayActions::showMainWindow(ShellWindows &windows)
{
    // The request is recorded before the window is shown, as ShellWindows::openBrowser() does at a
    // closed gate.
    windows.setMainWindowRequested(true);
    windows.showMainWindow();
}
