#include "ui/browser/BrowserWindowOpener.h"

#include "browser/BrowserWindows.h"
#include "ui/browser/BrowserWindow.h"

#include <QWindow>

namespace {

void bringForward(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

BrowserWindowOpener::BrowserWindowOpener(BrowserView::Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_services.openBrowser = [this](const std::optional<QUrl> &address, bool asTab) { openBrowser(address, asTab); };
}

BrowserWindowOpener::~BrowserWindowOpener()
{
    for (const QPointer<BrowserWindow> &window : std::as_const(m_windows))
        delete window.data();
}

QList<BrowserWindow *> BrowserWindowOpener::windows() const
{
    QList<BrowserWindow *> result;
    for (const QPointer<BrowserWindow> &window : m_windows) {
        if (window)
            result.append(window);
    }
    return result;
}

BrowserWindow *BrowserWindowOpener::newWindow(const QRect &frame)
{
    m_windows.removeAll(nullptr);
    auto *window = new BrowserWindow(m_services);
    if (frame.isValid()) {
        window->resize(frame.size());
        window->move(frame.topLeft());
    }
    m_windows.append(window);
    return window;
}

void BrowserWindowOpener::openBrowser(const std::optional<QUrl> &address, bool asTab)
{
    BrowserLaunch launch;
    launch.url = address;
    if (asTab)
        BrowserWindows::rememberFrontmost();
    else
        BrowserWindows::setTabHost(nullptr);
    if (QWindow *host = BrowserWindows::takeTabHost()) {
        for (BrowserWindow *window : windows()) {
            if (window->windowHandle() == host) {
                window->addPanel(launch);
                bringForward(window);
                return;
            }
        }
    }
    BrowserWindow *window = newWindow();
    window->addPanel(launch);
    bringForward(window);
    BrowserWindows::registerWindow(window->windowHandle());
    emit windowOpened(window);
}

void BrowserWindowOpener::showBrowser()
{
    if (QWindow *front = BrowserWindows::frontmost()) {
        for (BrowserWindow *window : windows()) {
            if (window->windowHandle() == front) {
                bringForward(window);
                return;
            }
        }
    }
    openBrowser(std::nullopt, false);
}

QList<WindowRestoration::Window> BrowserWindowOpener::openWindows() const
{
    QList<WindowRestoration::Window> result;
    for (BrowserWindow *window : windows()) {
        if (!window->isVisible())
            continue;
        // A window comes back with the page of its current panel.
        BrowserView *view = window->currentPanel();
        const std::optional<QUrl> url = view ? view->launch().url : std::nullopt;
        result.append({QStringLiteral("browser"), url ? url->toString(QUrl::FullyEncoded) : QString(), window->geometry()});
    }
    return result;
}

void BrowserWindowOpener::restoreWindow(const WindowRestoration::Window &record)
{
    if (record.identifier != QLatin1String("browser"))
        return;
    BrowserLaunch launch;
    const QUrl url(record.value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        launch.url = url;
    BrowserWindow *window = newWindow(record.frame);
    window->addPanel(launch);
    window->show();
    BrowserWindows::registerWindow(window->windowHandle());
    emit windowOpened(window);
}
