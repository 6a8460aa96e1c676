/*
 * Broadcasts each new count as a D-Bus signal that carries the application's URI and the badge's
 * properties. It expects no answer and keeps no count of its own.
 */
#include "platform/UnityLauncherBadge.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QVariantMap>

UnityLauncherBadge::UnityLauncherBadge(QDBusConnection connection, QObject *parent)
    : LauncherBadge(parent)
    , m_connection(std::move(connection))
{
}

UnityLauncherBadge::~UnityLauncherBadge() = default;

QString UnityLauncherBadge::objectPath()
{
    // The hash only turns the URI into a valid path element: 32 hexadecimal digits, without the
    // URI's colon, slashes and dots.
    const QByteArray hash = QCryptographicHash::hash(applicationUri, QCryptographicHash::Md5).toHex();
    return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash);
}

void UnityLauncherBadge::publish(int count)
{
    if (!m_connection.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(objectPath(), QString::fromLatin1(interfaceName),
                                                     QStringLiteral("Update"));
    // The count is widened because receivers expect a 64-bit value. Zero is still sent, with
    // count-visible false, which is what hides an earlier badge.
    update << QString::fromLatin1(applicationUri)
           << QVariantMap{{QStringLiteral("count"), QVariant::fromValue(qint64(count))},
                          {QStringLiteral("count-visible"), count > 0}};
    // Sending a signal never waits for anybody.
    m_connection.send(update);
}
