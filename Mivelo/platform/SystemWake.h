#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the computer wakes from sleep: logind's "PrepareForSleep" with
// false on the system bus. Without a system bus (or without logind) it
// never fires. Main thread only.
class SystemWake : public QObject
{
    Q_OBJECT

public:
    explicit SystemWake(QDBusConnection connection, QObject *parent = nullptr);

    // Watches the system bus; made on first use.
    static SystemWake &shared();

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping);
};
