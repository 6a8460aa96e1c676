#include "app/AppModel.h"
#include "base/AsyncTask.h"
#include "base/ProcessRunner.h"
#include "queue/DownloadManager.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivelo"));
    QApplication::setApplicationVersion(QStringLiteral(MIVELO_VERSION));

    // First, so that the settings defaults are registered before anything
    // reads a setting.
    AppModel &model = AppModel::shared();
    model.downloads().registerNotificationCategories();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mivelo"));
    window.resize(960, 640);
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
    if (!addresses.isEmpty())
        model.handleURLs(addresses);

    return app.exec();
}
