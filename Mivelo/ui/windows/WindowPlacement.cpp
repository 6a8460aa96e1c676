#include "ui/windows/WindowPlacement.h"

#include "ui/windows/OnScreenKeeper.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

const char placerName[] = "everyWindowPlacement";

// A window the user works in: not a menu, tooltip or splash screen, which
// place themselves.
bool isUsersWindow(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// Places each top-level window of the application as it first shows (the
// show event comes before the window reaches the desktop).
class EveryWindowPlacement final : public QObject
{
public:
    explicit EveryWindowPlacement(QObject *application)
        : QObject(application)
    {
        setObjectName(QString::fromLatin1(placerName));
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (isUsersWindow(window) && !WindowPlacement::isPlaced(window))
                WindowPlacement::place(window);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QRect WindowPlacement::frame(const QWidget *window)
{
    return window ? window->geometry() : QRect();
}

void WindowPlacement::place(QWidget *window, const QRect &kept, bool keepSize)
{
    placeOn(window, kept, keepSize, false);
}

void WindowPlacement::placeCentred(QWidget *window)
{
    placeOn(window, QRect(), false, true);
}

bool WindowPlacement::isPlaced(const QWidget *window)
{
    return OnScreenKeeper::isKept(window);
}

void WindowPlacement::placeEveryWindow()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application
        || application->findChild<EveryWindowPlacement *>(QString::fromLatin1(placerName), Qt::FindDirectChildrenOnly))
        return;
    new EveryWindowPlacement(application);
}

QScreen *WindowPlacement::openingScreen(const QWidget *window)
{
    // A window that belongs to another (a dialog) opens over it.
    if (window && window->parentWidget()) {
        if (QScreen *screen = window->parentWidget()->window()->screen())
            return screen;
    }
    const QWidget *active = QApplication::activeWindow();
    if (active && active != window && active->isVisible()) {
        if (QScreen *screen = active->screen())
            return screen;
    }
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

QSize WindowPlacement::largestContent(const QWidget *window)
{
    QScreen *screen = window && window->isVisible() ? window->screen() : openingScreen(window);
    if (!screen)
        return QSize();
    const QMargins margins = window ? OnScreenKeeper::frameMargins(window) : QMargins();
    return screen->availableGeometry().marginsRemoved(margins).size();
}

QRect WindowPlacement::opened(const QRect &content, const QMargins &margins, const QRect &area, const QSize &minimum,
                              Position position)
{
    if (!content.isValid() || !area.isValid())
        return content;
    const QSize least = minimum.expandedTo(QSize(0, 0))
                      + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect frame = content.marginsAdded(margins);
    // The frame's size within the area, as far as the minimum allows.
    const QSize size = OnScreenKeeper::fitted(QRect(area.topLeft(), frame.size()), area, least).size();
    QRect placed;
    switch (position) {
    case Position::desktop:
        placed = QRect(frame.topLeft(), size);
        break;
    case Position::kept:
        placed = OnScreenKeeper::fitted(frame, area, least);
        break;
    case Position::centred:
        placed = QRect(QPoint(), size);
        placed.moveCenter(area.center());
        // Larger than the area (its minimum): the top-left corner stays in it.
        placed = OnScreenKeeper::fitted(placed, area, least);
        break;
    }
    return placed.marginsRemoved(margins);
}

void WindowPlacement::placeOn(QWidget *window, const QRect &kept, bool keepSize, bool centred)
{
    if (!window || !window->isWindow())
        return;
    if (!kept.isValid() && isPlaced(window))
        return;
    const QMargins margins = OnScreenKeeper::frameMargins(window);
    QRect content(window->geometry().topLeft(), window->size());
    Position position = centred ? Position::centred : Position::desktop;
    QScreen *screen = nullptr;
    if (kept.isValid()) {
        content = QRect(kept.topLeft(), keepSize ? window->size() : kept.size());
        // A place on a screen that is gone: the window manager places the
        // window on the screen it opens on.
        screen = OnScreenKeeper::screenFor(content.marginsAdded(margins));
        if (screen)
            position = Position::kept;
    }
    if (!screen) {
        screen = openingScreen(window);
        // Left alone, the window would open on another screen (a dialog is
        // put over its window by Qt).
        if (position == Position::desktop && screen && screen != window->screen() && !window->parentWidget())
            position = Position::centred;
    }
    if (screen) {
        const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
        const QRect placed = opened(content, margins, screen->availableGeometry(), minimum, position);
        if (position == Position::desktop)
            window->resize(placed.size());
        else
            window->setGeometry(placed);
    }
    // From now on: once the window manager has framed it, as it grows, ...
    OnScreenKeeper::keep(window);
}
