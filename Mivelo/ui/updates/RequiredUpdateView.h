#pragma once

#include "app/updates/UpdateGate.h"

#include <QWidget>

#include <functional>

// What every window shows instead of its content while a required update
// is pending: the application's icon, "Aggiornamento obbligatorio", the
// explanation with the version to install, the notes of the published
// releases (full form only), "Esci" and "Aggiorna", and "Scarica dal sito"
// where updates are configured and the status document gave an address.
// The compact form (settings, quick add) has no notes.
class RequiredUpdateView : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        // Whether the application has an update controller.
        bool hasUpdateController = false;
        // "Aggiorna": closes the quick-add windows, then checks for the
        // update or opens the download address.
        std::function<void()> update;
        std::function<void(const QUrl &)> openURL;
        std::function<void()> quit;
    };

    RequiredUpdateView(const UpdateGate::Required &required, bool compact, Actions actions, QWidget *parent = nullptr);

    // "2.1 (57)", or "2.1.57" when the version already ends with the build.
    static QString explanation(const UpdateGate::Required &required);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Actions m_actions;
};
