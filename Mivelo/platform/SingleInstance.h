#pragma once

#include "platform/InstanceRequest.h"

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApplicationBusService;
class LocalInstanceChannel;

// One running Mivelo per user. The first start takes a lock file in the
// user's runtime folder, claims the application's name on the session bus
// when there is one, and listens on a local socket beside the lock. A later
// start finds the lock taken and hands its request to the running instance,
// over D-Bus (org.freedesktop.Application, see ApplicationBusService) when
// the name is on its bus, else over the local socket (LocalInstanceChannel).
// A lock whose holder has died is taken over.
//
//   SingleInstance instance(SingleInstance::standardNames());
//   if (instance.claim(handler) == SingleInstance::Role::secondary) {
//       if (const std::optional<InstanceReply> reply = instance.forward(request))
//           return reply->ok ? 0 : 1;
//       // The first ended before it listened: this start is the first now.
//       instance.listen(handler);
//   }
//
// The decision and the listening can also be two steps: decide() takes the
// lock alone, listen() claims the bus name and the socket later, under
// another application object (the program decides under the command line's
// and listens under the window's, once it can answer). A later start that
// comes in between finds the lock held and nothing listening: the first is
// still starting. It waits for it as long as the lock's holder lives, and
// hands its request over once it listens; should the holder end first, the
// later start takes the lock over and is the first itself. Either way the
// request is carried once: sent to the one that answers, or kept by the
// start that becomes the first.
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

    // How long a later start waits for the running instance's answer once
    // its request has gone out.
    static constexpr std::chrono::milliseconds forwardTimeout{10'000};
    // How often a later start looks again, while the first is starting,
    // whether it listens now or has ended.
    static constexpr std::chrono::milliseconds startingPoll{50};
    // The most a later start waits for a first start that lives but listens
    // nowhere: far beyond a start on a busy machine, it is there only so that
    // a first that never comes to listen (it cannot make its socket, it is
    // stopped) does not keep the later one waiting for ever.
    static constexpr std::chrono::milliseconds startingTimeout{120'000};

    using Handler = std::function<InstanceReply(const InstanceRequest &)>;

    // "com.tarvessin.Mivelo" at "/com/tarvessin/Mivelo"; the socket
    // "mivelo-instance" in the user's runtime folder.
    static Names standardNames();

    // Without a connection, the session bus: reached by listen(), not
    // before; forward() reaches it over a connection of its own.
    explicit SingleInstance(Names names, std::optional<QDBusConnection> connection = std::nullopt,
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Decides whether this is the first start. As the first, the handler
    // answers every request of later starts from now on: decide(), then
    // listen().
    Role claim(Handler handler);
    // Decides whether this is the first start by the lock alone (later calls
    // answer the same, unless forward() has taken the lock over since);
    // nothing listens yet and the bus is not touched.
    Role decide();
    // As the first start: claims the bus name and listens on the socket, and
    // the handler answers every request of later starts from now on.
    void listen(Handler handler);
    // As the first start that is ending: no later start is heard from now
    // on (the bus name and the socket go), while the lock stays until this
    // object ends. A later start that comes meanwhile waits for that end,
    // and is the first itself then, instead of sending its request to a
    // process that will not answer it.
    void stopListening();
    Role role() const { return m_role.value_or(Role::primary); }
    void setForwardTimeout(std::chrono::milliseconds timeout) { m_forwardTimeout = timeout; }
    void setStartingTimeout(std::chrono::milliseconds timeout) { m_startingTimeout = timeout; }

    // The first start owns the bus name (false: it runs without the bus).
    bool ownsBusName() const { return m_ownsBusName; }
    // The first start listens on the local socket.
    bool listensLocally() const;

    // A later start hands its request to the running instance and returns
    // its answer. A first start that holds the lock but listens nowhere is
    // still starting (or, ending, has stopped listening): it is waited for as
    // long as it lives (up to startingTimeout), and `waiting` is called once
    // when that wait begins.
    // When it ends before it listens, this start takes the lock over and is
    // the first: none then, role() says primary, and the caller goes on as
    // the first start (listen() included). The request goes out once at
    // most: one sent and not answered in forwardTimeout is a failure saying
    // so, and is never sent again.
    std::optional<InstanceReply> forward(const InstanceRequest &request, const std::function<void()> &waiting = {});

    // What a later start tells its user while it waits for a first start
    // that listens nowhere (yet).
    static QString waitingMessage();

private:
    // Takes the lock: NoError, else why not (LockFailedError: a live
    // process holds it).
    QLockFile::LockError claimLock();
    QDBusConnection connection() const;
    // Sends the request to the first start where it listens: its answer, a
    // failure when it went out and got none, nothing when nobody listens.
    std::optional<InstanceReply> send(const QDBusConnection &bus, const InstanceRequest &request) const;

    Names m_names;
    std::optional<QDBusConnection> m_connection;
    std::optional<Role> m_role;
    bool m_ownsBusName = false;
    std::chrono::milliseconds m_forwardTimeout = forwardTimeout;
    std::chrono::milliseconds m_startingTimeout = startingTimeout;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<ApplicationBusService> m_service;
    std::unique_ptr<LocalInstanceChannel> m_channel;
};
