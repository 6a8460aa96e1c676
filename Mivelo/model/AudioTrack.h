#pragma once

#include "base/JsonTree.h"
#include "base/Enumeration.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace StoredJson {
class Writer;
}

// One audio language of a media candidate. Identity: `code`.
struct AudioTrack
{
    enum class Kind {
        original,   // the language the video was made in
        dubbed,     // a dubbing
        autoDubbed, // a machine-translated dubbing
        unknown,
    };

    QString code; // may end in "-orig", which marks the original language
    Kind kind = Kind::unknown;

    QString identity() const { return code; }

    // The track's title in lists, in the user's current language, such as
    // "Inglese (doppiato)".
    QString displayName() const;

    // The name of the code's language in the user's current language, its
    // first letter upper-cased, followed by " (originale)" when the code ends
    // in "-orig" ("en-orig" gives "Inglese (originale)"); the code itself when
    // the locale data has no name for it.
    static QString languageTitle(const QString &code);

    // The base language of a code: its first non-empty piece between "-",
    // lower-cased ("pt-BR" gives "pt", "-de" gives "de").
    static QString baseLanguage(const QString &code);

    // The track to preselect: for the first preferred language that has
    // matching tracks (by base language, however its code is written:
    // LanguageCode::matches()), the best of them by kind (original,
    // dubbed, unknown, machine-translated); machine-translated dubbings only
    // when `allowAutoDubbed`. Nothing when no language matches.
    static std::optional<AudioTrack> preferredTrack(const QList<AudioTrack> &tracks,
                                                    const QStringList &languages,
                                                    bool allowAutoDubbed);

    bool operator==(const AudioTrack &other) const = default;

    // The stored form: written to a list file, or as a JSON object.
    void write(StoredJson::Writer &writer) const;
    QJsonObject toJson() const;
    static std::optional<AudioTrack> fromJson(const QJsonValue &value);
    static AudioTrack readJson(const JsonTree::Value &value); // throws StoredJson::ReadError
};

template<>
struct EnumerationCases<AudioTrack::Kind> {
    static constexpr const char *context = "AudioTrack";
    static constexpr EnumerationCase<AudioTrack::Kind> cases[] = {
        {AudioTrack::Kind::original, "original"},
        {AudioTrack::Kind::dubbed, "dubbed"},
        {AudioTrack::Kind::autoDubbed, "autoDubbed"},
        {AudioTrack::Kind::unknown, "unknown"},
    };
};

size_t qHash(const AudioTrack &track, size_t seed = 0);

// The name of a language identifier ("pt-BR") in the interface's language
// (interfaceLanguage()), or nothing when the locale data has no name for its
// language.
std::optional<QString> localizedLanguageName(const QString &identifier);
