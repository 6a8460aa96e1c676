#include "ui/input/WheelGuard.h"

#include <QEvent>
#include <QWidget>

void WheelGuard::guard(QWidget *box)
{
    box->setFocusPolicy(Qt::StrongFocus);
    new WheelGuard(box);
}

WheelGuard::WheelGuard(QWidget *box) : QObject(box)
{
    box->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
        return false;
    // Handled here and left unaccepted: the application hands the wheel on
    // to the box's parents.
    event->ignore();
    return true;
}
