/*
 * Holds the shelf's state and draws nothing: the window reports drags, drops and finished fades
 * through method calls, and learns from the signals what to show. m_wantsVisible is the intention
 * and m_phase what is on screen; the two part during a fade-out, which ends only when the window
 * calls fadeOutFinished().
 */
#include "app/shell/DropShelf.h"

#include <QTimer>

#include <algorithm>

DropShelf::DropShelf(QObject *parent)
    : QObject(parent)
    , m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(defaultHideAfterExit);
    connect(m_hideTimer, &QTimer::timeout, this, &DropShelf::hide);
}

DropShelf::~DropShelf() = default;

// Created at the first call and never deleted.
DropShelf &DropShelf::shared()
{
    static DropShelf *shelf = new DropShelf;
    return *shelf;
}

bool DropShelf::isHidePending() const
{
    return m_hideTimer->isActive();
}

void DropShelf::setHideAfterExit(std::chrono::milliseconds delay)
{
    m_hideTimer->setInterval(delay);
}

std::optional<QPoint> DropShelf::placement(const QList<Screen> &screens, int primary, std::optional<QRect> anchor)
{
    if (screens.isEmpty())
        return std::nullopt;
    const Screen *screen = nullptr;
    if (anchor) {
        for (const Screen &candidate : screens) {
            if (candidate.geometry.contains(anchor->center())) {
                screen = &candidate;
                break;
            }
        }
    }
    // A primary index out of range, such as -1, falls back to the first screen.
    if (!screen)
        screen = &screens[primary >= 0 && primary < screens.size() ? primary : 0];
    const QRect area = screen->available.isValid() ? screen->available : screen->geometry;

    // On an area 1920 wide starting at 0 this is 1920 - 342 - 4 = 1574.
    const int rightmost = area.left() + area.width() - panelSize.width() - margin;
    int x = anchor ? anchor->left() : rightmost;
    x = std::max(x, area.left() + margin);
    x = std::min(x, rightmost); // the right edge wins when both apply
    // QRect::bottom() is the last row inside, hence the + 1 below: an anchor over rows 0 to 23
    // gives y = 28.
    int y = area.top() + margin;
    // Under an anchor in a panel at the top (never above the usable area).
    if (anchor && anchor->bottom() + 1 + margin > y && anchor->bottom() < area.top() + area.height() / 2)
        y = anchor->bottom() + 1 + margin;
    return QPoint(x, y);
}

bool DropShelf::show()
{
    m_hideTimer->stop();
    const bool wasVisible = m_wantsVisible;
    m_wantsVisible = true;
    if (wasVisible && m_phase == Phase::shown)
        return false; // an open shelf is neither moved nor faded in again
    // A shelf still fading out comes back where it is, without being placed again.
    const bool place = !wasVisible && m_phase != Phase::fadingOut;
    if (place)
        setTargeted(false);
    setPhase(Phase::shown);
    return place;
}

void DropShelf::hide()
{
    m_hideTimer->stop();
    m_wantsVisible = false;
    setTargeted(false);
    if (m_phase == Phase::shown)
        setPhase(Phase::fadingOut);
}

// A fade that ends after a new show() changes nothing.
void DropShelf::fadeOutFinished()
{
    if (!m_wantsVisible && m_phase == Phase::fadingOut)
        setPhase(Phase::hidden);
}

void DropShelf::dragEntered(bool accepted)
{
    setTargeted(accepted);
    if (accepted)
        m_hideTimer->stop(); // a drag that came back in time keeps the shelf
}

// After a drop or Escape the shelf is no longer wanted, so a late leave starts no timer.
void DropShelf::dragExited()
{
    setTargeted(false);
    if (m_wantsVisible)
        m_hideTimer->start();
}

void DropShelf::dropped()
{
    hide();
}

void DropShelf::escapePressed()
{
    hide();
}

void DropShelf::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void DropShelf::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    emit targetedChanged();
}
