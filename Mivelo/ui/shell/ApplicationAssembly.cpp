#include "ui/shell/ApplicationAssembly.h"

#include "app/browser/BrowserCommands.h"
#include "app/media_info/MediaInfoModel.h"
#include "app/settings/AboutInfo.h"
#include "app/settings/SettingsRouter.h"
#include "app/settings/StartupSectionModel.h"
#include "app/settings/UpdateSettingsModel.h"
#include "app/settings/WebsiteData.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/shell/ApplicationServices.h"
#include "app/shell/DropShelf.h"
#include "app/shell/IncomingRequests.h"
#include "app/shell/InterfaceTranslation.h"
#include "app/shell/LaunchAtLogin.h"
#include "app/shell/Relaunch.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/WindowManagement.h"
#include "app/shell/WindowRestoration.h"
#include "app/updates/BundleInfo.h"
#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"
#include "base/SupportFolders.h"
#include "browser/BrowserAppearance.h"
#include "browser/BrowserCookieExporter.h"
#include "browser/CaughtMedia.h"
#include "browser/PageDialogBridge.h"
#include "model/Settings.h"
#include "platform/DesktopFilePreviewer.h"
#include "platform/FileManager.h"
#include "platform/Notifications.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/VideoAcceleration.h"
#include "platform/WebEngineLogging.h"
#include "platform/WebEngineSandbox.h"
#include "queue/DownloadManager.h"
#include "tools/ComponentCheck.h"
#include "ui/add_sheet/AddSheetPresenter.h"
#include "ui/add_sheet/AddURLSheetDialog.h"
#include "ui/add_sheet/QuickAddWindow.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/browser/BrowserWindowOpener.h"
#include "ui/browser/PageSourceSaveDialog.h"
#include "ui/browser/PageSourceWindow.h"
#include "ui/browser/SavedLoginsSheet.h"
#include "ui/main_window/DestinationFooter.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/SidebarView.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/sheets/WidgetChoiceDialog.h"
#include "ui/shell/CloseWatcher.h"
#include "ui/shell/DropShelfWindow.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/RequiredUpdateActions.h"
#include "ui/shell/ShellWindows.h"
#include "ui/shell/TrayActions.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/updates/GateCover.h"
#include "ui/updates/UpdateGateFrame.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QSessionManager>

namespace {

// A bus connection that never connects: the tray item then waits for a tray
// host that never comes, as on a desktop without one.
const QString withoutTrayBus = QStringLiteral("mivelo-without-tray");

// Calls a function once, when a window is first shown, and then goes.
class FirstShowWatcher final : public QObject
{
public:
    FirstShowWatcher(QWidget &window, std::function<void()> shown)
        : QObject(&window)
        , m_shown(std::move(shown))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            m_shown();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_shown;
};

AppModel &applicationModel(const ApplicationAssembly::Configuration &configuration, UserDefaults &defaults,
                           UpdateGate &gate, const DesktopServices &desktop)
{
    // The engine runs with the built-in browser's cookies of each page; set
    // before the analysis and the queue take the exporter.
    CookieExporter::setStandard(BrowserCookieExporter::shared());
    return AppModel::shared({.defaults = defaults,
                             .updateGate = gate,
                             .desktop = desktop,
                             .tools = configuration.tools,
                             .supportFolder = configuration.supportFolder,
                             .downloadFolder = configuration.downloadFolder});
}

} // namespace

// --- Configuration and the process ------------------------------------------------

ApplicationAssembly::Configuration ApplicationAssembly::Configuration::standard()
{
    return {.supportFolder = supportDirectory(),
            .downloadFolder = std::nullopt,
            .tools = EngineManager::Configuration::standard(),
            .updateFeed = BundleInfo::updateFeedAddress(),
            .updatePublicKey = BundleInfo::updatePublicKey(),
            .tray = true};
}

void ApplicationAssembly::prepareProcess()
{
    // Before the application object: the web engine reads these at its start.
    WebEngineSandbox::prepareProcess();
    WebEngineLogging::quietStartReport();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The scheme the browser pages' dialogs ask through.
    PageDialogBridge::registerScheme();
}

void ApplicationAssembly::prepareApplication(QCoreApplication &application)
{
    QCoreApplication::setApplicationName(QStringLiteral("Mivelo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mivelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVELO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("mivelo"));
    // Closing windows never quits by itself: the main window's close rule does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any window: every text is translated when it is made.
    InterfaceTranslation::install(application, UserDefaults::standard());
    // Before the web engine starts: it takes the pages' appearance once.
    BrowserAppearance::prepareProcess(UserDefaults::standard());
}

// --- Building ------------------------------------------------------------------------

ApplicationAssembly::ApplicationAssembly(Configuration configuration, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_defaults(UserDefaults::standard())
    , m_gate(UpdateGate::shared())
    , m_updater(Updater::shared())
    , m_desktop(DesktopServices::standard())
    // Before anything reads a setting, so that the settings' defaults are
    // registered first.
    , m_model(applicationModel(m_configuration, m_defaults, m_gate, m_desktop))
{
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        DraculaTheme::apply(*application);
    // Every window opens within its screen, whoever shows it.
    WindowPlacement::placeEveryWindow();
    // The browser's probes read caught files with the ffprobe in use.
    CaughtMedia::setFfprobeLocator([&engine = m_model.engine()]() -> std::optional<QString> {
        const std::optional<QUrl> ffprobe = engine.ffprobeURL();
        return ffprobe ? std::optional<QString>(ffprobe->toLocalFile()) : std::nullopt;
    });
    m_choices = std::make_unique<WidgetChoiceDialog>();
    m_model.setChoiceDialog(*m_choices);

    // The shell asks this assembly for its windows as requests come.
    ShellWindows::Windows &windows = *this;
    m_windows = std::make_unique<ShellWindows>(m_model, windows);
    m_model.setWindowActions(*m_windows);

    m_browsers = std::make_unique<BrowserWindowOpener>(BrowserView::Services{
        .defaults = m_defaults,
        .app = &m_model,
        .source = {.show = [this](BrowserModel &browser, bool current) { showPageSource(browser, current); },
                   .save = [this](BrowserModel &browser, bool current) { savePageSource(browser, current); }}});
    connect(m_browsers.get(), &BrowserWindowOpener::windowOpened, this, &ApplicationAssembly::browserWindowOpened);

    buildServices();
    buildMainWindow();
    buildSettingsWindow();
    buildMenus();
    buildTray();
    followTheDesktop();

    m_requests = std::make_unique<IncomingRequests>(m_model);
    m_services->registerActions(*m_requests);
}

void ApplicationAssembly::buildServices()
{
    // The required-update gate and the application's own updates, from the
    // feed this application was given.
    Updater::Configuration updates = m_updater.configuration();
    updates.feedAddress = m_configuration.updateFeed;
    updates.publicKey = m_configuration.updatePublicKey;
    m_updater.configure(updates);
    m_gate.configure(ApplicationServices::gateConfiguration(m_configuration.updateFeed,
                                                            UpdateGate::buildFromText(BundleInfo::buildText()),
                                                            Settings::prefersItalian(m_defaults), m_updater));

    m_services = std::make_unique<ApplicationServices>(ApplicationServices::Collaborators{
        .model = m_model,
        .defaults = m_defaults,
        .dialog = *m_choices,
        .gate = m_gate,
        .updater = m_updater,
        .activity = m_desktop.activity,
        .notifications = &m_desktop.notifications,
        .isMainWindowInFront = [this] {
            const QWidget *active = QApplication::activeWindow();
            return active && active == m_mainWindow.get();
        },
        .openURL = [&files = m_desktop.files](const QUrl &url) { files.open(url); },
        .bus = m_configuration.tray ? QDBusConnection::sessionBus() : QDBusConnection(withoutTrayBus)});
    m_services->reportOpenFailures(m_desktop.files);
    LaunchAtLogin::shared().detectLaunch(QApplication::arguments());

    m_lifecycle = std::make_unique<ApplicationLifecycle>(ApplicationLifecycle::Collaborators{
        .model = m_model,
        .defaults = m_defaults,
        .dialog = *m_choices,
        .seams = m_services->seams([this] {
            WindowRestoration::save(m_defaults, m_windows->openWindows());
            // The main window keeps its frame and layout as it closes.
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        })});
    m_lifecycle->willFinishLaunching();
    ApplicationLifecycle &lifecycle = *m_lifecycle;
    m_requiredUpdate =
        RequiredUpdateActions::make(m_updater, m_gate, m_desktop.files, [&lifecycle] { lifecycle.requestQuit(); });
    // Reopening goes through the normal quit, which may ask first.
    Relaunch::shared().setConfiguration(
        {.executable = {}, .pid = 0, .requestQuit = [&lifecycle] { return lifecycle.requestQuit(); }});
}

void ApplicationAssembly::buildMainWindow()
{
    m_previewer = std::make_unique<DesktopFilePreviewer>(m_desktop.files);
    m_mainWindow = std::make_unique<MainWindow>(
        m_model, m_defaults,
        MainWindow::Services{.files = m_desktop.files,
                             .previewer = *m_previewer,
                             .hasHardwareAV1Decoder = VideoAcceleration::system().decodesAV1});
    m_mainWindow->sidebar()->setSupportAddress(AboutInfo::supportURL());
    UpdateGateFrame::wrapCentralWidget(*m_mainWindow, m_gate, m_requiredUpdate);

    m_quickAdd = std::make_unique<QuickAddWindow>(
        [&model = m_model](const QStringList &addresses) { WindowManagement::routeIncomingURLs(model, addresses); },
        &m_gate, m_requiredUpdate);
}

void ApplicationAssembly::buildSettingsWindow()
{
    m_startup = std::make_unique<StartupSectionModel>(m_defaults, LaunchAtLogin::shared(), &m_services->trayItem());
    m_updateSettings = std::make_unique<UpdateSettingsModel>(m_updater);
    FileManager &files = m_desktop.files;
    m_settings = std::make_unique<SettingsWindow>(SettingsWindow::Dependencies{
        .defaults = m_defaults,
        .engine = m_model.engine(),
        .router = SettingsRouter::shared(),
        .advanced = {.clearWebsiteData = &WebsiteData::clearAll,
                     .showSavedLogins =
                         [](QWidget *parent) {
                             auto *sheet = new SavedLoginsSheet(SavedLogins::shared(), parent);
                             sheet->setAttribute(Qt::WA_DeleteOnClose);
                             sheet->open();
                         },
                     .openFolder = [&files](const QUrl &folder) { files.open(folder); },
                     .supportFolder = QUrl::fromLocalFile(m_configuration.supportFolder)},
        .confirmClearing = [&choices = *m_choices] { return WebsiteData::confirmRemoval(choices); },
        .chooseFolder = [](const QString &start, QWidget *parent) -> std::optional<QString> {
            if (const auto chosen = DestinationFooter::chooseDestinationFolder(QUrl::fromLocalFile(start), parent))
                return chosen->toLocalFile();
            return std::nullopt;
        },
        .openURL = [&files](const QUrl &url) { files.open(url); },
        .relaunch = [] { Relaunch::shared().relaunchApp(); },
        .launchLanguage = InterfaceTranslation::launchChoice(),
        .hardwareAV1Decoder = VideoAcceleration::system().decodesAV1,
        .browserExtension = m_services->browserExtension(),
        .startup = m_startup.get(),
        .updates = m_updateSettings.get(),
        .updateGate = &m_gate,
        .requiredUpdate = m_requiredUpdate,
    });
    m_model.setEngineSettingsWindow(*m_settings);
}

void ApplicationAssembly::buildMenus()
{
    ShellWindows &windows = *m_windows;
    Updater &updater = m_updater;
    std::function<void()> checkForUpdates;
    if (m_updater.controller()) {
        checkForUpdates = [&windows, &updater] {
            windows.activate();
            updater.checkNow();
        };
    }
    m_menus = std::make_unique<MenuCommands>(MenuCommands::Collaborators{
        .model = m_model,
        .windows = windows,
        .lifecycle = *m_lifecycle,
        .browsers = BrowserCommands::shared(),
        .defaults = m_defaults,
        .checkForUpdates = checkForUpdates,
        .supportPage = AboutInfo::supportURL(),
        .openExternally = [&files = m_desktop.files](const QUrl &url) { files.open(url); },
        .dialog = m_choices.get(),
        .relaunch = [] { Relaunch::shared().relaunchApp(); }});
    // The menu bar is the main window's; every other window answers its keys.
    m_menus->install(m_mainWindow->menuBar());
    m_menus->attach(m_settings.get());
    // The add sheet blocks the main window, its menu bar included: the sheet
    // carries the menus and answers their keys while it is open.
    MenuCommands &menus = *m_menus;
    connect(&m_mainWindow->addSheet(), &AddSheetPresenter::sheetMade, this, [&menus](AddURLSheetDialog *sheet) {
        auto *menuBar = new QMenuBar(sheet);
        menus.install(menuBar);
        sheet->setMenuBar(menuBar);
    });
    ApplicationLifecycle &lifecycle = *m_lifecycle;
    m_closeRule = std::make_unique<CloseWatcher>(*m_mainWindow, [&lifecycle] { lifecycle.mainWindowClosed(); });
}

void ApplicationAssembly::buildTray()
{
    StatusItemController &statusItem = m_services->statusItem();
    // The theme's "mivelo" icon where it is installed, else the drawn one.
    m_services->trayItem().setIcon(
        QStringLiteral("mivelo"),
        IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::purple(), 22, 2.0).toImage());
    m_shelf = std::make_unique<DropShelfWindow>(
        DropShelf::shared(), [&statusItem](const QMimeData *data) { return statusItem.canAcceptDrop(data); },
        [&statusItem](const QMimeData *data) { return statusItem.handleDrop(data); });
    statusItem.setActions(TrayActions::make({.model = m_model,
                                             .windows = *m_windows,
                                             .services = *m_services,
                                             .lifecycle = *m_lifecycle,
                                             .updater = m_updater,
                                             .shelf = *m_shelf}));
}

void ApplicationAssembly::followTheDesktop()
{
    ApplicationLifecycle &lifecycle = *m_lifecycle;

    m_terminationSignals = std::make_unique<TerminationSignals>();
    connect(m_terminationSignals.get(), &TerminationSignals::received, this,
            [&lifecycle](int) { lifecycle.terminateNow(); });
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    connect(application, &QGuiApplication::commitDataRequest, this,
            [&lifecycle](QSessionManager &) { lifecycle.terminateNow(); });
    connect(application, &QGuiApplication::applicationStateChanged, this, [&lifecycle](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        lifecycle.didBecomeActive();
        // The autostart entry may have changed outside Mivelo.
        LaunchAtLogin::shared().refresh();
    });
    connect(application, &QCoreApplication::aboutToQuit, this, [&lifecycle] { lifecycle.willTerminate(); });
}

ApplicationAssembly::~ApplicationAssembly()
{
    m_lifecycle->willTerminate();
    // The windows go before the model and the services they read; the model
    // lives on and must not ask them anything now.
    static WindowActions noWindows;
    m_model.setWindowActions(noWindows);
    m_model.setChoiceDialog(ChoiceDialog::none());
    m_browsers.reset();
    m_shelf.reset();
    m_closeRule.reset();
    m_menus.reset();
    m_settings.reset();
    m_quickAdd.reset();
    m_mainWindow.reset();
}

// --- Launch ----------------------------------------------------------------------------

bool ApplicationAssembly::launch(bool loginStart)
{
    // The running application's log only: a later start that hands its
    // request over and ends says nothing of itself.
    qInfo("Mivelo %s, interface language: %s", MIVELO_VERSION, qPrintable(InterfaceTranslation::runningLanguage()));
    // A start at login may keep the main window closed, but only with a tray
    // item to come back through: the tray is given time to answer.
    if (loginStart && !m_defaults.boolean(SettingsKey::loginOpensWindow)
        && m_defaults.boolean(SettingsKey::showMenuBarExtra)) {
        m_services->statusItem().start();
        m_services->waitForStatusItem();
    }
    const bool shown = m_lifecycle->didFinishLaunching(loginStart);
    if (shown) {
        m_mainWindow->show();
        qInfo("Launch: the main window opens.");
    } else {
        qInfo("Launch at login: the main window stays closed; Mivelo waits in the tray.");
    }
    m_windows->restore(WindowRestoration::load(m_defaults));
    // Addresses handed over before the last end and not dealt with come
    // back in the add sheet, over the main window once it is shown.
    AddressRouter &addresses = m_model.addresses();
    if (m_mainWindow->isVisible())
        addresses.resume();
    else
        new FirstShowWatcher(*m_mainWindow, [&addresses] { addresses.resume(); });
    return shown;
}

bool ApplicationAssembly::isTerminating() const
{
    return m_lifecycle->isTerminating();
}

// --- The windows the shell reaches ----------------------------------------------------

QWidget *ApplicationAssembly::mainWidget() const
{
    return m_mainWindow.get();
}

QWidget *ApplicationAssembly::settingsWidget() const
{
    return m_settings.get();
}

QString ApplicationAssembly::settingsPane() const
{
    return m_settings ? m_settings->currentTab() : QString();
}

bool ApplicationAssembly::showSettings(const QString &pane)
{
    if (!m_settings)
        return false;
    if (!pane.isEmpty())
        SettingsRouter::shared().setTab(pane);
    m_settings->showSettings();
    return true;
}

void ApplicationAssembly::showQuickAdd()
{
    if (m_quickAdd)
        m_quickAdd->present();
}

void ApplicationAssembly::openBrowser(const std::optional<QUrl> &address, bool asTab)
{
    if (m_browsers)
        m_browsers->openBrowser(address, asTab);
}

void ApplicationAssembly::showBrowser()
{
    if (m_browsers)
        m_browsers->showBrowser();
}

QList<WindowRestoration::Window> ApplicationAssembly::openBrowserWindows() const
{
    return m_browsers ? m_browsers->openWindows() : QList<WindowRestoration::Window>();
}

void ApplicationAssembly::restoreBrowserWindow(const WindowRestoration::Window &record)
{
    if (!m_browsers)
        return;
    // A window that comes back is no moment to look at the tools.
    const QScopedValueRollback restoring(m_restoring, true);
    m_browsers->restoreWindow(record);
}

// --- Windows that come and go -------------------------------------------------------

QWidget *ApplicationAssembly::makeMediaInfoWindow(const QUrl &file)
{
    MediaInfoWindow *opened =
        MediaInfoWindow::make(file, m_model.engine(), m_desktop.files,
                              MediaInfoModel::throughToolManager(m_model.engine()));
    if (!opened)
        return nullptr;
    GateCover::install(*opened, m_gate, false, m_requiredUpdate);
    m_menus->attach(opened);
    return opened;
}

void ApplicationAssembly::showPageSource(BrowserModel &browser, bool current)
{
    PageSourceWindow *opened = PageSourceWindow::open(&browser, current);
    if (!opened)
        return;
    GateCover::install(*opened, m_gate, false, m_requiredUpdate);
    m_menus->attach(opened);
}

void ApplicationAssembly::savePageSource(BrowserModel &browser, bool current)
{
    // Beside the browser window the button was pressed in.
    PageSourceSaveDialog::savePageSource(&browser, current, QApplication::activeWindow());
}

void ApplicationAssembly::browserWindowOpened(BrowserWindow *window)
{
    UpdateGateFrame::wrapCentralWidget(*window, m_gate, m_requiredUpdate);
    m_menus->attach(window);
    // A browser window the user opens is a moment to look at the tools
    // (once per user); the windows that come back at launch are not.
    if (!m_restoring)
        m_model.componentCheck().runIfNeeded();
}
