/*
 * Adds two form sections with three switches and keeps them equal to the start-up model. A toggle
 * goes straight to a setter of the model, and the model's changed signal runs refresh, which
 * rewrites switches, texts and row visibility from the model. The panel holds no settings of its
 * own.
 */
#include "ui/settings/StartupSectionPanel.h"

#include "app/settings/StartupSectionModel.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"

#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>

// The owner is both the QObject parent, which ends the panel's life with its own, and the widget
// whose show events are watched. Rows and footers are kept because refresh hides or refills them
// later.
StartupSectionPanel::StartupSectionPanel(StartupSectionModel &model, SettingsForm &form, QWidget *owner)
    : QObject(owner), m_model(model), m_owner(owner), m_tray(new ToggleSwitch), m_login(new ToggleSwitch),
      m_window(new ToggleSwitch), m_error(SettingsForm::secondaryLabel(QString()))
{
    SettingsForm::Section &tray = form.addSection();
    tray.addRow(tr("Mantieni Mivelo nell'area di notifica"), m_tray);
    m_trayFooter = tray.setFooter(QString());

    SettingsForm::Section &login = form.addSection();
    login.addRow(tr("Apri Mivelo all'accesso"), m_login);
    m_windowRow = login.addRow(tr("Apri anche la finestra principale"), m_window);
    SettingsForm::setTextColor(m_error, DraculaTheme::red());
    m_error->setContentsMargins(0, 4, 0, 4);
    m_errorRow = login.addWidgetRow(m_error);
    m_loginFooter = login.setFooter(QString());
    m_loginSection = &login;

    connect(m_tray, &ToggleSwitch::toggled, &m_model, &StartupSectionModel::setShowMenuBarExtra);
    connect(m_login, &ToggleSwitch::toggled, &m_model, &StartupSectionModel::setLaunchAtLogin);
    connect(m_window, &ToggleSwitch::toggled, &m_model, &StartupSectionModel::setLoginOpensWindow);
    connect(&m_model, &StartupSectionModel::changed, this, &StartupSectionPanel::refresh);
    m_owner->installEventFilter(this);
    // Fills the switches and the footers, which were created empty, before the first change
    // arrives.
    refresh();
}

bool StartupSectionPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The entry may have changed outside Mivelo.
    if (watched == m_owner && event->type() == QEvent::Show)
        m_model.refresh();
    return QObject::eventFilter(watched, event);
}

void StartupSectionPanel::refresh()
{
    // setChecked emits toggled, which would send the value just read back to the model's setters.
    // Blocked switches still repaint.
    const QSignalBlocker tray(m_tray);
    const QSignalBlocker login(m_login);
    const QSignalBlocker window(m_window);
    m_tray->setChecked(m_model.showMenuBarExtra());
    // A refused change springs back to the entry's real state.
    m_login->setChecked(m_model.launchAtLogin());
    m_window->setChecked(m_model.loginOpensWindow());
    m_trayFooter->setText(m_model.statusItemFooter());

    SettingsForm::Section *section = m_loginSection;
    section->setRowVisible(m_windowRow, m_model.showsWindowOption());
    const QString error = m_model.errorText();
    m_error->setText(error);
    // The whole row goes when there is no error, so no empty line stays in the section.
    section->setRowVisible(m_errorRow, !error.isEmpty());
    const QString footer = m_model.loginFooter();
    m_loginFooter->setText(footer);
    m_loginFooter->setVisible(!footer.isEmpty());
}
