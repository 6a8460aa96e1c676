#include "platform/DesktopServices.h"

#include "platform/ApplicationActivity.h"
#include "platform/FreedesktopFileManager.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/UnityLauncherBadge.h"

DesktopServices DesktopServices::standard()
{
    // Never deleted: the application's model keeps reporting through them
    // until the process ends.
    static auto *const badge = new UnityLauncherBadge;
    static auto *const notifications = new FreedesktopNotifications;
    static auto *const files = new FreedesktopFileManager;
    static auto *const activity = new GuiApplicationActivity;
    return {.badge = *badge, .notifications = *notifications, .files = *files, .activity = *activity};
}
