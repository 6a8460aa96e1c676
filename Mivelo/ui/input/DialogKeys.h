#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The keyboard of a dialog's buttons, for every dialog and sheet of the
// application: Return and Enter press the button that has the keys, as
// Space does, never the dialog's default button behind it (nor a shortcut
// of the window on Return); a key held down presses nothing again as it
// repeats. A DraculaButton of the dialog shows a ring while it has the keys
// (DraculaButton::setShowsFocus), so the user sees what Space and Return
// will press. Besides the buttons given, any other push or tool button of
// the dialog that acts when pressed (a row's folder button) answers Return
// the same way while it has the keys; a check box, a toggle or a segment
// does not: Return there stays the dialog's. Escape stays the dialog's
// cancel key.
//
// Where no button has the keys, Return does what the dialog makes of it
// (Elsewhere::asBefore): the field that has them acts on it, else the
// dialog's default button answers it. A sheet shown inside a browser
// window (Elsewhere::nothing) presses nothing then, and keeps Space on the
// sheet itself from the window behind it; a click on such a sheet, not on
// one of its buttons, brings the keys to its preferred button.
//
// Where the keys go as they come into the dialog: take() puts them on its
// preferred button (the one the default key answered), or on the dialog
// itself when it has none; takeOver(), for a sheet that takes the place of
// the one the user was in, puts them on the sheet itself, so that a key
// meant for the other sheet (pressed just before it went, or held and
// repeating, or let go) presses nothing here. Tab, Shift+Tab or a click
// then put them on a button.
//
//   auto *keys = new DialogKeys(sheet, {never, notNow, save}, save, DialogKeys::Elsewhere::nothing);
//   keys->setButtonEnabled(save, false);   // while saving; the keys stay in the sheet
//
//   auto *keys = new DialogKeys(dialog, {cancel, rename}, rename);   // Return in the field still renames
class DialogKeys : public QObject
{
    Q_OBJECT

public:
    // What Return does where no button of the dialog has the keys.
    enum class Elsewhere {
        // What the dialog makes of it: the field's own action, or the
        // default button.
        asBefore,
        // Nothing: a sheet inside another window.
        nothing,
    };

    // Installed on `dialog` (its parent) and on its buttons; `preferred` is
    // one of them, or none.
    DialogKeys(QWidget *dialog, QList<QAbstractButton *> buttons, QAbstractButton *preferred,
               Elsewhere elsewhere = Elsewhere::asBefore);

    // The keys of the dialog, when it has them installed.
    static DialogKeys *of(const QWidget *dialog);

    // The dialog takes the keys: onto its preferred button when that can
    // take them, else onto the dialog itself. Before the dialog shows, they
    // wait there for it.
    void take();
    // The sheet takes the keys of the sheet it replaces: onto itself, on no
    // button.
    void takeOver();
    // The dialog's button that has the keys of its window; none when no
    // button of the dialog has them.
    QAbstractButton *buttonWithKeys() const;
    // Enables or disables one of the buttons. Disabling the button that has
    // the keys keeps them in the dialog, on no button (Qt would hand them to
    // the next widget of the window, the page behind a sheet); enabling it
    // again gives them back to it, if they are still there.
    void setButtonEnabled(QAbstractButton *button, bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isGiven(const QObject *object) const;
    // A button of the dialog that answers Return while it has the keys.
    bool presses(const QWidget *widget) const;
    bool canTakeKeys(const QAbstractButton *button) const;
    QWidget *keysHolder() const;
    // Return or Enter, pressed or let go, with no modifier but the keypad's.
    static bool isReturn(const QKeyEvent &event);
    static bool isSpace(const QKeyEvent &event);

    QWidget *m_dialog;
    QList<QPointer<QAbstractButton>> m_buttons;
    QPointer<QAbstractButton> m_preferred;
    Elsewhere m_elsewhere;
    // The button disabled while it had the keys, which gets them back.
    QPointer<QAbstractButton> m_resume;
};
