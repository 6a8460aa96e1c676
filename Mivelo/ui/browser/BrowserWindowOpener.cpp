/*
 * Creates the browser windows, keeps track of them through guarded pointers and turns them into
 * restoration records and back. A request for a tab goes to the window the registry names as host;
 * without a match a new window is built, filled with a panel, shown, and only then registered,
 * since its native handle is needed for that. The services handed to each window carry this
 * object's own openBrowser, so requests made inside a panel return here.
 */
#include "ui/browser/BrowserWindowOpener.h"

#include "browser/BrowserWindows.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/windows/WindowFront.h"
#include "ui/windows/WindowPlacement.h"

#include <QWindow>

BrowserWindowOpener::BrowserWindowOpener(BrowserView::Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Must be set before the first window is built, because each window is given m_services as it
    // stands then. The lambda holds this object, which the destructor respects by deleting the
    // windows too.
    m_services.openBrowser = [this](const std::optional<QUrl> &address, bool asTab) { openBrowser(address, asTab); };
}

BrowserWindowOpener::~BrowserWindowOpener()
{
    // The windows have no parent, so they are deleted here. One that was closed earlier has
    // deleted itself and left a null pointer, which delete accepts.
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
    // Entries of windows destroyed since the last call are dropped here; windows() skips those
    // still in the list.
    m_windows.removeAll(nullptr);
    auto *window = new BrowserWindow(m_services);
    WindowPlacement::place(window, frame);
    m_windows.append(window);
    return window;
}

void BrowserWindowOpener::openBrowser(const std::optional<QUrl> &address, bool asTab)
{
    BrowserLaunch launch;
    launch.url = address;
    // Both branches set up what takeTabHost returns next: a tab request records the frontmost
    // window, a window request clears the host so that an earlier one cannot turn it into a tab.
    if (asTab)
        BrowserWindows::rememberFrontmost();
    else
        BrowserWindows::setTabHost(nullptr);
    if (QWindow *host = BrowserWindows::takeTabHost()) {
        for (BrowserWindow *window : windows()) {
            // The host is a native window, so it is matched by handle. If none of this opener's
            // windows has it, the request falls through to a new window.
            if (window->windowHandle() == host) {
                window->addPanel(launch);
                WindowFront::bringForward(window);
                return;
            }
        }
    }
    BrowserWindow *window = newWindow();
    window->addPanel(launch);
    WindowFront::bringForward(window);
    BrowserWindows::registerWindow(window->windowHandle());
    emit windowOpened(window);
}

void BrowserWindowOpener::showBrowser()
{
    if (QWindow *front = BrowserWindows::frontmost()) {
        for (BrowserWindow *window : windows()) {
            if (window->windowHandle() == front) {
                WindowFront::bringForward(window);
                return;
            }
        }
    }
    openBrowser(std::nullopt, false);
}

QList<WindowRestoration::Window> BrowserWindowOpener::openWindows() const
{
    // A user name and password written in a page's address are its sign-in:
    // they never go into the settings file, as they never go into the history.
    const auto address = [](const BrowserView *view) {
        const std::optional<QUrl> url = view ? view->launch().url : std::nullopt;
        return url ? url->adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded) : QString();
    };
    QList<WindowRestoration::Window> result;
    for (BrowserWindow *window : windows()) {
        // A closed window is hidden at once but stays in the list until it is actually deleted; it
        // must not come back at the next start.
        if (!window->isVisible())
            continue;
        WindowRestoration::Window record{QStringLiteral("browser"), address(window->currentPanel()),
                                            WindowPlacement::frame(window)};
        // A window of several panels comes back with all of them (a page that
        // cannot come back leaves its panel on the start page).
        const int current = window->currentIndex();
        // The list of panels is written only for two or more, and only if the current one falls
        // within the limit. Otherwise the record keeps just the current panel's address in its
        // value.
        if (window->panelCount() > 1 && current < WindowRestoration::maximumPanels) {
            for (int index = 0; index < window->panelCount() && index < WindowRestoration::maximumPanels; ++index) {
                const QString page = address(window->panel(index));
                // A page that cannot be restored still gets an empty entry, so that positions and
                // currentPanel stay valid. With pages A, X, B and X not restorable, the list is A,
                // empty, B. Titles are appended in step and share the index.
                const bool kept = index == current || WindowRestoration::isRestorable({record.identifier, page, {}});
                record.panels.append(kept ? page : QString());
                record.titles.append(kept && !page.isEmpty() ? window->panel(index)->keptTitle() : QString());
            }
            record.currentPanel = current;
        }
        result.append(record);
    }
    return result;
}

void BrowserWindowOpener::restoreWindow(const WindowRestoration::Window &record)
{
    if (record.identifier != QLatin1String("browser"))
        return;
    // A page that could not come back leaves its panel on the start page.
    const auto launchFor = [&record](const QString &address) {
        BrowserLaunch launch;
        // The address is checked again on reading, since the record may hold one that was kept
        // only because its panel was current.
        if (!address.isEmpty() && WindowRestoration::isRestorable({record.identifier, address, {}}))
            launch.url = QUrl(address, QUrl::StrictMode);
        return launch;
    };
    BrowserWindow *window = newWindow(record.frame);
    if (record.panels.isEmpty()) {
        window->addPanel(launchFor(record.value));
    } else {
        // addPanel inserts after the current panel and makes the new one current, so the panels
        // land in the record's order. The last is current when the loop ends, until the saved
        // index is applied.
        for (qsizetype index = 0; index < record.panels.size(); ++index) {
            const BrowserLaunch launch = launchFor(record.panels.at(index));
            BrowserView *view = window->addPanel(launch);
            // A panel behind another loads its page when it comes forward;
            // until then it is called by the title its page had.
            if (launch.url)
                view->setRestoredTitle(record.titles.value(index));
        }
        window->setCurrentIndex(record.currentPanel);
    }
    // Shown before registration, because a window that has not been shown may have no native
    // handle yet.
    window->show();
    BrowserWindows::registerWindow(window->windowHandle());
    emit windowOpened(window);
}
