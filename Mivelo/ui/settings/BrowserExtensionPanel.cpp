/*
 * Adds one section to a settings form and fills it from the state of the browser extension. The
 * constructor makes the widgets once; refresh() then sets their texts, colours and visibility from
 * a newly made BrowserExtensionSection, after construction, on both signals of the extension and
 * after each press. When the owner is shown, the extension itself is asked to look again, and the
 * panel follows through those signals.
 */
#include "ui/settings/BrowserExtensionPanel.h"

#include "app/shell/BrowserExtension.h"
#include "app/settings/BrowserExtensionSection.h"
#include "ui/settings/SettingsForm.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// The owner is also the QObject parent, so the panel goes away with it. The extension and the
// form's section are only referred to and must last as long.
BrowserExtensionPanel::BrowserExtensionPanel(BrowserExtension &extension, SettingsForm &form, QWidget *owner)
    : QObject(owner), m_extension(extension), m_owner(owner), m_symbol(new QLabel), m_status(new QLabel),
      m_button(new QPushButton), m_browsers(SettingsForm::secondaryLabel(QString())),
      m_description(SettingsForm::secondaryLabel(QString())), m_note(SettingsForm::secondaryLabel(QString())),
      m_error(SettingsForm::secondaryLabel(QString()))
{
    // Needed here for the title alone, which is set once; refresh() makes its own copy for the
    // rest.
    const BrowserExtensionSection texts = BrowserExtensionSection::make(m_extension);
    SettingsForm::Section &section = form.addSection(texts.title);

    auto *statusRow = new QWidget;
    auto *statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 6, 0, 6);
    statusLayout->setSpacing(6);
    statusLayout->addWidget(m_symbol);
    m_status->setTextFormat(Qt::PlainText);
    statusLayout->addWidget(m_status, 1);
    statusLayout->addWidget(m_button);
    section.addWidgetRow(statusRow);
    section.addWidgetRow(m_browsers);
    m_browsers->setContentsMargins(0, 4, 0, 4);
    section.addWidgetRow(m_error);
    SettingsForm::setTextColor(m_error, DraculaTheme::red());
    m_error->setContentsMargins(0, 4, 0, 4);
    m_description = section.setFooter(QString());
    m_note->setContentsMargins(4, 0, 4, 0);
    SettingsForm::setTextColor(m_note, DraculaTheme::orange());
    // The note sits outside the section's panel, so the panel must already have a parent with a
    // layout at this point.
    section.panel()->parentWidget()->layout()->addWidget(m_note);
    m_browsersRow = m_browsers;
    m_errorRow = m_error;
    m_section = &section;

    connect(m_button, &QPushButton::clicked, this, &BrowserExtensionPanel::press);
    connect(&m_extension, &BrowserExtension::stateChanged, this, &BrowserExtensionPanel::refresh);
    connect(&m_extension, &BrowserExtension::browsersChanged, this, &BrowserExtensionPanel::refresh);
    m_owner->installEventFilter(this);
    refresh();
}

bool BrowserExtensionPanel::eventFilter(QObject *watched, QEvent *event)
{
    // This calls the extension's refresh(), not the panel's. The event is passed on, so the owner
    // still handles its own showing.
    if (watched == m_owner && event->type() == QEvent::Show)
        m_extension.refresh();
    return QObject::eventFilter(watched, event);
}

void BrowserExtensionPanel::refresh()
{
    const BrowserExtensionSection texts = BrowserExtensionSection::make(m_extension);
    QColor tone = DraculaTheme::secondaryText();
    if (texts.statusTone == BrowserExtensionSection::Tone::warning)
        tone = DraculaTheme::orange();
    else if (texts.statusTone == BrowserExtensionSection::Tone::success)
        tone = DraculaTheme::green();
    m_status->setText(texts.statusText);
    SettingsForm::setTextColor(m_status, tone);
    // A symbol that IconMap does not have hides the icon, so that no earlier pixmap stays beside a
    // new status.
    const bool hasSymbol = !texts.statusSymbol.isEmpty() && IconMap::contains(texts.statusSymbol);
    m_symbol->setVisible(hasSymbol);
    if (hasSymbol)
        m_symbol->setPixmap(IconMap::pixmap(texts.statusSymbol, tone, 16, m_symbol->devicePixelRatioF()));
    m_button->setVisible(texts.showsButton);
    m_button->setText(texts.buttonTitle);
    m_browsers->setText(texts.browserLines.join(u'\n'));
    m_section->setRowVisible(m_browsersRow, !texts.browserLines.isEmpty());
    // The error is kept nowhere but in its label, so press() has to set the text before it calls
    // refresh().
    m_section->setRowVisible(m_errorRow, !m_error->text().isEmpty());
    m_description->setText(texts.description);
    m_note->setText(texts.note);
    m_note->setVisible(!texts.note.isEmpty());
}

void BrowserExtensionPanel::press()
{
    QString error;
    // A success empties the text, which also removes the row of an earlier failure.
    if (m_extension.installAndOpen(&error))
        error.clear();
    m_error->setText(error);
    refresh();
}
