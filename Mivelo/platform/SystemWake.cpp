/*
 * Subscribes to logind's sleep signal on the given bus and passes on only the half that ends a
 * sleep.
 */
#include "platform/SystemWake.h"

SystemWake::SystemWake(QDBusConnection connection, QObject *parent)
    : QObject(parent)
{
    if (connection.isConnected()) {
        connection.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                           SLOT(prepareForSleep(bool)));
    }
}

SystemWake &SystemWake::shared()
{
    // Never deleted, so no destructor runs for it at exit.
    static SystemWake *wake = new SystemWake(QDBusConnection::systemBus());
    return *wake;
}

void SystemWake::prepareForSleep(bool sleeping)
{
    // logind sends true before the sleep and false after it.
    if (!sleeping)
        emit woke();
}
