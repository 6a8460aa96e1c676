#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class ToggleSwitch;
class UpdateSettingsModel;

// The settings' update pane: the two automatic switches with their footer,
// the installed version, the last check and "Controlla ora"; or, in a build
// without a signed feed, the note that updates are not active; and always
// the note on critical updates. The last check is read again each time the
// pane comes on screen.
class UpdatePane : public QWidget
{
    Q_OBJECT

public:
    explicit UpdatePane(UpdateSettingsModel &model, QWidget *parent = nullptr);

    ToggleSwitch *checksToggle() const { return m_checks; }
    ToggleSwitch *downloadsToggle() const { return m_downloads; }
    QLabel *footer() const { return m_footer; }
    QLabel *lastCheck() const { return m_lastCheck; }
    QPushButton *checkButton() const { return m_check; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    UpdateSettingsModel &m_model;
    ToggleSwitch *m_checks = nullptr;
    ToggleSwitch *m_downloads = nullptr;
    QLabel *m_footer = nullptr;
    QLabel *m_lastCheck = nullptr;
    QPushButton *m_check = nullptr;
};
