#pragma once

#include "browser/LoginCapture.h"

#include <QDialog>

class DialogKeys;
class DraculaButton;
class QLabel;
class SavedLogins;
class UserDefaults;

// The sheet that asks, after a login was sent, whether to save the password
// for the site ("Salva"), update the saved one ("Aggiorna"), never ask for
// the site again ("Mai per questo sito") or not now ("Non ora"). Return
// presses the button that has the keys (DialogKeys), which come to the save
// button first; Escape is "Non ora". A save that fails keeps the sheet open
// with an error line. A dialog modal to its window; a browser window shows it inside
// itself, over the panel, and clears the model's prompt when the sheet
// closes (BrowserLoginSheets).
class SaveLoginSheet : public QDialog
{
    Q_OBJECT

public:
    SaveLoginSheet(LoginCapture::SaveLoginPrompt prompt, SavedLogins &store, UserDefaults &defaults,
                   QWidget *parent = nullptr);

    const LoginCapture::SaveLoginPrompt &prompt() const { return m_prompt; }
    QString titleText() const;
    QLabel *errorLine() const { return m_error; }
    DraculaButton *saveButton() const { return m_save; }
    DraculaButton *notNowButton() const { return m_notNow; }
    // None for an update.
    DraculaButton *neverButton() const { return m_never; }
    DialogKeys *keys() const { return m_keys; }

    void saveAction();
    void neverAction();

signals:
    // A save ended: whether the login is stored.
    void saveFinished(bool saved);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setBusy(bool busy);

    LoginCapture::SaveLoginPrompt m_prompt;
    SavedLogins &m_store;
    UserDefaults &m_defaults;
    QLabel *m_title = nullptr;
    QLabel *m_error = nullptr;
    DraculaButton *m_never = nullptr;
    DraculaButton *m_notNow = nullptr;
    DraculaButton *m_save = nullptr;
    DialogKeys *m_keys = nullptr;
};
