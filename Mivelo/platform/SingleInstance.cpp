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

SingleInstance::SingleInstance(Names names, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_names(std::move(names))
    , m_connection(std::move(connection))
{
}

SingleInstance::~SingleInstance()
{
    if (m_ownsBusName) {
        m_connection.unregisterObject(m_names.objectPath);
        m_connection.unregisterService(m_names.busName);
    }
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
    // The lock decides which start is the first, bus or no bus. (A lock
    // whose process has died, or whose number now belongs to another
    // program, is stale and taken over by QLockFile.)
    if (!claimLock()) {
        m_role = Role::secondary;
        return m_role;
    }

    m_role = Role::primary;
    if (m_connection.isConnected() && m_connection.interface()) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
            m_connection.interface()->registerService(m_names.busName, QDBusConnectionInterface::DontQueueService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
        if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsBusName = true;
            m_service = std::make_unique<ApplicationBusService>(handler);
            if (!m_service->exportOn(m_connection, m_names.objectPath))
                qWarning("The application's D-Bus object cannot be exported at %s.", qPrintable(m_names.objectPath));
        } else {
            qWarning("The application's bus name %s cannot be claimed; later starts reach Mivelo through its socket.",
                     qPrintable(m_names.busName));
        }
    }
    m_channel = std::make_unique<LocalInstanceChannel>(std::move(handler));
    if (!m_channel->listen(m_names.socketPath))
        qWarning("Mivelo runs without its local socket: later starts without a bus cannot reach it.");
    return m_role;
}

InstanceReply SingleInstance::forward(const InstanceRequest &request) const
{
    const int timeout = int(forwardTimeout.count());
    if (m_connection.isConnected() && m_connection.interface()
        && m_connection.interface()->isServiceRegistered(m_names.busName).value())
        return ApplicationBusService::call(m_connection, m_names.busName, m_names.objectPath, request, timeout);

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
