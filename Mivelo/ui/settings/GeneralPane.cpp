/*
 * Lays out the general settings and keeps them in step with the stored defaults. The changed
 * signal of the defaults calls reload, which recomputes the labels, the file name example and the
 * stepper's limits from what is stored. The folder takes a longer path: its button calls
 * chooseFolder, which runs the dialog function handed to the constructor and stores the answer.
 * The browser and start-up sections are separate panels that work on the same form.
 */
#include "ui/settings/GeneralPane.h"

#include "app/settings/GeneralSettingsRules.h"
#include "model/DownloadOptions.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "ui/settings/BrowserExtensionPanel.h"
#include "ui/settings/ElidedLabel.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/StartupSectionPanel.h"
#include "ui/settings/StepperButtons.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/windows/WindowFront.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using SettingsControls::boundToggle;
using SettingsControls::display;
using SettingsControls::picker;

GeneralPane::GeneralPane(UserDefaults &defaults, FolderChooser chooseFolder, BrowserExtension *extension,
                         StartupSectionModel *startup, QWidget *parent)
    : QWidget(parent), m_defaults(defaults), m_chooseFolder(std::move(chooseFolder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    layout->addWidget(form);

    // Folder and concurrency.
    SettingsForm::Section &folder = form->addSection();
    // The path and its button share one widget that stretches, so the path gets all the width left
    // by the caption and the button.
    auto *folderControls = new QWidget;
    auto *folderLayout = new QHBoxLayout(folderControls);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = new ElidedLabel;
    SettingsForm::setTextColor(m_folder, DraculaTheme::secondaryText());
    m_folder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_choose = new QPushButton(tr("Scegli…"));
    folderLayout->addWidget(m_folder, 1);
    folderLayout->addWidget(m_choose);
    auto *folderRow = new QWidget;
    auto *folderRowLayout = new QHBoxLayout(folderRow);
    folderRowLayout->setContentsMargins(0, 6, 0, 6);
    auto *folderLabel = new QLabel(tr("Salva i download in"));
    folderLabel->setTextFormat(Qt::PlainText);
    folderRowLayout->addWidget(folderLabel);
    folderRowLayout->addWidget(folderControls, 1);
    folder.addWidgetRow(folderRow);
    connect(m_choose, &QPushButton::clicked, this, &GeneralPane::chooseFolder);

    m_stepper = new StepperButtons;
    m_concurrency = new QLabel;
    m_concurrency->setTextFormat(Qt::PlainText);
    auto *concurrencyRow = new QWidget;
    auto *concurrencyLayout = new QHBoxLayout(concurrencyRow);
    concurrencyLayout->setContentsMargins(0, 6, 0, 6);
    concurrencyLayout->addWidget(m_concurrency, 1);
    concurrencyLayout->addWidget(m_stepper);
    folder.addWidgetRow(concurrencyRow);
    // Reads the stored number at each step instead of keeping a copy, so changes made elsewhere
    // count. Clamping holds the result in range: a step of +1 at maximumConcurrent gives one too
    // many and is cut back to maximumConcurrent. A stored value far outside the range returns to
    // the nearest limit with the next step.
    connect(m_stepper, &StepperButtons::stepped, this, [this](int direction) {
        const qint64 value = std::clamp<qint64>(m_defaults.integer(SettingsKey::maxConcurrentDownloads) + direction,
                                                GeneralSettingsRules::minimumConcurrent,
                                                GeneralSettingsRules::maximumConcurrent);
        m_defaults.setInteger(SettingsKey::maxConcurrentDownloads, value);
    });

    // Naming.
    SettingsForm::Section &naming = form->addSection();
    m_fileName = picker<FileNameStyle>();
    m_subfolder = picker<SubfolderStyle>();
    naming.addRow(tr("Nome dei file"), m_fileName);
    naming.addRow(tr("Sottocartelle"), m_subfolder);
    // Left empty here; reload writes the example, which depends on both pickers and on the folder.
    m_example = naming.setFooter(QString());
    SettingsControls::storeOnChoice<FileNameStyle>(m_fileName, m_defaults, this);
    SettingsControls::storeOnChoice<SubfolderStyle>(m_subfolder, m_defaults, this);

    // Analysis before the download.
    SettingsForm::Section &analysis = form->addSection();
    m_analyze = boundToggle(m_defaults, SettingsKey::analyzeBeforeDownload, this);
    analysis.addRow(tr("Scegli qualità, formato e sottotitoli prima di scaricare"), m_analyze);
    analysis.addWidgetRow(SettingsForm::secondaryLabel(
        tr("Quando è disattivato, incollare o trascinare un link avvia subito il download del video principale con "
           "le impostazioni predefinite.")));

    // The end of a download.
    SettingsForm::Section &end = form->addSection();
    m_notify = boundToggle(m_defaults, SettingsKey::notifyOnCompletion, this);
    m_sound = boundToggle(m_defaults, SettingsKey::playSound, this);
    end.addRow(tr("Notifica al termine dei download"), m_notify);
    end.addRow(tr("Riproduci un suono"), m_sound);

    // Both sections are optional: without an extension or a start-up model its panel is not
    // created and the matching accessor returns null.
    if (extension)
        m_extension = new BrowserExtensionPanel(*extension, *form, this);
    if (startup)
        m_startup = new StartupSectionPanel(*startup, *form, this);

    layout->addStretch(1);
    // These two lines come last because reload uses the labels, pickers and toggles created above.
    connect(&m_defaults, &UserDefaults::changed, this, &GeneralPane::reload);
    reload();
}

void GeneralPane::reload()
{
    const QUrl folder = DownloadOptions::downloadFolder(m_defaults);
    m_folder->setFullText(GeneralSettingsRules::displayedFolder(folder, QDir::homePath()));

    const int concurrent = int(m_defaults.integer(SettingsKey::maxConcurrentDownloads));
    m_concurrency->setText(tr("Download simultanei: %1").arg(concurrent));
    // The label above shows the stored number unclamped, while the strict comparisons set the
    // limits: at minimumConcurrent the first is false, at maximumConcurrent the second.
    m_stepper->setBounds(concurrent > GeneralSettingsRules::minimumConcurrent,
                         concurrent < GeneralSettingsRules::maximumConcurrent);

    const auto fileNameStyle = Settings::current<FileNameStyle>(m_defaults);
    const auto subfolderStyle = Settings::current<SubfolderStyle>(m_defaults);
    display(m_fileName, fileNameStyle);
    display(m_subfolder, subfolderStyle);
    // Built from the two styles just read and the folder, so it follows a change of any of the
    // three.
    m_example->setText(tr("Esempio: %1").arg(GeneralSettingsRules::fileNameExample(fileNameStyle, subfolderStyle, folder)));

    display(m_analyze, m_defaults.boolean(SettingsKey::analyzeBeforeDownload));
    display(m_notify, m_defaults.boolean(SettingsKey::notifyOnCompletion));
    display(m_sound, m_defaults.boolean(SettingsKey::playSound));
}

void GeneralPane::chooseFolder()
{
    // Calling an empty std::function would throw, so without a chooser the button does nothing.
    if (!m_chooseFolder)
        return;
    const QUrl start = DownloadOptions::downloadFolder(m_defaults);
    // The dialog belongs to the settings window, which stays in front of
    // the others once it closes.
    const QPointer<QWidget> settings = window();
    const std::optional<QString> chosen = m_chooseFolder(start.toLocalFile(), settings);
    if (settings && settings->isVisible())
        WindowFront::bringForward(settings);
    // A cancelled dialog gives no value and leaves the stored path as it was. The label is not set
    // here: it is reload that shows the new folder once the defaults report the change.
    if (chosen)
        m_defaults.setString(SettingsKey::destinationPath, *chosen);
}

// Gives the whole path text, even when the row has room for only a part of it.
QString GeneralPane::folderText() const
{
    return m_folder->fullText();
}

QString GeneralPane::exampleText() const
{
    return m_example->text();
}

QString GeneralPane::concurrencyText() const
{
    return m_concurrency->text();
}
