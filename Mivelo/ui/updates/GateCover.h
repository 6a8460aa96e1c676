#pragma once

#include "ui/updates/RequiredUpdateView.h"

#include <QObject>
#include <QPointer>

class UpdateGate;

// The required-update view laid over a whole window whose content cannot
// be put in a frame (a window built by its own code: media information,
// browser windows): once the gate holds a required update, every part of
// the window is hidden and the view covers it, following its size. The
// gate never opens again, so this happens once.
class GateCover : public QObject
{
    Q_OBJECT

public:
    // Covers `window` now or when the gate closes; lives as the window's child.
    static GateCover *install(QWidget &window, UpdateGate &gate, bool compact, RequiredUpdateView::Actions actions);

    RequiredUpdateView *view() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GateCover(QWidget &window, UpdateGate &gate, bool compact, RequiredUpdateView::Actions actions);
    void follow();

    QWidget &m_window;
    UpdateGate &m_gate;
    bool m_compact;
    RequiredUpdateView::Actions m_actions;
    QPointer<RequiredUpdateView> m_view;
};
