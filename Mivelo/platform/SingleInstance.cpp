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
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

namespace {

// A first start that lives and listens, or has lived past any start, and
// does not answer.
InstanceReply notAnswering()
{
    return InstanceReply::failure(
        QCoreApplication::translate("SingleInstance", "Mivelo è già aperto ma non risponde."));
}

} // namespace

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
    stopListening();
}

void SingleInstance::stopListening()
{
    if (m_ownsBusName) {
        QDBusConnection bus = connection();
        bus.unregisterObject(m_names.objectPath);
        bus.unregisterService(m_names.busName);
        m_ownsBusName = false;
    }
    m_service.reset();
    m_channel.reset();
}

QDBusConnection SingleInstance::connection() const
{
    return m_connection ? *m_connection : QDBusConnection::sessionBus();
}

QLockFile::LockError SingleInstance::claimLock()
{
    m_lock = std::make_unique<QLockFile>(m_names.socketPath + QStringLiteral(".lock"));
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return QLockFile::NoError;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    return error;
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
        m_role = claimLock() == QLockFile::NoError ? Role::primary : Role::secondary;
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

std::optional<InstanceReply> SingleInstance::send(const QDBusConnection &bus, const InstanceRequest &request) const
{
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(m_names.busName).value()) {
        bool delivered = false;
        const InstanceReply reply = ApplicationBusService::call(bus, m_names.busName, m_names.objectPath, request,
                                                                int(m_forwardTimeout.count()), &delivered);
        // Not delivered: the name went with its owner a moment ago.
        if (delivered)
            return reply;
    }
    bool connected = false;
    if (std::optional<InstanceReply> reply =
            LocalInstanceChannel::send(m_names.socketPath, request, m_forwardTimeout, &connected))
        return reply;
    // Sent but not answered: sending again could do the work twice.
    if (connected)
        return notAnswering();
    return std::nullopt;
}

std::optional<InstanceReply> SingleInstance::forward(const InstanceRequest &request,
                                                     const std::function<void()> &waiting)
{
    Q_ASSERT(m_role == Role::secondary);
    // The session bus's shared connection stays untouched here: made under
    // an application object that ends before the window's (the command
    // line's), it would never deliver the calls of later starts to this one
    // should it become the first and listen on it. The calls of a later
    // start go over a connection of their own, closed as it ends.
    const QString ownConnection = QStringLiteral("mivelo-later-start");
    const QDBusConnection bus =
        m_connection ? *m_connection : QDBusConnection::connectToBus(QDBusConnection::SessionBus, ownConnection);
    const auto closed = qScopeGuard([this, &ownConnection] {
        if (!m_connection)
            QDBusConnection::disconnectFromBus(ownConnection);
    });
    const QDeadlineTimer deadline(m_startingTimeout);
    bool toldWaiting = false;
    for (;;) {
        if (std::optional<InstanceReply> reply = send(bus, request))
            return reply;
        // Nobody listens. The lock tells whether the first start still
        // lives (it is starting) or has ended (its lock is stale): then this
        // start takes the lock and is the first, its request its own. Of two
        // later starts that find the lock stale at once, one takes it; the
        // other waits for that one to listen.
        const QLockFile::LockError lock = claimLock();
        if (lock == QLockFile::NoError) {
            m_role = Role::primary;
            return std::nullopt;
        }
        // A lock that cannot be read or made says nothing of a first start.
        if (lock != QLockFile::LockFailedError || deadline.hasExpired())
            break;
        if (!toldWaiting) {
            toldWaiting = true;
            if (waiting)
                waiting();
        }
        QThread::msleep(ulong(startingPoll.count()));
    }
    return notAnswering();
}

QString SingleInstance::waitingMessage()
{
    return QCoreApplication::translate("SingleInstance",
                                       "Mivelo non è ancora pronto: la richiesta gli arriverà appena lo sarà.");
}
