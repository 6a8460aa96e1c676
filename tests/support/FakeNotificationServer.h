#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace TestSupport {

// A notification server (org.freedesktop.Notifications) on its own
// connection to the test's session bus, so that every call travels over the
// bus as it does on a desktop. Run the test under its own bus
// ("// test-options: dbus").
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static constexpr auto serviceName = "org.freedesktop.Notifications";
    static constexpr auto objectPath = "/org/freedesktop/Notifications";

    struct Notice
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    QList<Notice> notices;
    QList<uint> closed;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // While set, Notify calls get no answer until release().
    bool holdReplies = false;

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Takes the service's name on the bus; false when that fails.
    bool start();
    // Answers the held Notify calls, in order.
    void release();
    // Sends one of the server's signals (ActionInvoked, NotificationClosed).
    bool emitSignal(const QString &name, const QVariantList &arguments);
    // The user clicks the notice with this id: its body ("default") or an action.
    bool invoke(uint id, const QString &action);

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    static inline int s_instances = 0;
    QString m_name;
    QDBusConnection m_connection;
    uint m_lastId = 40;
    QList<std::pair<QDBusMessage, uint>> m_held;
};

} // namespace TestSupport
