#pragma once

#include "base/Enumeration.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

// The pickers of the add sheet whose items carry the stored names of an
// enumeration's cases (rawValue) as their data.
class EnumerationPicker
{
public:
    EnumerationPicker() = delete;

    // Shows the item of the case, without a change notification; the first
    // item when none carries it.
    template<typename E>
    static void select(QComboBox *picker, E value)
    {
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(std::max(0, picker->findData(rawValue(value))));
    }
};
