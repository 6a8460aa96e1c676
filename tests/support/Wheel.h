#pragma once

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace TestSupport {

// Turns the mouse wheel over the middle of `widget` by `notches` (positive:
// towards the user, down the page) as the window system does: the event is
// spontaneous, so the application first gives the focus as the widget's
// policy says and then hands an event the widget leaves unaccepted on to
// its parents (a synthesized wheel event stops at its receiver).
inline void turnWheel(QWidget *widget, int notches)
{
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As Qt Test delivers its keys: sendEvent would mark it synthesized.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

} // namespace TestSupport
