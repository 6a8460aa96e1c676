#pragma once

#include "platform/LauncherBadge.h"

#include <QDBusConnection>

// The launcher badge of docks and task bars that follow the Unity launcher
// API (Ubuntu's dock, Dash to Dock, KDE Plasma, Plank, ...): each change is
// the signal com.canonical.Unity.LauncherEntry.Update(app_uri, properties)
// on the session bus, with "count" (int64) and "count-visible" (Boolean).
// Without a bus, or without a dock listening, nothing happens.
class UnityLauncherBadge final : public LauncherBadge
{
    Q_OBJECT

public:
    static constexpr auto interfaceName = "com.canonical.Unity.LauncherEntry";
    // The application's desktop entry, as the docks know it.
    static constexpr auto applicationUri = "application://mivelo.desktop";

    explicit UnityLauncherBadge(QDBusConnection connection = QDBusConnection::sessionBus(),
                                QObject *parent = nullptr);
    ~UnityLauncherBadge() override;

    // The object path the signal is sent from:
    // "/com/canonical/unity/launcherentry/" and a hash of the application URI.
    static QString objectPath();

protected:
    void publish(int count) override;

private:
    QDBusConnection m_connection;
};
