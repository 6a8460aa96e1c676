/*
 * Connects switches to stored yes/no settings; display() blocks the switch's signals, so showing a
 * value doesn't store it again.
 */
#include "ui/settings/SettingsControls.h"

#include "platform/UserDefaults.h"
#include "ui/settings/ToggleSwitch.h"

ToggleSwitch *SettingsControls::boundToggle(UserDefaults &defaults, QLatin1StringView key, QObject *context)
{
    auto *toggle = new ToggleSwitch;
    // `defaults` is held by reference and must outlive the connection.
    QObject::connect(toggle, &ToggleSwitch::toggled, context,
                     [&defaults, key](bool on) { defaults.setBoolean(QString(key), on); });
    return toggle;
}

void SettingsControls::display(ToggleSwitch *toggle, bool on)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(on);
}
