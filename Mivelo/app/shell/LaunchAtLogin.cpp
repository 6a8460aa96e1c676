/*
 * Keeps the autostart entry's status, the last error and how this process was started, and emits a
 * change signal only when one of these differs from before.
 */
#include "app/shell/LaunchAtLogin.h"

#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

LaunchAtLogin::LaunchAtLogin(AutostartEntry entry, UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_defaults(defaults)
    , m_status(m_entry.status())
{
}

LaunchAtLogin &LaunchAtLogin::shared()
{
    // Created on first use, which must come after the application object exists because of the
    // file path, and never deleted.
    static LaunchAtLogin *login = new LaunchAtLogin(
        AutostartEntry(QStringLiteral("mivelo"), QCoreApplication::applicationFilePath(), QStringLiteral("Mivelo")),
        UserDefaults::standard());
    return *login;
}

void LaunchAtLogin::setStatus(AutostartEntry::Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void LaunchAtLogin::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void LaunchAtLogin::setLaunchedAtLogin(bool launched)
{
    if (m_launchedAtLogin == launched)
        return;
    m_launchedAtLogin = launched;
    emit launchedAtLoginChanged();
}

void LaunchAtLogin::setEnabled(bool enabled)
{
    // Clearing first makes a repeated identical failure signal again, since setError() ignores an
    // equal value.
    setError(std::nullopt);
    setError(enabled ? m_entry.install() : m_entry.remove());
    // Reread even after a failure, so the status shows the entry as it is, not as requested.
    refresh();
}

void LaunchAtLogin::refresh()
{
    setStatus(m_entry.status());
}

void LaunchAtLogin::detectLaunch(const QStringList &arguments)
{
    // Index 0 is the program's name, so the full argument list is expected here.
    setLaunchedAtLogin(arguments.mid(1).contains(QLatin1String(AutostartEntry::launchArgument)));
}

bool LaunchAtLogin::startsHidden(bool statusItemShown) const
{
    return m_launchedAtLogin && !m_defaults.boolean(SettingsKey::loginOpensWindow)
        && m_defaults.boolean(SettingsKey::showMenuBarExtra) && statusItemShown;
}
