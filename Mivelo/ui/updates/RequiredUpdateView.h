#pragma once

#include "app/updates/UpdateGate.h"

#include <QWidget>

#include <functional>

class DialogKeys;
class QPushButton;

// What every window shows instead of its content while a required update
// is pending: the application's icon, "Aggiornamento obbligatorio", the
// explanation with the version to install, the notes of the published
// releases (full form only), "Esci" and "Aggiorna", and "Scarica dal sito"
// where updates are configured and the status document gave an address.
// The compact form (settings, quick add) has no notes. Return presses the
// button that has the keys, marked by a ring (DialogKeys), and "Aggiorna"
// where no button has them; the view puts them on "Aggiorna" when it takes
// the window's keys (takeKeys).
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

    // The view takes the keys of its window, onto "Aggiorna".
    void takeKeys();
    QPushButton *updateButton() const { return m_update; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Actions m_actions;
    QPushButton *m_update = nullptr;
    DialogKeys *m_keys = nullptr;
    // The keys wait for the view to show.
    bool m_takesKeys = false;
};
