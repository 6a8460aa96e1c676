/*
 * Carries window requests to the windows behind the Windows interface, asking for each one when it
 * is needed rather than keeping it. Only the media-information windows are tracked here: a hash
 * finds the window of a file, and a separate list keeps their opening order, since a hash has
 * none. openWindows() writes records that restore() tells apart by identifier, so the strings and
 * the URL encoding in the two must stay in step.
 */
#include "ui/shell/ShellWindows.h"

#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "ui/windows/WindowFront.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QWidget>

ShellWindows::Windows::~Windows() = default;

ShellWindows::ShellWindows(AppModel &model, Windows &windows)
    : m_model(model)
    , m_windows(windows)
{
}

ShellWindows::~ShellWindows() = default;

void ShellWindows::showMainWindow()
{
    if (QWidget *main = m_windows.mainWidget())
        WindowFront::bringForward(main);
}

void ShellWindows::activate()
{
    QWidget *main = m_windows.mainWidget();
    // An active window of the application, whichever it is, is only raised. The main window is
    // activated when there is none, and a hidden one stays hidden.
    if (QWidget *active = QApplication::activeWindow())
        active->raise();
    else if (main && main->isVisible())
        main->activateWindow();
}

void ShellWindows::openBrowser(const std::optional<QUrl> &address, bool asTab)
{
    if (m_model.updateGate().isClosed()) {
        // The main window tells why: an update is required.
        setMainWindowRequested(true);
        showMainWindow();
        return;
    }
    m_windows.openBrowser(address, asTab);
}

void ShellWindows::showBrowser()
{
    // openBrowser() turns back at the closed gate before it reads its arguments, so the values
    // given here do not matter.
    if (m_model.updateGate().isClosed())
        openBrowser(std::nullopt, false);
    else
        m_windows.showBrowser();
}

void ShellWindows::openMediaInfo(const QUrl &file)
{
    openMediaInfo(file, QRect());
}

void ShellWindows::openMediaInfo(const QUrl &file, const QRect &frame)
{
    // The pointer is null for a file never opened and for a window since destroyed, so both get a
    // new window; one that is merely hidden is used again.
    if (const QPointer<QWidget> open = m_mediaInfo.value(file)) {
        WindowFront::bringForward(open);
        return;
    }
    QWidget *window = m_windows.makeMediaInfoWindow(file);
    if (!window)
        return;
    m_mediaInfo.insert(file, window);
    // A file reopened after its window was destroyed moves to the end and is still listed once: A,
    // B becomes B, A.
    m_mediaInfoOrder.removeAll(file);
    m_mediaInfoOrder.append(file);
    // Placed before it shows: within the screen, where it was left if it was.
    WindowPlacement::place(window, frame);
    WindowFront::bringForward(window);
}

bool ShellWindows::showSettings(const QString &pane)
{
    return m_windows.showSettings(pane);
}

void ShellWindows::showQuickAdd()
{
    m_windows.showQuickAdd();
}

QList<QWidget *> ShellWindows::mediaInfoWindows() const
{
    QList<QWidget *> windows;
    for (const QUrl &file : m_mediaInfoOrder) {
        // Files whose window is hidden or destroyed stay in the order list and are passed over
        // here.
        if (const QPointer<QWidget> window = m_mediaInfo.value(file); window && window->isVisible())
            windows.append(window);
    }
    return windows;
}

QList<WindowRestoration::Window> ShellWindows::openWindows() const
{
    QList<WindowRestoration::Window> windows;
    QWidget *main = m_windows.mainWidget();
    if (main && main->isVisible())
        windows.append({QStringLiteral("main"), QString(), WindowPlacement::frame(main)});
    for (const QUrl &file : m_mediaInfoOrder) {
        if (const QPointer<QWidget> window = m_mediaInfo.value(file); window && window->isVisible())
            windows.append({QStringLiteral("mediainfo"), file.toString(QUrl::FullyEncoded), WindowPlacement::frame(window)});
    }
    if (QWidget *settings = m_windows.settingsWidget(); settings && settings->isVisible())
        windows.append({QStringLiteral("settings"), m_windows.settingsPane(), WindowPlacement::frame(settings)});
    windows += m_windows.openBrowserWindows();
    return windows;
}

void ShellWindows::restore(const QList<WindowRestoration::Window> &windows)
{
    for (const WindowRestoration::Window &window : windows) {
        if (window.identifier == QLatin1String("main")) {
            // The main window keeps its own frame.
            continue;
        }
        if (window.identifier == QLatin1String("mediainfo")) {
            openMediaInfo(QUrl(window.value, QUrl::StrictMode), window.frame);
        } else if (window.identifier == QLatin1String("settings")) {
            // The window sizes itself to its pane: only its place is kept.
            if (QWidget *settings = m_windows.settingsWidget())
                WindowPlacement::place(settings, window.frame, true);
            showSettings(window.value);
        } else {
            // Every identifier not matched above is taken for a browser window.
            m_windows.restoreBrowserWindow(window);
        }
    }
}
