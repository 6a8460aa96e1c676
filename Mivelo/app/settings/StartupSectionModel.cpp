/*
 * Presents the start-up settings without storing any of them: getters read the preferences, the
 * login entry and the tray item at each call. Changes from all three sources are merged into the
 * one signal changed(), after which a view reads everything again. The footers and the window
 * option are worked out from the same conditions, so they have to be changed together.
 */
#include "app/settings/StartupSectionModel.h"

#include "model/Settings.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserDefaults.h"

StartupSectionModel::StartupSectionModel(UserDefaults &defaults, LaunchAtLogin &login, const StatusNotifierItem *tray,
                                         QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_login(login)
    , m_tray(tray)
{
    if (m_tray)
        connect(m_tray, &StatusNotifierItem::hostAvailableChanged, this, &StartupSectionModel::changed);
    // The preferences announce every key, so only the two shown here are passed on.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == SettingsKey::showMenuBarExtra || key == SettingsKey::loginOpensWindow)
            emit changed();
    });
    connect(&m_login, &LaunchAtLogin::statusChanged, this, &StartupSectionModel::changed);
    connect(&m_login, &LaunchAtLogin::errorChanged, this, &StartupSectionModel::changed);
}

bool StartupSectionModel::showMenuBarExtra() const
{
    return m_defaults.boolean(SettingsKey::showMenuBarExtra);
}

void StartupSectionModel::setShowMenuBarExtra(bool on)
{
    // No signal is sent from here: changed() comes through the preferences' valueChanged, which
    // also covers changes made elsewhere.
    m_defaults.setBoolean(SettingsKey::showMenuBarExtra, on);
}

bool StartupSectionModel::loginOpensWindow() const
{
    return m_defaults.boolean(SettingsKey::loginOpensWindow);
}

void StartupSectionModel::setLoginOpensWindow(bool on)
{
    m_defaults.setBoolean(SettingsKey::loginOpensWindow, on);
}

bool StartupSectionModel::hasTrayHost() const
{
    // Without a tray item to ask, the host counts as present.
    return !m_tray || m_tray->isHostAvailable();
}

bool StartupSectionModel::showsWindowOption() const
{
    // Hiding the option leaves its stored value alone, so the earlier choice is back when the
    // conditions hold again.
    return launchAtLogin() && showMenuBarExtra() && hasTrayHost();
}

QString StartupSectionModel::statusItemFooter() const
{
    // The missing host must be tested first, or the next test would promise an icon this desktop
    // does not show.
    if (showMenuBarExtra() && !hasTrayHost())
        return tr("Questo desktop non mostra l'area di notifica: chiudendo la finestra principale Mivelo esce; se ci "
                  "sono download in corso ti chiede cosa fare.");
    if (showMenuBarExtra())
        return tr("Chiudendo le finestre Mivelo resta attivo nell'area di notifica, da cui si chiude. Dal suo menu si "
                  "apre l'area di rilascio: trascinaci un link per scaricarlo o un video per vederne le specifiche.");
    return tr("Chiudendo la finestra principale Mivelo esce; se ci sono download in corso ti chiede cosa fare.");
}

QString StartupSectionModel::loginFooter() const
{
    if (!launchAtLogin())
        return {};
    // Without an icon the main window opens whatever loginOpensWindow() holds. Past this test
    // showsWindowOption() is true, and the stored choice decides the text.
    if (!showMenuBarExtra() || !hasTrayHost())
        return tr("All'avvio si apre la finestra principale.");
    if (loginOpensWindow())
        return tr("All'avvio si apre la finestra principale e l'icona resta nell'area di notifica.");
    return tr("All'avvio Mivelo compare solo nell'area di notifica.");
}
