#pragma once

#include "browser/BrowserLaunch.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/PanelDivider.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AddressBar;
class AddressSuggestions;
class AppModel;
class BrowserLoginSheets;
class BrowserModel;
class BrowserPanelCommands;
class BrowserWebView;
class MediaInspector;
class QStackedLayout;
class SlidingPanel;
class QToolButton;
class SavedLogins;
class StartPage;
class UserDefaults;
class WindowPageDialogs;

// One browser panel (a tab of a browser window): the toolbar row (back,
// forward, start page; the address bar; new panel and the caught-videos
// toggle), the page with the status bar under it, and, on the right, the
// divider and the caught-videos panel. While there is no page the start
// page stands in for it; while the address is edited the suggestion list
// hangs under the address bar. The panel owns its window model, keeps its
// launch value on the page shown, and passes the model's focus requests on.
class BrowserView : public QWidget
{
    Q_OBJECT

public:
    // "browserPanelWidth": the panel's width, shared by every window.
    static constexpr const char *panelWidthKey = "browserPanelWidth";
    static constexpr double defaultPanelWidth = 380;
    static constexpr int minimumPanelWidth = int(PanelDivider::minimumWidth);

    struct Services
    {
        UserDefaults &defaults;
        // Opens an address (none: the start page) in a new panel or window.
        std::function<void(const std::optional<QUrl> &address, bool asTab)> openBrowser = {};
        // Receives the panel's downloads and analysis requests; none in
        // some tests (the panel's buttons then do nothing).
        AppModel *app = nullptr;
        BrowserStatusBar::SourceActions source = {};
        // Makes the panel's model (default: on the shared library and profile).
        std::function<std::unique_ptr<BrowserModel>()> makeModel = {};
        // Where the save-login sheet keeps a login (none: the shared store).
        SavedLogins *logins = nullptr;
    };

    // The wait after a panel without a page is shown before its address
    // field takes the focus.
    static std::chrono::milliseconds addressFocusDelay();
    static void setAddressFocusDelay(std::chrono::milliseconds delay);

    BrowserView(BrowserLaunch launch, Services services, QWidget *parent = nullptr);
    ~BrowserView() override;

    BrowserModel &model() const { return *m_model; }
    const BrowserLaunch &launch() const { return m_launch; }
    BrowserPanelCommands &commands() const { return *m_commands; }

    // The panel's title: the page's title, else the title it came back
    // with (a panel restored behind another has not loaded its page yet),
    // else "Nuovo pannello".
    QString title() const;
    static QString titleFor(bool hasPage, const QString &pageTitle);
    // What a restored panel is called until its page has a title of its own.
    void setRestoredTitle(const QString &title);
    // The title to keep for the next start: the page's, else the restored
    // one still standing; empty for none.
    QString keptTitle() const;
    // The address bar's width in a window this wide: at least 150.
    static int addressBarWidth(double windowWidth);

    // The focus after a load, a panel switch or the first show: the page,
    // or the address field while there is no page; the field, and a login
    // sheet over the panel, keep it while the user is in them.
    void settleFocus();

    // The narrowest the panel can be: the page column and, while the
    // caught-videos panel is shown, the divider and the panel at its
    // narrowest beside it.
    static constexpr int minimumWidthWithoutPanel = 480;
    static constexpr int minimumPageWidth = 320;
    static int minimumWidthFor(bool showsInspector);

    bool showsInspector() const { return m_showsInspector; }
    // Slides the caught-videos panel in or out.
    void setShowsInspector(bool shown);
    // The panel's width as stored (280 at least).
    double panelWidth() const;

    AddressBar *addressBar() const { return m_addressBar; }
    AddressSuggestions *suggestions() const { return m_suggestions; }
    StartPage *startPage() const { return m_startPage; }
    BrowserWebView *webView() const { return m_webView; }
    BrowserLoginSheets *loginSheets() const { return m_loginSheets; }
    WindowPageDialogs *pageDialogs() const { return m_dialogs.get(); }
    BrowserStatusBar *statusBar() const { return m_statusBar; }
    MediaInspector *inspector() const { return m_inspector; }
    SlidingPanel *inspectorHolder() const { return m_panelHolder; }
    PanelDivider *divider() const { return m_divider; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *startPageButton() const { return m_home; }
    QToolButton *newPanelButton() const { return m_newPanel; }
    QToolButton *inspectorButton() const { return m_inspectorToggle; }
    QWidget *toolbarRow() const { return m_toolbar; }

signals:
    void titleChanged(const QString &title);
    void launchChanged(const BrowserLaunch &launch);
    // The page asked for (or left) full screen.
    void fullScreenRequested(bool on);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshButtons();
    void refreshPageArea();
    void refreshSuggestions();
    void refreshPanelWidth();
    void fitPanel();
    void placeSuggestions();
    void focusAddressField(Qt::FocusReason reason);
    void refreshMinimumWidth();
    void watchWindow();
    void followWindowWidth();
    void setFullScreen(bool on);
    void setShowsInspector(bool shown, bool animated);

    Services m_services;
    BrowserLaunch m_launch;
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<WindowPageDialogs> m_dialogs;
    BrowserPanelCommands *m_commands = nullptr;
    bool m_showsInspector = true;
    bool m_shownOnce = false;
    bool m_fullScreen = false;
    bool m_hadPage = false;
    QString m_restoredTitle;
    QTimer m_focusSettle;

    QWidget *m_toolbar = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_home = nullptr;
    QToolButton *m_newPanel = nullptr;
    QToolButton *m_inspectorToggle = nullptr;
    AddressBar *m_addressBar = nullptr;
    AddressSuggestions *m_suggestions = nullptr;
    QStackedLayout *m_pageStack = nullptr;
    BrowserWebView *m_webView = nullptr;
    BrowserLoginSheets *m_loginSheets = nullptr;
    StartPage *m_startPage = nullptr;
    BrowserStatusBar *m_statusBar = nullptr;
    PanelDivider *m_divider = nullptr;
    MediaInspector *m_inspector = nullptr;
    SlidingPanel *m_panelHolder = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
