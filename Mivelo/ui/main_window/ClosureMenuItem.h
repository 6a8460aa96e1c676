#pragma once

#include <QAction>

#include <functional>

// A menu entry that runs a stored function when chosen, for menus built on
// the fly (the sidebar's folder menu, the tray menu). The entry owns the
// function and whatever it captured; both go with the menu.
class ClosureMenuItem : public QAction
{
    Q_OBJECT

public:
    ClosureMenuItem(const QString &title, std::function<void()> handler, QObject *parent = nullptr);

    // Runs the handler once; what choosing the entry does.
    void run();

private:
    std::function<void()> m_handler;
};
