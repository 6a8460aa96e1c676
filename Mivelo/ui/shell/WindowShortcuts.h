#pragma once

#include <QKeySequence>

class QAction;
class QWidget;

// The keys a window already answers by itself: the shortcuts of its own
// actions and of the actions and shortcut objects inside it that work in
// the whole window. A second shortcut on one of those keys would make the
// key ambiguous, and then neither would run; so whoever adds window-wide
// keys to a window from outside (the application's menu commands, the
// required-update view) leaves these to the window.
namespace WindowShortcuts {

// Whether the key runs something of the window already (`except` does not
// count).
bool isTaken(const QWidget *window, const QKeySequence &keys, const QAction *except = nullptr);

} // namespace WindowShortcuts
