#include "platform/FreedesktopFileManager.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/UnityLauncherBadge.h"
#include "support/FakeOpener.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

// The desktop layers on a machine without a session bus (a console, a
// container, a service): nothing may crash, block or wait for a time-out.
class TestDesktopLayersWithoutBus : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtimeDir;

    // Uses each layer the way the download queue does.
    void exercise(const QDBusConnection &connection)
    {
        QStringList played;
        TestSupport::FakeOpener opener;
        // No layer may wait for anything: a full call time-out would show here.
        QElapsedTimer clock;
        clock.start();

        UnityLauncherBadge badge(connection);
        badge.setCount(2);
        badge.setCount(0);
        QCOMPARE(badge.count(), 0);

        FreedesktopNotifications notifications(connection, [&](const QString &name) { played << name; });
        QSignalSpy activated(&notifications, &Notifications::activated);
        notifications.setCategories({{QStringLiteral("downloadCompleted"),
                                      {{QStringLiteral("revealInFinder"), QStringLiteral("Mostra nella cartella")}},
                                      QStringLiteral("transfer.complete")}});
        notifications.post({QStringLiteral("ID"), QStringLiteral("Download completato"), QStringLiteral("Video"),
                            QStringLiteral("downloadCompleted"), Notifications::Sound::completed});
        notifications.post({QStringLiteral("ID"), QStringLiteral("Download completato"), QStringLiteral("Video"),
                            QString(), Notifications::Sound::none});
        notifications.remove(QStringLiteral("ID"));
        notifications.playSound(Notifications::Sound::failed);

        FreedesktopFileManager fileManager(connection, opener.program());
        fileManager.reveal({QUrl::fromLocalFile(QStringLiteral("/data/a.mp4"))});

        // Without a server the sound of the notice is played here.
        QTRY_COMPARE(played, (QStringList{QStringLiteral("complete"), QStringLiteral("dialog-error")}));
        // Without a file manager the folder opens.
        QTRY_COMPARE(opener.opened(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data"))});
        QCOMPARE(notifications.serverId(QStringLiteral("ID")), 0u);
        QVERIFY2(clock.elapsed() < std::chrono::milliseconds(FreedesktopFileManager::callTimeout).count(),
                 "a layer waited for the bus");
        QCOMPARE(activated.size(), 0);
    }

private slots:
    void initTestCase()
    {
        // Before anything asks for the session bus: no address, no X11 to
        // start a bus through, no runtime folder that holds one.
        QVERIFY(m_runtimeDir.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_RUNTIME_DIR", m_runtimeDir.path().toLocal8Bit());
    }

    void disconnectedConnection()
    {
        const QDBusConnection connection(QStringLiteral("never connected"));
        QVERIFY(!connection.isConnected());
        exercise(connection);
    }

    void noSessionBus()
    {
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        exercise(QDBusConnection::sessionBus());
        // The default constructors take the session bus too, and the
        // desktop's sound player, which stays silent without its library.
        UnityLauncherBadge badge;
        badge.setCount(1);
        FreedesktopNotifications notifications;
        notifications.post({QStringLiteral("ID"), QStringLiteral("Download non riuscito"), QStringLiteral("Video"),
                            QString(), Notifications::Sound::failed});
        notifications.playSound(Notifications::Sound::completed);
        QCOMPARE(notifications.serverId(QStringLiteral("ID")), 0u);
    }
};

MIVELO_TEST_MAIN(TestDesktopLayersWithoutBus)
#include "tst_DesktopLayersWithoutBus.moc"
