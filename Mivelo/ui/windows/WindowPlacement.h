#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where the application's windows stand on the screen. Every top-level
// window goes through place() once, at the latest as it first shows: the
// application has placeEveryWindow() place each window that shows without
// a place chosen before (a first opening, a dialog, a file panel), and a
// window that comes back on a place kept from the last session, or opens
// in the middle of the screen, is placed so before it shows. It opens
// within the available area of the screen it opens on (the screen less the
// desktop's panels), the frame the window manager draws around it included,
// made smaller where its size does not fit (never below its minimum size),
// and is kept there from then on (OnScreenKeeper), placed again once the
// window manager has framed it.
//
//   WindowPlacement::placeEveryWindow();            // once, before any window
//   auto *window = new PageSourceWindow(id);
//   window->show();                                 // a first opening
//   WindowPlacement::place(other, keptFrame);       // back where it was left
//   other->show();
//
// A kept place is the rectangle of the window's content, without the frame
// (QWidget::geometry()): place() puts the content back on it, so the frame
// lands where it was left. (Moving the frame's corner to the content's
// corner would push the window down by its title bar at every start.)
class WindowPlacement
{
public:
    WindowPlacement() = delete;

    // How a window's position is chosen as it opens.
    enum class Position {
        // Left to the window manager: only the size is fitted to the area.
        desktop,
        // Kept from the last session: moved into the area where it lies
        // partly outside, or made smaller.
        kept,
        // In the middle of the area.
        centred,
    };

    // The rectangle to keep for the window.
    static QRect frame(const QWidget *window);

    // Places a window before it first shows. With a kept rectangle (see
    // above) the window comes back on it, within the screen it lies on; a
    // rectangle on no screen any more keeps only its size, and the window
    // manager places the window. With `keepSize` (windows that size
    // themselves) only the position is taken. Without a kept rectangle the
    // window keeps its own size, fitted to the screen it opens on, and the
    // window manager places it; a window placed before (opened again) is
    // left where it stands.
    static void place(QWidget *window, const QRect &kept = QRect(), bool keepSize = false);
    // The same for a window that opens in the middle of the screen it opens
    // on (the quick-add window, a question without a window under it).
    static void placeCentred(QWidget *window);
    // Whether the window has gone through place().
    static bool isPlaced(const QWidget *window);
    // From now on every top-level window of the application (a window,
    // dialog or tool window; not a menu, tooltip or splash screen) goes
    // through place() as it shows, unless it was placed before. Installed
    // on the application once; a second call changes nothing.
    static void placeEveryWindow();

    // The screen a new window opens on: the one of the window the user is
    // working in, else the one under the pointer, else the window's own.
    static QScreen *openingScreen(const QWidget *window);
    // The largest content a window can have on the screen it opens on, its
    // frame (as far as it is known) left out.
    static QSize largestContent(const QWidget *window);

    // The rectangle of a window's content as it opens on `area`, with the
    // frame `margins` around it: `content` made no larger than the frame
    // allows (and no smaller than `minimum`), and placed as `position` says
    // (with `desktop` its corner stays as it was).
    static QRect opened(const QRect &content, const QMargins &margins, const QRect &area, const QSize &minimum,
                        Position position);

private:
    static void placeOn(QWidget *window, const QRect &kept, bool keepSize, bool centred);
};
