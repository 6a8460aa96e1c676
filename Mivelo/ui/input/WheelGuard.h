#pragma once

#include <QObject>

class QWidget;

// Keeps the mouse wheel from changing a combo box or a spin box the user
// only scrolls past: the box takes the wheel while it has the keyboard
// focus, and otherwise the wheel goes on to what holds it (the scroll area
// of a sheet or a pane). The box takes the focus by click or Tab only, not
// by the wheel.
class WheelGuard final : public QObject
{
    Q_OBJECT

public:
    // Guards `box` for as long as it lives.
    static void guard(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QWidget *box);
};
