/*
 * Stands in for the desktop's notification service and records what it is asked. Notify stores the
 * notice and answers with its id, at once or, while replies are held, when release() is called.
 * Signals go out over the same connection, so the program under test receives them from the bus.
 */
#include "support/FakeNotificationServer.h"

namespace TestSupport {

FakeNotificationServer::FakeNotificationServer()
    : m_name(QStringLiteral("fake-notifications-%1").arg(++s_instances))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_connection.unregisterService(QString::fromLatin1(serviceName));
    m_connection.unregisterObject(QString::fromLatin1(objectPath));
    QDBusConnection::disconnectFromBus(m_name);
}

bool FakeNotificationServer::start()
{
    return m_connection.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(QString::fromLatin1(serviceName));
}

void FakeNotificationServer::release()
{
    holdReplies = false;
    // The exchange empties the list before the replies go out, so a second release() answers
    // nothing twice.
    for (const auto &[call, id] : std::exchange(m_held, {}))
        m_connection.send(call.createReply(QVariant::fromValue(id)));
}

bool FakeNotificationServer::emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(objectPath), QString::fromLatin1(serviceName), name);
    signal.setArguments(arguments);
    return m_connection.send(signal);
}

bool FakeNotificationServer::invoke(uint id, const QString &action)
{
    return emitSignal(QStringLiteral("ActionInvoked"), {id, action});
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    // A replacement keeps its id: the first new notice gets 41, one that replaces 41 gets 41
    // again, and the next new one 42.
    const uint id = replacesId != 0 ? replacesId : ++m_lastId;
    notices.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    if (holdReplies) {
        // After this, Qt sends no reply from the return value; the stored message is what
        // release() needs to build it.
        setDelayedReply(true);
        m_held.append({message(), id});
    }
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closed.append(id);
    // The suffix matters: a plain 3 would travel as a signed D-Bus integer.
    emitSignal(QStringLiteral("NotificationClosed"), {id, 3u});
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities;
}

// Qt sends the return value as the first output argument and the reference parameters after it, in
// order.
QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Mivelo tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

} // namespace TestSupport
