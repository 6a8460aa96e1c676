/*
 * Keeps two stored values in step: the quality in force and the last video quality, which matters
 * while audio only is on. chooseAudioOnly() saves the first into the second, and chooseVideo()
 * brings it back. In between, the picker reads and writes the saved one.
 */
#include "app/settings/FormatSettingsRules.h"

#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace {

// A missing key or a text that matches no preset gives best, so callers always get a usable value.
QualityPreset storedQuality(const UserDefaults &defaults, QLatin1StringView key)
{
    const std::optional<QString> text = defaults.string(key);
    return fromRawValue<QualityPreset>(text.value_or(QString())).value_or(QualityPreset::best);
}

} // namespace

bool FormatSettingsRules::isAudioOnly(const UserDefaults &defaults)
{
    return Settings::current<QualityPreset>(defaults) == QualityPreset::audioOnly;
}

void FormatSettingsRules::chooseAudioOnly(UserDefaults &defaults)
{
    const QualityPreset quality = Settings::current<QualityPreset>(defaults);
    // Without this test a second call would save audioOnly over the remembered video quality, and
    // switching back could only give best.
    if (quality != QualityPreset::audioOnly)
        defaults.setString(SettingsKey::lastVideoQuality, rawValue(quality));
    Settings::setCurrent(QualityPreset::audioOnly, defaults);
}

void FormatSettingsRules::chooseVideo(UserDefaults &defaults)
{
    // With a video quality already in force, going on would replace it with an older remembered
    // one.
    if (!isAudioOnly(defaults))
        return;
    QualityPreset last = storedQuality(defaults, SettingsKey::lastVideoQuality);
    if (last == QualityPreset::audioOnly)
        last = QualityPreset::best;
    Settings::setCurrent(last, defaults);
}

QualityPreset FormatSettingsRules::shownVideoQuality(const UserDefaults &defaults)
{
    const QualityPreset quality = Settings::current<QualityPreset>(defaults);
    if (quality != QualityPreset::audioOnly)
        return quality;
    const QualityPreset last = storedQuality(defaults, SettingsKey::lastVideoQuality);
    return last == QualityPreset::audioOnly ? QualityPreset::best : last;
}

void FormatSettingsRules::chooseVideoQuality(QualityPreset quality, UserDefaults &defaults)
{
    if (quality == QualityPreset::audioOnly)
        return;
    // Writing to "quality" here would switch audio only off just by using the picker. The choice
    // waits in "lastVideoQuality" until chooseVideo() applies it.
    if (isAudioOnly(defaults))
        defaults.setString(SettingsKey::lastVideoQuality, rawValue(quality));
    else
        Settings::setCurrent(quality, defaults);
}

bool FormatSettingsRules::keepOriginalEnabled(AV1Conversion conversion)
{
    return conversion != AV1Conversion::never;
}

QString FormatSettingsRules::conversionFooter(bool hardwareAV1Decoder)
{
    if (hardwareAV1Decoder)
        return QCoreApplication::translate(
            "FormatSettings",
            "I lettori più diffusi non aprono i video VP9 (questo computer riproduce invece l'AV1). "
            "Dopo il download Mivelo può convertirli in HEVC, che si apre ovunque.");
    return QCoreApplication::translate(
        "FormatSettings",
        "Su questo computer i lettori più diffusi non aprono i video AV1 e VP9. "
        "Dopo il download Mivelo può convertirli in HEVC, che si apre ovunque.");
}
