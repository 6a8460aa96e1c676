#include "app/settings/AboutInfo.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/shell/ApplicationServices.h"
#include "app/shell/AppModel.h"
#include "app/browser/BrowserCommands.h"
#include "app/updates/BundleInfo.h"
#include "app/shell/DropShelf.h"
#include "app/shell/IncomingRequests.h"
#include "app/shell/InterfaceTranslation.h"
#include "app/shell/LaunchArguments.h"
#include "app/shell/LaunchAtLogin.h"
#include "app/shell/Relaunch.h"
#include "app/settings/SettingsRouter.h"
#include "app/settings/StartupSectionModel.h"
#include "app/shell/StatusItemController.h"
#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"
#include "app/settings/UpdateSettingsModel.h"
#include "app/settings/WebsiteData.h"
#include "app/shell/WindowManagement.h"
#include "app/shell/WindowRestoration.h"
#include "browser/BrowserAppearance.h"
#include "browser/BrowserCookieExporter.h"
#include "browser/CaughtMedia.h"
#include "model/Settings.h"
#include "platform/ApplicationActivity.h"
#include "platform/DesktopFilePreviewer.h"
#include "platform/FreedesktopFileManager.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/SingleInstance.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/VideoAcceleration.h"
#include "platform/WebEngineSandbox.h"
#include "queue/DownloadManager.h"
#include "tools/EngineManager.h"
#include "ui/add_sheet/QuickAddWindow.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/browser/BrowserWindowOpener.h"
#include "ui/browser/PageSourceSaveDialog.h"
#include "ui/browser/PageSourceWindow.h"
#include "ui/browser/SavedLoginsSheet.h"
#include "ui/main_window/DestinationFooter.h"
#include "ui/main_window/MainWindow.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/sheets/WidgetChoiceDialog.h"
#include "ui/shell/CloseWatcher.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/ShellWindows.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/shell/DropShelfWindow.h"
#include "ui/updates/GateCover.h"
#include "ui/updates/UpdateGateFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QMenuBar>
#include <QSessionManager>

#include <cstdio>

namespace {

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.endsWith(u'\n') ? text.toLocal8Bit() : (text + u'\n').toLocal8Bit();
    std::fputs(bytes.constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object: the web engine reads both at its start.
    WebEngineSandbox::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivelo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mivelo"));
    QApplication::setApplicationVersion(QStringLiteral(MIVELO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("mivelo"));
    // Closing windows never quits by itself: the main window's close rule does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Started again by the settings (a new interface language): the old
    // process ends first.
    if (!Relaunch::waitForPredecessor(QApplication::arguments()))
        return 0;
    // Before any window: every text is translated when it is made.
    const QString language = InterfaceTranslation::install(app, UserDefaults::standard());
    // Before the web engine starts: it takes the pages' appearance once.
    BrowserAppearance::prepareProcess(UserDefaults::standard());
    qInfo("Mivelo %s, interface language: %s", MIVELO_VERSION, qPrintable(language));

    const LaunchArguments launch = LaunchArguments::parse(Relaunch::withoutRelaunchArguments(QApplication::arguments().mid(1)), QDir::currentPath());
    if (launch.showHelp) {
        print(stdout, LaunchArguments::usage());
        return 0;
    }
    if (launch.error) {
        print(stderr, *launch.error);
        return 2;
    }

    // One Mivelo per user: a later start hands its request over and ends,
    // before it touches the download list or shows anything.
    IncomingRequests *incoming = nullptr;
    SingleInstance instance(SingleInstance::standardNames());
    const auto handler = [&incoming](const InstanceRequest &request) {
        return incoming ? incoming->handle(request) : InstanceReply::failure(QString());
    };
    if (instance.claim(handler) == SingleInstance::Role::secondary) {
        const InstanceReply reply = instance.forward(launch.request);
        if (const QString answer = LaunchArguments::answerText(launch.request, reply); !answer.isEmpty())
            print(reply.ok ? stdout : stderr, answer);
        return reply.ok ? 0 : 1;
    }

    DraculaTheme::apply(app);
    // The engine runs with the built-in browser's cookies of each page; set
    // before the analysis and the queue take the exporter.
    CookieExporter::setStandard(BrowserCookieExporter::shared());
    // First, so that the settings defaults are registered before anything
    // reads a setting.
    AppModel &model = AppModel::shared();
    // The browser's probes read caught files with the ffprobe in use.
    CaughtMedia::setFfprobeLocator([&model]() -> std::optional<QString> {
        const std::optional<QUrl> ffprobe = model.engine().ffprobeURL();
        return ffprobe ? std::optional<QString>(ffprobe->toLocalFile()) : std::nullopt;
    });
    UserDefaults &defaults = UserDefaults::standard();
    WidgetChoiceDialog choices;
    model.setChoiceDialog(choices);

    ShellWindows windows(model);
    // Set once the windows' required-update actions exist.
    RequiredUpdateView::Actions requiredUpdate;
    windows.hooks().makeMediaInfoWindow = [&model, &requiredUpdate](const QUrl &file) -> QWidget * {
        MediaInfoWindow *opened = MediaInfoWindow::open(file, model.engine(), MediaInfoModel::detectionOnly(model.engine()));
        if (opened)
            GateCover::install(*opened, model.updateGate(), false, requiredUpdate);
        return opened;
    };
    model.setWindowActions(windows);
    // The status bar's source buttons: the page-source window, and saving
    // the source beside the browser window the button was pressed in.
    const BrowserStatusBar::SourceActions pageSource{
        .show = [](BrowserModel &browser, bool current) { PageSourceWindow::open(&browser, current); },
        .save = [](BrowserModel &browser, bool current) {
            PageSourceSaveDialog::savePageSource(&browser, current, QApplication::activeWindow());
        }};
    BrowserWindowOpener browserWindows({.defaults = defaults, .app = &model, .source = pageSource});
    windows.hooks().openBrowser = [&browserWindows](const std::optional<QUrl> &address, bool asTab) {
        browserWindows.openBrowser(address, asTab);
    };
    windows.hooks().showBrowser = [&browserWindows] { browserWindows.showBrowser(); };
    windows.hooks().openWindows = [&browserWindows] { return browserWindows.openWindows(); };
    windows.hooks().restoreWindow = [&browserWindows](const WindowRestoration::Window &record) {
        browserWindows.restoreWindow(record);
    };

    // The required-update gate, the application's own updates, the tray
    // item and the browser extension.
    UpdateGate &gate = UpdateGate::shared();
    Updater &updater = Updater::shared();
    gate.configure(ApplicationServices::gateConfiguration(BundleInfo::updateFeedAddress(),
                                                          UpdateGate::buildFromText(BundleInfo::buildText()),
                                                          Settings::prefersItalian(defaults), updater));
    FreedesktopNotifications reminders;
    GuiApplicationActivity activity;
    ApplicationServices services({.model = model,
                                  .defaults = defaults,
                                  .dialog = choices,
                                  .gate = gate,
                                  .updater = updater,
                                  .activity = activity,
                                  .notifications = &reminders,
                                  .isMainWindowInFront = [&windows] {
                                      const QWidget *active = QApplication::activeWindow();
                                      return active && active == windows.mainWindow();
                                  },
                                  .openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); }});
    LaunchAtLogin::shared().detectLaunch(QApplication::arguments());

    ApplicationLifecycle lifecycle({.model = model,
                                    .defaults = defaults,
                                    .dialog = choices,
                                    .seams = services.seams([&windows, &defaults] {
                                        WindowRestoration::save(defaults, windows.openWindows());
                                        // The main window keeps its frame and layout as it closes.
                                        QApplication::closeAllWindows();
                                        QCoreApplication::quit();
                                    })});
    lifecycle.willFinishLaunching();

    FreedesktopFileManager files;
    DesktopFilePreviewer previewer(files);
    MainWindow::Services mainServices{.files = files, .previewer = previewer};
    mainServices.openMediaInfo = [&windows](const QUrl &file) { windows.openMediaInfo(file); };
    mainServices.showBrowser = [&windows] { windows.showBrowser(); };
    MainWindow window(model, defaults, mainServices);
    windows.setMainWindow(&window);

    // What a window shows while an update is required.
    requiredUpdate.hasUpdateController = updater.controller() != nullptr;
    requiredUpdate.update = [&updater, &gate] {
        for (QWidget *open : QApplication::topLevelWidgets()) {
            if (open->objectName().startsWith(QLatin1String("quickadd")))
                open->close();
        }
        if (updater.controller())
            updater.checkNow();
        else if (gate.required() && gate.required()->download)
            QDesktopServices::openUrl(*gate.required()->download);
    };
    requiredUpdate.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    requiredUpdate.quit = [&lifecycle] { lifecycle.requestQuit(); };
    UpdateGateFrame::wrapCentralWidget(window, gate, requiredUpdate);
    QObject::connect(&browserWindows, &BrowserWindowOpener::windowOpened, &gate,
                     [&gate, requiredUpdate](BrowserWindow *browser) {
                         UpdateGateFrame::wrapCentralWidget(*browser, gate, requiredUpdate);
                     });

    QuickAddWindow quickAdd([&model](const QStringList &addresses) { WindowManagement::routeIncomingURLs(model, addresses); },
                            &gate, requiredUpdate);
    windows.hooks().showQuickAdd = [&quickAdd] { quickAdd.present(); };

    StartupSectionModel startup(defaults, LaunchAtLogin::shared(), &services.trayItem());
    UpdateSettingsModel updateSettings(updater);
    SettingsWindow settings({
        .defaults = defaults,
        .engine = model.engine(),
        .router = SettingsRouter::shared(),
        .advanced = {.clearWebsiteData = &WebsiteData::clearAll,
                     .showSavedLogins =
                         [](QWidget *parent) {
                             auto *sheet = new SavedLoginsSheet(SavedLogins::shared(), parent);
                             sheet->setAttribute(Qt::WA_DeleteOnClose);
                             sheet->open();
                         },
                     .openFolder = [&files](const QUrl &folder) { files.open(folder); },
                     .supportFolder = EngineManager::supportDirectory()},
        .chooseFolder = [&window](const QString &start) -> std::optional<QString> {
            if (const auto chosen = DestinationFooter::chooseDestinationFolder(QUrl::fromLocalFile(start), &window))
                return chosen->toLocalFile();
            return std::nullopt;
        },
        .openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); },
        .relaunch = [] { Relaunch::shared().relaunchApp(); },
        .launchLanguage = InterfaceTranslation::launchChoice(),
        .hardwareAV1Decoder = VideoAcceleration::system().decodesAV1,
        .browserExtension = services.browserExtension(),
        .startup = &startup,
        .updates = &updateSettings,
        .updateGate = &gate,
        .requiredUpdate = requiredUpdate,
    });
    windows.hooks().showSettings = [&settings](const QString &pane) {
        if (!pane.isEmpty())
            SettingsRouter::shared().setTab(pane);
        settings.showSettings();
        return true;
    };
    model.setEngineSettingsWindow(settings);
    windows.setSettingsWindow(&settings, [&settings] { return settings.currentTab(); });
    // Reopening goes through the normal quit, which may ask first.
    Relaunch::shared().setConfiguration({.executable = {}, .pid = 0, .requestQuit = [&lifecycle] {
                                             return lifecycle.requestQuit();
                                         }});

    MenuCommands menus({.model = model,
                        .windows = windows,
                        .lifecycle = lifecycle,
                        .browsers = BrowserCommands::shared(),
                        .defaults = defaults,
                        .checkForUpdates = updater.controller() ? std::function<void()>([&windows, &updater] {
                            windows.activate();
                            updater.checkNow();
                        })
                                                                : std::function<void()>(),
                        .supportPage = AboutInfo::supportURL(),
                        .dialog = &choices,
                        .relaunch = [] { Relaunch::shared().relaunchApp(); }});
    menus.install(window.menuBar());
    CloseWatcher closeRule(window, [&lifecycle] { lifecycle.mainWindowClosed(); });

    IncomingRequests requests(model);
    services.registerActions(requests);
    incoming = &requests;

    // The tray menu's commands, and the drop shelf it opens.
    StatusItemController &statusItem = services.statusItem();
    // The theme's "mivelo" icon where it is installed, else the drawn one.
    services.trayItem().setIcon(QStringLiteral("mivelo"),
                                IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::purple(), 22, 2.0).toImage());
    DropShelfWindow shelf(
        DropShelf::shared(), [&statusItem](const QMimeData *data) { return statusItem.canAcceptDrop(data); },
        [&statusItem](const QMimeData *data) { return statusItem.handleDrop(data); });
    const auto showMain = [&windows] {
        windows.setMainWindowRequested(true);
        windows.showMainWindow();
    };
    StatusItemController::Actions trayActions;
    trayActions.newDownload = [&services] { services.newDownloadFromClipboard(QGuiApplication::clipboard()->mimeData()); };
    trayActions.showDropShelf = [&shelf] { shelf.open(); };
    trayActions.pauseAll = [&model] { model.downloads().pauseAll(); };
    trayActions.resumeAll = [&model] { model.downloads().resumeAll(); };
    trayActions.openMivelo = showMain;
    trayActions.showActiveDownloads = [&model, showMain] {
        if (model.sidebarSelection() != SidebarFilter::active)
            model.setSidebarSelection(SidebarFilter::active);
        showMain();
    };
    trayActions.checkForUpdates = [&windows, &updater] {
        windows.activate();
        updater.checkNow();
    };
    trayActions.showAbout = [&windows] { windows.showSettings(QStringLiteral("about")); };
    trayActions.showSettings = [&windows] { windows.showSettings(QString()); };
    trayActions.quit = [&lifecycle] { lifecycle.requestQuit(); };
    trayActions.openMediaInfo = [&windows](const QUrl &file) { windows.openMediaInfo(file); };
    trayActions.routeIncomingURLs = [&model](const QStringList &addresses) {
        WindowManagement::routeIncomingURLs(model, addresses);
    };
    statusItem.setActions(trayActions);
    // A click on the reminder of an update found in the background: the
    // update's window comes forward.
    QObject::connect(&reminders, &Notifications::activated, &lifecycle, [&updater, showMain](const QString &identifier) {
        if (identifier != QLatin1String(Updater::reminderIdentifier))
            return;
        showMain();
        updater.applicationBecameActive();
    });

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &lifecycle,
                     [&lifecycle](int) { lifecycle.terminateNow(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &lifecycle,
                     [&lifecycle](QSessionManager &) { lifecycle.terminateNow(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &lifecycle, [&lifecycle](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        lifecycle.didBecomeActive();
        // The autostart entry may have changed outside Mivelo.
        LaunchAtLogin::shared().refresh();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &lifecycle, [&lifecycle] { lifecycle.willTerminate(); });

    // A start at login may keep the main window closed, but only with a
    // tray item to come back through: the tray is given time to answer.
    if (launch.request.loginStart && !defaults.boolean(SettingsKey::loginOpensWindow)
        && defaults.boolean(SettingsKey::showMenuBarExtra)) {
        statusItem.start();
        services.waitForStatusItem();
    }
    if (lifecycle.didFinishLaunching(launch.request.loginStart)) {
        window.show();
        qInfo("Launch: the main window opens.");
    } else {
        qInfo("Launch at login: the main window stays closed; Mivelo waits in the tray.");
    }
    windows.restore(WindowRestoration::load(defaults));

    // What this start was asked on its command line, as a later start's.
    if (launch.request.kind != InstanceRequest::Kind::activate) {
        const InstanceReply reply = requests.handle(launch.request);
        if (const QString answer = LaunchArguments::answerText(launch.request, reply); !answer.isEmpty())
            print(reply.ok ? stdout : stderr, answer);
    }

    // A signal to end that came while starting (before the event loop ran)
    // has already decided the end.
    const int status = lifecycle.isTerminating() ? 0 : app.exec();
    lifecycle.willTerminate();
    incoming = nullptr;
    // The model outlives the windows; it must not ask them anything now.
    static WindowActions noWindows;
    model.setWindowActions(noWindows);
    model.setChoiceDialog(ChoiceDialog::none());
    return status;
}
