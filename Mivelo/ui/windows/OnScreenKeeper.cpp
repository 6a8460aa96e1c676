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

// On the desktop: not only about to show (a window placed as it shows is
// visible to Qt before the desktop has it, and its own placement, a
// dialog's over its window, is still to come).
bool isShown(const QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isVisible();
}

OnScreenKeeper::FrameSource &frameSource()
{
    static OnScreenKeeper::FrameSource source;
    return source;
}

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
    m_frameLook.setInterval(frameLookMilliseconds);
    connect(&m_frameLook, &QTimer::timeout, this, [this] {
        if (++m_looks >= frameLooks)
            m_frameLook.stop();
        lookForFrame();
    });
    window->installEventFilter(this);
    if (isShown(window)) {
        m_placed = true;
        awaitFrame();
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
    if (isShown(window))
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

QMargins OnScreenKeeper::frameOf(const QWindow &window)
{
    if (const FrameSource &source = frameSource())
        return source(window);
    return window.frameMargins();
}

void OnScreenKeeper::setFrameSource(FrameSource source)
{
    frameSource() = std::move(source);
}

QMargins OnScreenKeeper::frameMargins(const QWidget *window)
{
    // Before the window manager has drawn this window's frame, the frame of
    // another window of the application stands in for it.
    QMargins margins = window->windowHandle() ? frameOf(*window->windowHandle()) : QMargins();
    if (margins.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        for (const QWindow *other : QGuiApplication::topLevelWindows()) {
            if (other != window->windowHandle() && other->isVisible()
                && !(other->flags() & Qt::FramelessWindowHint) && !frameOf(*other).isNull()) {
                margins = frameOf(*other);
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

void OnScreenKeeper::awaitFrame()
{
    if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
        m_handle = handle;
        handle->installEventFilter(this);
    }
    m_awaitingFrame = true;
    m_sinceFramed.invalidate();
    m_looks = 0;
    m_frameLook.start();
}

void OnScreenKeeper::lookForFrame()
{
    if (!m_awaitingFrame || !m_window->isVisible() || !m_handle || !m_handle->isExposed())
        return;
    const bool frameless = m_window->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    if (!frameless && frameOf(*m_handle).isNull())
        return;
    // On the screen at last, in its frame: placed again with it, as late as
    // that may come (an application busy as it starts sees its windows
    // framed long after it showed them).
    m_awaitingFrame = false;
    m_frameLook.stop();
    m_placed = true;
    m_sinceFramed.start();
    fitNow();
}

void OnScreenKeeper::fitNow()
{
    m_fitting = true;
    fit(m_window);
    m_fitting = false;
}

bool OnScreenKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (m_fitting)
        return QObject::eventFilter(watched, event);
    if (watched == m_handle) {
        if (event->type() == QEvent::Expose)
            lookForFrame();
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
        m_placed = m_placed || m_window->testAttribute(Qt::WA_Moved);
        check = m_placed;
        awaitFrame();
        break;
    case QEvent::Hide:
        m_awaitingFrame = false;
        m_frameLook.stop();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // What the program does is checked; of what comes from outside, only
        // the window manager's placement as it puts the window on the
        // screen and frames it, never the user's own moves.
        if (!m_window->isVisible())
            break;
        if (event->spontaneous()) {
            check = m_awaitingFrame || (m_sinceFramed.isValid() && m_sinceFramed.elapsed() < settleMilliseconds);
            m_placed = true;
        } else {
            check = m_placed;
        }
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    if (check)
        fitNow();
    lookForFrame();
    return QObject::eventFilter(watched, event);
}
