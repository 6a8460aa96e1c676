#pragma once

// Whether the desktop composites windows, so that a window's transparent
// pixels show what lies below it. Without a compositor (a bare X server, a
// plain window manager) they show black: such a window is drawn opaque.
class DesktopCompositing
{
public:
    DesktopCompositing() = delete;

    // Wayland always composites. On X11, a compositing manager owns the
    // screen's "_NET_WM_CM_S<n>" selection. Other platforms (offscreen)
    // have none. Asked of the display each time.
    static bool isActive();
};
