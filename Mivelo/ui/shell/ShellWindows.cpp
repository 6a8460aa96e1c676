#include "ui/shell/ShellWindows.h"

#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "ui/theme/WindowFront.h"
#include "ui/theme/WindowPlacement.h"

#include <QApplication>
#include <QWidget>

ShellWindows::ShellWindows(AppModel &model, Hooks hooks)
    : m_model(model)
    , m_hooks(std::move(hooks))
{
}

ShellWindows::~ShellWindows() = default;

void ShellWindows::showMainWindow()
{
    if (m_main)
        WindowFront::bringForward(m_main);
}

void ShellWindows::activate()
{
    if (QWidget *active = QApplication::activeWindow())
        active->raise();
    else if (m_main && m_main->isVisible())
        m_main->activateWindow();
}

void ShellWindows::openBrowser(const std::optional<QUrl> &address, bool asTab)
{
    if (m_model.updateGate().isClosed() || !m_hooks.openBrowser) {
        // The main window tells why (an update is required), or stands in
        // until there is a browser.
        setMainWindowRequested(true);
        showMainWindow();
        return;
    }
    m_hooks.openBrowser(address, asTab);
}

void ShellWindows::showBrowser()
{
    if (m_hooks.showBrowser && !m_model.updateGate().isClosed())
        m_hooks.showBrowser();
    else
        openBrowser(std::nullopt, false);
}

void ShellWindows::openMediaInfo(const QUrl &file)
{
    openMediaInfo(file, QRect());
}

void ShellWindows::openMediaInfo(const QUrl &file, const QRect &frame)
{
    if (const QPointer<QWidget> open = m_mediaInfo.value(file)) {
        WindowFront::bringForward(open);
        return;
    }
    if (!m_hooks.makeMediaInfoWindow)
        return;
    QWidget *window = m_hooks.makeMediaInfoWindow(file);
    if (!window)
        return;
    m_mediaInfo.insert(file, window);
    m_mediaInfoOrder.removeAll(file);
    m_mediaInfoOrder.append(file);
    // Placed before it shows, so it appears where it was left.
    WindowPlacement::place(window, frame);
    WindowFront::bringForward(window);
}

void ShellWindows::setSettingsWindow(QWidget *window, std::function<QString()> currentPane)
{
    m_settings = window;
    m_settingsPane = std::move(currentPane);
}

bool ShellWindows::showSettings(const QString &pane)
{
    return m_hooks.showSettings && m_hooks.showSettings(pane);
}

void ShellWindows::showQuickAdd()
{
    if (m_hooks.showQuickAdd)
        m_hooks.showQuickAdd();
    else
        showMainWindow();
}

QList<QWidget *> ShellWindows::mediaInfoWindows() const
{
    QList<QWidget *> windows;
    for (const QUrl &file : m_mediaInfoOrder) {
        if (const QPointer<QWidget> window = m_mediaInfo.value(file); window && window->isVisible())
            windows.append(window);
    }
    return windows;
}

QList<WindowRestoration::Window> ShellWindows::openWindows() const
{
    QList<WindowRestoration::Window> windows;
    if (m_main && m_main->isVisible())
        windows.append({QStringLiteral("main"), QString(), WindowPlacement::frame(m_main)});
    for (const QUrl &file : m_mediaInfoOrder) {
        if (const QPointer<QWidget> window = m_mediaInfo.value(file); window && window->isVisible())
            windows.append({QStringLiteral("mediainfo"), file.toString(QUrl::FullyEncoded), WindowPlacement::frame(window)});
    }
    if (m_settings && m_settings->isVisible() && m_settingsPane)
        windows.append({QStringLiteral("settings"), m_settingsPane(), WindowPlacement::frame(m_settings)});
    if (m_hooks.openWindows)
        windows += m_hooks.openWindows();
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
            if (m_settings)
                WindowPlacement::place(m_settings, window.frame, true);
            showSettings(window.value);
        } else if (m_hooks.restoreWindow) {
            m_hooks.restoreWindow(window);
        }
    }
}
