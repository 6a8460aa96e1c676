#pragma once

#include "app/shell/WindowRestoration.h"
#include "ui/browser/BrowserView.h"

#include <QList>
#include <QObject>
#include <QPointer>

class BrowserWindow;

// Opens the built-in browser's windows and panels for the application
// shell: a new panel joins the frontmost browser window as a tab, a new
// window stands on its own; each window is registered with the browser
// window registry as it is shown. It also lists the open browser windows
// for the next start and opens them again.
class BrowserWindowOpener : public QObject
{
    Q_OBJECT

public:
    // The services given to every panel; openBrowser is this opener's own.
    explicit BrowserWindowOpener(BrowserView::Services services, QObject *parent = nullptr);
    ~BrowserWindowOpener() override;

    void openBrowser(const std::optional<QUrl> &address, bool asTab);
    // The frontmost browser window forward, else a new window.
    void showBrowser();

    QList<BrowserWindow *> windows() const;
    QList<WindowRestoration::Window> openWindows() const;
    void restoreWindow(const WindowRestoration::Window &window);

signals:
    void windowOpened(BrowserWindow *window);

private:
    BrowserWindow *newWindow(const QRect &frame = QRect());

    BrowserView::Services m_services;
    QList<QPointer<BrowserWindow>> m_windows;
};
