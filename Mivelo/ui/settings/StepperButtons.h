#pragma once

#include <QWidget>

class QToolButton;

// The two small buttons of a stepper, "−" and "+", side by side. Emits
// stepped(-1) or stepped(+1); the owner keeps the value and turns either
// button off at its bound.
class StepperButtons : public QWidget
{
    Q_OBJECT

public:
    explicit StepperButtons(QWidget *parent = nullptr);

    void setBounds(bool canDecrease, bool canIncrease);
    QToolButton *decreaseButton() const { return m_decrease; }
    QToolButton *increaseButton() const { return m_increase; }

signals:
    void stepped(int direction);

private:
    QToolButton *m_decrease;
    QToolButton *m_increase;
};
