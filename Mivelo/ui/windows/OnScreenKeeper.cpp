#include "ui/windows/OnScreenKeeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

const char keeperName[] = "onScreenKeeper";

// One axis of a frame: its start and length, kept within [areaStart,
// areaStart + areaLength) and no shorter than `minimum`.
std::pair<int, int> keptSpan(int start, int length, int areaStart, int areaLength, int minimum)
{
    if (length > areaLength)
        length = std::max(areaLength, minimum);
    if (start + length > areaStart + areaLength)
        start = areaStart + areaLength - length;
    if (start < areaStart)
        start = areaStart;
    return {start, length};
}

} // namespace

OnScreenKeeper::OnScreenKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QString::fromLatin1(keeperName));
    window->installEventFilter(this);
    if (window->isVisible()) {
        m_sinceShown.start();
        m_placed = true;
    }
}

bool OnScreenKeeper::isKept(const QWidget *window)
{
    return window && window->findChild<OnScreenKeeper *>(QString::fromLatin1(keeperName), Qt::FindDirectChildrenOnly);
}

void OnScreenKeeper::keep(QWidget *window)
{
    if (!window || !window->isWindow() || isKept(window))
        return;
    new OnScreenKeeper(window);
    if (window->isVisible())
        fit(window);
}

QRect OnScreenKeeper::fitted(const QRect &frame, const QRect &area, const QSize &minimum)
{
    if (!frame.isValid() || !area.isValid())
        return frame;
    const auto [x, width] = keptSpan(frame.x(), frame.width(), area.x(), area.width(), minimum.width());
    const auto [y, height] = keptSpan(frame.y(), frame.height(), area.y(), area.height(), minimum.height());
    return QRect(x, y, width, height);
}

QScreen *OnScreenKeeper::screenFor(const QRect &frame)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->geometry().contains(frame.center()))
            return screen;
    }
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (QScreen *screen : screens) {
        const QRect common = screen->geometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (common.isValid() && area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

QMargins OnScreenKeeper::frameMargins(const QWidget *window)
{
    // Before the window manager has drawn this window's frame, the frame of
    // another window of the application stands in for it.
    QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        for (const QWindow *other : QGuiApplication::topLevelWindows()) {
            if (other != window->windowHandle() && other->isVisible()
                && !(other->flags() & Qt::FramelessWindowHint) && !other->frameMargins().isNull()) {
                margins = other->frameMargins();
                break;
            }
        }
    }
    return margins;
}

void OnScreenKeeper::fit(QWidget *window)
{
    if (!window || !window->isWindow() || window->isMinimized() || window->isMaximized() || window->isFullScreen())
        return;
    const QMargins margins = frameMargins(window);
    const QRect content = window->geometry();
    const QRect frame = content.marginsAdded(margins);
    QScreen *screen = screenFor(frame);
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect kept = fitted(frame, screen->availableGeometry(), window->minimumSize() + extra);
    if (kept == frame)
        return;
    window->setGeometry(kept.marginsRemoved(margins));
}

bool OnScreenKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (m_fitting)
        return QObject::eventFilter(watched, event);
    if (watched == m_handle && event->type() == QEvent::Expose && m_window->isVisible() && m_sinceShown.isValid()
        && m_sinceShown.elapsed() < settleMilliseconds) {
        // On the screen at last: the window manager has put its frame
        // around the window, and the window where it belongs.
        m_placed = true;
        m_fitting = true;
        fit(m_window);
        m_fitting = false;
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    bool check = false;
    switch (event->type()) {
    case QEvent::Show:
        // A window given no place of its own is placed by the window
        // manager; one put somewhere (a kept place) is checked before it
        // appears, and again once it has its frame.
        m_sinceShown.start();
        m_placed = m_placed || m_window->testAttribute(Qt::WA_Moved);
        check = m_placed;
        if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // What the program does is checked; of what comes from outside, only
        // the window manager's placement right after showing (its frame is
        // known then), never the user's own moves.
        if (!m_window->isVisible())
            break;
        if (event->spontaneous()) {
            check = m_sinceShown.isValid() && m_sinceShown.elapsed() < settleMilliseconds;
            m_placed = true;
        } else {
            check = m_placed;
        }
        break;
    default:
        break;
    }
    if (check) {
        m_fitting = true;
        fit(m_window);
        m_fitting = false;
    }
    return QObject::eventFilter(watched, event);
}
