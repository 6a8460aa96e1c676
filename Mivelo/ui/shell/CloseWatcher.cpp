#include "ui/shell/CloseWatcher.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

CloseWatcher::CloseWatcher(QWidget &window, std::function<void()> closed, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_closed(std::move(closed))
{
    window.installEventFilter(this);
}

bool CloseWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // After the window has handled the event: only a close it accepted counts.
        QTimer::singleShot(0, this, [this] {
            if (!m_window->isVisible() && m_closed)
                m_closed();
        });
    }
    return QObject::eventFilter(watched, event);
}
