/*
 * Keeps the list of tray items on a private bus connection and announces its changes. Registering
 * an item also starts a watch on its bus name; when that name leaves the bus, itemVanished() drops
 * the item and signals it. stop() takes the service away, and start() can publish it again.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace TestSupport {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(bool hostRegistered)
    : m_name(QStringLiteral("fake-sni-watcher-%1").arg(++s_instances))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    , m_hostRegistered(hostRegistered)
{
    m_owners = new QDBusServiceWatcher(QString(), m_connection, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &FakeStatusNotifierWatcher::itemVanished);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    // Unregistering needs the connection, so it comes before the disconnect.
    stop();
    QDBusConnection::disconnectFromBus(m_name);
}

bool FakeStatusNotifierWatcher::start()
{
    // Exporting the signals is what carries the emits below to the bus.
    return m_connection.registerObject(QString::fromLatin1(objectPath), this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                           | QDBusConnection::ExportAllProperties)
        && m_connection.registerService(QString::fromLatin1(serviceName));
}

void FakeStatusNotifierWatcher::stop()
{
    m_connection.unregisterService(QString::fromLatin1(serviceName));
    m_connection.unregisterObject(QString::fromLatin1(objectPath));
    m_items.clear();
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // An object path alone stands for the caller's own bus name.
    const QString name = service.startsWith(u'/') ? message().service() : service;
    // An item that registers twice is listed and announced once.
    if (m_items.contains(name))
        return;
    m_items.append(name);
    m_owners->addWatchedService(name);
    emit StatusNotifierItemRegistered(name);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    // The signal marks the change from no host to one, so later hosts are silent, as is the first
    // when the constructor was given true.
    if (m_hostRegistered)
        return;
    m_hostRegistered = true;
    emit StatusNotifierHostRegistered();
}

void FakeStatusNotifierWatcher::itemVanished(const QString &service)
{
    // stop() clears the list but leaves the watches, so a name that goes afterwards ends here
    // without a signal.
    if (!m_items.removeOne(service))
        return;
    m_owners->removeWatchedService(service);
    emit StatusNotifierItemUnregistered(service);
}

} // namespace TestSupport
