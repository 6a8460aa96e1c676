#pragma once

#include "base/Enumeration.h"

#include <QString>

// The enumerations of the settings. Each case is stored as its name (rawValue);
// label() is the text pickers show (the labels that are not marked for
// translation are shown as they are). Cases are listed in the order pickers offer them.

// The quality asked for.
enum class QualityPreset {
    best,
    p2160,
    p1440,
    p1080,
    p720,
    p480,
    audioOnly,
};

template<>
struct EnumerationCases<QualityPreset> {
    static constexpr const char *context = "QualityPreset";
    static constexpr EnumerationCase<QualityPreset> cases[] = {
        {QualityPreset::best, "best", QT_TRANSLATE_NOOP("QualityPreset", "Migliore disponibile")},
        {QualityPreset::p2160, "p2160", "4K (2160p)"},
        {QualityPreset::p1440, "p1440", "1440p"},
        {QualityPreset::p1080, "p1080", "1080p"},
        {QualityPreset::p720, "p720", "720p"},
        {QualityPreset::p480, "p480", "480p"},
        {QualityPreset::audioOnly, "audioOnly", QT_TRANSLATE_NOOP("QualityPreset", "Solo audio")},
    };
};

// Container of the result.
enum class VideoContainer {
    mp4,
    mkv,
    original,
};

template<>
struct EnumerationCases<VideoContainer> {
    static constexpr const char *context = "VideoContainer";
    static constexpr EnumerationCase<VideoContainer> cases[] = {
        {VideoContainer::mp4, "mp4", "MP4"},
        {VideoContainer::mkv, "mkv", "MKV"},
        {VideoContainer::original, "original", QT_TRANSLATE_NOOP("VideoContainer", "Originale")},
    };
};

// Format of an audio-only result.
enum class AudioFormat {
    m4a,
    mp3,
    opus,
    original,
};

template<>
struct EnumerationCases<AudioFormat> {
    static constexpr const char *context = "AudioFormat";
    static constexpr EnumerationCase<AudioFormat> cases[] = {
        {AudioFormat::m4a, "m4a", "M4A (AAC)"},
        {AudioFormat::mp3, "mp3", "MP3"},
        {AudioFormat::opus, "opus", "Opus"},
        {AudioFormat::original, "original", QT_TRANSLATE_NOOP("AudioFormat", "Originale")},
    };
};

// Where subtitles go.
enum class SubtitleMode {
    embed,
    separate,
};

template<>
struct EnumerationCases<SubtitleMode> {
    static constexpr const char *context = "SubtitleMode";
    static constexpr EnumerationCase<SubtitleMode> cases[] = {
        {SubtitleMode::embed, "embed", QT_TRANSLATE_NOOP("SubtitleMode", "Incorporati nel video")},
        {SubtitleMode::separate, "separate", QT_TRANSLATE_NOOP("SubtitleMode", "File .srt separati")},
    };
};

// The subfolder of the destination a download goes into.
enum class SubfolderStyle {
    none,
    site,
    uploader,
    playlist,
};

template<>
struct EnumerationCases<SubfolderStyle> {
    static constexpr const char *context = "SubfolderStyle";
    static constexpr EnumerationCase<SubfolderStyle> cases[] = {
        {SubfolderStyle::none, "none", QT_TRANSLATE_NOOP("SubfolderStyle", "Nessuna")},
        {SubfolderStyle::site, "site", QT_TRANSLATE_NOOP("SubfolderStyle", "Una per sito")},
        {SubfolderStyle::uploader, "uploader", QT_TRANSLATE_NOOP("SubfolderStyle", "Una per autore o canale")},
        {SubfolderStyle::playlist, "playlist", QT_TRANSLATE_NOOP("SubfolderStyle", "Una per playlist")},
    };
};

// How finished files are named.
enum class FileNameStyle {
    title,
    uploaderTitle,
    dateTitle,
    titleID,
};

template<>
struct EnumerationCases<FileNameStyle> {
    static constexpr const char *context = "FileNameStyle";
    static constexpr EnumerationCase<FileNameStyle> cases[] = {
        {FileNameStyle::title, "title", QT_TRANSLATE_NOOP("FileNameStyle", "Titolo")},
        {FileNameStyle::uploaderTitle, "uploaderTitle", QT_TRANSLATE_NOOP("FileNameStyle", "Autore – Titolo")},
        {FileNameStyle::dateTitle, "dateTitle", QT_TRANSLATE_NOOP("FileNameStyle", "Data – Titolo")},
        {FileNameStyle::titleID, "titleID", QT_TRANSLATE_NOOP("FileNameStyle", "Titolo [ID]")},
    };
};

// Whether downloaded videos that common players cannot play are converted to HEVC.
enum class AV1Conversion {
    ask,
    always,
    never,
};

template<>
struct EnumerationCases<AV1Conversion> {
    static constexpr const char *context = "AV1Conversion";
    static constexpr EnumerationCase<AV1Conversion> cases[] = {
        {AV1Conversion::ask, "ask", QT_TRANSLATE_NOOP("AV1Conversion", "Chiedi ogni volta")},
        {AV1Conversion::always, "always", QT_TRANSLATE_NOOP("AV1Conversion", "Sempre")},
        {AV1Conversion::never, "never", QT_TRANSLATE_NOOP("AV1Conversion", "Mai")},
    };
};

// Whether the original is deleted after a conversion (the label answers that question).
enum class AV1KeepOriginal { // "delete" is spelt delete_ (a C++ keyword)
    ask,
    delete_,
    keep,
};

template<>
struct EnumerationCases<AV1KeepOriginal> {
    static constexpr const char *context = "AV1KeepOriginal";
    static constexpr EnumerationCase<AV1KeepOriginal> cases[] = {
        {AV1KeepOriginal::ask, "ask", QT_TRANSLATE_NOOP("AV1KeepOriginal", "Chiedi ogni volta")},
        {AV1KeepOriginal::delete_, "delete", QT_TRANSLATE_NOOP("AV1KeepOriginal", "Sì")},
        {AV1KeepOriginal::keep, "keep", QT_TRANSLATE_NOOP("AV1KeepOriginal", "No")},
    };
};

// Which audio language is downloaded.
enum class AudioLanguageMode {
    original,
    preferred,
};

template<>
struct EnumerationCases<AudioLanguageMode> {
    static constexpr const char *context = "AudioLanguageMode";
    static constexpr EnumerationCase<AudioLanguageMode> cases[] = {
        {AudioLanguageMode::original, "original", QT_TRANSLATE_NOOP("AudioLanguageMode", "Lingua originale")},
        {AudioLanguageMode::preferred, "preferred", QT_TRANSLATE_NOOP("AudioLanguageMode", "Lingue preferite")},
    };
};

// The interface language.
enum class AppLanguage {
    system,
    it,
    en,
};

template<>
struct EnumerationCases<AppLanguage> {
    static constexpr const char *context = "AppLanguage";
    static constexpr EnumerationCase<AppLanguage> cases[] = {
        {AppLanguage::system, "system", QT_TRANSLATE_NOOP("AppLanguage", "Lingua del sistema")},
        {AppLanguage::it, "it", "Italiano"},
        {AppLanguage::en, "en", "English"},
    };
};
