#pragma once

#include "model/SettingEnumerations.h"

#include <QString>

class UserDefaults;

// The rules of the settings window's Format pane over the user-defaults
// store: the "Video" / "Solo audio" switch, which keeps the video quality
// chosen before audio only in "lastVideoQuality" so that switching back
// restores it, and the quality picker, which edits that remembered quality
// while audio only is on.
class FormatSettingsRules
{
public:
    FormatSettingsRules() = delete;

    // "quality" holds audioOnly.
    static bool isAudioOnly(const UserDefaults &defaults);
    // Audio only: the video quality is remembered first (unless audio only
    // is on already), then "quality" becomes audioOnly.
    static void chooseAudioOnly(UserDefaults &defaults);
    // Video: "quality" becomes the remembered quality (best when that is
    // audio only).
    static void chooseVideo(UserDefaults &defaults);
    // The quality the picker shows: "quality" while it is a video quality,
    // else the remembered one (best when that is audio only too).
    static QualityPreset shownVideoQuality(const UserDefaults &defaults);
    // A quality picked: stored in "quality", or in "lastVideoQuality" while
    // audio only is on. audioOnly is not a choice of the picker and is
    // ignored.
    static void chooseVideoQuality(QualityPreset quality, UserDefaults &defaults);

    // The picker of the original's deletion is enabled unless conversion is off.
    static bool keepOriginalEnabled(AV1Conversion conversion);
    // The footer of the conversion section: it names only VP9 where the
    // graphics hardware decodes AV1.
    static QString conversionFooter(bool hardwareAV1Decoder);
};
