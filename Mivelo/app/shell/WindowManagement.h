#pragma once

#include "app/shell/AppModel.h"

#include <QString>
#include <QStringList>
class UserDefaults;

// Process-wide window work that is not a view: the routing of page
// addresses that arrive from outside (opened with the application, the
// quick-add window, the tray, Services), the version text shown in several
// places, and the repair of a saved main-window layout that no longer fits
// the saved window. Main thread only.
class WindowManagement
{
public:
    // The keys under which the main window keeps its frame and its split
    // layout (the frame as "x y width height" and the screen's frame, each
    // split pane as "x, y, width, height").
    static constexpr auto windowFrameKey = "NSWindow Frame main";
    static constexpr auto splitFramesKey = "NSSplitView Subview Frames main, SidebarNavigationSplitView";

    WindowManagement() = delete;

    // "2.1.45" with build 45 gives "2.1.45"; "2.1" with build 45 gives "2.1 (45)".
    static QString versionString(const QString &version, const QString &build);
    // The application's version and build ("?" each when unknown).
    static QString appVersionString();

    // Whether a saved pane is taller than the saved window.
    static bool splitLayoutExceedsWindow(const QStringList &frames, const QString &windowFrame);
    // Removes the saved split layout when it does not fit the saved window.
    static void repairSavedWindowLayout(UserDefaults &defaults);

    // Addresses from outside: nothing while a required update is pending
    // but the main window (where the update stands); otherwise the main
    // window shows unless a "mivelo://browse" link is among them (which
    // opens in the browser), and all of them go to the application's
    // address router, in order.
    static void routeIncomingURLs(AppModel &model, const QStringList &addresses);
    // Whether the address is a "mivelo" link with the host "browse"
    // (exact letter case, host as written).
    static bool isBrowseLink(const QString &address);
};
