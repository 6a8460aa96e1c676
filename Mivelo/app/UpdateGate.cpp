/*
 * Holds one process-wide gate whose setter stores the new value before it signals, so slots
 * reading it back see the change.
 */
#include "app/UpdateGate.h"

UpdateGate::UpdateGate(QObject *parent)
    : QObject(parent)
{
}

UpdateGate::~UpdateGate() = default;

UpdateGate &UpdateGate::shared()
{
    // Lives as long as the process.
    static UpdateGate *gate = new UpdateGate;
    return *gate;
}

void UpdateGate::setRequired(const std::optional<Required> &required)
{
    if (m_required == required)
        return;
    m_required = required;
    emit requiredChanged();
}
