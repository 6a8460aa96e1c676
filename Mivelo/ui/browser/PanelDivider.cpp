/*
 * Draws a one-pixel line and turns mouse drags on a wider sibling widget, the grip, into new panel
 * widths. The event override keeps the grip in step with the line's place, parent and visibility.
 * The event filter receives the grip's mouse events and hands clamped widths to the setter. The
 * start width is empty between drags and stays fixed during one.
 */
#include "ui/browser/PanelDivider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

PanelDivider::PanelDivider(std::function<double()> width, std::function<void(double)> setWidth, QWidget *parent)
    : QWidget(parent)
    , m_width(std::move(width))
    , m_setWidth(std::move(setWidth))
{
    setObjectName(QStringLiteral("panelDivider"));
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The grip lies over the neighbours, so it is the parent's child.
    m_grip = new QWidget(parent);
    m_grip->setObjectName(QStringLiteral("panelDividerGrip"));
    m_grip->setCursor(Qt::SplitHCursor);
    m_grip->setAttribute(Qt::WA_NoSystemBackground);
    m_grip->installEventFilter(this);
    m_grip->show();
}

double PanelDivider::draggedWidth(double startWidth, double translation)
{
    // From 400, a translation of -50 gives 450, -200 gives 600 and is cut to 560, and +150 gives
    // 250 and is raised to 280.
    return std::clamp(startWidth - translation, minimumWidth, maximumWidth);
}

void PanelDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.4)));
}

bool PanelDivider::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        placeGrip();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PanelDivider::placeGrip()
{
    // The parent owns the grip and may delete it before the divider, which leaves this pointer
    // null.
    if (!m_grip)
        return;
    if (m_grip->parentWidget() != parentWidget())
        m_grip->setParent(parentWidget());
    // With the line at x 600, the grip starts at 596 and covers 596 to 604.
    m_grip->setGeometry(x() - (gripWidth - 1) / 2, y(), gripWidth, height());
    // Changing the parent hides a widget, so visibility is set after it.
    m_grip->setVisible(isVisible());
    m_grip->raise();
}

bool PanelDivider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grip)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // Global coordinates, because the grip moves under the pointer while the panel is resized.
        m_startX = press->globalPosition().x();
        return true;
    }
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        if (!(move->buttons() & Qt::LeftButton))
            return false;
        const double translation = move->globalPosition().x() - m_startX;
        if (!m_startWidth) {
            // A drag begins after a move of at least one point.
            if (std::abs(translation) < 1)
                return true;
            // Read once per drag, so clamping does not add up: from 500, a move to -100 gives 560,
            // and going back to -40 gives 540.
            m_startWidth = m_width ? m_width() : minimumWidth;
        }
        if (m_setWidth)
            m_setWidth(draggedWidth(*m_startWidth, translation));
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Emptied so that the next drag reads the panel's width anew.
        m_startWidth.reset();
        return true;
    default:
        return false;
    }
}
