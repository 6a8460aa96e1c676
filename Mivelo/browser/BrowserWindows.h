#pragma once

#include <QList>
#include <QPointer>
#include <QWindow>

// The registry of open browser windows: which one is frontmost, and which one
// the next browser panel joins as a tab. Panels are tabs of a browser window
// here; the opener of browser windows asks for the tab host before it makes a
// new window:
//
//   if (asTab) BrowserWindows::rememberFrontmost(); else BrowserWindows::setTabHost(nullptr);
//   if (QWindow *host = BrowserWindows::takeTabHost()) ... add a tab to that window ...
//   else ... open a new window, then BrowserWindows::registerWindow(itsWindowHandle) ...
//
// Windows are held weakly; a closed window leaves on its own. The frontmost
// window is the registered one the user activated last. Main thread only.
class BrowserWindows
{
public:
    BrowserWindows() = delete;

    // Adds the window (once); starts watching which window is active.
    static void registerWindow(QWindow *window);
    static bool isRegistered(const QWindow *window);
    // The registered windows that still exist, in the order they registered.
    static QList<QWindow *> windows();
    // The registered window activated last; else the first registered window
    // that is visible; else none.
    static QWindow *frontmost();
    // The tab host becomes the frontmost browser window (none when there is none).
    static void rememberFrontmost();
    static void setTabHost(QWindow *window);
    // The tab host when it still exists and is shown (not hidden or
    // minimised); the host is cleared in every case.
    static QWindow *takeTabHost();
    // Forgets everything (tests).
    static void reset();
};
