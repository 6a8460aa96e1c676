/*
 * Keeps one process-wide registry of browser windows and answers which of them is in front and
 * which takes the next panel as a tab. Focus changes of the application feed the activation order,
 * which frontmost() reads before it falls back to the order of registration. The tab host is a
 * one-shot value: rememberFrontmost() or setTabHost() sets it, takeTabHost() consumes it. A
 * destroyed window turns into a null QPointer in place and is swept out by the next registration
 * or query.
 */
#include "browser/BrowserWindows.h"

#include <QGuiApplication>

namespace {

struct WindowRegistry
{
    QList<QPointer<QWindow>> windows;
    // Registered windows, the one activated last first.
    QList<QPointer<QWindow>> activation;
    QPointer<QWindow> tabHost;
    bool watching = false;
};

WindowRegistry &windowRegistry()
{
    static WindowRegistry shared;
    return shared;
}

void removeReleased()
{
    WindowRegistry &r = windowRegistry();
    r.windows.removeIf([](const QPointer<QWindow> &window) { return window.isNull(); });
    r.activation.removeIf([](const QPointer<QWindow> &window) { return window.isNull(); });
}

void activated(QWindow *window)
{
    if (!window)
        return;
    WindowRegistry &r = windowRegistry();
    // A dialog or any other window inside a browser window counts as that window.
    QWindow *top = window;
    while (top->transientParent())
        top = top->transientParent();
    if (!BrowserWindows::isRegistered(top))
        return;
    // Removing before prepending keeps one entry per window: with A, B, C, activating C gives C,
    // A, B.
    r.activation.removeIf([top](const QPointer<QWindow> &w) { return w == top || w.isNull(); });
    r.activation.prepend(top);
}

bool isShown(const QWindow *window)
{
    return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

} // namespace

void BrowserWindows::registerWindow(QWindow *window)
{
    removeReleased();
    if (!window || isRegistered(window))
        return;
    WindowRegistry &r = windowRegistry();
    r.windows.append(window);
    // Without a QGuiApplication the flag stays false, so a later registration tries to connect
    // again.
    if (!r.watching) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QObject::connect(app, &QGuiApplication::focusWindowChanged, app, &activated);
            r.watching = true;
        }
    }
    // A window that already has the focus causes no further focus change, so it is recorded here.
    if (window->isActive())
        activated(window);
}

bool BrowserWindows::isRegistered(const QWindow *window)
{
    if (!window)
        return false;
    const QList<QPointer<QWindow>> &windows = windowRegistry().windows;
    return std::any_of(windows.begin(), windows.end(), [window](const QPointer<QWindow> &w) { return w == window; });
}

QList<QWindow *> BrowserWindows::windows()
{
    removeReleased();
    QList<QWindow *> result;
    for (const QPointer<QWindow> &window : std::as_const(windowRegistry().windows))
        result.append(window);
    return result;
}

QWindow *BrowserWindows::frontmost()
{
    removeReleased();
    WindowRegistry &r = windowRegistry();
    for (const QPointer<QWindow> &window : std::as_const(r.activation)) {
        if (isShown(window))
            return window;
    }
    // This pass does not look at the minimised state, so a minimised window may be returned.
    for (const QPointer<QWindow> &window : std::as_const(r.windows)) {
        if (window && window->isVisible())
            return window;
    }
    return nullptr;
}

void BrowserWindows::rememberFrontmost()
{
    windowRegistry().tabHost = frontmost();
}

void BrowserWindows::setTabHost(QWindow *window)
{
    windowRegistry().tabHost = window;
}

QWindow *BrowserWindows::takeTabHost()
{
    WindowRegistry &r = windowRegistry();
    QWindow *host = r.tabHost;
    r.tabHost = nullptr;
    return isShown(host) ? host : nullptr;
}

void BrowserWindows::reset()
{
    // The watching flag stays set, because the connection outlives a reset and a second one would
    // run activated() twice per change.
    WindowRegistry &r = windowRegistry();
    r.windows.clear();
    r.activation.clear();
    r.tabHost = nullptr;
}
