#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivelo"));
    QApplication::setApplicationVersion(QStringLiteral(MIVELO_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mivelo"));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
