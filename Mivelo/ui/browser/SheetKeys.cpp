/*
 * Keeps the keyboard focus of a sheet on the sheet or its buttons and lets Return click only the
 * button that has it. One object, a child of the sheet, filters the events of the sheet and of
 * each listed button. When the focused button is disabled, the focus is parked on the sheet and
 * m_resume remembers the button, which gets it back on being enabled if the focus is still there.
 */
#include "ui/browser/SheetKeys.h"

#include "ui/theme/DraculaButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The constructor sets this name and SheetKeys::of searches by it, so both must use the same one.
const char keysName[] = "sheetKeys";

} // namespace

SheetKeys::SheetKeys(QWidget *sheet, QList<DraculaButton *> buttons, DraculaButton *preferred)
    : QObject(sheet), m_sheet(sheet), m_preferred(preferred)
{
    setObjectName(QString::fromLatin1(keysName));
    sheet->installEventFilter(this);
    for (DraculaButton *button : buttons) {
        // Null entries are skipped, so a caller may list a button it did not create.
        if (!button)
            continue;
        m_buttons.append(button);
        button->setShowsFocus(true);
        button->installEventFilter(this);
    }
}

SheetKeys *SheetKeys::of(const QWidget *sheet)
{
    // Searches direct children only, so the keys of a sheet nested deeper are not taken for this
    // one's.
    return sheet ? sheet->findChild<SheetKeys *>(QString::fromLatin1(keysName), Qt::FindDirectChildrenOnly) : nullptr;
}

void SheetKeys::take()
{
    // Placing the focus anew cancels a pending return to a disabled button.
    m_resume = nullptr;
    if (canTakeKeys(m_preferred))
        m_preferred->setFocus(Qt::OtherFocusReason);
    else
        m_sheet->setFocus(Qt::OtherFocusReason);
}

void SheetKeys::takeOver()
{
    m_resume = nullptr;
    m_sheet->setFocus(Qt::OtherFocusReason);
}

QWidget *SheetKeys::keysHolder() const
{
    // The window remembers its focus widget even while it is inactive, so the answer does not
    // depend on the window being in front.
    QWidget *focused = m_sheet->window()->focusWidget();
    return focused && (focused == m_sheet || m_sheet->isAncestorOf(focused)) ? focused : nullptr;
}

QAbstractButton *SheetKeys::buttonWithKeys() const
{
    QWidget *holder = keysHolder();
    return isButton(holder) ? static_cast<QAbstractButton *>(holder) : nullptr;
}

void SheetKeys::setButtonEnabled(DraculaButton *button, bool enabled)
{
    if (!button || button->isEnabled() == enabled)
        return;
    if (!enabled) {
        // Read before disabling, because Qt moves the focus away from a widget that is being
        // disabled.
        const bool hadKeys = keysHolder() == button;
        button->setEnabled(false);
        if (hadKeys) {
            m_resume = button;
            m_sheet->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    button->setEnabled(true);
    // If the user has moved the focus elsewhere meanwhile, it is left there.
    if (m_resume == button && keysHolder() == m_sheet)
        button->setFocus(Qt::OtherFocusReason);
    m_resume = nullptr;
}

bool SheetKeys::isButton(const QObject *object) const
{
    // Without this test a null object would match the entry of a deleted button, whose QPointer is
    // null too.
    if (!object)
        return false;
    for (const QPointer<DraculaButton> &button : m_buttons) {
        if (button == object)
            return true;
    }
    return false;
}

bool SheetKeys::canTakeKeys(const QAbstractButton *button) const
{
    // isVisibleTo also holds before the sheet is shown, so take can be called ahead of that.
    return button && button->isEnabled() && button->isVisibleTo(m_sheet);
}

bool SheetKeys::isReturn(const QKeyEvent &event)
{
    // Keypad Enter carries the keypad modifier, which is therefore ignored; Ctrl+Return does not
    // count as Return.
    const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && others == Qt::NoModifier;
}

bool SheetKeys::isSpace(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Space;
}

bool SheetKeys::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        // First press, repeats and release are all consumed, but only the first press clicks, so
        // holding Return clicks once.
        if (isReturn(key)) {
            // The button that has the keys, whichever part of the sheet the
            // key reached; never the dialog's default button behind it.
            if (event->type() == QEvent::KeyPress && !key.isAutoRepeat()) {
                QAbstractButton *button = buttonWithKeys();
                if (button && button->isEnabled() && button->isVisible())
                    button->click();
            }
            return true;
        }
        // Space on the sheet itself, which no button answers, goes no
        // further (the window behind it is the panel's); a button answers
        // it as buttons do, on the release of a press it had.
        if (isSpace(key) && watched == m_sheet)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        // A click on the sheet, not on one of its buttons, brings the keys
        // to the preferred button.
        if (watched == m_sheet && static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton
            && canTakeKeys(m_preferred)) {
            m_resume = nullptr;
            m_preferred->setFocus(Qt::MouseFocusReason);
        }
        break;
    default:
        break;
    }
    // The base filter returns false, so the mouse press and other keys still reach the watched
    // widget.
    return QObject::eventFilter(watched, event);
}
