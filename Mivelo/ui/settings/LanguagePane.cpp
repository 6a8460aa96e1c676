/*
 * Builds the language settings and shows only the rows that matter for the current choices. The
 * controls write to the defaults, whose changed signal calls reload; that refreshes the controls
 * and both language lists and ends with m_updateRows. This function is made in the constructor,
 * where the rows and sections are at hand, and decides from the stored values which rows are
 * visible and what the audio footer says. The language at launch is kept so that the pane can tell
 * when the app has to be reopened.
 */
#include "ui/settings/LanguagePane.h"

#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "ui/settings/OrderedLanguageList.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using SettingsControls::boundToggle;
using SettingsControls::display;
using SettingsControls::picker;

namespace {

// The fallback counts only when the defaults return no string for the key; an empty string that is
// returned is passed on as it is.
QString storedText(const UserDefaults &defaults, QLatin1StringView key, const QString &fallback)
{
    return defaults.string(key).value_or(fallback);
}

} // namespace

LanguagePane::LanguagePane(UserDefaults &defaults, AppLanguage launchLanguage, std::function<void()> relaunch,
                           QWidget *parent)
    : QWidget(parent), m_defaults(defaults), m_launchLanguage(launchLanguage), m_relaunchAction(std::move(relaunch))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    layout->addWidget(form);

    // The interface language.
    SettingsForm::Section &interface = form->addSection();
    m_appLanguage = picker<AppLanguage>();
    interface.addRow(tr("Lingua dell'app"), m_appLanguage);
    m_relaunchRow = new QWidget;
    auto *relaunchLayout = new QHBoxLayout(m_relaunchRow);
    relaunchLayout->setContentsMargins(0, 6, 0, 6);
    relaunchLayout->setSpacing(12);
    relaunchLayout->addWidget(SettingsForm::secondaryLabel(tr("La nuova lingua si vede dopo aver riaperto Mivelo.")), 1);
    m_relaunch = new QPushButton(tr("Riapri Mivelo"));
    m_relaunch->setFlat(true);
    m_relaunch->setCursor(Qt::PointingHandCursor);
    m_relaunch->setFont(SettingsForm::captionFont());
    m_relaunch->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; font-weight: 600; }"
                                             "QPushButton:hover { text-decoration: underline; }")
                                  .arg(DraculaTheme::cyan().name()));
    relaunchLayout->addWidget(m_relaunch);
    interface.addWidgetRow(m_relaunchRow);
    // A raw value that matches no language changes nothing. The rows are updated right after the
    // language is applied, so the relaunch row appears or goes without waiting for the changed
    // signal.
    connect(m_appLanguage, &QComboBox::activated, this, [this] {
        if (const auto language = fromRawValue<AppLanguage>(m_appLanguage->currentData().toString())) {
            Settings::applyAppLanguage(*language, m_defaults);
            m_updateRows();
        }
    });
    connect(m_relaunch, &QPushButton::clicked, this, [this] {
        if (m_relaunchAction)
            m_relaunchAction();
    });

    // The audio language of videos.
    SettingsForm::Section &audio = form->addSection();
    m_audioMode = picker<AudioLanguageMode>();
    audio.addRow(tr("Lingua predefinita per i video"), m_audioMode);
    SettingsControls::storeOnChoice<AudioLanguageMode>(m_audioMode, m_defaults, this);
    // Worked out once, while the pane is built, and copied into the lambda below: an Italian
    // preference gives "it", otherwise "en". Choosing another app language later does not alter it
    // for this pane.
    const QString audioFallback = Settings::prefersItalian(m_defaults) ? QStringLiteral("it") : QStringLiteral("en");
    // The list reads its text through the first function and hands back the edited text through
    // the second, so it needs no knowledge of the key.
    m_audioList = new OrderedLanguageList(
        [this, audioFallback] { return storedText(m_defaults, SettingsKey::audioLanguages, audioFallback); },
        [this](const QString &text) { m_defaults.setString(SettingsKey::audioLanguages, text); });
    QWidget *audioListRow = audio.addWidgetRow(m_audioList);
    m_autoDubbed = boundToggle(m_defaults, SettingsKey::includeAutoDubbedAudio, this);
    QWidget *autoDubbedRow = audio.addRow(tr("Includi le traduzioni automatiche"), m_autoDubbed);
    m_audioFooter = audio.setFooter(QString());

    // Subtitles.
    SettingsForm::Section &subtitles = form->addSection(tr("Sottotitoli"));
    m_subtitles = boundToggle(m_defaults, SettingsKey::downloadSubtitles, this);
    subtitles.addRow(tr("Scarica i sottotitoli"), m_subtitles);
    auto *caption = new QLabel(tr("Lingue preferite"));
    caption->setTextFormat(Qt::PlainText);
    caption->setContentsMargins(0, 8, 0, 0);
    QWidget *captionRow = subtitles.addWidgetRow(caption);
    captionRow->setMinimumHeight(0);
    // The same test as for audio, but an Italian preference starts with two languages, "it" before
    // "en".
    const QString subtitleFallback = Settings::prefersItalian(m_defaults) ? QStringLiteral("it,en") : QStringLiteral("en");
    m_subtitleList = new OrderedLanguageList(
        [this, subtitleFallback] { return storedText(m_defaults, SettingsKey::subtitleLanguages, subtitleFallback); },
        [this](const QString &text) { m_defaults.setString(SettingsKey::subtitleLanguages, text); });
    QWidget *subtitleListRow = subtitles.addWidgetRow(m_subtitleList);
    m_autoSubtitles = boundToggle(m_defaults, SettingsKey::includeAutomaticSubtitles, this);
    QWidget *autoSubtitlesRow = subtitles.addRow(tr("Includi i sottotitoli automatici"), m_autoSubtitles);
    m_subtitleMode = picker<SubtitleMode>();
    QWidget *subtitleModeRow = subtitles.addRow(tr("Sottotitoli"), m_subtitleMode);
    SettingsControls::storeOnChoice<SubtitleMode>(m_subtitleMode, m_defaults, this);

    // Runs long after the constructor has returned, so the row pointers are copied, and the
    // sections it refers to must stay in place as long as the pane can call it. It reads the
    // defaults rather than the controls, so the result does not depend on which control has been
    // refreshed.
    m_updateRows = [this, &interface, &audio, &subtitles, audioListRow, autoDubbedRow, captionRow, subtitleListRow,
                    autoSubtitlesRow, subtitleModeRow] {
        const AppLanguage chosen = Settings::currentAppLanguage(m_defaults);
        // Compared with the language the app was started in, not with the previous choice: picking
        // another one shows the row, and going back to the first hides it again.
        interface.setRowVisible(m_relaunchRow, chosen != m_launchLanguage);
        const bool preferred = Settings::current<AudioLanguageMode>(m_defaults) == AudioLanguageMode::preferred;
        audio.setRowVisible(audioListRow, preferred);
        audio.setRowVisible(autoDubbedRow, preferred);
        m_audioFooter->setText(
            preferred ? tr("In ordine di priorità: trascina le lingue per cambiarlo. Mivelo sceglie la prima che il "
                           "video ha; se non ne ha nessuna, l'audio originale. Le traduzioni automatiche sono le "
                           "tracce doppiate da YouTube. Nel foglio di scelta puoi cambiare la lingua di ogni video.")
                      : tr("L'audio nella lingua in cui è stato registrato il video. Nel foglio di scelta puoi "
                           "sceglierne un'altra, se il video ne ha."));
        const bool withSubtitles = m_defaults.boolean(SettingsKey::downloadSubtitles);
        // The four rows follow the download switch. Hiding them does not touch their stored
        // values, so they come back with the same settings.
        for (QWidget *row : {captionRow, subtitleListRow, autoSubtitlesRow, subtitleModeRow})
            subtitles.setRowVisible(row, withSubtitles);
    };

    layout->addStretch(1);
    // Must follow the assignment of m_updateRows, because reload calls it and an empty
    // std::function would throw.
    connect(&m_defaults, &UserDefaults::changed, this, &LanguagePane::reload);
    reload();
}

void LanguagePane::reload()
{
    display(m_appLanguage, Settings::currentAppLanguage(m_defaults));
    display(m_audioMode, Settings::current<AudioLanguageMode>(m_defaults));
    display(m_autoDubbed, m_defaults.boolean(SettingsKey::includeAutoDubbedAudio));
    display(m_subtitles, m_defaults.boolean(SettingsKey::downloadSubtitles));
    display(m_autoSubtitles, m_defaults.boolean(SettingsKey::includeAutomaticSubtitles));
    display(m_subtitleMode, Settings::current<SubtitleMode>(m_defaults));
    // The lists fetch their text again through their read functions, so a language order changed
    // elsewhere appears here too.
    m_audioList->reload();
    m_subtitleList->reload();
    m_updateRows();
}
