/*
 * Lays the required-update view over a window by hiding the window's child widgets and keeping the
 * view at the window's full size. install() finds or makes the cover; follow() runs at once and on
 * each change of the gate, and the event filter passes on the window's resizes.
 */
#include "ui/updates/GateCover.h"

#include "app/updates/UpdateGate.h"

#include <QEvent>
#include <QWidget>

GateCover::GateCover(QWidget &window, UpdateGate &gate, bool compact, RequiredUpdateView::Actions actions)
    : QObject(&window), m_window(window), m_gate(gate), m_compact(compact), m_actions(std::move(actions))
{
    connect(&m_gate, &UpdateGate::requiredChanged, this, &GateCover::follow);
    m_window.installEventFilter(this);
    follow();
}

GateCover *GateCover::install(QWidget &window, UpdateGate &gate, bool compact, RequiredUpdateView::Actions actions)
{
    // A second call gives back the first cover and leaves its other arguments unused.
    if (auto *existing = window.findChild<GateCover *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new GateCover(window, gate, compact, std::move(actions));
}

void GateCover::follow()
{
    const std::optional<UpdateGate::Required> &required = m_gate.required();
    if (!required || m_view)
        return;
    // Nothing of the window's own stays reachable, by the pointer or the keyboard.
    for (QWidget *child : m_window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Dialogs can be direct children too, but they are windows of their own and stay as they
        // are.
        if (!child->isWindow())
            child->hide();
    }
    m_view = new RequiredUpdateView(*required, m_compact, m_actions, &m_window);
    m_view->setGeometry(m_window.rect());
    m_view->show();
    m_view->raise();
    m_view->takeKeys();
}

bool GateCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::Resize && m_view)
        m_view->setGeometry(m_window.rect());
    return QObject::eventFilter(watched, event);
}
