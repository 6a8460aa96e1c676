/*
 * Turns the settings into the choices of one download, works out its target folder and audio
 * selectors, and moves the choices to and from JSON. The overloads without an argument pass the
 * standard defaults to those that take one, so the logic sits in one place. Values go from
 * current() into the record, through write() into storage and back through readJson(); those two
 * must agree on key names and on which fields may be absent. Folder and audio answers are computed
 * anew on each call, with the settings as fallback for the folder.
 */
#include "model/DownloadOptions.h"

#include "model/LanguageCode.h"
#include "model/Settings.h"
#include "base/StoredJson.h"

#include <QHash>
#include <QJsonArray>

using namespace StoredJson;

// Copies the settings into the record, so a later change of, say, the quality setting does not
// reach options already built. formatID, convertAV1Value, keepOriginalValue, destinationPath and
// audioLanguageValue stay absent, as they hold decisions about a single download.
DownloadOptions DownloadOptions::current(const UserDefaults &defaults)
{
    DownloadOptions options;
    options.quality = Settings::current<QualityPreset>(defaults);
    options.container = Settings::current<VideoContainer>(defaults);
    options.audioFormat = Settings::current<AudioFormat>(defaults);
    options.preferCompatibleCodecs = defaults.boolean(SettingsKey::preferCompatibleCodecs);
    options.downloadSubtitles = defaults.boolean(SettingsKey::downloadSubtitles);
    options.subtitleLanguages = Settings::preferredSubtitleLanguages(defaults);
    options.embedMetadata = defaults.boolean(SettingsKey::embedMetadata);
    options.subtitleModeValue = Settings::current<SubtitleMode>(defaults);
    options.includeAutomaticSubtitlesValue = defaults.boolean(SettingsKey::includeAutomaticSubtitles);
    options.includeAutoDubbedAudioValue = defaults.boolean(SettingsKey::includeAutoDubbedAudio);
    // Left absent when the preference is off: audioLanguageCodes() then returns an empty list and
    // audioSelectors() asks for plain "ba".
    if (Settings::usesPreferredAudioLanguages(defaults))
        options.audioLanguagesValue = Settings::preferredAudioLanguages(defaults);
    return options;
}

DownloadOptions DownloadOptions::current()
{
    return current(UserDefaults::standard());
}

QUrl DownloadOptions::downloadFolder(const UserDefaults &defaults)
{
    // A setting that was never stored and one stored as empty both end up as the empty path, so
    // one test covers them.
    const QString path = defaults.string(SettingsKey::destinationPath).value_or(QString());
    if (path.isEmpty())
        return Settings::defaultDownloadsFolder();
    return Settings::folderURL(path);
}

QUrl DownloadOptions::downloadFolder()
{
    return downloadFolder(UserDefaults::standard());
}

QUrl DownloadOptions::destinationURL(const UserDefaults &defaults) const
{
    // current() leaves this path absent, so such a download follows the folder setting as it
    // stands at the time of the call.
    if (destinationPath && !destinationPath->isEmpty())
        return Settings::folderURL(*destinationPath);
    return downloadFolder(defaults);
}

QUrl DownloadOptions::destinationURL() const
{
    return destinationURL(UserDefaults::standard());
}

QStringList DownloadOptions::audioLanguageCodes() const
{
    // A chosen language replaces the preferred list rather than heading it: with "it" chosen and
    // "de", "en" preferred, the result is just "it". A chosen code that fails the check falls
    // through to the preferred list.
    if (audioLanguageValue && Settings::isValidLanguageCode(*audioLanguageValue))
        return {*audioLanguageValue};
    QStringList codes;
    for (const QString &code : audioLanguagesValue.value_or(QStringList())) {
        if (Settings::isValidLanguageCode(code))
            codes.append(code);
    }
    return codes;
}

QStringList DownloadOptions::audioSelectors() const
{
    const QString bestAudio = QStringLiteral("ba");
    if (audioLanguageValue && Settings::isValidLanguageCode(*audioLanguageValue))
        return {QStringLiteral("ba[language=%1]").arg(*audioLanguageValue), bestAudio};

    const QStringList codes = audioLanguageCodes();
    if (codes.isEmpty())
        return {bestAudio};

    // Comparing the optional with false is deliberate: an absent value is not equal to false, so
    // the filter on dubbed addresses is added for an explicit "no" alone.
    const QString suffix = includeAutoDubbedAudioValue == false ? QStringLiteral("[url!*=dubbed-auto]") : QString();
    QStringList selectors;
    // A language however the stream writes it: "de", "deu" or "ger".
    for (const QString &code : codes) {
        // The order of the list is the order of preference, so the spellings of one language stay
        // together ahead of the next language. For "de" the spellings "de", "deu" and "ger" give
        // six selectors, and the closing "ba" makes seven.
        for (const QString &spelled : LanguageCode::spellings(code)) {
            selectors.append(QStringLiteral("ba[language=") + spelled + u']' + suffix);
            // The dash belongs to the prefix: "de-" accepts "de-AT" but not an unrelated code that
            // merely begins with "de".
            selectors.append(QStringLiteral("ba[language^=") + spelled + QStringLiteral("-]") + suffix);
        }
    }
    // Carries no condition, so a media without a wanted language still has an audio selector to
    // fall back on.
    selectors.append(bestAudio);
    return selectors;
}

void DownloadOptions::write(Writer &writer) const
{
    writer.beginObject();
    writer.field(QLatin1String("quality"), quality);
    writer.field(QLatin1String("container"), container);
    writer.field(QLatin1String("audioFormat"), audioFormat);
    writer.field(QLatin1String("preferCompatibleCodecs"), preferCompatibleCodecs);
    writer.field(QLatin1String("downloadSubtitles"), downloadSubtitles);
    writer.field(QLatin1String("subtitleLanguages"), subtitleLanguages);
    writer.field(QLatin1String("embedMetadata"), embedMetadata);
    writer.field(QLatin1String("formatID"), formatID);
    writer.field(QLatin1String("subtitleModeValue"), subtitleModeValue);
    writer.field(QLatin1String("includeAutomaticSubtitlesValue"), includeAutomaticSubtitlesValue);
    writer.field(QLatin1String("convertAV1Value"), convertAV1Value);
    writer.field(QLatin1String("keepOriginalValue"), keepOriginalValue);
    writer.field(QLatin1String("destinationPath"), destinationPath);
    writer.field(QLatin1String("audioLanguageValue"), audioLanguageValue);
    writer.field(QLatin1String("audioLanguagesValue"), audioLanguagesValue);
    writer.field(QLatin1String("includeAutoDubbedAudioValue"), includeAutoDubbedAudioValue);
    writer.endObject();
}

QJsonObject DownloadOptions::toJson() const
{
    return toObject(*this);
}

DownloadOptions DownloadOptions::readJson(const Value &value)
{
    const Value o = object(value);
    DownloadOptions options;
    options.quality = field(o, QLatin1String("quality"), enumeration<QualityPreset>);
    options.container = field(o, QLatin1String("container"), enumeration<VideoContainer>);
    options.audioFormat = field(o, QLatin1String("audioFormat"), enumeration<AudioFormat>);
    options.preferCompatibleCodecs = field(o, QLatin1String("preferCompatibleCodecs"), boolean);
    options.downloadSubtitles = field(o, QLatin1String("downloadSubtitles"), boolean);
    options.subtitleLanguages = field(o, QLatin1String("subtitleLanguages"), string);
    options.embedMetadata = field(o, QLatin1String("embedMetadata"), boolean);
    // From here on the fields may be missing from the stored object and then stay absent, which
    // keeps "not decided" distinct from false or empty. The seven above are required.
    options.formatID = optionalField(o, QLatin1String("formatID"), string);
    options.subtitleModeValue = optionalField(o, QLatin1String("subtitleModeValue"), enumeration<SubtitleMode>);
    options.includeAutomaticSubtitlesValue = optionalField(o, QLatin1String("includeAutomaticSubtitlesValue"), boolean);
    options.convertAV1Value = optionalField(o, QLatin1String("convertAV1Value"), boolean);
    options.keepOriginalValue = optionalField(o, QLatin1String("keepOriginalValue"), boolean);
    options.destinationPath = optionalField(o, QLatin1String("destinationPath"), string);
    options.audioLanguageValue = optionalField(o, QLatin1String("audioLanguageValue"), string);
    options.audioLanguagesValue = optionalField(o, QLatin1String("audioLanguagesValue"), stringList);
    options.includeAutoDubbedAudioValue = optionalField(o, QLatin1String("includeAutoDubbedAudioValue"), boolean);
    return options;
}

std::optional<DownloadOptions> DownloadOptions::fromJson(const QJsonValue &value)
{
    return tryRead<DownloadOptions>(value);
}

size_t qHash(const DownloadOptions &options, size_t seed)
{
    // Leaves out several fields that operator== compares, such as the audio languages. Equal
    // options still hash equally; options differing in those fields alone merely collide, as do an
    // absent and an empty formatID.
    return qHashMulti(seed, int(options.quality), int(options.container), int(options.audioFormat),
                      options.preferCompatibleCodecs, options.downloadSubtitles, options.subtitleLanguages,
                      options.embedMetadata, options.formatID.value_or(QString()),
                      options.destinationPath.value_or(QString()));
}
