#pragma once

#include "model/Enumeration.h"

#include <QString>

// The enumerations of the settings. Each case is stored as its name (rawValue);
// label() is the text pickers show. Cases are listed in the order pickers offer them.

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
struct EnumerationNames<QualityPreset> {
    static constexpr std::pair<QualityPreset, const char *> cases[] = {
        {QualityPreset::best, "best"},
        {QualityPreset::p2160, "p2160"},
        {QualityPreset::p1440, "p1440"},
        {QualityPreset::p1080, "p1080"},
        {QualityPreset::p720, "p720"},
        {QualityPreset::p480, "p480"},
        {QualityPreset::audioOnly, "audioOnly"},
    };
};

QString label(QualityPreset value);

// Container of the result.
enum class VideoContainer {
    mp4,
    mkv,
    original,
};

template<>
struct EnumerationNames<VideoContainer> {
    static constexpr std::pair<VideoContainer, const char *> cases[] = {
        {VideoContainer::mp4, "mp4"},
        {VideoContainer::mkv, "mkv"},
        {VideoContainer::original, "original"},
    };
};

QString label(VideoContainer value);

// Format of an audio-only result.
enum class AudioFormat {
    m4a,
    mp3,
    opus,
    original,
};

template<>
struct EnumerationNames<AudioFormat> {
    static constexpr std::pair<AudioFormat, const char *> cases[] = {
        {AudioFormat::m4a, "m4a"},
        {AudioFormat::mp3, "mp3"},
        {AudioFormat::opus, "opus"},
        {AudioFormat::original, "original"},
    };
};

QString label(AudioFormat value);

// Where subtitles go.
enum class SubtitleMode {
    embed,
    separate,
};

template<>
struct EnumerationNames<SubtitleMode> {
    static constexpr std::pair<SubtitleMode, const char *> cases[] = {
        {SubtitleMode::embed, "embed"},
        {SubtitleMode::separate, "separate"},
    };
};

QString label(SubtitleMode value);

// The subfolder of the destination a download goes into.
enum class SubfolderStyle {
    none,
    site,
    uploader,
    playlist,
};

template<>
struct EnumerationNames<SubfolderStyle> {
    static constexpr std::pair<SubfolderStyle, const char *> cases[] = {
        {SubfolderStyle::none, "none"},
        {SubfolderStyle::site, "site"},
        {SubfolderStyle::uploader, "uploader"},
        {SubfolderStyle::playlist, "playlist"},
    };
};

QString label(SubfolderStyle value);

// How finished files are named.
enum class FileNameStyle {
    title,
    uploaderTitle,
    dateTitle,
    titleID,
};

template<>
struct EnumerationNames<FileNameStyle> {
    static constexpr std::pair<FileNameStyle, const char *> cases[] = {
        {FileNameStyle::title, "title"},
        {FileNameStyle::uploaderTitle, "uploaderTitle"},
        {FileNameStyle::dateTitle, "dateTitle"},
        {FileNameStyle::titleID, "titleID"},
    };
};

QString label(FileNameStyle value);

// Whether downloaded videos that common players cannot play are converted to HEVC.
enum class AV1Conversion {
    ask,
    always,
    never,
};

template<>
struct EnumerationNames<AV1Conversion> {
    static constexpr std::pair<AV1Conversion, const char *> cases[] = {
        {AV1Conversion::ask, "ask"},
        {AV1Conversion::always, "always"},
        {AV1Conversion::never, "never"},
    };
};

QString label(AV1Conversion value);

// Whether the original is deleted after a conversion (the label answers that question).
enum class AV1KeepOriginal { // "delete" is spelt delete_ (a C++ keyword)
    ask,
    delete_,
    keep,
};

template<>
struct EnumerationNames<AV1KeepOriginal> {
    static constexpr std::pair<AV1KeepOriginal, const char *> cases[] = {
        {AV1KeepOriginal::ask, "ask"},
        {AV1KeepOriginal::delete_, "delete"},
        {AV1KeepOriginal::keep, "keep"},
    };
};

QString label(AV1KeepOriginal value);

// Which audio language is downloaded.
enum class AudioLanguageMode {
    original,
    preferred,
};

template<>
struct EnumerationNames<AudioLanguageMode> {
    static constexpr std::pair<AudioLanguageMode, const char *> cases[] = {
        {AudioLanguageMode::original, "original"},
        {AudioLanguageMode::preferred, "preferred"},
    };
};

QString label(AudioLanguageMode value);

// The interface language.
enum class AppLanguage {
    system,
    it,
    en,
};

template<>
struct EnumerationNames<AppLanguage> {
    static constexpr std::pair<AppLanguage, const char *> cases[] = {
        {AppLanguage::system, "system"},
        {AppLanguage::it, "it"},
        {AppLanguage::en, "en"},
    };
};

QString label(AppLanguage value);
