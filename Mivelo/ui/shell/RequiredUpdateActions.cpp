#include "ui/shell/RequiredUpdateActions.h"

#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"

#include <QApplication>
#include <QDesktopServices>
#include <QWidget>

RequiredUpdateView::Actions RequiredUpdateActions::make(Updater &updater, UpdateGate &gate, std::function<void()> quit)
{
    RequiredUpdateView::Actions actions;
    actions.hasUpdateController = updater.controller() != nullptr;
    actions.update = [&updater, &gate] { update(updater, gate); };
    actions.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    actions.quit = std::move(quit);
    return actions;
}

void RequiredUpdateActions::update(Updater &updater, const UpdateGate &gate)
{
    // The quick-add window floats above the update's own windows.
    for (QWidget *open : QApplication::topLevelWidgets()) {
        if (open->objectName().startsWith(QLatin1String("quickadd")))
            open->close();
    }
    if (updater.controller())
        updater.checkNow();
    else if (gate.required() && gate.required()->download)
        QDesktopServices::openUrl(*gate.required()->download);
}
