#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

namespace TestSupport {

// A tray's StatusNotifierWatcher ("org.kde.StatusNotifierWatcher") on its
// own connection to the test's session bus: it keeps the items that
// register, drops an item whose bus name goes away, and says whether a tray
// host is registered (`hostRegistered`). Run the test under its own bus
// ("// test-options: dbus").
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static constexpr auto serviceName = "org.kde.StatusNotifierWatcher";
    static constexpr auto objectPath = "/StatusNotifierWatcher";

    explicit FakeStatusNotifierWatcher(bool hostRegistered = true);
    ~FakeStatusNotifierWatcher() override;

    // Takes the watcher's name on the bus; false when that fails.
    bool start();
    // Leaves the bus name (the desktop's tray went away).
    void stop();
    // The bus names of the registered items.
    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const
    {
        ++m_hostQueries;
        return m_hostRegistered;
    }
    int protocolVersion() const { return 0; }
    // How often an item asked whether a tray host is registered.
    int hostQueries() const { return m_hostQueries; }
    // A connection of the fake's own, for calls to the items as a host makes them.
    QDBusConnection connection() const { return m_connection; }

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void itemVanished(const QString &service);

    QString m_name;
    QDBusConnection m_connection;
    QDBusServiceWatcher *m_owners = nullptr;
    QStringList m_items;
    bool m_hostRegistered;
    mutable int m_hostQueries = 0;
    static inline int s_instances = 0;
};

} // namespace TestSupport
