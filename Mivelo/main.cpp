#include "app/AppModel.h"
#include "app/ApplicationLifecycle.h"
#include "app/BrowserCommands.h"
#include "app/IncomingRequests.h"
#include "app/InterfaceTranslation.h"
#include "app/LaunchArguments.h"
#include "app/Relaunch.h"
#include "app/SettingsRouter.h"
#include "app/WebsiteData.h"
#include "app/WindowRestoration.h"
#include "platform/DesktopFilePreviewer.h"
#include "platform/FreedesktopFileManager.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/VideoAcceleration.h"
#include "platform/WebEngineSandbox.h"
#include "tools/EngineManager.h"
#include "ui/main_window/DestinationFooter.h"
#include "ui/main_window/MainWindow.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/sheets/WidgetChoiceDialog.h"
#include "ui/shell/CloseWatcher.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/ShellWindows.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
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
        if (!reply.message.isEmpty())
            print(reply.ok ? stdout : stderr, reply.message);
        return reply.ok ? 0 : 1;
    }

    DraculaTheme::apply(app);
    // First, so that the settings defaults are registered before anything
    // reads a setting.
    AppModel &model = AppModel::shared();
    UserDefaults &defaults = UserDefaults::standard();
    WidgetChoiceDialog choices;
    model.setChoiceDialog(choices);

    ShellWindows windows(model);
    windows.hooks().makeMediaInfoWindow = [&model](const QUrl &file) -> QWidget * {
        return MediaInfoWindow::open(file, model.engine(), MediaInfoModel::detectionOnly(model.engine()));
    };
    model.setWindowActions(windows);

    ApplicationLifecycle::Seams seams;
    seams.quit = [&windows, &defaults] {
        WindowRestoration::save(defaults, windows.openWindows());
        // The main window keeps its frame and layout as it closes.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    };
    ApplicationLifecycle lifecycle({.model = model, .defaults = defaults, .dialog = choices, .seams = seams});
    lifecycle.willFinishLaunching();

    FreedesktopFileManager files;
    DesktopFilePreviewer previewer(files);
    MainWindow::Services services{.files = files, .previewer = previewer};
    services.openMediaInfo = [&windows](const QUrl &file) { windows.openMediaInfo(file); };
    services.showBrowser = [&windows] { windows.showBrowser(); };
    MainWindow window(model, defaults, services);
    windows.setMainWindow(&window);

    SettingsWindow settings({
        .defaults = defaults,
        .engine = model.engine(),
        .router = SettingsRouter::shared(),
        .advanced = {.clearWebsiteData = &WebsiteData::clearAll,
                     .showSavedLogins = {},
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
    });
    windows.hooks().showSettings = [&settings](const QString &pane) {
        if (!pane.isEmpty())
            SettingsRouter::shared().setTab(pane);
        settings.showSettings();
        return true;
    };
    model.setEngineSettingsWindow(settings);
    // Reopening goes through the normal quit, which may ask first.
    Relaunch::shared().setConfiguration({.executable = {}, .pid = 0, .requestQuit = [&lifecycle] {
                                             return lifecycle.requestQuit();
                                         }});

    MenuCommands menus({.model = model,
                        .windows = windows,
                        .lifecycle = lifecycle,
                        .browsers = BrowserCommands::shared(),
                        .defaults = defaults});
    menus.install(window.menuBar());
    CloseWatcher closeRule(window, [&lifecycle] { lifecycle.mainWindowClosed(); });

    IncomingRequests requests(model);
    incoming = &requests;

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &lifecycle,
                     [&lifecycle](int) { lifecycle.terminateNow(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &lifecycle,
                     [&lifecycle](QSessionManager &) { lifecycle.terminateNow(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &lifecycle, [&lifecycle](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            lifecycle.didBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &lifecycle, [&lifecycle] { lifecycle.willTerminate(); });

    const bool showMain = lifecycle.didFinishLaunching(launch.request.loginStart);
    if (showMain)
        window.show();
    windows.restore(WindowRestoration::load(defaults));

    // What this start was asked on its command line, as a later start's.
    if (launch.request.kind != InstanceRequest::Kind::activate) {
        const InstanceReply reply = requests.handle(launch.request);
        if (!reply.ok && !reply.message.isEmpty())
            print(stderr, reply.message);
    }

    const int status = app.exec();
    lifecycle.willTerminate();
    incoming = nullptr;
    // The model outlives the windows; it must not ask them anything now.
    static WindowActions noWindows;
    model.setWindowActions(noWindows);
    model.setChoiceDialog(ChoiceDialog::none());
    return status;
}
