#pragma once

#include "base/SharedTask.h"
#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Notifications through the desktop's notification server, the D-Bus service
// org.freedesktop.Notifications: Notify with actions and hints,
// CloseNotification, and the signals ActionInvoked and NotificationClosed.
//
// Every notice carries the action "default" (a click on its body) and the
// actions of its category; its category's desktop name goes in the hint
// "category". The server's notification id of each of our identifiers is
// kept, so that a notice with the same identifier replaces the earlier one
// (replaces_id) and remove() closes the right one. Sounds go with the notice
// as the hint "sound-name" when the server plays sounds, else they are played
// here through the sound player.
//
// Calls never block: they are asynchronous with a time-out, and without a
// bus or a server every notice is dropped silently.
class FreedesktopNotifications final : public Notifications
{
    Q_OBJECT

public:
    static constexpr auto serviceName = "org.freedesktop.Notifications";
    static constexpr auto objectPath = "/org/freedesktop/Notifications";
    static constexpr auto interfaceName = "org.freedesktop.Notifications";
    // The name of the application and of its desktop entry (hint "desktop-entry").
    static constexpr auto applicationName = "Mivelo";
    static constexpr auto desktopEntry = "mivelo";
    // How long a call waits for the server's answer.
    static constexpr std::chrono::milliseconds callTimeout{5000};

    // Plays a sound of the desktop's sound theme by its name.
    using SoundPlayer = std::function<void(const QString &soundName)>;

    // Without a sound player, sounds play through EventSound.
    explicit FreedesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                                      SoundPlayer soundPlayer = {}, QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    // Lets tests wait less than callTimeout for a server that does not answer.
    void setCallTimeout(std::chrono::milliseconds timeout);

    // The sound's name in the freedesktop sound naming scheme:
    // "complete", "dialog-error", or empty for none.
    static QString soundName(Sound sound);

    // The server's id of the notice shown for our identifier; 0 while the
    // server has not answered, or when there is no such notice.
    uint serverId(const QString &identifier) const;

    void setCategories(const QList<Category> &categories) override;
    void post(const Request &request) override;
    void remove(const QString &identifier) override;
    void playSound(Sound sound) override;

private slots:
    void handleActionInvoked(uint serverId, const QString &action);
    void handleNotificationClosed(uint serverId, uint reason);

private:
    // What we know of one of our identifiers.
    struct Entry
    {
        uint serverId = 0;                  // 0 while the server has given none
        bool sending = false;               // a Notify call is waiting for its answer
        std::optional<Request> next;        // posted while sending: sent after it
        bool removeWhenSent = false;        // removed while sending
    };

    void startSending(const Request &request);
    QCoro::Task<void> send(Request request);
    QCoro::Task<QStringList> capabilities();
    QCoro::Task<void> queryCapabilities();
    QDBusMessage methodCall(const QString &method) const;
    void close(const QString &identifier);

    QDBusConnection m_connection;
    SoundPlayer m_soundPlayer;
    std::chrono::milliseconds m_callTimeout = callTimeout;
    QHash<QString, Category> m_categories;
    QHash<QString, Entry> m_entries;
    QHash<uint, QString> m_identifiers;
    // The server's capabilities, once it has told them.
    std::optional<QStringList> m_capabilities;
    SharedTask m_capabilityQuery;
};
