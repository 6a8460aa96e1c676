#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class DraculaButton;
class QAbstractButton;
class QKeyEvent;
class QWidget;

// The keyboard of a browser sheet (the save-login and passkey sheets):
// Return and Enter press the button that has the keys, as Space does, and
// press nothing while no button has them (the sheet itself has them, or
// nothing in the sheet does); a key held down presses nothing again as it
// repeats. Each button shows a ring while it has the keys, so the user sees
// what Space and Return will press. Escape stays the sheet's cancel key.
//
// Where the keys go as they come into the sheet: take() and a click on the
// sheet put them on its preferred button (the one the default key answered),
// or on the sheet itself when it has none; takeOver(), for a sheet that
// takes the place of the one the user was in, puts them on the sheet itself,
// so that a key meant for the other sheet (pressed just before it went, or
// held and repeating, or let go) presses nothing here. Tab, Shift+Tab or a
// click then put them on a button.
//
//   auto *keys = new SheetKeys(sheet, {never, notNow, save}, save);
//   keys->setButtonEnabled(save, false);   // while saving; the keys stay in the sheet
class SheetKeys : public QObject
{
    Q_OBJECT

public:
    // Installed on `sheet` (its parent) and on its buttons; `preferred` is
    // one of them, or none.
    SheetKeys(QWidget *sheet, QList<DraculaButton *> buttons, DraculaButton *preferred);

    // The keys of the sheet, when it has them installed.
    static SheetKeys *of(const QWidget *sheet);

    // The sheet takes the keys: onto its preferred button when that can take
    // them, else onto the sheet itself.
    void take();
    // The sheet takes the keys of the sheet it replaces: onto itself, on no
    // button.
    void takeOver();
    // The sheet's button that has the keys of its window; none when no
    // button of the sheet has them.
    QAbstractButton *buttonWithKeys() const;
    // Enables or disables one of the buttons. Disabling the button that has
    // the keys keeps them in the sheet, on no button (Qt would hand them to
    // the next widget of the window, the page behind the sheet); enabling it
    // again gives them back to it, if they are still there.
    void setButtonEnabled(DraculaButton *button, bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isButton(const QObject *object) const;
    bool canTakeKeys(const QAbstractButton *button) const;
    QWidget *keysHolder() const;
    // Return or Enter, pressed or let go, with no modifier but the keypad's.
    static bool isReturn(const QKeyEvent &event);
    static bool isSpace(const QKeyEvent &event);

    QWidget *m_sheet;
    QList<QPointer<DraculaButton>> m_buttons;
    QPointer<DraculaButton> m_preferred;
    // The button disabled while it had the keys, which gets them back.
    QPointer<DraculaButton> m_resume;
};
