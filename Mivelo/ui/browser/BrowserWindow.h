#pragma once

#include "browser/BrowserLaunch.h"
#include "ui/browser/BrowserView.h"

#include <QMainWindow>

class BrowserTabBar;
class QStackedWidget;

// A built-in browser window: its own tab bar (shown from two panels on)
// over the panels, one BrowserView each. The window's title is the current
// panel's; a panel's tab is marked while its page holds a message for the
// user (said while the panel was behind). It carries the browser's keyboard commands (new panel, new
// window, close panel, address, reload, back, forward, start page,
// favourite) and hands the focused panel to the "Browser" menu.
class BrowserWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1200, 800};

    explicit BrowserWindow(BrowserView::Services services, QWidget *parent = nullptr);
    ~BrowserWindow() override;

    // Adds a panel for the launch value and makes it the current one.
    BrowserView *addPanel(const BrowserLaunch &launch);
    void closePanel(int index);

    int panelCount() const;
    BrowserView *panel(int index) const;
    BrowserView *currentPanel() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    BrowserTabBar *tabBar() const { return m_tabs; }

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void currentChanged(int index);
    void showPanelTitle(int index, const QString &title);
    // Marks the panel's tab while its page holds a message for the user.
    void showPanelMark(int index);
    void showWindowTitle(const QString &title);
    void publishFocus();
    void withdrawFocus();
    void addShortcut(const QKeySequence &keys, std::function<void()> action);

    BrowserView::Services m_services;
    BrowserTabBar *m_tabs;
    QStackedWidget *m_stack;
};
