#include "ui/input/DialogKeys.h"

#include "ui/theme/DraculaButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

const char keysName[] = "dialogKeys";

} // namespace

DialogKeys::DialogKeys(QWidget *dialog, QList<QAbstractButton *> buttons, QAbstractButton *preferred,
                       Elsewhere elsewhere)
    : QObject(dialog), m_dialog(dialog), m_preferred(preferred), m_elsewhere(elsewhere)
{
    setObjectName(QString::fromLatin1(keysName));
    dialog->installEventFilter(this);
    for (QAbstractButton *button : buttons) {
        if (!button)
            continue;
        m_buttons.append(button);
        if (auto *drawn = qobject_cast<DraculaButton *>(button))
            drawn->setShowsFocus(true);
        button->installEventFilter(this);
    }
}

DialogKeys *DialogKeys::of(const QWidget *dialog)
{
    return dialog ? dialog->findChild<DialogKeys *>(QString::fromLatin1(keysName), Qt::FindDirectChildrenOnly) : nullptr;
}

void DialogKeys::take()
{
    m_resume = nullptr;
    if (canTakeKeys(m_preferred))
        m_preferred->setFocus(Qt::OtherFocusReason);
    else
        m_dialog->setFocus(Qt::OtherFocusReason);
}

void DialogKeys::takeOver()
{
    m_resume = nullptr;
    m_dialog->setFocus(Qt::OtherFocusReason);
}

QWidget *DialogKeys::keysHolder() const
{
    QWidget *focused = m_dialog->window()->focusWidget();
    return focused && (focused == m_dialog || m_dialog->isAncestorOf(focused)) ? focused : nullptr;
}

QAbstractButton *DialogKeys::buttonWithKeys() const
{
    QWidget *holder = keysHolder();
    return presses(holder) ? static_cast<QAbstractButton *>(holder) : nullptr;
}

void DialogKeys::setButtonEnabled(QAbstractButton *button, bool enabled)
{
    if (!button || button->isEnabled() == enabled)
        return;
    if (!enabled) {
        const bool hadKeys = keysHolder() == button;
        button->setEnabled(false);
        if (hadKeys) {
            m_resume = button;
            m_dialog->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    button->setEnabled(true);
    if (m_resume == button && keysHolder() == m_dialog)
        button->setFocus(Qt::OtherFocusReason);
    m_resume = nullptr;
}

bool DialogKeys::isGiven(const QObject *object) const
{
    if (!object)
        return false;
    for (const QPointer<QAbstractButton> &button : m_buttons) {
        if (button == object)
            return true;
    }
    return false;
}

bool DialogKeys::presses(const QWidget *widget) const
{
    if (!widget || widget == m_dialog)
        return false;
    if (isGiven(widget))
        return true;
    // Another button of the dialog that does something when pressed; one
    // that holds a state (a check box, a toggle, a segment) leaves Return
    // to the dialog.
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return button && !button->isCheckable()
           && (qobject_cast<const QPushButton *>(button) || qobject_cast<const QToolButton *>(button));
}

bool DialogKeys::canTakeKeys(const QAbstractButton *button) const
{
    return button && button->isEnabled() && button->isVisibleTo(m_dialog);
}

bool DialogKeys::isReturn(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && others == Qt::NoModifier;
}

bool DialogKeys::isSpace(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Space;
}

bool DialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A shortcut of the window on Return gives way to the button that
        // has the keys: the key reaches it.
        if (isReturn(static_cast<const QKeyEvent &>(*event)) && buttonWithKeys()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        if (isReturn(key)) {
            // The button that has the keys, whichever part of the dialog the
            // key reached; never the dialog's default button behind it.
            QAbstractButton *button = buttonWithKeys();
            if (!button && m_elsewhere == Elsewhere::asBefore)
                break;
            if (button && event->type() == QEvent::KeyPress && !key.isAutoRepeat() && button->isEnabled()
                && button->isVisible())
                button->click();
            return true;
        }
        // Space on a sheet itself, which no button answers, goes no further
        // (the window behind it is the panel's); a button answers it as
        // buttons do, on the release of a press it had.
        if (isSpace(key) && watched == m_dialog && m_elsewhere == Elsewhere::nothing)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        // A click on a sheet, not on one of its buttons, brings the keys to
        // the preferred button.
        if (watched == m_dialog && m_elsewhere == Elsewhere::nothing
            && static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton && canTakeKeys(m_preferred)) {
            m_resume = nullptr;
            m_preferred->setFocus(Qt::MouseFocusReason);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
