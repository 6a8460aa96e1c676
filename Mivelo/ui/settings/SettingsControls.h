#pragma once

#include "base/Enumeration.h"

#include <QComboBox>
#include <QLatin1StringView>
#include <QList>
#include <QSignalBlocker>

class QObject;
class ToggleSwitch;
class UserDefaults;

// The controls the settings panes share: a picker of a setting's cases and
// a switch bound to a yes/no setting, each shown again without reporting a
// choice of the user.
namespace SettingsControls {

// The cases in their order, each shown by its label and holding its raw value.
template<typename E>
QComboBox *picker(const QList<E> &cases = allCases<E>())
{
    auto *box = new QComboBox;
    for (E value : cases)
        box->addItem(label(value), rawValue(value));
    return box;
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
