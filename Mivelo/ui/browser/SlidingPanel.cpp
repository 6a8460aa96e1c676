/*
 * Turns one number, m_share, into the holder's width. setShown() picks where the share starts and
 * ends, the animation feeds the values between to apply(), and its end fixes the exact share and
 * hides a panel that has left. The duration is one setting for all panels.
 */
#include "ui/browser/SlidingPanel.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace {
std::chrono::milliseconds slideDuration{200};
} // namespace

std::chrono::milliseconds SlidingPanel::duration()
{
    return slideDuration;
}

void SlidingPanel::setDuration(std::chrono::milliseconds duration)
{
    slideDuration = duration;
}

SlidingPanel::SlidingPanel(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    content->setParent(this);
    m_contentWidth = content->width();
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // Setting the ends of a stopped animation reports a value too: only a
    // running slide moves the panel.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (isSliding())
            apply(value.toDouble());
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        // The end state comes from m_shown; stopping a slide midway doesn't come here, so a turned
        // slide isn't hidden early.
        apply(m_shown ? 1.0 : 0.0);
        if (!m_shown)
            hide();
    });
    apply(1.0);
}

void SlidingPanel::setContentWidth(int width)
{
    m_contentWidth = std::max(0, width);
    m_content->setFixedWidth(m_contentWidth);
    apply(m_share);
}

void SlidingPanel::setShown(bool shown, bool animated)
{
    // m_shown starts true, so a first setShown(true) on a holder still hidden must pass this check
    // to show it.
    if (shown == m_shown && (isSliding() || isHidden() != shown))
        return;
    m_shown = shown;
    m_animation.stop();
    // Nothing to watch in a window not on screen.
    if (!animated || !window()->isVisible()) {
        apply(shown ? 1.0 : 0.0);
        setVisible(shown);
        return;
    }
    if (shown && !isVisible()) {
        apply(0.0);
        show();
    }
    // A slide turned round midway goes back from where it is.
    const double from = m_share;
    const double to = shown ? 1.0 : 0.0;
    m_animation.setStartValue(from);
    m_animation.setEndValue(to);
    // The time follows the distance left: turned back at a share of 0.25, a 200 ms slide takes 50
    // ms to close.
    m_animation.setDuration(int(std::lround(double(slideDuration.count()) * std::abs(to - from))));
    m_animation.start();
}

bool SlidingPanel::isSliding() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

QSize SlidingPanel::sizeHint() const
{
    return {width(), m_content->sizeHint().height()};
}

void SlidingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(0, 0, m_contentWidth, height());
}

void SlidingPanel::apply(double share)
{
    m_share = std::clamp(share, 0.0, 1.0);
    setFixedWidth(int(std::lround(m_contentWidth * m_share)));
    // Also set here because a holder whose width stays the same, as at share 0, gets no resize
    // event.
    m_content->setGeometry(0, 0, m_contentWidth, height());
}
