/*
 * Holds the rules for reading and writing the application's settings on top of UserDefaults.
 * registerDefaults() supplies the starting values; the readers turn stored values into usable
 * ones, with fallbacks for absent or unusable values. The interface language is the thread through
 * much of it: currentAppLanguage() reads the stored choice, interfaceLanguage() resolves it
 * against the system's languages, and the default subtitle and audio languages follow from the
 * result. The last functions build folder names, file names and language lists from settings and
 * candidate data. No state is kept here beyond the UserDefaults object passed in.
 */
#include "model/Settings.h"

#include "model/AudioTrack.h"
#include "model/MediaCandidate.h"
#include "base/StoredJson.h"
#include "base/TextHelpers.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace Settings {

namespace {

QString defaultDownloadsPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt returns an empty path when it cannot determine the location.
    if (!path.isEmpty())
        return path;
    return QDir::homePath() + QStringLiteral("/Downloads");
}

} // namespace

void registerDefaults(UserDefaults &defaults)
{
    // The language is settled before the table is built, so the subtitle and audio defaults keep
    // this value until registerDefaults() runs again.
    const bool italian = prefersItalian(defaults);
    const QVariantHash registered{
        {SettingsKey::destinationPath, defaultDownloadsPath()},
        {SettingsKey::analyzeBeforeDownload, true},
        {SettingsKey::maxConcurrentDownloads, 3},
        {SettingsKey::quality, rawValue(QualityPreset::best)},
        {SettingsKey::container, rawValue(VideoContainer::mp4)},
        {SettingsKey::audioFormat, rawValue(AudioFormat::m4a)},
        {SettingsKey::preferCompatibleCodecs, true},
        {SettingsKey::downloadSubtitles, false},
        {SettingsKey::subtitleLanguages, italian ? QStringLiteral("it,en") : QStringLiteral("en")},
        {SettingsKey::audioLanguages, italian ? QStringLiteral("it") : QStringLiteral("en")},
        {SettingsKey::audioLanguageMode, rawValue(AudioLanguageMode::original)},
        {SettingsKey::includeAutoDubbedAudio, true},
        {SettingsKey::lastVideoQuality, rawValue(QualityPreset::best)},
        {SettingsKey::embedMetadata, true},
        {SettingsKey::subtitleMode, rawValue(SubtitleMode::embed)},
        {SettingsKey::fileNameStyle, rawValue(FileNameStyle::title)},
        {SettingsKey::speedLimitEnabled, false},
        {SettingsKey::speedLimitMB, 5.0},
        {SettingsKey::proxy, QString()},
        {SettingsKey::subfolderStyle, rawValue(SubfolderStyle::none)},
        {SettingsKey::includeAutomaticSubtitles, false},
        {SettingsKey::singleVideoFromPlaylistLinks, true},
        {SettingsKey::deepScanWhenEmpty, true},
        {SettingsKey::notifyOnCompletion, true},
        {SettingsKey::playSound, true},
        {SettingsKey::showMenuBarExtra, true},
        {SettingsKey::loginOpensWindow, true},
        {SettingsKey::av1Conversion, rawValue(AV1Conversion::ask)},
        {SettingsKey::av1KeepOriginal, rawValue(AV1KeepOriginal::ask)},
        {SettingsKey::autoUpdateEngine, true},
        {SettingsKey::ffmpegPath, QString()},
        {SettingsKey::extraYTDLPArguments, QString()},
        {SettingsKey::useBrowserCookies, true},
    };
    // In debug builds this catches a table out of step with registeredKeyCount. A key listed twice
    // is caught too, since the hash keeps it once and comes out smaller. Adding a default means
    // raising the count.
    Q_ASSERT(registered.size() == registeredKeyCount);
    defaults.registerDefaults(registered);

    // What follows is a one-time step that discards the stored menu bar icon values. The marker is
    // written last, so a run cut short before that is repeated at the next start.
    if (defaults.boolean(SettingsKey::menuBarIconIntroduced2))
        return;
    defaults.remove(SettingsKey::showMenuBarExtra);
    defaults.remove(SettingsKey::statusItemVisibleCC);
    defaults.remove(SettingsKey::statusItemVisible);
    defaults.setBoolean(SettingsKey::menuBarIconIntroduced2, true);
}

bool usesPreferredAudioLanguages(const UserDefaults &defaults)
{
    // An absent value compares unequal to the name, so the answer is then false.
    return defaults.string(SettingsKey::audioLanguageMode) == rawValue(AudioLanguageMode::preferred);
}

QString preferredLocalization(const UserDefaults &defaults)
{
    return preferredLocalization(defaults, QLocale::system().uiLanguages());
}

// Takes the system's languages from the caller, so the result does not depend on the machine's own
// list.
QString preferredLocalization(const UserDefaults &defaults, const QStringList &systemLanguages)
{
    return interfaceLanguage(currentAppLanguage(defaults), systemLanguages);
}

bool prefersItalian(const UserDefaults &defaults)
{
    return preferredLocalization(defaults) == QLatin1String("it");
}

QString preferredSubtitleLanguages(const UserDefaults &defaults)
{
    // A stored text wins even when empty; the language-based default serves only when there is no
    // value at all.
    if (const std::optional<QString> text = defaults.string(SettingsKey::subtitleLanguages))
        return *text;
    return prefersItalian(defaults) ? QStringLiteral("it,en") : QStringLiteral("en");
}

QStringList preferredAudioLanguages(const UserDefaults &defaults)
{
    // An empty stored text therefore gives an empty list, not the default language.
    if (const std::optional<QString> text = defaults.string(SettingsKey::audioLanguages))
        return languageList(*text);
    return languageList(prefersItalian(defaults) ? QStringLiteral("it") : QStringLiteral("en"));
}

// There is a limit only when the switch is on and the number is above zero, so callers need not
// check for either again.
std::optional<double> speedLimit(const UserDefaults &defaults)
{
    if (!defaults.boolean(SettingsKey::speedLimitEnabled))
        return std::nullopt;
    const double limit = defaults.real(SettingsKey::speedLimitMB);
    // Also false for a value that is no number.
    if (!(limit > 0))
        return std::nullopt;
    return limit;
}

qint64 speedLimitKilobytes(double megabytes)
{
    // 0.5 MB becomes 512 and 5 MB becomes 5120. A tiny limit such as 0.0001 MB rounds to 0 and is
    // raised to 1, so that a limit that is on does not turn into 0.
    const double kilobytes = std::round(megabytes * 1024);
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1.
    if (!(kilobytes >= 1))
        return 1;
    // The cap is applied while the value is still a double, because converting one too large for
    // qint64 is undefined behaviour.
    if (kilobytes >= double(maximumSpeedLimitKilobytes))
        return maximumSpeedLimitKilobytes;
    return qint64(kilobytes);
}

QString proxySetting(const UserDefaults &defaults)
{
    return trimmedBy(defaults.string(SettingsKey::proxy).value_or(QString()), isSpaceOrTab);
}

std::optional<QDateTime> lastEngineUpdateCheckDate(const UserDefaults &defaults)
{
    return defaults.date(SettingsKey::lastEngineUpdateCheck);
}

AppLanguage currentAppLanguage(const UserDefaults &defaults)
{
    // Asks for a stored value first, so a list that comes from elsewhere is not taken for the
    // user's choice.
    if (!defaults.hasStoredValue(SettingsKey::appleLanguages))
        return AppLanguage::system;
    const QStringList languages = defaults.stringList(SettingsKey::appleLanguages).value_or(QStringList());
    if (languages.isEmpty())
        return AppLanguage::system;
    // Only the first entry decides: a list led by another language counts as system, even if it or
    // en comes later.
    const QString base = AudioTrack::baseLanguage(languages.first());
    if (base == QLatin1String("it"))
        return AppLanguage::it;
    if (base == QLatin1String("en"))
        return AppLanguage::en;
    return AppLanguage::system;
}

QString interfaceLanguage(const UserDefaults &defaults)
{
    return interfaceLanguage(currentAppLanguage(defaults), QLocale::system().uiLanguages());
}

// An explicit choice wins. Otherwise the first system language whose base is it or en decides:
// bases fr, en, it give en. With neither in the list, the answer is Italian.
QString interfaceLanguage(AppLanguage choice, const QStringList &systemLanguages)
{
    switch (choice) {
    case AppLanguage::it:
        return QStringLiteral("it");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::system:
        break;
    }
    for (const QString &language : systemLanguages) {
        const QString base = AudioTrack::baseLanguage(language);
        if (base == QLatin1String("it") || base == QLatin1String("en"))
            return base;
    }
    return QStringLiteral("it");
}

void applyAppLanguage(AppLanguage language, UserDefaults &defaults)
{
    switch (language) {
    case AppLanguage::it:
    case AppLanguage::en:
        // A list of one entry is what currentAppLanguage() reads back as this choice; removing the
        // key reads back as system.
        defaults.setStringList(SettingsKey::appleLanguages, {rawValue(language)});
        return;
    case AppLanguage::system:
        defaults.remove(SettingsKey::appleLanguages);
        return;
    }
}

void recordFirstUse(UserDefaults &defaults)
{
    // Zero stands for not yet recorded, so later calls keep the first time.
    if (defaults.real(SettingsKey::firstUse) != 0)
        return;
    defaults.setReal(SettingsKey::firstUse,
                     StoredJson::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc()));
}

QSet<QString> neverSaveLogins(const UserDefaults &defaults)
{
    const QStringList stored = defaults.stringList(SettingsKey::neverSaveLogins).value_or(QStringList());
    return QSet<QString>(stored.begin(), stored.end());
}

void setNeverSaveLogins(const QSet<QString> &hosts, UserDefaults &defaults)
{
    // A QSet has no fixed order; sorting makes equal sets store equal lists.
    QStringList sorted(hosts.cbegin(), hosts.cend());
    std::sort(sorted.begin(), sorted.end());
    defaults.setStringList(SettingsKey::neverSaveLogins, sorted);
}

// Gives a quality that is never audioOnly. When that is the current setting, the last video
// quality is used instead, and best replaces it if it is absent, unknown or itself audioOnly.
QualityPreset effectiveVideoQuality(const UserDefaults &defaults)
{
    const QualityPreset quality = current<QualityPreset>(defaults);
    if (quality != QualityPreset::audioOnly)
        return quality;
    const QualityPreset last = fromRawValue<QualityPreset>(defaults.string(SettingsKey::lastVideoQuality).value_or(QString()))
                                   .value_or(QualityPreset::best);
    return last == QualityPreset::audioOnly ? QualityPreset::best : last;
}

QList<QualityPreset> videoCases()
{
    QList<QualityPreset> cases = allCases<QualityPreset>();
    cases.removeAll(QualityPreset::audioOnly);
    return cases;
}

std::optional<QString> folderName(SubfolderStyle style, const MediaCandidate &candidate)
{
    const QString site = candidate.pageURL.host().toLower().remove(QStringLiteral("www."));
    QString text;
    switch (style) {
    case SubfolderStyle::none:
        return std::nullopt;
    case SubfolderStyle::site:
        text = site;
        break;
    case SubfolderStyle::uploader:
        // The site stands in only for an absent uploader; an empty one leads to no subfolder, as
        // does a missing playlist name.
        text = candidate.uploader.value_or(site);
        break;
    case SubfolderStyle::playlist:
        text = candidate.collection.value_or(QString());
        break;
    }
    if (text.isEmpty())
        return std::nullopt;
    return safeFileName(text, QStringLiteral("Altro"));
}

QString baseName(FileNameStyle style, const QString &title, const std::optional<QString> &uploader)
{
    QString text = title;
    // Without an uploader this style falls back to the bare title, so no name begins with a
    // dangling dash.
    if (style == FileNameStyle::uploaderTitle && uploader && !uploader->isEmpty())
        text = *uploader + QStringLiteral(" \u2013 ") + title;
    return safeFileName(text, QStringLiteral("video"));
}

QUrl defaultDownloadsFolder()
{
    return folderURL(defaultDownloadsPath());
}

QUrl folderURL(const QString &path)
{
    // The final slash marks the path as a folder: when QUrl resolves a relative name against it,
    // the last segment would otherwise be replaced rather than kept.
    return QUrl::fromLocalFile(path.endsWith(u'/') ? path : path + u'/');
}

// Keeps the order and the first spelling of each code, comparing without regard to case: "it,
// EN,,en" gives it and EN.
QStringList languageList(const QString &text)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString code = trimmedBy(piece, isSpaceOrTab);
        // A piece made only of spaces survives SkipEmptyParts and becomes empty once trimmed.
        if (code.isEmpty())
            continue;
        const QString folded = code.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        result.append(code);
    }
    return result;
}

// Accepts 1 to 16 ASCII letters, digits and hyphens: "pt-BR" passes, "en_US" does not. The ranges
// are spelt out because QChar::isLetter() would also let accented and non-Latin letters through.
bool isValidLanguageCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 16)
        return false;
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

} // namespace Settings
