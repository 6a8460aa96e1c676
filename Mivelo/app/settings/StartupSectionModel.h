#pragma once

#include "app/shell/LaunchAtLogin.h"

#include <QObject>
#include <QString>

class StatusNotifierItem;
class UserDefaults;

// What the start-up section of the general settings shows: the tray switch
// ("showMenuBarExtra") with its footer, the login switch (derived from the
// autostart entry's state; changing it writes or removes the entry), the
// window option at login ("loginOpensWindow", offered only with the login
// entry on and the tray item kept), the last failure in red, and the
// footer of what a login start will do. "Requires approval" has no meaning
// on this desktop, so the orange note never appears.
//
// The tray item is there only where the desktop has a tray host: without
// one the footers say what really happens (closing the main window quits,
// a login start opens the main window) and the window option is not
// offered, whatever the switch holds.
//
// Main thread only.
class StartupSectionModel : public QObject
{
    Q_OBJECT

public:
    // `tray`: the application's tray item, whose host the section follows;
    // none counts as a desktop with a tray host.
    StartupSectionModel(UserDefaults &defaults, LaunchAtLogin &login, const StatusNotifierItem *tray = nullptr,
                        QObject *parent = nullptr);

    bool showMenuBarExtra() const;
    void setShowMenuBarExtra(bool on);
    bool loginOpensWindow() const;
    void setLoginOpensWindow(bool on);
    bool launchAtLogin() const { return m_login.isEnabled(); }
    void setLaunchAtLogin(bool on) { m_login.setEnabled(on); }

    // The desktop shows tray items.
    bool hasTrayHost() const;
    // The second row is offered.
    bool showsWindowOption() const;
    // Empty when none.
    QString errorText() const { return m_login.error().value_or(QString()); }
    QString statusItemFooter() const;
    // Empty when the section has no footer (login off).
    QString loginFooter() const;
    // Reads the entry's state again (on screen, application active).
    void refresh() { m_login.refresh(); }

signals:
    // Anything shown changed.
    void changed();

private:
    UserDefaults &m_defaults;
    LaunchAtLogin &m_login;
    const StatusNotifierItem *m_tray;
};
