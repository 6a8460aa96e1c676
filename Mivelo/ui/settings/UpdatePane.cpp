/*
 * Shows the update settings of a model in a form whose content is chosen once, at construction.
 * With an update controller it has switches, version, last check and a button; without one, a
 * single note. The section on critical updates follows in both cases. User input goes directly to
 * the model, and refresh copies the model's state back on each changed signal and each time the
 * pane is shown.
 */
#include "ui/settings/UpdatePane.h"

#include "app/settings/UpdateSettingsModel.h"
#include "app/shell/WindowManagement.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QLabel *valueLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Plain text keeps a value that looks like markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    SettingsForm::setTextColor(label, DraculaTheme::secondaryText());
    return label;
}

} // namespace

// Without a controller the switches, footer, last-check label and button are never created, so
// their accessors return null. Callers have to allow for that.
UpdatePane::UpdatePane(UpdateSettingsModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    layout->addWidget(form);

    if (m_model.hasController()) {
        SettingsForm::Section &switches = form->addSection();
        m_checks = new ToggleSwitch;
        m_downloads = new ToggleSwitch;
        switches.addRow(tr("Controlla automaticamente gli aggiornamenti"), m_checks);
        switches.addRow(tr("Scarica e installa in automatico"), m_downloads);
        m_footer = switches.setFooter(QString());
        connect(m_checks, &ToggleSwitch::toggled, &m_model, &UpdateSettingsModel::setChecks);
        connect(m_downloads, &ToggleSwitch::toggled, &m_model, &UpdateSettingsModel::setDownloads);

        SettingsForm::Section &about = form->addSection();
        QLabel *version = valueLabel(WindowManagement::appVersionString());
        version->setTextInteractionFlags(Qt::TextSelectableByMouse);
        about.addRow(tr("Versione installata"), version);
        m_lastCheck = valueLabel(QString());
        about.addRow(tr("Ultimo controllo"), m_lastCheck);
        m_check = new QPushButton(tr("Controlla ora"));
        auto *buttonRow = new QWidget;
        auto *buttonLayout = new QHBoxLayout(buttonRow);
        buttonLayout->setContentsMargins(0, 6, 0, 6);
        buttonLayout->addStretch(1);
        buttonLayout->addWidget(m_check);
        about.addWidgetRow(buttonRow);
        // The button only starts the check; the label beside it is updated by refresh, not here.
        connect(m_check, &QPushButton::clicked, &m_model, &UpdateSettingsModel::checkNow);
    } else {
        SettingsForm::Section &inactive = form->addSection();
        QLabel *text = SettingsForm::secondaryLabel(UpdateSettingsModel::inactiveText(), false);
        text->setContentsMargins(0, 8, 0, 8);
        inactive.addWidgetRow(text);
    }

    SettingsForm::Section &critical = form->addSection();
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 8, 0, 8);
    rowLayout->setSpacing(10);
    auto *icon = new QLabel;
    // Drawn for the pane's device pixel ratio, so the icon is sharp on high-density screens.
    icon->setPixmap(IconMap::pixmap(QStringLiteral("exclamationmark.shield"), DraculaTheme::orange(), 22,
                                    devicePixelRatioF()));
    rowLayout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(UpdateSettingsModel::criticalTitle());
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    texts->addWidget(title);
    texts->addWidget(SettingsForm::secondaryLabel(m_model.criticalText(), false));
    rowLayout->addLayout(texts, 1);
    critical.addWidgetRow(row);
    // Takes the spare height, so the form stays at the top.
    layout->addStretch(1);

    connect(&m_model, &UpdateSettingsModel::changed, this, &UpdatePane::refresh);
    refresh();
}

void UpdatePane::showEvent(QShowEvent *event)
{
    // The last check is read before refresh, which then puts it in the label even if the model
    // signals no change.
    m_model.refreshLastCheck();
    refresh();
    QWidget::showEvent(event);
}

void UpdatePane::refresh()
{
    // m_checks stands for all widgets of the controller branch, which are created together: if it
    // is null, there is nothing to fill.
    if (!m_checks)
        return;
    // Keeps the setChecked calls below from reaching the model's setters as if the user had
    // toggled.
    const QSignalBlocker checks(m_checks);
    const QSignalBlocker downloads(m_downloads);
    m_checks->setChecked(m_model.checks());
    m_downloads->setChecked(m_model.downloads());
    // Off while automatic checks are off; it keeps its value.
    m_downloads->setEnabled(m_model.downloadsEnabled());
    m_footer->setText(m_model.footer());
    m_lastCheck->setText(m_model.lastCheckText());
}
