/*
 * Drives LaunchAtLogin through its public calls and checks the autostart file on disk, the status,
 * the error text and the change signals. The tests use separate settings files in one temporary
 * folder, but entry() names the same autostart file for all of them. A test that enables the entry
 * therefore has to disable it again before it ends. The two data-driven tests cover how a start at
 * login is recognised and when such a start keeps the window hidden.
 */
#include "app/shell/LaunchAtLogin.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLaunchAtLogin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds a new value on each call; the arguments are fixed, so filePath() here names the very
    // file that the LaunchAtLogin under test writes.
    AutostartEntry entry() const
    {
        return AutostartEntry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo"));
    }

private slots:
    void setEnabledWritesAndRemoves()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("a.conf")));
        LaunchAtLogin login(entry(), defaults);
        QCOMPARE(login.status(), AutostartEntry::Status::notRegistered);
        // Attached after construction, so it counts only the changes below: 1 after enabling,
        // still 1 after refresh(), 2 after disabling.
        QSignalSpy status(&login, &LaunchAtLogin::statusChanged);
        login.setEnabled(true);
        QVERIFY(QFile::exists(entry().filePath()));
        QCOMPARE(login.status(), AutostartEntry::Status::enabled);
        QVERIFY(login.isEnabled());
        QCOMPARE(status.size(), 1);
        login.refresh(); // the same status: no notice
        QCOMPARE(status.size(), 1);
        login.setEnabled(false);
        QVERIFY(!QFile::exists(entry().filePath()));
        QCOMPARE(login.status(), AutostartEntry::Status::notRegistered);
        QCOMPARE(status.size(), 2);
        QVERIFY(!login.error());
    }

    // A refused change keeps its text in `error` and re-reads the status;
    // the next change that works clears it.
    void refusedChange()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("b.conf")));
        LaunchAtLogin login(entry(), defaults);
        const QString folder = QFileInfo(entry().filePath()).absolutePath();
        // The folder goes with all it holds, because a plain file can take its name only once it
        // is gone.
        QDir(folder).removeRecursively();
        {
            // A plain file in the folder's place makes writing the entry fail even for root, whom
            // permission bits would not stop.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QSignalSpy error(&login, &LaunchAtLogin::errorChanged);
        login.setEnabled(true);
        QVERIFY(login.error());
        QCOMPARE(login.status(), AutostartEntry::Status::notRegistered);
        QCOMPARE(error.size(), 1);
        QFile::remove(folder);
        // Nothing here recreates the folder, so this call has to make it as well as the entry.
        login.setEnabled(true);
        QVERIFY(!login.error());
        QCOMPARE(login.status(), AutostartEntry::Status::enabled);
        login.setEnabled(false);
    }

    void detectLaunch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("atLogin");
        QTest::newRow("plain start") << QStringList{"mivelo"} << false;
        QTest::newRow("login") << QStringList{"mivelo", "--autostart"} << true;
        // The flag counts only as a whole argument, not as part of an address.
        QTest::newRow("address") << QStringList{"mivelo", "https://example.org/--autostart"} << false;
        // The first argument is the program's name and is skipped, so this list holds no flag.
        QTest::newRow("program name only") << QStringList{"--autostart"} << false;
    }
    void detectLaunch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, atLogin);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("c.conf")));
        LaunchAtLogin login(entry(), defaults);
        login.detectLaunch(arguments);
        QCOMPARE(login.launchedAtLogin(), atLogin);
    }

    void startsHidden_data()
    {
        QTest::addColumn<bool>("atLogin");
        QTest::addColumn<bool>("opensWindow");
        QTest::addColumn<bool>("showItem");
        QTest::addColumn<bool>("itemShown");
        QTest::addColumn<bool>("hidden");
        // The only row that hides: each row below flips exactly one of the four inputs and expects
        // a visible window.
        QTest::newRow("login, no window, item") << true << false << true << true << true;
        QTest::newRow("ordinary start") << false << false << true << true << false;
        QTest::newRow("login opens window") << true << true << true << true << false;
        QTest::newRow("item switched off") << true << false << false << true << false;
        QTest::newRow("no tray host") << true << false << true << false << false;
    }
    void startsHidden()
    {
        QFETCH(bool, atLogin);
        QFETCH(bool, opensWindow);
        QFETCH(bool, showItem);
        QFETCH(bool, itemShown);
        QFETCH(bool, hidden);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("d.conf")));
        Settings::registerDefaults(defaults);
        // All rows share d.conf, so both keys are written every time and no value carries over
        // from the row before.
        defaults.setBoolean(SettingsKey::loginOpensWindow, opensWindow);
        defaults.setBoolean(SettingsKey::showMenuBarExtra, showItem);
        LaunchAtLogin login(entry(), defaults);
        login.setLaunchedAtLogin(atLogin);
        // The setting says the item is wanted, the argument whether it really shows: with no tray
        // host they are true and false, and the window must open.
        QCOMPARE(login.startsHidden(itemShown), hidden);
    }
};

MIVELO_TEST_MAIN(TestLaunchAtLogin)
#include "tst_LaunchAtLogin.moc"
