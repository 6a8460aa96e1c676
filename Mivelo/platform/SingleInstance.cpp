#include "platform/SingleInstance.h"

#include "platform/ApplicationBusService.h"
#include "platform/HandOffDelivery.h"
#include "platform/LocalInstanceChannel.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

SingleInstance::Names SingleInstance::standardNames()
{
    return {QStringLiteral("com.tarvessin.Mivelo"), QStringLiteral("/com/tarvessin/Mivelo"),
            HandOffDelivery::instanceSocketPath()};
}

SingleInstance::SingleInstance(Names names, std::optional<QDBusConnection> connection, QObject *parent)
    : QObject(parent)
    , m_names(std::move(names))
    , m_connection(std::move(connection))
{
}

SingleInstance::~SingleInstance()
{
    if (m_ownsBusName) {
        QDBusConnection bus = connection();
        bus.unregisterObject(m_names.objectPath);
        bus.unregisterService(m_names.busName);
    }
}

QDBusConnection SingleInstance::connection() const
{
    return m_connection ? *m_connection : QDBusConnection::sessionBus();
}

bool SingleInstance::claimLock()
{
    m_lock = std::make_unique<QLockFile>(m_names.socketPath + QStringLiteral(".lock"));
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

bool SingleInstance::listensLocally() const
{
    return m_channel && !m_channel->socketPath().isEmpty();
}

SingleInstance::Role SingleInstance::claim(Handler handler)
{
    if (decide() == Role::primary)
        listen(std::move(handler));
    return *m_role;
}

SingleInstance::Role SingleInstance::decide()
{
    // The lock decides which start is the first, bus or no bus. (A lock
    // whose process has died, or whose number now belongs to another
    // program, is stale and taken over by QLockFile.)
    if (!m_role)
        m_role = claimLock() ? Role::primary : Role::secondary;
    return *m_role;
}

void SingleInstance::listen(Handler handler)
{
    Q_ASSERT(m_role == Role::primary);
    if (m_role != Role::primary || m_channel)
        return;
    QDBusConnection bus = connection();
    if (bus.isConnected() && bus.interface()) {
        // The object comes before the name: a later start that sees the name
        // must find something to call, never a name that answers "no such object".
        auto service = std::make_unique<ApplicationBusService>(handler);
        if (!service->exportOn(bus, m_names.objectPath)) {
            qWarning("The application's D-Bus object cannot be exported at %s; later starts reach Mivelo through its "
                     "socket.",
                     qPrintable(m_names.objectPath));
        } else {
            const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
                bus.interface()->registerService(m_names.busName, QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
            if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
                m_ownsBusName = true;
                m_service = std::move(service);
            } else {
                bus.unregisterObject(m_names.objectPath);
                qWarning("The application's bus name %s cannot be claimed; later starts reach Mivelo through its "
                         "socket.",
                         qPrintable(m_names.busName));
            }
        }
    }
    m_channel = std::make_unique<LocalInstanceChannel>(std::move(handler));
    if (!m_channel->listen(m_names.socketPath))
        qWarning("Mivelo runs without its local socket: later starts without a bus cannot reach it.");
}

InstanceReply SingleInstance::forward(const InstanceRequest &request) const
{
    const int timeout = int(forwardTimeout.count());
    const QDBusConnection bus = connection();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(m_names.busName).value())
        return ApplicationBusService::call(bus, m_names.busName, m_names.objectPath, request, timeout);

    // The first start may be a moment away from listening.
    const QDeadlineTimer deadline(m_socketWait);
    for (;;) {
        bool connected = false;
        if (std::optional<InstanceReply> reply =
                LocalInstanceChannel::send(m_names.socketPath, request, forwardTimeout, &connected))
            return *reply;
        // Sent but not answered: sending again could do the work twice.
        if (connected || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    return InstanceReply::failure(
        QCoreApplication::translate("SingleInstance", "Mivelo è già aperto ma non risponde."));
}
