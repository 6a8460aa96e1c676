/*
 * Looks for a key in two places, the actions of the window and its child widgets, and the
 * QShortcut objects inside it.
 */
#include "ui/shell/WindowShortcuts.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

namespace {

bool windowWide(Qt::ShortcutContext context)
{
    // The two narrower contexts depend on which widget has the focus, so they do not claim the key
    // for the whole window.
    return context == Qt::WindowShortcut || context == Qt::ApplicationShortcut;
}

bool answers(const QAction *action, const QKeySequence &keys, const QAction *except)
{
    return action != except && windowWide(action->shortcutContext()) && action->shortcuts().contains(keys);
}

} // namespace

bool WindowShortcuts::isTaken(const QWidget *window, const QKeySequence &keys, const QAction *except)
{
    if (!window || keys.isEmpty())
        return false;
    // The window goes in by hand because findChildren() returns descendants only.
    QList<const QWidget *> widgets{window};
    for (const QWidget *child : window->findChildren<QWidget *>()) {
        // A sheet or dialog over the window is a window of its own.
        if (child->window() == window)
            widgets.append(child);
    }
    for (const QWidget *widget : std::as_const(widgets)) {
        for (const QAction *action : widget->actions()) {
            if (answers(action, keys, except))
                return true;
        }
    }
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        const QWidget *owner = qobject_cast<const QWidget *>(shortcut->parent());
        // A disabled QShortcut leaves its key free, while an action counts even when disabled.
        if (owner && owner->window() == window && shortcut->isEnabled() && windowWide(shortcut->context())
            && shortcut->keys().contains(keys))
            return true;
    }
    return false;
}
