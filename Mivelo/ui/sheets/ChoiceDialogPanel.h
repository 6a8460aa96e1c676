#pragma once

#include "base/ChoiceDialog.h"

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>

class DraculaButton;
class QCheckBox;
class QLabel;
class QScrollArea;
class QWindow;

// The panel of one question of the choice dialog: the application's icon,
// the title, the message (plain text, centred, as tall as it needs, or
// scrolling where the panel would not fit on the screen) and one full-width
// button per choice, 340 wide, in the application's dark look.
// Return presses the button that has the keys (DialogKeys), marked by a
// ring: the first one when the panel opens, another after Tab or Shift+Tab;
// with the keys on a check box it presses the first. Escape and closing the
// window answer the last one (the cancel choice: callers put the
// affirmative answer first).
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
    // Whether the message is too long for the screen and scrolls.
    bool messageScrolls() const;

    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int index);
    // The message as tall as it is, or scrolling where the panel would be
    // taller than its screen.
    void fitMessage();

    QList<DraculaButton *> m_buttons;
    QList<QCheckBox *> m_checkBoxes;
    QScrollArea *m_messageArea;
    QLabel *m_message;
    int m_messageHeight = 0;
    QMargins m_fittedFrame;
    QPointer<QWindow> m_handle;
    int m_answer;
};
