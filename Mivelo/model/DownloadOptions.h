#pragma once

#include "base/JsonTree.h"
#include "model/SettingEnumerations.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace StoredJson {
class Writer;
}

class UserDefaults;

// The choices of one download: built from the settings (current()) or by the
// add sheet, changed by the add sheet and the queue, and stored inside every
// download record. Fields ending in "Value" override a setting for this
// download; absent means the setting decides.
struct DownloadOptions
{
    QualityPreset quality = QualityPreset::best;
    VideoContainer container = VideoContainer::mp4;
    AudioFormat audioFormat = AudioFormat::m4a;
    bool preferCompatibleCodecs = true; // prefer H.264 and AAC
    bool downloadSubtitles = false;
    QString subtitleLanguages;          // comma-separated, as the engine takes them
    bool embedMetadata = true;          // metadata, chapters and thumbnail
    // An engine format identifier, "audio", "height:" and a number, or a media address.
    std::optional<QString> formatID;
    std::optional<SubtitleMode> subtitleModeValue;
    std::optional<bool> includeAutomaticSubtitlesValue;
    std::optional<bool> convertAV1Value;  // convert without asking (true) or never (false)
    std::optional<bool> keepOriginalValue;
    std::optional<QString> destinationPath; // absent or empty: the download folder
    std::optional<QString> audioLanguageValue;    // one audio language chosen for this download
    std::optional<QStringList> audioLanguagesValue; // preferred audio languages, in order
    std::optional<bool> includeAutoDubbedAudioValue; // absent counts as allowed

    SubtitleMode subtitleMode() const { return subtitleModeValue.value_or(SubtitleMode::embed); }
    void setSubtitleMode(SubtitleMode mode) { subtitleModeValue = mode; }

    bool operator==(const DownloadOptions &other) const = default;

    // The options the settings give now.
    static DownloadOptions current(const UserDefaults &defaults);
    static DownloadOptions current();

    // The download folder of the settings: "destinationPath" when it is not
    // empty, else the Downloads folder.
    static QUrl downloadFolder(const UserDefaults &defaults);
    static QUrl downloadFolder();

    // The folder of this download: its own destinationPath when that is not
    // empty, else the download folder of the settings.
    QUrl destinationURL(const UserDefaults &defaults) const;
    QUrl destinationURL() const;

    // The selectors of the engine's audio format selection, never empty,
    // always ending with "ba". A preferred language is asked for in each
    // way a stream may write it (LanguageCode::spellings(): "de", "deu",
    // "ger"), the code as written first.
    QStringList audioSelectors() const;
    // The audio languages this download asks for, most wanted first: the
    // one chosen for it, else the preferred ones; only valid codes.
    QStringList audioLanguageCodes() const;

    // The stored form: written to a list file, or as a JSON object.
    void write(StoredJson::Writer &writer) const;
    QJsonObject toJson() const;
    static std::optional<DownloadOptions> fromJson(const QJsonValue &value);
    static DownloadOptions readJson(const JsonTree::Value &value); // throws StoredJson::ReadError
};

size_t qHash(const DownloadOptions &options, size_t seed = 0);
