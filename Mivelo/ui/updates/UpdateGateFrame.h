#pragma once

#include "ui/updates/RequiredUpdateView.h"

#include <QPointer>
#include <QWidget>

class QMainWindow;
class UpdateGate;

// Wraps a window's content: while the gate holds a required update the
// content is hidden and the required-update view stands in its place (the
// compact form in the settings and quick-add windows). The gate only ever
// closes, so the switch happens once.
class UpdateGateFrame : public QWidget
{
    Q_OBJECT

public:
    UpdateGateFrame(QWidget *content, UpdateGate &gate, bool compact, RequiredUpdateView::Actions actions,
                    QWidget *parent = nullptr);

    // Puts a main window's central widget in a frame (full form); its
    // toolbars go while an update is required.
    static UpdateGateFrame *wrapCentralWidget(QMainWindow &window, UpdateGate &gate, RequiredUpdateView::Actions actions);

    QWidget *content() const { return m_content; }
    // The view shown instead of the content, or none.
    RequiredUpdateView *requiredUpdateView() const { return m_view; }

private:
    void follow();

    QPointer<QWidget> m_content;
    UpdateGate &m_gate;
    bool m_compact;
    RequiredUpdateView::Actions m_actions;
    QPointer<RequiredUpdateView> m_view;
};
