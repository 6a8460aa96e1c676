#pragma once

class ApplicationActivity;
class FileManager;
class LauncherBadge;
class Notifications;

// The desktop's services the application reports through: the launcher's
// count, the notifications, the file manager and the application's
// activation. The application has one set, which its model (the download
// queue) and its windows share.
struct DesktopServices
{
    LauncherBadge &badge;
    Notifications &notifications;
    FileManager &files;
    ApplicationActivity &activity;

    // The process's one set of the desktop's own (Unity launcher entry,
    // freedesktop notifications and file manager, the application's
    // activation), made on first use. It lives as long as the process, like
    // the application's model that reports through it. Main thread only.
    static DesktopServices standard();
};
