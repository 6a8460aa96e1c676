// test-options: dbus
#include "platform/UnityLauncherBadge.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QSignalSpy>

// Listens, on its own connection, for the badge's Update signals, the way a dock does.
class DockListener : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString appUri;
        QVariantMap properties;
    };
    QList<Update> updates;

    DockListener()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock")))
    {
    }

    ~DockListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("dock")); }

    bool listen(const QString &path)
    {
        return m_connection.connect(QString(), path, QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), this, SLOT(record(QString, QVariantMap)));
    }

private slots:
    void record(const QString &appUri, const QVariantMap &properties) { updates.append({appUri, properties}); }

private:
    QDBusConnection m_connection;
};

class TestUnityLauncherBadge : public QObject
{
    Q_OBJECT

private:
    static void checkUpdate(const DockListener::Update &update, qint64 count, bool visible)
    {
        QCOMPARE(update.appUri, QStringLiteral("application://mivelo.desktop"));
        const QVariant countValue = update.properties.value(QStringLiteral("count"));
        QCOMPARE(countValue.metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(countValue.toLongLong(), count);
        const QVariant visibleValue = update.properties.value(QStringLiteral("count-visible"));
        QCOMPARE(visibleValue.metaType(), QMetaType::fromType<bool>());
        QCOMPARE(visibleValue.toBool(), visible);
    }

private slots:
    void objectPathIsStableAndValid()
    {
        const QString path = UnityLauncherBadge::objectPath();
        QVERIFY(path.startsWith(QStringLiteral("/com/canonical/unity/launcherentry/")));
        QVERIFY(QDBusObjectPath(path).path() == path);
        QCOMPARE(UnityLauncherBadge::objectPath(), path);
    }

    void updatesTheDockOnEachChange()
    {
        DockListener dock;
        QVERIFY(dock.listen(UnityLauncherBadge::objectPath()));
        UnityLauncherBadge badge;
        QSignalSpy changed(&badge, &LauncherBadge::countChanged);

        badge.setCount(0); // the first call is published even without a change
        badge.setCount(3);
        badge.setCount(3);
        badge.setCount(1);
        badge.setCount(0);
        QTRY_COMPARE(dock.updates.size(), 4);
        checkUpdate(dock.updates.at(0), 0, false);
        checkUpdate(dock.updates.at(1), 3, true);
        checkUpdate(dock.updates.at(2), 1, true);
        checkUpdate(dock.updates.at(3), 0, false);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(badge.count(), 0);
        QTest::qWait(50);
        QCOMPARE(dock.updates.size(), 4);
    }

    void countAndToolTip_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("toolTip");
        QTest::addRow("none") << 0 << 0 << QStringLiteral("Mivelo");
        QTest::addRow("one") << 1 << 1 << QStringLiteral("Mivelo: 1 download attivo");
        QTest::addRow("several") << 12 << 12 << QStringLiteral("Mivelo: 12 download attivi");
        QTest::addRow("negative") << -2 << 0 << QStringLiteral("Mivelo");
    }

    void countAndToolTip()
    {
        QFETCH(int, count);
        QFETCH(int, shown);
        QFETCH(QString, toolTip);
        LauncherBadge badge; // the plain badge keeps the count without a desktop
        badge.setCount(count);
        QCOMPARE(badge.count(), shown);
        QCOMPARE(badge.toolTip(), toolTip);
    }
};

MIVELO_TEST_MAIN(TestUnityLauncherBadge)
#include "tst_UnityLauncherBadge.moc"
