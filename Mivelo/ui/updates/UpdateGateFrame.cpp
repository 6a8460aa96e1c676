/*
 * Keeps a content widget and the required-update view in one layout and shows one of them, as the
 * gate says. follow() makes that choice, once in the constructor for a gate that already holds a
 * requirement and again on each change. wrapCentralWidget() puts such a frame into a main window
 * and hides its toolbars too.
 */
#include "ui/updates/UpdateGateFrame.h"

#include "app/updates/UpdateGate.h"

#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

UpdateGateFrame::UpdateGateFrame(QWidget *content, UpdateGate &gate, bool compact, RequiredUpdateView::Actions actions,
                                 QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_gate(gate)
    , m_compact(compact)
    , m_actions(std::move(actions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    connect(&m_gate, &UpdateGate::requiredChanged, this, &UpdateGateFrame::follow);
    follow();
}

void UpdateGateFrame::follow()
{
    const std::optional<UpdateGate::Required> &required = m_gate.required();
    if (!required) {
        if (m_view)
            m_view->deleteLater();
        if (m_content)
            m_content->show();
        return;
    }
    // Deleted later, so that a handler of the old view still running can return first.
    if (m_view)
        m_view->deleteLater();
    if (m_content)
        m_content->hide();
    m_view = new RequiredUpdateView(*required, m_compact, m_actions, this);
    layout()->addWidget(m_view);
    if (m_compact)
        layout()->setAlignment(m_view, Qt::AlignHCenter);
    // The content's keys went with it.
    m_view->takeKeys();
}

UpdateGateFrame *UpdateGateFrame::wrapCentralWidget(QMainWindow &window, UpdateGate &gate, RequiredUpdateView::Actions actions)
{
    // Taken out first, because setCentralWidget() would delete the widget it replaces.
    QWidget *content = window.takeCentralWidget();
    auto *frame = new UpdateGateFrame(content, gate, false, std::move(actions));
    window.setCentralWidget(frame);
    const auto followToolbars = [&window, &gate] {
        // The gate never opens again once closed.
        if (!gate.isClosed())
            return;
        for (QToolBar *toolbar : window.findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
            toolbar->hide();
    };
    // With the frame as context, the connection ends when the frame is destroyed.
    connect(&gate, &UpdateGate::requiredChanged, frame, followToolbars);
    followToolbars();
    return frame;
}
