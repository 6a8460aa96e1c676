#pragma once

#include "platform/InstanceRequest.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApplicationBusService;
class LocalInstanceChannel;
class QLockFile;

// One running Mivelo per user. The first start takes a lock file in the
// user's runtime folder, claims the application's name on the session bus
// when there is one, and listens on a local socket beside the lock. A later
// start finds the lock taken and hands its request to the running instance,
// over D-Bus (org.freedesktop.Application, see ApplicationBusService) when
// the name is on its bus, else over the local socket (LocalInstanceChannel).
// A lock whose holder has died is taken over.
//
//   SingleInstance instance(SingleInstance::standardNames());
//   if (instance.claim(handler) == SingleInstance::Role::secondary)
//       return instance.forward(request).ok ? 0 : 1;
//
// The decision and the listening can also be two steps: decide() takes the
// lock alone, listen() claims the bus name and the socket later, under
// another application object (the program decides under the command line's
// and listens under the window's); a later start that comes in between
// waits for the socket as for any first start a moment away from listening.
//
// Main thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    struct Names
    {
        // The well-known bus name and the object path of the interface.
        QString busName;
        QString objectPath;
        // The local socket; its lock file is this path with ".lock".
        QString socketPath;
    };

    enum class Role {
        primary,
        secondary,
    };

    // How long a second start waits for the running instance.
    static constexpr std::chrono::milliseconds forwardTimeout{10'000};
    // How long a second start without a bus waits for the first start's
    // socket to listen (both may start at the same moment).
    static constexpr std::chrono::milliseconds socketWaitTimeout{3'000};

    using Handler = std::function<InstanceReply(const InstanceRequest &)>;

    // "com.tarvessin.Mivelo" at "/com/tarvessin/Mivelo"; the socket
    // "mivelo-instance" in the user's runtime folder.
    static Names standardNames();

    // Without a connection, the session bus, reached when the bus is first
    // needed (listen() or forward()), not before.
    explicit SingleInstance(Names names, std::optional<QDBusConnection> connection = std::nullopt,
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Decides whether this is the first start. As the first, the handler
    // answers every request of later starts from now on: decide(), then
    // listen().
    Role claim(Handler handler);
    // Decides whether this is the first start by the lock alone (later calls
    // answer the same); nothing listens yet and the bus is not touched.
    Role decide();
    // As the first start: claims the bus name and listens on the socket, and
    // the handler answers every request of later starts from now on.
    void listen(Handler handler);
    Role role() const { return m_role.value_or(Role::primary); }
    void setSocketWaitTimeout(std::chrono::milliseconds timeout) { m_socketWait = timeout; }

    // The first start owns the bus name (false: it runs without the bus).
    bool ownsBusName() const { return m_ownsBusName; }
    // The first start listens on the local socket.
    bool listensLocally() const;

    // A later start hands its request to the running instance and returns
    // its answer; when it cannot be reached, a failure saying so.
    InstanceReply forward(const InstanceRequest &request) const;

private:
    bool claimLock();
    QDBusConnection connection() const;

    Names m_names;
    std::optional<QDBusConnection> m_connection;
    std::optional<Role> m_role;
    bool m_ownsBusName = false;
    std::chrono::milliseconds m_socketWait = socketWaitTimeout;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<ApplicationBusService> m_service;
    std::unique_ptr<LocalInstanceChannel> m_channel;
};
