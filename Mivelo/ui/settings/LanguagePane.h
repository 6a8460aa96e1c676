#pragma once

#include "model/SettingEnumerations.h"

#include <QWidget>

#include <functional>

class OrderedLanguageList;
class QComboBox;
class QLabel;
class QPushButton;
class ToggleSwitch;
class UserDefaults;

// The settings' Language pane: the interface language (taking effect when
// the application is opened again, which its button does), the audio
// language of downloaded videos with the ordered list of preferred
// languages, and the subtitles. Rows that depend on a choice leave the form
// while it is off; their stored values stay.
class LanguagePane : public QWidget
{
    Q_OBJECT

public:
    // `launchLanguage` is the interface language chosen when the process
    // started: the reopen hint shows while the choice differs from it.
    LanguagePane(UserDefaults &defaults, AppLanguage launchLanguage, std::function<void()> relaunch,
                 QWidget *parent = nullptr);

    QComboBox *appLanguagePicker() const { return m_appLanguage; }
    QWidget *relaunchRow() const { return m_relaunchRow; }
    QPushButton *relaunchButton() const { return m_relaunch; }
    QComboBox *audioModePicker() const { return m_audioMode; }
    OrderedLanguageList *audioLanguages() const { return m_audioList; }
    QLabel *audioFooter() const { return m_audioFooter; }
    ToggleSwitch *subtitlesSwitch() const { return m_subtitles; }
    OrderedLanguageList *subtitleLanguages() const { return m_subtitleList; }

private:
    void reload();

    UserDefaults &m_defaults;
    AppLanguage m_launchLanguage;
    std::function<void()> m_relaunchAction;
    QComboBox *m_appLanguage = nullptr;
    QWidget *m_relaunchRow = nullptr;
    QPushButton *m_relaunch = nullptr;
    QComboBox *m_audioMode = nullptr;
    OrderedLanguageList *m_audioList = nullptr;
    ToggleSwitch *m_autoDubbed = nullptr;
    QLabel *m_audioFooter = nullptr;
    ToggleSwitch *m_subtitles = nullptr;
    OrderedLanguageList *m_subtitleList = nullptr;
    ToggleSwitch *m_autoSubtitles = nullptr;
    QComboBox *m_subtitleMode = nullptr;
    std::function<void()> m_updateRows;
};
