#pragma once

#include "ui/updates/RequiredUpdateView.h"

#include <functional>

class FileManager;
class UpdateGate;
class Updater;

// What the required-update view's buttons do in the application: "Aggiorna"
// closes the quick-add window, then asks the application's updater for the
// update, or, without an updater, opens the download address the status
// document gave; "Esci" quits the way the menu's "Esci" does (asking while
// downloads run); links open in the user's browser. Addresses open through
// the desktop's file manager (FileManager::open).
class RequiredUpdateActions
{
public:
    RequiredUpdateActions() = delete;

    // The updater, the gate and the file manager must outlive the actions.
    static RequiredUpdateView::Actions make(Updater &updater, UpdateGate &gate, FileManager &files,
                                            std::function<void()> quit);

    // "Aggiorna".
    static void update(Updater &updater, const UpdateGate &gate, FileManager &files);
};
