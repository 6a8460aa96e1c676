/*
 * Follows the focused browser window and merges its stateChanged() and its destruction into one
 * changed() signal.
 */
#include "app/browser/BrowserCommands.h"

BrowserCommands &BrowserCommands::shared()
{
    static BrowserCommands *const commands = new BrowserCommands;
    return *commands;
}

void BrowserCommands::setFocused(BrowserCommandTarget *target)
{
    if (m_focused == target)
        return;
    disconnect(m_stateConnection);
    // Both old connections go first, so a window without the focus triggers nothing here.
    disconnect(m_destroyedConnection);
    m_focused = target;
    if (target) {
        m_stateConnection = connect(target, &BrowserCommandTarget::stateChanged, this, &BrowserCommands::changed);
        m_destroyedConnection = connect(target, &QObject::destroyed, this, [this] {
            m_focused = nullptr;
            emit changed();
        });
    }
    emit changed();
}

void BrowserCommands::clearFocused(BrowserCommandTarget *target)
{
    // A late call from a window already replaced leaves its successor in place.
    if (m_focused == target)
        setFocused(nullptr);
}
