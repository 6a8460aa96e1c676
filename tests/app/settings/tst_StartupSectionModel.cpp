// test-options: dbus
#include "app/settings/StartupSectionModel.h"
#include "model/Settings.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserDefaults.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks the startup section's switches and footers against a fake tray watcher. Each test builds
// the same chain: defaults in a temporary folder, registered values, a LaunchAtLogin over an
// autostart entry, then the model on top. The locals are declared in that order so that the model
// is destroyed before the objects it was given.
class TestStartupSectionModel : public QObject
{
    Q_OBJECT

private slots:
    // What the section offers and says for each combination, on a desktop
    // with a tray host and on one without.
    void section_data()
    {
        // The first four columns are inputs, the last three what the model must answer. trayFooter
        // holds just the opening words, since the test compares it as a prefix.
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("windowOption");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("trayFooter");
        const QString kept = QStringLiteral("Chiudendo le finestre Mivelo resta attivo nell'area di notifica");
        const QString quits = QStringLiteral("Chiudendo la finestra principale Mivelo esce");
        const QString noArea = QStringLiteral("Questo desktop non mostra l'area di notifica: chiudendo la finestra "
                                              "principale Mivelo esce");
        // With login off the login footer is empty and the window option is hidden, even though
        // tray and window are both on.
        QTest::newRow("login off") << true << false << true << true << false << "" << kept;
        QTest::newRow("login, tray, window") << true << true << true << true << true
                                             << "All'avvio si apre la finestra principale e l'icona resta nell'area di notifica."
                                             << kept;
        QTest::newRow("login, tray, no window") << true << true << true << false << true
                                                << "All'avvio Mivelo compare solo nell'area di notifica." << kept;
        QTest::newRow("login, no tray") << true << true << false << false << false
                                        << "All'avvio si apre la finestra principale." << quits;
        QTest::newRow("no host: login off") << false << false << true << true << false << "" << noArea;
        // The window choice is off here, yet the footer promises a window: without a host there is
        // no icon to start into. The same switches with a host give the tray-only text.
        QTest::newRow("no host: login, tray, no window") << false << true << true << false << false
                                                         << "All'avvio si apre la finestra principale." << noArea;
        QTest::newRow("no host: login, no tray") << false << true << false << false << false
                                                 << "All'avvio si apre la finestra principale." << quits;
    }
    void section()
    {
        QFETCH(bool, host);
        QFETCH(bool, login);
        QFETCH(bool, tray);
        QFETCH(bool, window);
        QFETCH(bool, windowOption);
        QFETCH(QString, footer);
        QFETCH(QString, trayFooter);
        // The watcher is on the bus before the item is created, so the item's first query already
        // finds it.
        TestSupport::FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.start());
        StatusNotifierItem item(QStringLiteral("mivelo"), QStringLiteral("Mivelo"));
        // The item asks the watcher for a host when it appears.
        QTRY_VERIFY(watcher.hostQueries() > 0);
        // For the rows without a host, false could hold before the watcher was asked. Waiting for
        // a query first makes this comparison mean an answer.
        QTRY_COMPARE(item.isHostAvailable(), host);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("s.conf")));
        Settings::registerDefaults(defaults);
        LaunchAtLogin launch(AutostartEntry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo")),
                             defaults);
        StartupSectionModel model(defaults, launch, &item);
        QVERIFY(model.showMenuBarExtra()); // registered default
        QCOMPARE(model.hasTrayHost(), host);
        model.setShowMenuBarExtra(tray);
        model.setLoginOpensWindow(window);
        // Created after the tray and window setters, so that what it records comes from the login
        // switch.
        QSignalSpy changed(&model, &StartupSectionModel::changed);
        model.setLaunchAtLogin(login);
        QCOMPARE(model.launchAtLogin(), login);
        QCOMPARE(QFile::exists(launch.entry().filePath()), login);
        // Turning login on must signal. Setting it to false when it is already off must not, so
        // the spy stays empty in the login-off rows.
        QCOMPARE(changed.isEmpty(), !login);
        QCOMPARE(model.showsWindowOption(), windowOption);
        QCOMPARE(model.loginFooter(), footer);
        QVERIFY(model.errorText().isEmpty());
        QVERIFY2(model.statusItemFooter().startsWith(trayFooter), qPrintable(model.statusItemFooter()));
        // Removes the autostart entry again, because the next row expects to start with login off
        // and no file on disk.
        model.setLaunchAtLogin(false);
    }

    // A tray host that goes away changes the footers at once.
    void aTrayHostThatGoesChangesTheFooters()
    {
        // Held by pointer so that the test can destroy it midway, while the item and the model
        // stay alive.
        auto watcher = std::make_unique<TestSupport::FakeStatusNotifierWatcher>(true);
        QVERIFY(watcher->start());
        StatusNotifierItem item(QStringLiteral("mivelo"), QStringLiteral("Mivelo"));
        QTRY_VERIFY(item.isHostAvailable());
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("h.conf")));
        Settings::registerDefaults(defaults);
        LaunchAtLogin launch(AutostartEntry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo")),
                             defaults);
        StartupSectionModel model(defaults, launch, &item);
        QVERIFY(model.statusItemFooter().startsWith(QStringLiteral("Chiudendo le finestre")));
        QSignalSpy changed(&model, &StartupSectionModel::changed);
        watcher.reset();
        // The loss of the watcher reaches the item through the event loop, hence the wait. Once
        // the signal has come, the checks below must hold without further waiting.
        QTRY_VERIFY(!changed.isEmpty());
        QVERIFY(!model.hasTrayHost());
        QVERIFY(model.statusItemFooter().startsWith(QStringLiteral("Questo desktop non mostra l'area di notifica")));
    }

    // Turning the tray off changes both footers at once.
    void trayOffChangesFooters()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("t.conf")));
        Settings::registerDefaults(defaults);
        LaunchAtLogin launch(AutostartEntry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo")),
                             defaults);
        // No tray item is passed: this test is about the switch, not about a host.
        StartupSectionModel model(defaults, launch);
        // Login has to be on first, as the login footer would otherwise be empty and could not
        // show the change.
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
