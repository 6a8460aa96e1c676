/*
 * Links a line edit with BrowserModel in both directions. While the user types, typed() passes the
 * text to the model and may add a completion; otherwise mirror() brings the model's address back
 * into the field. The model's editing flag decides which direction holds, so it has to be set
 * before the texts change. Leaving the field clears the flag at once, but closes the suggestions
 * only after a delay.
 */
#include "ui/browser/AddressField.h"

#include "base/TextHelpers.h"
#include "browser/BrowserModel.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Shared by all address fields. A new value counts from the next loss of focus; timers already
// running keep theirs.
std::chrono::milliseconds sharedEndEditingDelay{250};

} // namespace

std::chrono::milliseconds AddressField::endEditingDelay()
{
    return sharedEndEditingDelay;
}

void AddressField::setEndEditingDelay(std::chrono::milliseconds delay)
{
    sharedEndEditingDelay = delay;
}

AddressField::AddressField(BrowserModel &browser, QWidget *parent)
    : QLineEdit(parent)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("addressField"));
    setFrame(false);
    setPlaceholderText(tr("Cerca o inserisci un indirizzo"));
    setText(browser.addressText());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // textEdited comes only from the user's edits, not from setText(), so completions and mirrored
    // addresses do not call typed() again.
    connect(this, &QLineEdit::textEdited, this, &AddressField::typed);
    connect(&browser, &BrowserModel::addressTextChanged, this, &AddressField::mirror);
    connect(&browser, &BrowserModel::isEditingAddressChanged, this, &AddressField::mirror);
}

void AddressField::mirror()
{
    if (m_browser.isEditingAddress())
        return;
    // Setting an equal text would needlessly move the caret and drop the selection.
    if (text() != m_browser.addressText()) {
        setText(m_browser.addressText());
        // A long address shows its beginning (the host).
        setCursorPosition(0);
    }
}

void AddressField::typed(const QString &text)
{
    // Comes first, so that mirror() ignores the address changes that follow from this edit.
    m_browser.setEditingAddress(true);
    m_browser.setTypedAddress(text);
    m_browser.updateSuggestions();
    // Completes only at the end of the text, and not after a deletion, which would otherwise bring
    // back the tail just removed.
    if (!m_deleting && cursorPosition() == text.size() && !hasSelectedText()) {
        const std::optional<QString> completion = m_browser.inlineCompletion();
        if (completion && graphemeCount(*completion) > graphemeCount(text)) {
            setText(*completion);
            // The added tail is selected, so the next character typed replaces it. With "exa"
            // typed and "example.org" as completion, the selection starts at 3 and is 8 long.
            setSelection(int(text.size()), int(completion->size() - text.size()));
        }
    }
    m_deleting = false;
    // The member text() includes the completion, unlike the parameter, which the model already has
    // as the typed address.
    m_browser.setAddressText(this->text());
}

// Shows the selected suggestion's address, or what the user typed if no valid entry is selected.
// With no suggestions it changes nothing and returns false.
bool AddressField::applySelection()
{
    const auto &suggestions = m_browser.suggestions();
    if (suggestions.isEmpty())
        return false;
    const std::optional<int> selected = m_browser.selectedSuggestion();
    const QString text = selected && *selected >= 0 && *selected < suggestions.size()
        ? suggestions[*selected].url.toString(QUrl::FullyEncoded)
        : m_browser.typedAddress();
    setText(text);
    setCursorPosition(int(text.size()));
    m_browser.setAddressText(text);
    return true;
}

void AddressField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!m_browser.suggestions().isEmpty()) {
            m_browser.moveSuggestionSelection(event->key() == Qt::Key_Down ? 1 : -1);
            applySelection();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_browser.submitAddress(text());
        event->accept();
        return;
    case Qt::Key_Escape:
        // Escape works in two steps: the first closes the suggestions and keeps the text, the next
        // restores the address and ends the editing.
        if (!m_browser.suggestions().isEmpty()) {
            m_browser.dismissSuggestions();
        } else {
            m_browser.resetAddressText();
            // Set by hand, because mirror() does nothing while the editing flag is on.
            setText(m_browser.addressText());
            // The address shows from its beginning: the host, not the tail.
            setCursorPosition(0);
            m_browser.endAddressEditing();
        }
        event->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_deleting = true;
        break;
    default:
        if (event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)
            || event->matches(QKeySequence::DeleteCompleteLine) || event->matches(QKeySequence::DeleteEndOfLine))
            m_deleting = true;
        break;
    }
    // The base class emits textEdited during this call, so m_deleting must be set before it.
    QLineEdit::keyPressEvent(event);
}

void AddressField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_askedFor = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        // The field comes back as it was left.
        break;
    default:
        m_askedFor = false;
        break;
    }
    // After the click that gave the focus has placed the caret.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before the timer fires.
        if (hasFocus())
            selectAll();
    });
}

void AddressField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or the list's own popup taking the keyboard for a moment is
    // not leaving the field.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    m_askedFor = false;
    m_browser.setEditingAddress(false);
    // The model may be destroyed during the delay, so the timer holds a guarded pointer; the field
    // as context cancels the timer if the field goes first.
    QPointer<BrowserModel> browser(&m_browser);
    QTimer::singleShot(sharedEndEditingDelay, this, [this, browser] {
        // If editing has begun again within the delay, the suggestions and the new text must stay.
        if (!browser || browser->isEditingAddress())
            return;
        browser->dismissSuggestions();
        browser->resetAddressText();
        if (!hasFocus())
            setCursorPosition(0);
    });
}
