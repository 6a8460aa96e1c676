#pragma once

#include "model/SettingEnumerations.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <optional>

struct MediaCandidate;

// The keys of the user-defaults store. The first 33 have registered defaults
// (Settings::registerDefaults); the rest hold the application's own flags and
// dates. Keys that hold paths, the proxy and extra engine arguments are the
// user's own: only the settings window and the user's own choices write them,
// never anything that comes from a page, an address or another program.
namespace SettingsKey {
inline constexpr QLatin1StringView destinationPath{"destinationPath"};
inline constexpr QLatin1StringView analyzeBeforeDownload{"analyzeBeforeDownload"};
inline constexpr QLatin1StringView maxConcurrentDownloads{"maxConcurrentDownloads"};
inline constexpr QLatin1StringView quality{"quality"};
inline constexpr QLatin1StringView container{"container"};
inline constexpr QLatin1StringView audioFormat{"audioFormat"};
inline constexpr QLatin1StringView preferCompatibleCodecs{"preferCompatibleCodecs"};
inline constexpr QLatin1StringView downloadSubtitles{"downloadSubtitles"};
inline constexpr QLatin1StringView subtitleLanguages{"subtitleLanguages"};
inline constexpr QLatin1StringView audioLanguages{"audioLanguages"};
inline constexpr QLatin1StringView audioLanguageMode{"audioLanguageMode"};
inline constexpr QLatin1StringView includeAutoDubbedAudio{"includeAutoDubbedAudio"};
inline constexpr QLatin1StringView lastVideoQuality{"lastVideoQuality"};
inline constexpr QLatin1StringView embedMetadata{"embedMetadata"};
inline constexpr QLatin1StringView subtitleMode{"subtitleMode"};
inline constexpr QLatin1StringView fileNameStyle{"fileNameStyle"};
inline constexpr QLatin1StringView speedLimitEnabled{"speedLimitEnabled"};
inline constexpr QLatin1StringView speedLimitMB{"speedLimitMB"};
inline constexpr QLatin1StringView proxy{"proxy"};
inline constexpr QLatin1StringView subfolderStyle{"subfolderStyle"};
inline constexpr QLatin1StringView includeAutomaticSubtitles{"includeAutomaticSubtitles"};
inline constexpr QLatin1StringView singleVideoFromPlaylistLinks{"singleVideoFromPlaylistLinks"};
inline constexpr QLatin1StringView deepScanWhenEmpty{"deepScanWhenEmpty"};
inline constexpr QLatin1StringView notifyOnCompletion{"notifyOnCompletion"};
inline constexpr QLatin1StringView playSound{"playSound"};
inline constexpr QLatin1StringView showMenuBarExtra{"showMenuBarExtra"};
inline constexpr QLatin1StringView loginOpensWindow{"loginOpensWindow"};
inline constexpr QLatin1StringView av1Conversion{"av1Conversion"};
inline constexpr QLatin1StringView av1KeepOriginal{"av1KeepOriginal"};
inline constexpr QLatin1StringView autoUpdateEngine{"autoUpdateEngine"};
inline constexpr QLatin1StringView ffmpegPath{"ffmpegPath"};
inline constexpr QLatin1StringView extraYTDLPArguments{"extraYTDLPArguments"};
inline constexpr QLatin1StringView useBrowserCookies{"useBrowserCookies"};

inline constexpr QLatin1StringView lastEngineUpdateCheck{"lastEngineUpdateCheck"};
inline constexpr QLatin1StringView firstUse{"firstUse"};
inline constexpr QLatin1StringView neverSaveLogins{"neverSaveLogins"};
inline constexpr QLatin1StringView menuBarIconIntroduced2{"menuBarIconIntroduced2"};
inline constexpr QLatin1StringView appleLanguages{"AppleLanguages"};
inline constexpr QLatin1StringView browserDarkPages{"browserDarkPages"};
inline constexpr QLatin1StringView statusItemVisibleCC{"NSStatusItem VisibleCC Item-0"};
inline constexpr QLatin1StringView statusItemVisible{"NSStatusItem Visible Item-0"};
inline constexpr QLatin1StringView aboutShownAtLaunch{"aboutShownAtLaunch"};
inline constexpr QLatin1StringView componentCheckDone{"componentCheckDone"};
} // namespace SettingsKey

// Typed access to the settings. Nothing is cached: every reader reads the
// store when it is called. Every function takes the store it works on; the
// application's is the default.
namespace Settings {

// The number of registered keys.
inline constexpr int registeredKeyCount = 33;

// Registers the defaults of the 33 keys, then runs the one-time migration
// that shows the menu-bar status item again. Call before anything reads a key.
void registerDefaults(UserDefaults &defaults = UserDefaults::standard());

// The key under which a setting enumeration is stored.
template<typename E>
QLatin1StringView keyOf();
template<> inline QLatin1StringView keyOf<QualityPreset>() { return SettingsKey::quality; }
template<> inline QLatin1StringView keyOf<VideoContainer>() { return SettingsKey::container; }
template<> inline QLatin1StringView keyOf<AudioFormat>() { return SettingsKey::audioFormat; }
template<> inline QLatin1StringView keyOf<SubtitleMode>() { return SettingsKey::subtitleMode; }
template<> inline QLatin1StringView keyOf<SubfolderStyle>() { return SettingsKey::subfolderStyle; }
template<> inline QLatin1StringView keyOf<FileNameStyle>() { return SettingsKey::fileNameStyle; }
template<> inline QLatin1StringView keyOf<AV1Conversion>() { return SettingsKey::av1Conversion; }
template<> inline QLatin1StringView keyOf<AV1KeepOriginal>() { return SettingsKey::av1KeepOriginal; }
template<> inline QLatin1StringView keyOf<AudioLanguageMode>() { return SettingsKey::audioLanguageMode; }

// The case stored under the enumeration's key; a missing text, or one that
// names no case (letter case counts), gives the first case.
template<typename E>
E current(const UserDefaults &defaults = UserDefaults::standard())
{
    const std::optional<QString> text = defaults.string(keyOf<E>());
    return fromRawValue<E>(text.value_or(QString())).value_or(firstCase<E>());
}

// Stores the case's name under the enumeration's key.
template<typename E>
void setCurrent(E value, UserDefaults &defaults = UserDefaults::standard())
{
    defaults.setString(keyOf<E>(), rawValue(value));
}

// "audioLanguageMode" holds "preferred".
bool usesPreferredAudioLanguages(const UserDefaults &defaults = UserDefaults::standard());

// The language the application prefers, "it" or "en": the language of its
// interface (interfaceLanguage), so that the defaults of the audio and
// subtitle languages follow the same choice and the same fallback (Italian
// for a system in neither language, the C locale included).
QString preferredLocalization(const UserDefaults &defaults = UserDefaults::standard());
QString preferredLocalization(const UserDefaults &defaults, const QStringList &systemLanguages);
bool prefersItalian(const UserDefaults &defaults = UserDefaults::standard());

// The text of "subtitleLanguages"; "it,en" or "en" when there is none.
QString preferredSubtitleLanguages(const UserDefaults &defaults = UserDefaults::standard());
// languageList of "audioLanguages" ("it" or "en" when there is none).
QStringList preferredAudioLanguages(const UserDefaults &defaults = UserDefaults::standard());

// The stepper's bounds for the speed limit, in megabytes per second. A typed
// value is kept as typed, outside them too; 0 stands for no limit.
inline constexpr double minimumSpeedLimitMB = 0.5;
inline constexpr double maximumSpeedLimitMB = 500.0;
// The most kilobytes per second handed to the engine, for an absurd stored
// number (no line reaches it).
inline constexpr qint64 maximumSpeedLimitKilobytes = 1'000'000'000'000;
// Megabytes per second, when the limit is on and the stored value is a
// number above 0; none otherwise. The downloads read it through
// NetworkSettings::current().
std::optional<double> speedLimit(const UserDefaults &defaults);
// A limit in megabytes per second as the engine takes it: the value times
// 1024, rounded to the nearest whole kilobyte (halves away from zero), at
// least 1 and at most maximumSpeedLimitKilobytes. The one rounding of the
// limit; `megabytes` is above 0.
qint64 speedLimitKilobytes(double megabytes);
// The proxy text trimmed of spaces and tabs; empty when none. The downloads
// and the analyses read it through NetworkSettings::current().
QString proxySetting(const UserDefaults &defaults);
std::optional<QDateTime> lastEngineUpdateCheckDate(const UserDefaults &defaults = UserDefaults::standard());

// The language chosen in the settings: the base of the first entry of the
// stored "AppleLanguages" ("it", "en", else system).
AppLanguage currentAppLanguage(const UserDefaults &defaults = UserDefaults::standard());
// The language of the interface, "it" or "en": the one chosen in the
// settings, else the first of the system's interface languages that the
// application offers, else Italian (the language its texts are written in;
// also under the C locale, which names no language). The names of
// languages and their order follow it.
QString interfaceLanguage(const UserDefaults &defaults = UserDefaults::standard());
// The same for a choice and a list of system languages (QLocale::uiLanguages).
QString interfaceLanguage(AppLanguage choice, const QStringList &systemLanguages);
// Stores ["it"] or ["en"] under "AppleLanguages", or removes it for system.
// It takes effect when the application is started again.
void applyAppLanguage(AppLanguage language, UserDefaults &defaults = UserDefaults::standard());

// Stores the current time under "firstUse" when it holds 0 or nothing.
void recordFirstUse(UserDefaults &defaults = UserDefaults::standard());
// The host names stored under "neverSaveLogins".
QSet<QString> neverSaveLogins(const UserDefaults &defaults = UserDefaults::standard());
// Stores the host names under "neverSaveLogins", sorted.
void setNeverSaveLogins(const QSet<QString> &hosts, UserDefaults &defaults = UserDefaults::standard());

// The quality for video downloads: the quality setting unless it is audio
// only, else the remembered "lastVideoQuality" (best when that is audio
// only, missing or unknown).
QualityPreset effectiveVideoQuality(const UserDefaults &defaults = UserDefaults::standard());
// Every quality but audioOnly, in order.
QList<QualityPreset> videoCases();

// The subfolder of the destination for a candidate under a style, or none.
std::optional<QString> folderName(SubfolderStyle style, const MediaCandidate &candidate);
// The file name without extension for a title (and uploader) under a style.
QString baseName(FileNameStyle style, const QString &title, const std::optional<QString> &uploader);

// The user's Downloads folder ("~/Downloads" when the desktop names none).
QUrl defaultDownloadsFolder();
// A folder location made from a file path as it stands.
QUrl folderURL(const QString &path);

// The comma-separated codes of a text, trimmed, without empty pieces and
// without repeats (compared without letter case; the first form wins).
QStringList languageList(const QString &text);
// 1 to 16 characters, each an ASCII letter, an ASCII digit or "-".
bool isValidLanguageCode(const QString &code);

} // namespace Settings
