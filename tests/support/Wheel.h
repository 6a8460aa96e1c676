#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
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

// Two notches over an unfocused `box` scroll `area` and leave the box's
// choice; with the focus, one notch moves the choice and not the area.
inline void wheelOver(QComboBox *box, QAbstractScrollArea *area)
{
    QVERIFY(box);
    QVERIFY(area);
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(0);
    const int index = box->currentIndex();
    QSignalSpy chosen(box, &QComboBox::activated);
    turnWheel(box, 2);
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(chosen.count(), 0);
    QVERIFY(!box->hasFocus());
    QVERIFY2(bar->value() > 0, qPrintable(box->accessibleName()));

    box->setFocus();
    QVERIFY(box->hasFocus());
    const int scrolled = bar->value();
    turnWheel(box, 1);
    QCOMPARE(chosen.count(), 1);
    QVERIFY(box->currentIndex() != index);
    QCOMPARE(bar->value(), scrolled);
}

} // namespace TestSupport
