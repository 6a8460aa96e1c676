#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>

class QScreen;
class QWidget;
class QWindow;

// Keeps a window within the available area of its screen (the screen less
// the desktop's panels): when it shows, when the program changes its size
// or place (a window that sizes itself to its pane, a kept place from the
// last session), and once the window manager has put its frame around it,
// however late that comes (a window placed before any window had a frame
// is placed again then). The user's own moves and resizes are left alone.
// A window larger than the area is made smaller where its minimum size
// allows, else its top-left corner stays in the area, so its title bar can
// always be reached.
//
//   OnScreenKeeper::keep(settingsWindow);   // from now on, for its lifetime
class OnScreenKeeper : public QObject
{
    Q_OBJECT

public:
    // Where the frame around a platform window is read: none while the
    // window system does not know it yet.
    using FrameSource = std::function<QMargins(const QWindow &)>;

    // Keeps a top-level window on its screen (once per window; a second
    // call changes nothing).
    static void keep(QWidget *window);
    // Whether the window is kept so.
    static bool isKept(const QWidget *window);
    // Puts the window within its screen's available area now, if it lies
    // partly outside.
    static void fit(QWidget *window);
    // The frame moved, and made no smaller than `minimum` where it is
    // larger, to lie within `area`; where it cannot, its top or left edge
    // is the area's.
    static QRect fitted(const QRect &frame, const QRect &area, const QSize &minimum = QSize());
    // The screen whose available area a frame belongs to: the one holding
    // its centre, else the one it overlaps most, else none.
    static QScreen *screenFor(const QRect &frame);
    // The frame the window manager draws around the window: its own once it
    // has one, before then another framed window's of the application (none
    // for a frameless window, or while no window has a frame yet).
    static QMargins frameMargins(const QWidget *window);
    // The frame of a platform window as the source below reads it.
    static QMargins frameOf(const QWindow &window);
    // Reads frames from `source` instead of the window system (a window
    // manager that frames windows when it chooses); an empty one restores
    // the window system's.
    static void setFrameSource(FrameSource source);

    // How long after the window is on the screen with its frame the window
    // manager's placement is still checked.
    static constexpr int settleMilliseconds = 1500;
    // How often the frame of a window on the screen is looked for while the
    // window system has not told it yet, and how many times at most.
    static constexpr int frameLookMilliseconds = 50;
    static constexpr int frameLooks = 60;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OnScreenKeeper(QWidget *window);

    // As the window shows: its frame is looked for from now on.
    void awaitFrame();
    // Once the window is on the screen and its frame known: placed again
    // within the area, frame and all.
    void lookForFrame();
    void fitNow();

    QWidget *m_window;
    // The window's platform window, whose exposure tells that it is shown.
    QPointer<QWindow> m_handle;
    // Since the window is on the screen with its frame.
    QElapsedTimer m_sinceFramed;
    bool m_fitting = false;
    // The window stands where it was put, or where the window manager put it.
    bool m_placed = false;
    // Shown, and its frame not seen yet.
    bool m_awaitingFrame = false;
    int m_looks = 0;
    // The window system tells nobody when it learns a frame: looked for
    // again while it is awaited.
    QTimer m_frameLook;
};
