#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The page scanner's finders. Each one gives exactly what its expression below
// gives when run over the text case-insensitively with Unicode classes (the
// matches in text order, non-overlapping, each search resuming after the
// previous match), but by hand-written scanning whose time grows linearly with
// the text: a backtracking engine needs quadratic time for some of them on
// hostile pages (8 MB of "http://a.a.a." without a delimiter, thousands of
// "<meta" without a ">"). The views they return point into the given text.
namespace PageCodePatterns {

// "<title[^>]*>([\s\S]*?)</title>", first match: the text of group 1.
inline constexpr QLatin1StringView titleExpression{"<title[^>]*>([\\s\\S]*?)</title>"};
inline constexpr QLatin1StringView metaExpression{"<meta\\b[^>]*>"};
inline constexpr QLatin1StringView mediaElementExpression{"<(?:video|audio|source)\\b[^>]*>"};
inline constexpr QLatin1StringView anchorExpression{"<a\\b[^>]*>"};
inline constexpr QLatin1StringView iframeExpression{"<iframe\\b[^>]*>"};
inline constexpr QLatin1StringView trackExpression{"<track\\b[^>]*>"};

// The tags of a page, each as its whole text from "<" to the first ">".
struct Tags {
    std::optional<QStringView> title;  // group 1 of titleExpression
    QList<QStringView> meta;           // matches of metaExpression
    QList<QStringView> mediaElements;  // matches of mediaElementExpression
    // For each of mediaElements, the index of the video or audio element it
    // belongs to: its own for a video or audio tag; for a source tag, the
    // last video or audio tag before it that no "</video" or "</audio"
    // closed; -1 for a source tag outside any.
    QList<qsizetype> mediaOwners;
    QList<QStringView> anchors;        // matches of anchorExpression
    QList<QStringView> iframes;        // matches of iframeExpression
    QList<QStringView> tracks;         // matches of trackExpression
};

// All six in one pass over the text.
Tags tags(QStringView text);

// Group 1 of "\"(?:key1|key2|...)\"\s*:\s*\"([^\"]+)\"" for each match: the
// values of JSON members with one of the keys (given in lower case).
QList<QStringView> jsonMemberValues(QStringView text, const QList<QLatin1StringView> &keys);
// The same for several lists of keys at once, each searched on its own: one
// list of values per list of keys.
QList<QList<QStringView>> jsonMemberValues(QStringView text, const QList<QList<QLatin1StringView>> &keyGroups);
// The expression jsonMemberValues() stands for, with the keys in the given order.
QString jsonMemberExpression(const QList<QLatin1StringView> &keys);

// The extensions of media files and manifests, sorted: aac, flac, ..., webm.
const QStringList &mediaExtensions();
// Absolute http and https addresses, also with JSON-escaped slashes, that end
// in a dot and a media extension, may carry a query, and stand before a quote,
// an apostrophe, white space, "<", ">", ")", "]", "}", ",", "\" or the end.
QList<QStringView> bareMediaAddresses(QStringView text);
// Whether the text holds a dot followed by a media extension (without regard to case).
bool containsMediaExtension(QStringView text);
// The expression bareMediaAddresses() stands for (group 0).
const QString &bareMediaAddressExpression();

// The value of the attribute in a tag's text, as the first match of
// "\s" + name + "\s*=\s*(?:\"([^\"]*)\"|'([^']*)'|([^\s>]+))" gives it (the
// first of the three groups that took part); nothing without a match.
std::optional<QStringView> attribute(QStringView name, QStringView tag);
// The expression attribute() stands for.
QString attributeExpression(const QString &name);

// An address taken from JSON or script code, with its escapes undone: "\/",
// "\\", "\"", "\'" and "\uXXXX" (a pair of surrogate escapes is its one
// character), layer after layer, so that JSON written inside a script's
// string ("https:\\/\\/...") reads as the address it encodes. Nothing when
// an escape names no character (a lone surrogate) or a backslash is left:
// such a text is no address.
std::optional<QString> jsonUnescaped(QString text);
// Whether the text holds "\u" (the start of an escape that jsonUnescaped()
// may turn into any character).
bool hasUnicodeEscape(QStringView text);

// One entry of a player's list of sources (JW Player's, Video.js's, Plyr's,
// Flowplayer's "sources", or a "qualities" or "renditions" list): the texts
// of its members, as written (still escaped), empty when absent.
struct PlayerSource {
    QString address; // "file", "src" or "url"
    QString type;    // "type"
    QString label;   // "label", else "title", else "quality"
    // What the entry says of its picture, in this order of trust: "res",
    // "height", "size", "label", "quality", "title" (those present).
    QStringList heightTexts;

    friend bool operator==(const PlayerSource &, const PlayerSource &) = default;
};
// The lists of sources that players' configurations in script code give,
// each list one video in the qualities it offers, in text order. A list is
// an array after the key ("sources: [", "\"sources\":[") of objects or of
// address strings; an array that is not of that shape is skipped. Reading is
// bounded: each list is read at most up to maxPlayerListLength characters.
QList<QList<PlayerSource>> playerSourceLists(QStringView text);
inline constexpr qsizetype maxPlayerListLength = 65'536;

} // namespace PageCodePatterns
