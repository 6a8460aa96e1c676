#pragma once

#include "platform/AutostartEntry.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class UserDefaults;

// Launch at login: the one place that changes the application's autostart
// entry and remembers whether this process was itself started by a login.
//
// `status` is the entry's state as last read; `error` the description of
// the last change that failed (none after one that worked);
// `launchedAtLogin` is set once at start from the command line. Each
// notifies only on a real change. The start-up section shows and changes
// them; the launch sequence asks startsHidden() once.
//
// Main thread only.
class LaunchAtLogin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AutostartEntry::Status status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(std::optional<QString> error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool launchedAtLogin READ launchedAtLogin WRITE setLaunchedAtLogin NOTIFY launchedAtLoginChanged)

public:
    LaunchAtLogin(AutostartEntry entry, UserDefaults &defaults, QObject *parent = nullptr);

    // For the running program ("mivelo", its executable), made on first use.
    static LaunchAtLogin &shared();

    AutostartEntry::Status status() const { return m_status; }
    void setStatus(AutostartEntry::Status status);
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);
    bool launchedAtLogin() const { return m_launchedAtLogin; }
    void setLaunchedAtLogin(bool launched);
    // On for an enabled entry.
    bool isEnabled() const { return m_status == AutostartEntry::Status::enabled; }

    // Writes or removes the entry; never fails to the caller: a failure's
    // text goes to `error`, and `status` is read again either way.
    void setEnabled(bool enabled);
    // Reads the entry's state again (when the settings come on screen or
    // the application becomes active).
    void refresh();
    // Marks a login start when the arguments hold "--autostart".
    void detectLaunch(const QStringList &arguments);
    // A start at login with "loginOpensWindow" off and the status item on:
    // the main window stays closed. `statusItemShown` tells whether the item
    // is really on screen (no tray host: it counts as off).
    bool startsHidden(bool statusItemShown) const;

    const AutostartEntry &entry() const { return m_entry; }

signals:
    void statusChanged();
    void errorChanged();
    void launchedAtLoginChanged();

private:
    AutostartEntry m_entry;
    UserDefaults &m_defaults;
    AutostartEntry::Status m_status;
    std::optional<QString> m_error;
    bool m_launchedAtLogin = false;
};
