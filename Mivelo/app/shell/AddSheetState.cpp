/*
 * Holds the state of the add sheet and announces its changes; open() and close() assign all they
 * change before the first signal, so a slot never reads a half-made state.
 */
#include "app/shell/AddSheetState.h"

AddSheetState::AddSheetState(QObject *parent) : QObject(parent)
{
}

bool AddSheetState::isBlank() const
{
    return m_address && !m_atWork && !m_browserPick && m_text.trimmed().isEmpty();
}

void AddSheetState::open(const QString &address)
{
    const bool textDiffers = m_text != address;
    m_address = address;
    m_text = address;
    if (textDiffers)
        emit textChanged();
    emit addressChanged();
}

void AddSheetState::close()
{
    // A repeated close emits nothing, so AddressRouter::sheetChanged() does not run again for it.
    if (!m_address)
        return;
    const bool textDiffers = !m_text.isEmpty();
    // A browser pick still waiting is kept; only setBrowserPick() changes it.
    m_address.reset();
    m_text.clear();
    m_replacingItemID.reset();
    m_atWork = false;
    if (textDiffers)
        emit textChanged();
    emit addressChanged();
}

void AddSheetState::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void AddSheetState::setBrowserPick(const std::optional<AppModel::BrowserPick> &pick)
{
    const bool differs = !(m_browserPick == pick);
    m_browserPick = pick;
    if (differs)
        emit browserPickChanged();
}
