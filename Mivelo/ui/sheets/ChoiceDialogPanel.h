#pragma once

#include "base/ChoiceDialog.h"

#include <QDialog>
#include <QList>

class DraculaButton;
class QCheckBox;

// The panel of one question of the choice dialog: the application's icon,
// the title, the message (plain text, centred, as tall as it needs) and one
// full-width button per choice, 340 wide, in the application's dark look.
// Return presses the first button; Escape and closing the window answer the
// last one (the cancel choice: callers put the affirmative answer first).
// With three choices the middle one has no key.
class ChoiceDialogPanel : public QDialog
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 340;

    ChoiceDialogPanel(const QString &title, const QString &message, const QList<ChoiceDialog::Choice> &choices,
                      QWidget *parent = nullptr);
    // A question with check boxes under the message (and its small note).
    explicit ChoiceDialogPanel(const ChoiceDialog::Question &question, QWidget *parent = nullptr);

    // The index of the button pressed; the last index until one is.
    int answer() const { return m_answer; }
    // Whether each check box is ticked now.
    QList<bool> checked() const;
    const QList<DraculaButton *> &buttons() const { return m_buttons; }
    const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }

    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(int index);

    QList<DraculaButton *> m_buttons;
    QList<QCheckBox *> m_checkBoxes;
    int m_answer;
};
