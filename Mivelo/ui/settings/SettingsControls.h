#pragma once

#include "base/Enumeration.h"
#include "model/Settings.h"
#include "ui/input/WheelGuard.h"

#include <QComboBox>
#include <QLatin1StringView>
#include <QList>
#include <QSignalBlocker>

class QObject;
class ToggleSwitch;
class UserDefaults;

// The controls the settings panes share: a picker of a setting's cases (which
// takes the wheel only while it has the focus) that stores the user's choice
// and a switch bound to a yes/no setting, each shown again without reporting
// a choice of the user.
namespace SettingsControls {

// The cases in their order, each shown by its label and holding its raw value.
template<typename E>
QComboBox *picker(const QList<E> &cases = allCases<E>())
{
    auto *box = new QComboBox;
    WheelGuard::guard(box);
    for (E value : cases)
        box->addItem(label(value), rawValue(value));
    return box;
}

// Stores each case the user picks under the setting's key, for as long as
// the context lives.
template<typename E>
void storeOnChoice(QComboBox *box, UserDefaults &defaults, QObject *context)
{
    QObject::connect(box, &QComboBox::activated, context, [box, &defaults] {
        if (const std::optional<E> value = fromRawValue<E>(box->currentData().toString()))
            Settings::setCurrent(*value, defaults);
    });
}

template<typename E>
void display(QComboBox *box, E value)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(rawValue(value)));
}

// A switch that stores each of the user's flips under the key, for as long
// as the context lives.
ToggleSwitch *boundToggle(UserDefaults &defaults, QLatin1StringView key, QObject *context);

void display(ToggleSwitch *toggle, bool on);

} // namespace SettingsControls
