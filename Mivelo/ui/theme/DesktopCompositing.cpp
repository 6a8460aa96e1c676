/*
 * Answers from the platform name alone where that suffices, and asks the X server only on xcb.
 * Each failure on the way, from a missing connection to a missing reply, counts as no compositor.
 */
#include "ui/theme/DesktopCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#if defined(MIVELO_HAS_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

#if defined(MIVELO_HAS_XCB) && QT_CONFIG(xcb)
// Whether the X server's screen has a compositing manager.
bool x11Composites()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The screen the display names (":0.1" is screen 1).
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // The dot counts only after the last colon, so the dots of a host name are not taken for a
    // screen: "host.example:0" stays on screen 0.
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':') && display.lastIndexOf(':') >= 0)
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The argument 1 means only if it exists: the server returns no atom, rather than creating
    // one, when nobody has used the name.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    // Replies from xcb belong to the caller and are released with free(), so the atom is copied
    // out first.
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
#endif

} // namespace

bool DesktopCompositing::isActive()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
#if defined(MIVELO_HAS_XCB) && QT_CONFIG(xcb)
    if (platform == QLatin1String("xcb"))
        return x11Composites();
#endif
    // A build without xcb support ends here on X11 too.
    return false;
}
