#include "app/settings/StartupSectionModel.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestStartupSectionModel : public QObject
{
    Q_OBJECT

private slots:
    // What the section offers and says for each combination.
    void section_data()
    {
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("windowOption");
        QTest::addColumn<QString>("footer");
        QTest::newRow("login off") << false << true << true << false << "";
        QTest::newRow("login, tray, window") << true << true << true << true
                                             << "All'avvio si apre la finestra principale e l'icona resta nell'area di notifica.";
        QTest::newRow("login, tray, no window") << true << true << false << true
                                                << "All'avvio Mivelo compare solo nell'area di notifica.";
        QTest::newRow("login, no tray") << true << false << false << false << "All'avvio si apre la finestra principale.";
    }
    void section()
    {
        QFETCH(bool, login);
        QFETCH(bool, tray);
        QFETCH(bool, window);
        QFETCH(bool, windowOption);
        QFETCH(QString, footer);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("s.conf")));
        Settings::registerDefaults(defaults);
        LaunchAtLogin launch(AutostartEntry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo")),
                             defaults);
        StartupSectionModel model(defaults, launch);
        QVERIFY(model.showMenuBarExtra()); // registered default
        model.setShowMenuBarExtra(tray);
        model.setLoginOpensWindow(window);
        QSignalSpy changed(&model, &StartupSectionModel::changed);
        model.setLaunchAtLogin(login);
        QCOMPARE(model.launchAtLogin(), login);
        QCOMPARE(QFile::exists(launch.entry().filePath()), login);
        QCOMPARE(changed.isEmpty(), !login);
        QCOMPARE(model.showsWindowOption(), windowOption);
        QCOMPARE(model.loginFooter(), footer);
        QVERIFY(model.errorText().isEmpty());
        QVERIFY(model.statusItemFooter().startsWith(tray ? QStringLiteral("Chiudendo le finestre")
                                                         : QStringLiteral("Chiudendo la finestra principale")));
        model.setLaunchAtLogin(false);
    }

    // Turning the tray off changes both footers at once.
    void trayOffChangesFooters()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("t.conf")));
        Settings::registerDefaults(defaults);
        LaunchAtLogin launch(AutostartEntry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo")),
                             defaults);
        StartupSectionModel model(defaults, launch);
        model.setLaunchAtLogin(true);
        QSignalSpy changed(&model, &StartupSectionModel::changed);
        model.setShowMenuBarExtra(false);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(model.loginFooter(), QStringLiteral("All'avvio si apre la finestra principale."));
        QVERIFY(!model.showsWindowOption());
        model.setLaunchAtLogin(false);
    }
};

MIVELO_TEST_MAIN(TestStartupSectionModel)
#include "tst_StartupSectionModel.moc"
