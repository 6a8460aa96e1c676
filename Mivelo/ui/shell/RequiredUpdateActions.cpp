/*
 * Binds the buttons of the required-update view to the updater, the update gate and the file
 * manager.
 */
#include "ui/shell/RequiredUpdateActions.h"

#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"
#include "platform/FileManager.h"

#include <QApplication>
#include <QWidget>

RequiredUpdateView::Actions RequiredUpdateActions::make(Updater &updater, UpdateGate &gate, FileManager &files,
                                                        std::function<void()> quit)
{
    RequiredUpdateView::Actions actions;
    // Read once here, whereas update() asks for the controller again at each press.
    actions.hasUpdateController = updater.controller() != nullptr;
    actions.update = [&updater, &gate, &files] { update(updater, gate, files); };
    actions.openURL = [&files](const QUrl &url) { files.open(url); };
    actions.quit = std::move(quit);
    return actions;
}

void RequiredUpdateActions::update(Updater &updater, const UpdateGate &gate, FileManager &files)
{
    // The quick-add window floats above the update's own windows.
    for (QWidget *open : QApplication::topLevelWidgets()) {
        // The match is by prefix, and topLevelWidgets() returns a list of its own, so closing
        // windows does not disturb the loop.
        if (open->objectName().startsWith(QLatin1String("quickadd")))
            open->close();
    }
    // With neither a controller nor a download address, nothing opens.
    if (updater.controller())
        updater.checkNow();
    else if (gate.required() && gate.required()->download)
        files.open(*gate.required()->download);
}
