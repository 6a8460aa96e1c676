#pragma once

#include "app/browser/BrowserCommandTarget.h"

#include <QObject>
#include <QPointer>

// The browser window that has the focus, for the "Browser" menu: absent
// while no browser window is focused (the main window in front, say).
// Browser windows set themselves when they gain the focus and clear
// themselves when they lose it or close. Main thread only.
class BrowserCommands : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The application's, made on first use.
    static BrowserCommands &shared();

    BrowserCommandTarget *focused() const { return m_focused; }
    void setFocused(BrowserCommandTarget *target);
    // Clears the focus when it is this target.
    void clearFocused(BrowserCommandTarget *target);

signals:
    // The focused browser, or one of its readings, changed.
    void changed();

private:
    QPointer<BrowserCommandTarget> m_focused;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_destroyedConnection;
};
