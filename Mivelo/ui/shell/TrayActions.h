#pragma once

#include "app/shell/StatusItemController.h"

class AppModel;
class ApplicationLifecycle;
class ApplicationServices;
class DropShelfWindow;
class ShellWindows;
class Updater;

// What the tray menu's commands do in the application: a new download from
// the clipboard (else the quick-add window), the drop shelf, pausing and
// resuming everything, the main window (on its active downloads for a
// download's row), the update check, the About pane and the settings,
// quitting (asking while downloads run), and what is dropped on the shelf
// (files get their media information, addresses go to the queue).
class TrayActions
{
public:
    TrayActions() = delete;

    struct Collaborators
    {
        AppModel &model;
        ShellWindows &windows;
        ApplicationServices &services;
        ApplicationLifecycle &lifecycle;
        Updater &updater;
        DropShelfWindow &shelf;
    };

    // Everything given must outlive the actions.
    static StatusItemController::Actions make(const Collaborators &collaborators);

    // The main window at the user's request (a start at login then keeps it open).
    static void showMainWindow(ShellWindows &windows);
};
