#pragma once

#include "platform/DesktopServices.h"
#include "tools/EngineManager.h"
#include "ui/shell/ShellWindows.h"
#include "ui/updates/RequiredUpdateView.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class AppModel;
class ApplicationLifecycle;
class ApplicationServices;
class BrowserModel;
class BrowserWindow;
class BrowserWindowOpener;
class CloseWatcher;
class DesktopFilePreviewer;
class DropShelfWindow;
class IncomingRequests;
class MainWindow;
class MenuCommands;
class QCoreApplication;
class QuickAddWindow;
class SettingsWindow;
class StartupSectionModel;
class TerminationSignals;
class UpdateGate;
class UpdateSettingsModel;
class Updater;
class UserDefaults;
class WidgetChoiceDialog;

// The whole application, built and connected: the application model with
// its tools, queue and analysis; the main window, the settings, the
// quick-add window, the built-in browser's windows, the media-information
// and page-source windows; the menus, whose shortcuts work in every window;
// the required-update gate over every window; the launch sequence and the
// end; the tray item with the drop shelf; and the door through which later
// starts hand their requests over.
//
// main() builds one from the standard configuration, calls launch() and runs
// the event loop; the end-to-end test builds one the same way from a
// configuration of its own (a throwaway home, local publishers, no tray) and
// drives it through its windows.
//
//   ApplicationAssembly::prepareProcess();
//   QApplication app(argc, argv);
//   ApplicationAssembly::prepareApplication(app);
//   ApplicationAssembly application(ApplicationAssembly::Configuration::standard());
//   application.launch(false);
//   return app.exec();
//
// (main() reads its command line under a QCoreApplication first, prepared
// with prepareApplication() too, and makes the QApplication only for the
// window.)
//
// Main thread only; one per process (the application model it makes is the
// process's).
class ApplicationAssembly final : public QObject, private ShellWindows::Windows
{
    Q_OBJECT

public:
    struct Configuration
    {
        // The support folder: the saved list, the logs, the working folders.
        // The tools, cookies and browser data follow the same XDG data folder.
        QString supportFolder;
        // The download folder while the user has chosen none (none: the
        // user's Downloads folder).
        std::optional<QString> downloadFolder;
        // Where the tools are searched, and their publishers' hosts.
        EngineManager::Configuration tools;
        // The application's signed update feed and its public key (empty:
        // no updates, no required-update polling).
        QString updateFeed;
        QString updatePublicKey;
        // Whether the desktop may show the tray item (the session bus's tray
        // host); without, Mivelo behaves as on a desktop without a tray.
        bool tray = true;

        // What this build knows: its support folder, the system's tools and
        // publishers, the feed it was built with, the tray.
        static Configuration standard();
    };

    // Before the QApplication is made: what the web engine reads when it
    // starts (its sandbox as root, shared OpenGL contexts, its start report
    // kept off the error stream, the scheme of the browser pages' dialogs).
    static void prepareProcess();
    // Right after each application object is made (the command line's
    // QCoreApplication, the window's QApplication): the application's names
    // and version, closing the last window does not quit, the interface
    // language (its texts installed on that object), the pages' appearance.
    static void prepareApplication(QCoreApplication &application);

    explicit ApplicationAssembly(Configuration configuration, QObject *parent = nullptr);
    // Ends as the application ends: the end steps, then the windows go
    // before the model they read.
    ~ApplicationAssembly() override;

    // The launch sequence: the main window opens (unless a start at login
    // keeps it closed, with the tray there to come back through) and the
    // windows open at the last quit come back. Returns whether the main
    // window was shown.
    bool launch(bool loginStart);
    // A signal to end came while starting: the event loop need not run.
    bool isTerminating() const;

    // The door for requests of later starts and of the command line.
    IncomingRequests &requests() const { return *m_requests; }

    // --- What the end-to-end test reaches --------------------------------------

    AppModel &model() const { return m_model; }
    UpdateGate &updateGate() const { return m_gate; }
    MainWindow &mainWindow() const { return *m_mainWindow; }
    SettingsWindow &settingsWindow() const { return *m_settings; }
    QuickAddWindow &quickAddWindow() const { return *m_quickAdd; }
    BrowserWindowOpener &browserWindows() const { return *m_browsers; }
    ShellWindows &windows() const { return *m_windows; }
    MenuCommands &menus() const { return *m_menus; }
    ApplicationLifecycle &lifecycle() const { return *m_lifecycle; }

private:
    void buildServices();
    void buildMainWindow();
    void buildSettingsWindow();
    void buildMenus();
    void buildTray();
    void followTheDesktop();

    // The windows the shell reaches.
    QWidget *mainWidget() const override;
    QWidget *settingsWidget() const override;
    QString settingsPane() const override;
    bool showSettings(const QString &pane) override;
    void showQuickAdd() override;
    void openBrowser(const std::optional<QUrl> &address, bool asTab) override;
    void showBrowser() override;
    QList<WindowRestoration::Window> openBrowserWindows() const override;
    void restoreBrowserWindow(const WindowRestoration::Window &record) override;

    // The windows that open and close as the user goes: each gets the
    // required-update cover and the menus' keys.
    QWidget *makeMediaInfoWindow(const QUrl &file) override;
    void showPageSource(BrowserModel &browser, bool current);
    void savePageSource(BrowserModel &browser, bool current);
    void browserWindowOpened(BrowserWindow *window);

    Configuration m_configuration;
    UserDefaults &m_defaults;
    UpdateGate &m_gate;
    Updater &m_updater;
    // The desktop's services, one set for the whole application (the
    // model's queue reports through them too).
    DesktopServices m_desktop;
    AppModel &m_model;
    std::unique_ptr<WidgetChoiceDialog> m_choices;
    std::unique_ptr<ShellWindows> m_windows;
    RequiredUpdateView::Actions m_requiredUpdate;
    std::unique_ptr<BrowserWindowOpener> m_browsers;
    std::unique_ptr<ApplicationServices> m_services;
    std::unique_ptr<ApplicationLifecycle> m_lifecycle;
    std::unique_ptr<DesktopFilePreviewer> m_previewer;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<QuickAddWindow> m_quickAdd;
    std::unique_ptr<StartupSectionModel> m_startup;
    std::unique_ptr<UpdateSettingsModel> m_updateSettings;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<MenuCommands> m_menus;
    std::unique_ptr<CloseWatcher> m_closeRule;
    std::unique_ptr<IncomingRequests> m_requests;
    std::unique_ptr<DropShelfWindow> m_shelf;
    std::unique_ptr<TerminationSignals> m_terminationSignals;
    // A browser window of the last quit is coming back.
    bool m_restoring = false;
};
