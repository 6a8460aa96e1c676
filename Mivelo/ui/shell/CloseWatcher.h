#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Calls a function each time a window is closed (its close event), for the
// rule that closing the main window quits the application.
class CloseWatcher : public QObject
{
    Q_OBJECT

public:
    CloseWatcher(QWidget &window, std::function<void()> closed, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<void()> m_closed;
};
