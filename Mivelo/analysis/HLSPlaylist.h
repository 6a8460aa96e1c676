#pragma once

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Reads the text of an HLS playlist: the attribute lists of its tags, the
// variant streams of a master playlist and the languages of its subtitle
// renditions. Pure functions without network work (callers fetch the text),
// callable from any thread; none of them fails.
namespace HLSPlaylist {

// One variant stream of a master playlist.
struct Variant {
    QUrl url;                             // the URI line after the tag, made absolute (http or https)
    std::optional<qint64> bandwidth;      // BANDWIDTH, bits per second
    std::optional<qint64> width;          // RESOLUTION, before the "x"
    std::optional<qint64> height;         // RESOLUTION, after the "x"
    std::optional<QString> codecs;        // CODECS as written, without its quotes
    std::optional<qint64> averageBandwidth; // AVERAGE-BANDWIDTH, else AVERAGE_BANDWIDTH
    std::optional<QString> audioGroup;    // AUDIO: the group of renditions that holds its sound

    friend bool operator==(const Variant &, const Variant &) = default;
};

// One audio rendition of a master playlist (an "#EXT-X-MEDIA" of TYPE AUDIO).
struct AudioRendition {
    QString group;                  // GROUP-ID
    // URI, made absolute (http or https); none when the rendition has no
    // URI: its sound is the one inside the variants of its group.
    std::optional<QUrl> url;
    std::optional<QString> language; // LANGUAGE
    std::optional<QString> name;    // NAME
    bool isDefault = false;         // DEFAULT=YES
    bool isAutoSelect = false;      // AUTOSELECT=YES

    friend bool operator==(const AudioRendition &, const AudioRendition &) = default;
};

// The audio renditions, in playlist order: those with a playlist of their
// own, and those whose sound is in the variants (no URI). A rendition whose
// URI forms no http or https address is left out.
QList<AudioRendition> audioRenditions(const QString &text, const QUrl &playlistURL);

// The rendition of a variant's audio group that plays with it for a
// listener of `languages` (codes such as "de", most wanted first): among
// the group's renditions in the first of those languages it has ("de" also
// takes "de-AT", "deu" and "ger": LanguageCode::matches()), the default one
// (DEFAULT=YES), else the one a player picks by itself (AUTOSELECT=YES,
// not an audio description that must be asked for), else the first; with
// none of those languages, the group's default (DEFAULT=YES, else its
// first rendition). The sound is kept apart from the variant's picture
// only when that rendition has a URL; without one it is the variant's own.
// None when the variant names no audio group or the master lists no
// rendition of it.
std::optional<AudioRendition> groupSound(const Variant &variant, const QList<AudioRendition> &renditions,
                                         const QStringList &languages = {});

// Whether the variant carries only sound: its CODECS name audio codecs
// and no video codec.
bool isAudioOnly(const Variant &variant);

// Whether the variant has no sound at all: its CODECS name no audio codec
// and it names no audio group. A variant without CODECS may have sound.
bool isSilent(const Variant &variant);

size_t qHash(const Variant &variant, size_t seed = 0);

// The attributes of an attribute list ("NAME=value,NAME="quoted, value""),
// names and values case-sensitive; a name met again takes the later value.
QHash<QString, QString> attributes(QStringView list);

// The variant streams of a master playlist, best first (by height, then by
// bandwidth, both descending; ties keep the playlist's order). Relative URIs
// are resolved against the playlist's address; a URI that forms no http or
// https address drops its variant. Empty for a text without "#EXTM3U" and for
// a media playlist.
QList<Variant> variants(const QString &text, const QUrl &playlistURL);

// The languages of the subtitle renditions ("EN" for "en-US"; the NAME when
// there is no LANGUAGE), upper-cased, each once, in playlist order.
QStringList subtitles(const QString &text);

// The playlist's lines: split at every kind of line break, empty lines
// dropped, spaces and tabs trimmed at both ends.
QList<QStringView> lines(QStringView text);

} // namespace HLSPlaylist
