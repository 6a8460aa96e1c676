#pragma once

#include "ui/settings/SettingsForm.h"

#include <QWidget>

class BrowserExtension;
class QLabel;
class QPushButton;

// The browser extension's section of the General pane: its status, the
// button that links Mivelo to the browsers and opens their extensions page,
// one line per browser found, the description and the note
// (BrowserExtensionSection says what). Follows the extension's state; the
// browsers are looked at again each time the section is shown.
class BrowserExtensionPanel : public QObject
{
    Q_OBJECT

public:
    BrowserExtensionPanel(BrowserExtension &extension, SettingsForm &form, QWidget *owner);

    QLabel *statusLabel() const { return m_status; }
    QPushButton *button() const { return m_button; }
    QLabel *browsersLabel() const { return m_browsers; }
    QLabel *noteLabel() const { return m_note; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void press();

    BrowserExtension &m_extension;
    QWidget *m_owner;
    QLabel *m_symbol;
    QLabel *m_status;
    QPushButton *m_button;
    QLabel *m_browsers;
    QLabel *m_description;
    QLabel *m_note;
    QLabel *m_error;
    QWidget *m_browsersRow = nullptr;
    QWidget *m_errorRow = nullptr;
    SettingsForm::Section *m_section = nullptr;
};
