#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;
class QWindow;

// Keeps a window within the available area of its screen (the screen less
// the desktop's panels): when it shows, when the program changes its size
// or place (a window that sizes itself to its pane, a kept place from the
// last session), and once the window manager has put its frame around it.
// The user's own moves and resizes are left alone. A window larger than the
// area is made smaller where its minimum size allows, else its top-left
// corner stays in the area, so its title bar can always be reached.
//
//   OnScreenKeeper::keep(settingsWindow);   // from now on, for its lifetime
class OnScreenKeeper : public QObject
{
    Q_OBJECT

public:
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

    // How long after it shows the window manager's placement is still
    // checked.
    static constexpr int settleMilliseconds = 1500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OnScreenKeeper(QWidget *window);

    QWidget *m_window;
    // The window's platform window, whose exposure tells that it is shown.
    QPointer<QWindow> m_handle;
    QElapsedTimer m_sinceShown;
    bool m_fitting = false;
    // The window stands where it was put, or where the window manager put it.
    bool m_placed = false;
};
