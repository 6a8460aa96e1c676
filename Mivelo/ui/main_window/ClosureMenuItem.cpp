/*
 * Connects the action's triggered signal to run(), which calls the stored function and does
 * nothing when that is empty.
 */
#include "ui/main_window/ClosureMenuItem.h"

ClosureMenuItem::ClosureMenuItem(const QString &title, std::function<void()> handler, QObject *parent)
    : QAction(title, parent)
    , m_handler(std::move(handler))
{
    connect(this, &QAction::triggered, this, &ClosureMenuItem::run);
}

void ClosureMenuItem::run()
{
    if (m_handler)
        m_handler();
}
