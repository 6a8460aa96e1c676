#pragma once

#include "ui/settings/SettingsForm.h"

#include <QObject>

class QLabel;
class StartupSectionModel;
class ToggleSwitch;

// The start-up part of the General pane, added to its form as two
// sections: keep Mivelo in the notification area (with what closing the
// windows then does), open it at login, and whether a login start also
// opens the main window (offered only with both on), the last failure in
// red and what a login start will do. Follows the model; the login state is
// read again when the pane comes on screen.
class StartupSectionPanel : public QObject
{
    Q_OBJECT

public:
    StartupSectionPanel(StartupSectionModel &model, SettingsForm &form, QWidget *owner);

    ToggleSwitch *trayToggle() const { return m_tray; }
    ToggleSwitch *loginToggle() const { return m_login; }
    ToggleSwitch *windowToggle() const { return m_window; }
    QWidget *windowRow() const { return m_windowRow; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *trayFooter() const { return m_trayFooter; }
    QLabel *loginFooter() const { return m_loginFooter; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    StartupSectionModel &m_model;
    QWidget *m_owner;
    ToggleSwitch *m_tray;
    ToggleSwitch *m_login;
    ToggleSwitch *m_window;
    QWidget *m_windowRow = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error;
    QLabel *m_trayFooter = nullptr;
    QLabel *m_loginFooter = nullptr;
    SettingsForm::Section *m_loginSection = nullptr;
};
