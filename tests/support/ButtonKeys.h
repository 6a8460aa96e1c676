#pragma once

#include "ui/theme/DraculaTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace TestSupport {

// Whether the button wears the ring that says Space and Return press it:
// the accent at the middle of its left edge, just outside a capsule that
// keeps room for it, or the edge of a button drawn by a style sheet.
inline bool wearsRing(QAbstractButton *button)
{
    const QColor left = button->grab().toImage().pixelColor(1, button->height() / 2);
    const QColor accent = DraculaTheme::purple();
    return std::abs(left.red() - accent.red()) + std::abs(left.green() - accent.green())
               + std::abs(left.blue() - accent.blue())
               < 60
           && left.alpha() > 200;
}

// The texts (or accessible names, or object names) of the visible buttons
// of `dialog` that wear the ring. Buttons that hold a state (check boxes,
// segments, toggles) are not counted: a chosen segment is filled with the
// accent.
inline QStringList ringedButtons(const QWidget *dialog)
{
    QStringList names;
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->isCheckable() || !wearsRing(button))
            continue;
        names.append(!button->text().isEmpty()          ? button->text()
                     : !button->accessibleName().isEmpty() ? button->accessibleName()
                                                           : button->objectName());
    }
    return names;
}

// The key named in a data row, pressed and let go in whatever has the
// keyboard: "Return", "Enter" (on the keypad), "Space".
inline void pressNamedKey(const QString &name)
{
    QWidget *focused = QApplication::focusWidget();
    QVERIFY2(focused, "nothing has the keys");
    if (name == QLatin1String("Enter"))
        QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
    else if (name == QLatin1String("Space"))
        QTest::keyClick(focused, Qt::Key_Space);
    else
        QTest::keyClick(focused, Qt::Key_Return);
}

// Moves the keys as the steps say: "T" is Tab, "S" Shift+Tab.
inline void tabSteps(const QStringList &steps)
{
    for (const QString &step : steps) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused, "nothing has the keys");
        if (step == QLatin1String("T"))
            QTest::keyClick(focused, Qt::Key_Tab);
        else
            QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
    }
}

} // namespace TestSupport
