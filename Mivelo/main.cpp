#include "app/AppModel.h"
#include "app/WindowManagement.h"
#include "base/AsyncTask.h"
#include "base/ProcessRunner.h"
#include "platform/DesktopFilePreviewer.h"
#include "platform/FreedesktopFileManager.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngineSandbox.h"
#include "queue/DownloadManager.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/MainWindowActions.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/sheets/WidgetChoiceDialog.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>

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
    DraculaTheme::apply(app);

    // First, so that the settings defaults are registered before anything
    // reads a setting.
    AppModel &model = AppModel::shared();
    model.downloads().registerNotificationCategories();

    WindowManagement::repairSavedWindowLayout(UserDefaults::standard());
    FreedesktopFileManager files;
    DesktopFilePreviewer previewer(files);
    MainWindow::Services services{.files = files, .previewer = previewer};
    // Dropped files and "Mostra specifiche": one media-information window each.
    services.openMediaInfo = [&model](const QUrl &file) {
        MediaInfoWindow::open(file, model.engine(), MediaInfoModel::detectionOnly(model.engine()));
    };
    MainWindow window(model, UserDefaults::standard(), services);
    MainWindowActions windows;
    windows.setMainWindow(&window);
    WidgetChoiceDialog choices;
    model.setWindowActions(windows);
    model.setChoiceDialog(choices);
    window.show();

    Async::detach(model.bootstrap(), "start-up work");

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, [&model] {
        // Downloads that end from now on keep their item and working folder.
        model.downloads().setTerminating();
        model.downloads().save();
        ProcessRunner::terminateAll(2.0);
    });

    // Page addresses given on the command line (other arguments give none).
    const QStringList addresses = QApplication::arguments().mid(1);
    WindowManagement::routeIncomingURLs(model, addresses);

    const int status = app.exec();
    // The model outlives the windows; it must not ask them anything now.
    static WindowActions noWindows;
    model.setWindowActions(noWindows);
    model.setChoiceDialog(ChoiceDialog::none());
    return status;
}
