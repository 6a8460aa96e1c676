/*
 * Turns the stored settings and a video's track and format lists into the add sheet's starting
 * choices. The functions keep no state between calls, and an empty result stands for no choice or
 * the automatic one, so a setting that matches nothing is not an error. The subtitle choice goes
 * through the same language set that the options form uses to pick featured tracks.
 */
#include "app/add_sheet/Preselection.h"

#include "base/TextHelpers.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"

QSet<QString> Preselection::subtitleLanguageSet(const UserDefaults &defaults)
{
    QSet<QString> languages;
    const QString text = Settings::preferredSubtitleLanguages(defaults);
    // Duplicates collapse and blank pieces vanish: " it, EN,,it " gives "it" and "en". The trimmed
    // piece is tested again because SkipEmptyParts keeps a piece made only of spaces.
    for (const QStringView piece : QStringView(text).tokenize(u',', Qt::SkipEmptyParts)) {
        const QString language = trimmedBy(piece, isSpaceOrTab).toString().toLower();
        if (!language.isEmpty())
            languages.insert(language);
    }
    return languages;
}

QSet<QString> Preselection::preselectedSubtitles(const QList<SubtitleTrack> &tracks, const UserDefaults &defaults)
{
    if (!defaults.boolean(SettingsKey::downloadSubtitles))
        return {};
    const QSet<QString> languages = subtitleLanguageSet(defaults);
    const bool automaticAllowed = defaults.boolean(SettingsKey::includeAutomaticSubtitles);
    QSet<QString> chosen;
    for (const SubtitleTrack &track : tracks) {
        if (!languages.contains(AudioTrack::baseLanguage(track.code)))
            continue;
        if (track.isAutomatic && !automaticAllowed)
            continue;
        chosen.insert(track.identity());
    }
    return chosen;
}

QString Preselection::preselectedAudioTrack(const QList<AudioTrack> &tracks, const UserDefaults &defaults)
{
    if (tracks.isEmpty())
        return QString();
    // When no track fits the preferred languages, control falls through to the original track
    // below.
    if (Settings::usesPreferredAudioLanguages(defaults)) {
        const std::optional<AudioTrack> preferred =
            AudioTrack::preferredTrack(tracks, Settings::preferredAudioLanguages(defaults),
                                       defaults.boolean(SettingsKey::includeAutoDubbedAudio));
        if (preferred)
            return preferred->code;
    }
    for (const AudioTrack &track : tracks) {
        if (track.kind == AudioTrack::Kind::original)
            return track.code;
    }
    return QString();
}

QString Preselection::preselectedFormat(const std::optional<QString> &formatText, const QList<MediaFormat> &formats)
{
    if (!formatText)
        return QString();
    const QString &text = *formatText;
    // Identifiers are compared first, so a format whose identifier happens to be "audio" or to
    // start with "height:" is matched literally. A text that matches nothing ends as the automatic
    // choice.
    for (const MediaFormat &format : formats) {
        if (format.id == text)
            return text;
    }
    if (text == QLatin1String("audio"))
        return text;
    static const QString heightPrefix = QStringLiteral("height:");
    if (text.startsWith(heightPrefix)) {
        const std::optional<qint64> height = decimalInteger(QStringView(text).mid(heightPrefix.size()));
        if (!height)
            return QString();
        for (const MediaFormat &format : formats) {
            if (format.height && *format.height == *height)
                return format.id;
        }
    }
    return QString();
}

bool Preselection::includesAutoDubbedAudio(const UserDefaults &defaults)
{
    if (Settings::usesPreferredAudioLanguages(defaults))
        return defaults.boolean(SettingsKey::includeAutoDubbedAudio);
    return true;
}
