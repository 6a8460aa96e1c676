/*
 * Turns the JSON that yt-dlp prints about a page into the application's media candidates, and
 * tells from its error output why it found none. readDocument() comes first: it makes the output
 * an object or throws, and parse() then reads that object in one of three ways, as a generic list
 * of page videos, as a playlist, or as a single video. The single video takes its choices of
 * quality, sound and subtitles from formats(), audioTracks() and subtitles(). The small readers at
 * the top check the JSON type of what they read, so a value of the wrong type counts as absent and
 * does not stop the parse. No state is kept between calls beyond constant tables.
 */
#include "analysis/YTDLPExtractor.h"

#include "analysis/HTMLMediaScanner.h"
#include "download/EngineReading.h"
#include "model/Settings.h"

#include <QCollator>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtNumeric>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// What the engine writes for a codec when the format lacks that stream. A format without the key
// is a different case: an empty optional never equals this text, so "not told" and "none" stay
// apart in the comparisons below.
const QString noneCodec = QStringLiteral("none");

// --- Values as read ---------------------------------------------------------

std::optional<QString> text(const QJsonObject &object, QLatin1StringView key)
{
    // A missing key gives an undefined value, which is no string, so it ends as nothing. An empty
    // string is a string and comes back as present; callers that mind test for it.
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// A JSON number with a whole value that fits an int.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    // 1080 and 1080.0 both give 1080, while 29.97 gives nothing rather than 29. The range is
    // tested before the cast, because converting a double that does not fit an int is undefined.
    const std::optional<double> number = YTDLPExtractor::number(value);
    if (!number || std::trunc(*number) != *number || *number < std::numeric_limits<int>::min()
        || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

// A picture height: a whole number above 0.
std::optional<int> pictureHeight(const QJsonValue &value)
{
    const std::optional<int> height = wholeNumber(value);
    return height && *height > 0 ? height : std::nullopt;
}

// A duration: a number of seconds, 0 or more.
std::optional<double> duration(const QJsonValue &value)
{
    const std::optional<double> seconds = YTDLPExtractor::number(value);
    return seconds && *seconds >= 0 ? seconds : std::nullopt;
}

// An array whose elements are all objects.
std::optional<QJsonArray> objectList(const QJsonValue &value)
{
    // One element that is no object refuses the whole list. An empty array passes, so a caller
    // that takes an element must test for emptiness first, as thumbnail() does.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isObject(); }))
        return std::nullopt;
    return array;
}

// An object whose every value is a list of objects.
std::optional<QJsonObject> mapOfLists(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // A single value that is not a list of objects refuses the whole map, so a caller can use
    // toArray() on what it gets without testing again.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!objectList(it.value()))
            return std::nullopt;
    }
    return object;
}

// The http or https address a text of the document names, relative texts
// resolved against the page.
std::optional<QUrl> address(const std::optional<QString> &raw, const QUrl &page)
{
    if (!raw)
        return std::nullopt;
    const QString trimmed = raw->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Strict mode refuses a malformed text, where the tolerant mode would try to mend it into some
    // other address.
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // On a page at /a/page.html the text "clip.mp4" becomes /a/clip.mp4 of the same host. A text
    // starting with "//" is relative too and takes the page's scheme.
    if (url.isRelative())
        url = page.resolved(url);
    // Tested after resolving, since a relative text has its scheme and host only then. This also
    // refuses relative texts when the page itself is not http or https.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> thumbnail(const QJsonObject &object, const QUrl &page)
{
    // The list is consulted whenever "thumbnail" gives no usable address, not just when the key is
    // missing.
    if (std::optional<QUrl> url = address(text(object, QLatin1String("thumbnail")), page))
        return url;
    const std::optional<QJsonArray> thumbnails = objectList(object.value(QLatin1String("thumbnails")));
    if (!thumbnails || thumbnails->isEmpty())
        return std::nullopt;
    // Only the last picture is tried; when its address is unusable the earlier ones are not looked
    // at.
    return address(text(thumbnails->last().toObject(), QLatin1String("url")), page);
}

std::optional<QString> uploader(const QJsonObject &object)
{
    // The channel stands in when "uploader" is missing or no text; an empty "uploader" is still
    // taken as it is.
    if (std::optional<QString> name = text(object, QLatin1String("uploader")))
        return name;
    return text(object, QLatin1String("channel"));
}

// The last non-empty piece of the address's path, "/" for a bare root and
// empty for no path.
QString lastPathComponent(const QUrl &url)
{
    const QString path = url.path();
    // Empty parts are skipped, so "/a/b/" gives "b", just as "/a/b" does.
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        return pieces.last();
    return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
}

// The lower-cased extension of the address's path; nothing when empty.
std::optional<QString> lowerPathExtension(const QUrl &url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot or ending in one has no extension. "a.tar.gz" gives "gz".
    if (dot < 0 || dot == name.size() - 1)
        return std::nullopt;
    return name.mid(dot + 1).toLower();
}

// --- Formats ----------------------------------------------------------------

// A format of sound without picture. A format that does not name its sound
// codec has none, except a rendition of an HLS master without picture: the
// master names it as sound (an "#EXT-X-MEDIA" of TYPE AUDIO), and the engine
// leaves "acodec" out when the master does not give the codec.
bool isAudioOnly(const QJsonObject &format)
{
    // A format that does not mention "vcodec" is not taken for sound: the key must be there and
    // say "none".
    if (text(format, QLatin1String("vcodec")) != noneCodec)
        return false;
    // Both codecs "none" means neither picture nor sound, as for a sheet of preview images, so the
    // answer is no.
    if (const std::optional<QString> acodec = text(format, QLatin1String("acodec")))
        return *acodec != noneCodec;
    // The prefix covers both "m3u8" and "m3u8_native". With no protocol given the empty text fails
    // the test, and the format is not counted as sound.
    return text(format, QLatin1String("protocol")).value_or(QString()).startsWith(QLatin1String("m3u8"));
}

// What the formats of one picture height have in common.
struct HeightEntry
{
    MediaFormat format;
    // A set has no order of its own; heightLabel() puts the names in a fixed one.
    QSet<QString> codecNames;
    // The highest rounded rate among the formats of this height, 0 while none has given one.
    int frameRate = 0;
    bool hdr = false;
    // Kept apart from anyPlain, because one height can have both sorts; the label mentions
    // upscaling only when no plain format exists.
    bool anyUpscaled = false;
    bool anyPlain = false;
};

// Rounds so that broadcast rates read as people know them: 59.94 becomes 60 and 29.97 becomes 30.
// The rounded value is range-checked before the cast, as in wholeNumber().
std::optional<int> roundedFrameRate(const QJsonValue &value)
{
    const std::optional<double> fps = YTDLPExtractor::number(value);
    if (!fps)
        return std::nullopt;
    const double rounded = std::round(*fps); // halves away from zero
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(rounded);
}

// Builds the text of one choice and also fills `codecs`, which formats() stores beside it; the
// list must come in empty, or its old names would appear in the label. For height 2160 at 60
// frames, HDR, with VP9 and AV1, the label is "2160p60 4K HDR · AV1, VP9".
QString heightLabel(const HeightEntry &entry, int height, QStringList *codecs)
{
    QString label = QString::number(height) + QLatin1Char('p');
    // Rates up to 30 are taken as ordinary and left out, which also covers the 0 of an unknown
    // rate.
    if (entry.frameRate > 30)
        label += QString::number(entry.frameRate);
    if (height >= 4320)
        label += QLatin1String(" 8K");
    else if (height >= 2160)
        label += QLatin1String(" 4K");
    if (entry.hdr)
        label += QLatin1String(" HDR");
    // The names must be spelled exactly as codecName() returns them; a name added there and not
    // here would never reach the label.
    for (const char *name : {"AV1", "VP9", "HEVC", "H.264"}) {
        if (entry.codecNames.contains(QLatin1String(name)))
            codecs->append(QLatin1String(name));
    }
    const QString separator = QStringLiteral(" \u00B7 ");
    if (!codecs->isEmpty())
        label += separator + codecs->join(QLatin1String(", "));
    if (entry.anyUpscaled && !entry.anyPlain)
        label += separator + YTDLPExtractor::tr("ricampionato con IA");
    return label;
}

// --- Subtitles and audio ------------------------------------------------------

std::optional<SubtitleTrack> subtitleTrack(const QString &code, const QJsonArray &entries, bool automatic)
{
    // "live_chat" is a replay of chat messages that the engine lists among the subtitles. A
    // language with no files has nothing to offer either.
    if (code == QLatin1String("live_chat") || entries.isEmpty())
        return std::nullopt;
    SubtitleTrack track;
    track.code = code;
    track.isAutomatic = automatic;
    track.name = AudioTrack::languageTitle(code);
    // A title equal to the code says nothing new, so the first non-empty name among the track's
    // files is used. If there is none, the code itself stays as the name.
    if (track.name == code) {
        for (const QJsonValue &entry : entries) {
            const std::optional<QString> name = text(entry.toObject(), QLatin1String("name"));
            if (name && !name->isEmpty()) {
                track.name = *name;
                break;
            }
        }
    }
    return track;
}

// The text with its percent escapes decoded as UTF-8; nothing when an escape
// is malformed or the bytes are not UTF-8.
std::optional<QString> strictlyPercentDecoded(const QString &text)
{
    // Works on bytes, not characters, because one character may be spread over several escapes:
    // "%C3%A8" is two bytes and one letter. A "+" is left as it is.
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.append(bytes[i]);
            continue;
        }
        // The bounds test comes first, so that the two digits are read only when they exist.
        // "100%" and "%4" therefore give nothing.
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
        decoded.append(char(QByteArray(bytes.constData() + i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    // Stateless makes a character cut off at the end an error; otherwise the decoder would hold
    // its bytes back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(decoded);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

// --- The engine's generic readings -------------------------------------------------

bool isGenericKey(const std::optional<QString> &extractorKey)
{
    // A document without a key is not generic, since an empty optional equals neither text.
    return extractorKey == QLatin1String("Generic") || extractorKey == QLatin1String("HTML5MediaEmbed");
}

// The addresses an object's media are fetched from: its "url" and
// "manifest_url", and those of its formats.
QList<WebAddress> namedAddresses(const QJsonObject &object)
{
    // Collects both addresses of an object, unlike wholeMediaAddresses(), which takes one. The
    // result serves to recognise the same video when it is found again by one of its files, so
    // parts of a manifest belong here too.
    QList<WebAddress> addresses;
    const auto add = [&addresses](const QJsonObject &from) {
        for (const char *key : {"url", "manifest_url"}) {
            const std::optional<QString> raw = text(from, QLatin1String(key));
            if (!raw)
                continue;
            const WebAddress address(raw->trimmed());
            if (address.isWeb() && !address.decodedHost().isEmpty() && !addresses.contains(address))
                addresses.append(address);
        }
    };
    add(object);
    // A missing or malformed list of formats adds nothing; the object's own addresses still count.
    for (const QJsonValue &format : objectList(object.value(QLatin1String("formats"))).value_or(QJsonArray()))
        add(format.toObject());
    return addresses;
}

// The name the engine's generic reading gives a page that has no title of
// its own is made from its address: the last piece of the path without
// extension ("watch" for /watch/), or "None" for a bare host, with the
// number of the video after it ("watch (1)").
bool isTitleOfAddress(const QString &title, const QUrl &page)
{
    // Takes off a number at the very end, with its space: "watch (12)" becomes "watch", while
    // "Part (2) of 3" is left whole.
    static const QRegularExpression number(QStringLiteral(" \\(\\d+\\)$"));
    QString name = title;
    name.remove(number);
    name = name.trimmed();
    // The page's address is compared in both spellings, encoded and readable, as the title may
    // hold either.
    if (name.isEmpty() || name == QLatin1String("None") || name == page.toString(QUrl::FullyEncoded)
        || name == page.toString())
        return true;
    QString last = lastPathComponent(page);
    // A bare root has no piece to compare with, and an empty `last` matches no title.
    if (last == QLatin1String("/"))
        last.clear();
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is part of the name and does not start an extension, so ".well" stays
    // whole. For /clips/intro.html the piece is "intro", and the title "intro (2)" counts as made
    // from the address.
    if (dot > 0)
        last.truncate(dot);
    return !last.isEmpty() && name == last;
}

// A generic reading's title: its own, without the "(1)" the engine adds to
// the one video of a page; nothing when it is only made of the address.
std::optional<QString> genericTitle(const std::optional<QString> &title, const QUrl &page, bool numberedSingle)
{
    if (!title || isTitleOfAddress(*title, page))
        return std::nullopt;
    // The suffix has four characters, so "Holiday (1)" becomes "Holiday". It goes only when the
    // caller knows that the video stands alone; among several, the number is what tells them
    // apart.
    if (numberedSingle && title->endsWith(QLatin1String(" (1)")))
        return title->chopped(4);
    return title;
}

// The addresses a reading's media is known by as a whole: of the reading
// and of each of its formats, the playlist or manifest it belongs to when
// there is one, else its own address. A format's own address under a
// manifest is one of its parts (a variant, a sound rendition, a segment).
QList<WebAddress> wholeMediaAddresses(const QJsonObject &object)
{
    QList<WebAddress> addresses;
    const auto add = [&addresses](const QJsonObject &from) {
        // The order of the keys matters here: the manifest is tried first, and the object's own
        // address only when there is no usable manifest.
        for (const char *key : {"manifest_url", "url"}) {
            const std::optional<QString> raw = text(from, QLatin1String(key));
            if (!raw)
                continue;
            const WebAddress address(raw->trimmed());
            if (!address.isWeb() || address.decodedHost().isEmpty())
                continue;
            // Formats of the same master name it again and again; ten variants of one manifest
            // leave one address in the list.
            if (!addresses.contains(address))
                addresses.append(address);
            // Leaves the lambda after the first usable address, duplicate or not, so that a part
            // under a known manifest is never added as well.
            return;
        }
    };
    add(object);
    for (const QJsonValue &format : objectList(object.value(QLatin1String("formats"))).value_or(QJsonArray()))
        add(format.toObject());
    return addresses;
}

// The name of a media file: its last path component without extension.
std::optional<QString> mediaFileName(const QList<WebAddress> &addresses)
{
    // The first address that has a file name decides. The reading's own address stands before
    // those of its formats, so it has precedence.
    for (const WebAddress &address : addresses) {
        QString name = lastPathComponent(address.toUrl());
        if (name.isEmpty() || name == QLatin1String("/"))
            continue;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name.truncate(dot);
        return QUrl::fromPercentEncoding(name.toUtf8());
    }
    return std::nullopt;
}

// --- Playlists -----------------------------------------------------------------

MediaCandidate newCandidate(const QUrl &page)
{
    // The extractor kind is only the starting value; genericEntries() changes it for addresses it
    // recognises as plain media.
    MediaCandidate candidate;
    candidate.pageURL = page;
    candidate.origin = MediaOrigin::ytdlp;
    candidate.kind = MediaKind::extractor;
    return candidate;
}

// Makes one item of a true playlist, without formats or subtitles. The page of the video is
// preferred to "url"; an entry whose chosen text is no web address gives nothing, and parse()
// leaves it out.
std::optional<MediaCandidate> entryCandidate(const QJsonObject &entry, const std::optional<QString> &collection,
                                             const QUrl &page)
{
    std::optional<QString> raw = text(entry, QLatin1String("webpage_url"));
    if (!raw)
        raw = text(entry, QLatin1String("url"));
    const std::optional<QUrl> url = address(raw, page);
    if (!url)
        return std::nullopt;
    MediaCandidate candidate = newCandidate(page);
    candidate.title = text(entry, QLatin1String("title")).value_or(*raw);
    candidate.mediaURL = *url;
    candidate.thumbnailURL = thumbnail(entry, page);
    candidate.duration = duration(entry.value(QLatin1String("duration")));
    candidate.uploader = uploader(entry);
    candidate.collection = collection;
    return candidate;
}

// Reads a page that carries several videos of its own. They are offered as separate findings of
// one page, hence isPlaylist is false although the document calls itself a playlist.
ExtractionResult genericEntries(const QJsonArray &entries, const std::optional<QString> &playlistTitle,
                                const QUrl &page)
{
    ExtractionResult result;
    result.pageURL = page;
    result.pageTitle = playlistTitle;
    result.isPlaylist = false;
    result.extractorKey = QStringLiteral("Generic");
    QSet<QString> seen;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const std::optional<QUrl> url = address(text(entry, QLatin1String("url")), page);
        if (!url)
            continue;
        // Compared after resolving and encoding, so a relative and an absolute text for the same
        // file count once. The first entry wins, with its title and details.
        const QString absolute = url->toString(QUrl::FullyEncoded);
        if (seen.contains(absolute))
            continue;
        seen.insert(absolute);

        MediaCandidate candidate = newCandidate(page);
        candidate.mediaURL = *url;
        // Passes false so that " (1)" stays on a title and keeps it distinct from " (2)". A title
        // made of the address falls back to the page's title, then to the file name.
        if (std::optional<QString> title = genericTitle(text(entry, QLatin1String("title")), page, false))
            candidate.title = *title;
        else if (playlistTitle)
            candidate.title = *playlistTitle;
        else
            candidate.title = lastPathComponent(*url);
        // An entry without "formats" stays of the extractor kind, even when its address looks like
        // a media file.
        if (entry.contains(QLatin1String("formats"))) {
            if (const std::optional<MediaKind> kind = HTMLMediaScanner::classify(*url)) {
                candidate.kind = *kind;
                candidate.fileExtension = text(entry, QLatin1String("ext"));
                if (!candidate.fileExtension)
                    candidate.fileExtension = lowerPathExtension(*url);
            }
        }
        candidate.thumbnailURL = thumbnail(entry, page);
        candidate.duration = duration(entry.value(QLatin1String("duration")));
        candidate.height = pictureHeight(entry.value(QLatin1String("height")));
        // Filed under the candidate's id, which must be that of the candidate appended on the next
        // line.
        result.otherAddresses.insert(candidate.id, namedAddresses(entry));
        result.candidates.append(candidate);
    }
    return result;
}

MediaCandidate singleVideo(const QJsonObject &document, const QUrl &page)
{
    MediaCandidate candidate = newCandidate(page);
    // Falls back from "title" to "fulltitle" to the page's address, so the title is missing only
    // when the document gives an empty one. parse() must therefore not take it for a real title of
    // a generic page.
    candidate.title = text(document, QLatin1String("title"))
                          .value_or(text(document, QLatin1String("fulltitle")).value_or(page.toString(QUrl::FullyEncoded)));
    candidate.mediaURL = address(text(document, QLatin1String("webpage_url")), page).value_or(page);
    candidate.thumbnailURL = thumbnail(document, page);
    candidate.duration = duration(document.value(QLatin1String("duration")));
    candidate.uploader = uploader(document);

    const QJsonArray formatList = objectList(document.value(QLatin1String("formats"))).value_or(QJsonArray());
    candidate.formats = YTDLPExtractor::formats(formatList);
    // Takes the greatest height among the choices; the sound-only choice has none and is passed
    // over.
    for (const MediaFormat &format : std::as_const(candidate.formats)) {
        if (format.height && (!candidate.height || *format.height > *candidate.height))
            candidate.height = format.height;
    }
    // The document's own height counts only when no format gave one.
    if (!candidate.height)
        candidate.height = pictureHeight(document.value(QLatin1String("height")));
    candidate.fileExtension = text(document, QLatin1String("ext"));
    // formats() puts the greatest height first, so this is the size of the best picture, or of the
    // sound when there is no picture.
    if (!candidate.formats.isEmpty())
        candidate.filesize = candidate.formats.constFirst().filesize;
    // Each of the two lists is sorted by itself, so the page's own subtitles stay ahead of the
    // automatic ones.
    candidate.subtitles = YTDLPExtractor::subtitles(document, QStringLiteral("subtitles"), false)
                          + YTDLPExtractor::subtitles(document, QStringLiteral("automatic_captions"), true);
    const QList<AudioTrack> tracks = YTDLPExtractor::audioTracks(formatList);
    // Left unset when there is no choice of language, rather than set to an empty list.
    if (!tracks.isEmpty())
        candidate.audioTracks = tracks;
    return candidate;
}

// The output with the bare words NaN, Infinity and -Infinity outside texts
// replaced by null.
QByteArray withoutNonFiniteWords(const QByteArray &output)
{
    // Python's JSON writer puts out these words for numbers that are not finite; JSON has no such
    // values, and Qt's parser refuses them.
    static const QByteArray words[] = {QByteArrayLiteral("-Infinity"), QByteArrayLiteral("Infinity"),
                                       QByteArrayLiteral("NaN")};
    QByteArray result;
    result.reserve(output.size());
    bool inText = false;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (inText) {
            result.append(c);
            // A backslash is copied together with the character after it, so an escaped quote does
            // not end the text. Without this, a title holding \" followed by NaN would be altered.
            if (c == '\\' && i + 1 < output.size())
                result.append(output[++i]);
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c == '"') {
            inText = true;
            result.append(c);
            continue;
        }
        bool replaced = false;
        for (const QByteArray &word : words) {
            if (QByteArrayView(output).sliced(i).startsWith(word)) {
                result.append("null");
                // One less than the word's length, because the loop's own step passes the last
                // character.
                i += word.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result.append(c);
    }
    return result;
}

} // namespace

// --- Documents -------------------------------------------------------------------

QString YTDLPExtractor::UnreadableOutput::description() const
{
    // The message is the same for any parse error; the parser's own wording goes to the
    // constructor in readDocument() and is not repeated here.
    return YTDLPExtractor::tr("Impossibile leggere i dati perché non sono nel formato corretto.");
}

QString YTDLPExtractor::invalidResponseMessage()
{
    return tr("Risposta del motore di download non valida");
}

// Tries the output as it is and repairs it only after a failure, so ordinary output is not scanned
// twice. Output that is no JSON throws UnreadableOutput; valid JSON that is no object, such as an
// array, throws Failure.
QJsonObject YTDLPExtractor::readDocument(const QByteArray &output)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError) {
        const QByteArray finite = withoutNonFiniteWords(output);
        // When nothing was replaced, a second parse would fail the same way, so the first error
        // stands.
        if (finite != output)
            document = QJsonDocument::fromJson(finite, &error);
    }
    if (error.error != QJsonParseError::NoError)
        throw UnreadableOutput(error.errorString());
    if (!document.isObject())
        throw Failure(invalidResponseMessage(), false, false);
    return document.object();
}

// Chooses how a document is read. It counts as a list only when it says so and its "entries" is a
// list of objects; otherwise it is read as a single video, which yields exactly one candidate. The
// list branches can yield none.
ExtractionResult YTDLPExtractor::parse(const QJsonObject &document, const QUrl &pageURL)
{
    const std::optional<QString> title = text(document, QLatin1String("title"));
    const std::optional<QString> extractorKey = text(document, QLatin1String("extractor_key"));
    const std::optional<QJsonArray> entries = objectList(document.value(QLatin1String("entries")));

    if (text(document, QLatin1String("_type")) == QLatin1String("playlist") && entries) {
        // This asks for "Generic" alone, while the single-video branch below also accepts the
        // embed key through isGenericKey().
        if (extractorKey == QLatin1String("Generic"))
            return genericEntries(*entries, genericTitle(title, pageURL, false), pageURL);
        ExtractionResult result;
        result.pageURL = pageURL;
        result.pageTitle = title;
        result.isPlaylist = true;
        result.extractorKey = extractorKey;
        // Entries without a usable address are left out, and the order of the others is kept.
        for (const QJsonValue &entry : *entries) {
            if (std::optional<MediaCandidate> candidate = entryCandidate(entry.toObject(), title, pageURL))
                result.candidates.append(*candidate);
        }
        return result;
    }

    ExtractionResult result;
    result.pageURL = pageURL;
    MediaCandidate video = singleVideo(document, pageURL);
    result.pageTitle = video.title;
    if (isGenericKey(extractorKey)) {
        // The page's own media: another finding of one of its files is the
        // same video, and a page without a title is not named by its address.
        const QList<WebAddress> addresses = namedAddresses(document);
        result.otherAddresses.insert(video.id, addresses);
        // Read again from the document, because video.title may already be the page's address, put
        // there by singleVideo().
        const std::optional<QString> ownTitle = text(document, QLatin1String("title"))
                                                    ? text(document, QLatin1String("title"))
                                                    : text(document, QLatin1String("fulltitle"));
        // The page title may end empty here on purpose, when the page has no title of its own. The
        // video still gets a name: that of its media file, or else the one singleVideo() gave it.
        result.pageTitle = genericTitle(ownTitle, pageURL, extractorKey == QLatin1String("HTML5MediaEmbed"));
        if (result.pageTitle)
            video.title = *result.pageTitle;
        else if (const std::optional<QString> name = mediaFileName(wholeMediaAddresses(document)))
            video.title = *name;
    }
    // The list takes a copy, so the video's title has to be settled before this line.
    result.candidates = {video};
    result.isPlaylist = false;
    result.extractorKey = extractorKey;
    return result;
}

// --- Error output ----------------------------------------------------------------

const QStringList &YTDLPExtractor::unsupportedPhrases()
{
    // Phrases must be written in lower case here and in unavailablePhrases(): containsAny() lowers
    // the output, not the phrase, so a capital letter would never match.
    static const QStringList phrases = {
        QStringLiteral("unsupported url"),
        QStringLiteral("no video formats found"),
        QStringLiteral("no suitable"),
    };
    return phrases;
}

const QStringList &YTDLPExtractor::unavailablePhrases()
{
    // Reasons that lie with the video and not with the address: membership, privacy, a needed
    // login, protection, removal and country limits.
    static const QStringList phrases = {
        QStringLiteral("channel's members"),
        QStringLiteral("members-only"),
        QStringLiteral("join this channel"),
        QStringLiteral("private video"),
        QStringLiteral("video is private"),
        QStringLiteral("sign in to confirm"),
        QStringLiteral("login required"),
        QStringLiteral("logged-in"),
        QStringLiteral("use --cookies"),
        QStringLiteral("drm protected"),
        QStringLiteral("video unavailable"),
        QStringLiteral("has been removed"),
        QStringLiteral("no longer available"),
        QStringLiteral("account associated with this video has been terminated"),
        QStringLiteral("not available in your country"),
        QStringLiteral("geo restricted"),
        QStringLiteral("geo-restricted"),
    };
    return phrases;
}

namespace {
// Looks for the phrases anywhere in the output, so one line among many is enough. Empty output
// matches nothing.
bool containsAny(const QString &errorOutput, const QStringList &phrases)
{
    const QString lower = errorOutput.toLower();
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString &phrase) { return lower.contains(phrase); });
}
} // namespace

bool YTDLPExtractor::isUnsupported(const QString &errorOutput)
{
    return containsAny(errorOutput, unsupportedPhrases());
}

// Independent of isUnsupported(): output that holds phrases of both lists makes both true, so the
// order in which a caller asks decides.
bool YTDLPExtractor::isUnavailable(const QString &errorOutput)
{
    return containsAny(errorOutput, unavailablePhrases());
}

// --- Formats ------------------------------------------------------------------------

std::optional<QString> YTDLPExtractor::codecName(const QString &codec)
{
    // Prefixes are used because codec texts carry a profile after the name: "avc1.64001f" gives
    // "H.264". VP9 appears both as "vp9" and as "vp09" with details. Anything else, such as "vp8",
    // has no name and is left out of the label.
    static const std::pair<const char *, const char *> prefixes[] = {
        {"avc", "H.264"}, {"h264", "H.264"}, {"hev", "HEVC"}, {"hvc", "HEVC"},
        {"h265", "HEVC"}, {"vp09", "VP9"},   {"vp9", "VP9"},  {"av01", "AV1"},
    };
    const QString lower = codec.toLower();
    for (const auto &[prefix, name] : prefixes) {
        if (lower.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

// The reader the other number checks build on. A number written as a text, such as "30", is not
// accepted. What comes back is finite, so callers can compare, round and truncate it without
// testing again.
std::optional<double> YTDLPExtractor::number(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// Prefers the exact size to the estimate, and passes on to the estimate when the exact one is
// missing, negative or too large. A size of 0 is returned as 0, and the callers decide that it
// says nothing.
std::optional<qint64> YTDLPExtractor::fileSize(const QJsonObject &format)
{
    for (const char *key : {"filesize", "filesize_approx"}) {
        const QJsonValue value = format.value(QLatin1String(key));
        const std::optional<double> size = number(value);
        if (!size || *size < 0)
            continue;
        // Exact for whole numbers that fit; the range is checked before any
        // conversion of a fraction.
        if (const qint64 whole = value.toInteger(-1); whole >= 0)
            return whole;
        // The limit is 2 to the 63rd, the first double too large for a qint64, hence "less than".
        // An estimate of 1234.7 gives 1234.
        if (*size < 9223372036854775808.0)
            return qint64(std::trunc(*size));
    }
    return std::nullopt;
}

// Reduces the engine's formats to one choice per picture height, greatest first, and a sound-only
// choice at the end. The first pass finds the largest sound, which the second pass needs to give
// silent pictures their full size, so the two cannot be merged.
QList<MediaFormat> YTDLPExtractor::formats(const QJsonArray &formats)
{
    bool hasAudioOnly = false;
    qint64 bestAudioSize = 0;
    for (const QJsonValue &value : formats) {
        const QJsonObject format = value.toObject();
        if (!isAudioOnly(format))
            continue;
        hasAudioOnly = true;
        if (const std::optional<qint64> size = fileSize(format))
            bestAudioSize = std::max(bestAudioSize, *size);
    }

    // Sorted by height, which the backward walk at the end relies on.
    QMap<int, HeightEntry> heights;
    for (const QJsonValue &value : formats) {
        const QJsonObject format = value.toObject();
        const std::optional<int> height = pictureHeight(format.value(QLatin1String("height")));
        const std::optional<QString> vcodec = text(format, QLatin1String("vcodec"));
        // A format that does not tell its picture codec still counts if it has a height; only an
        // explicit "none" rules it out.
        if (!height || vcodec == noneCodec)
            continue;

        auto it = heights.find(*height);
        if (it == heights.end()) {
            HeightEntry entry;
            entry.format.id = QStringLiteral("height:") + QString::number(*height);
            entry.format.label = QString::number(*height) + QLatin1Char('p');
            entry.format.height = height;
            // The extension is that of the first format seen at this height; later ones do not
            // change it.
            entry.format.ext = text(format, QLatin1String("ext"));
            entry.format.hasVideo = true;
            // Set for silent formats as well, since sound is counted in with them below.
            entry.format.hasAudio = true;
            it = heights.insert(*height, entry);
        }
        HeightEntry &entry = it.value();

        if (const std::optional<qint64> size = fileSize(format)) {
            qint64 total = *size;
            // A format that does not name its sound codec is treated as silent here. With a best
            // sound of 4 MB, a silent picture of 50 MB counts as 54 MB; a format of 40 MB with its
            // own sound stays at 40.
            const bool pictureOnly = text(format, QLatin1String("acodec")).value_or(noneCodec) == noneCodec;
            // A sum beyond the 64-bit range is no size at all.
            if (!pictureOnly || !qAddOverflow(*size, bestAudioSize, &total)) {
                // The height shows its largest size, 54 MB in that example. A total of 0 is
                // treated as unknown.
                if (total > 0 && (!entry.format.filesize || total > *entry.format.filesize))
                    entry.format.filesize = total;
            }
        }
        // A variant of an HLS master that lists sound renditions beside
        // it: which of them goes with its picture only the master's text
        // tells, and the engine does not read it so. The format names that
        // master; the download reads it (EngineReading).
        if (!entry.format.audioURL)
            entry.format.audioURL = EngineReading::masterWithSeparateSound(format, formats);
        if (const std::optional<QString> name = codecName(vcodec.value_or(QString())))
            entry.codecNames.insert(*name);
        if (const std::optional<int> rate = roundedFrameRate(format.value(QLatin1String("fps"))))
            entry.frameRate = std::max(entry.frameRate, *rate);
        // Any stated range other than "SDR" counts as HDR, and one such format marks the whole
        // height. A missing range says nothing.
        if (const std::optional<QString> range = text(format, QLatin1String("dynamic_range")); range && *range != QLatin1String("SDR"))
            entry.hdr = true;
        const std::optional<QString> note = text(format, QLatin1String("format_note"));
        // A format without a note counts as plain, so upscaling is claimed only when every format
        // of the height states it.
        if (note && note->contains(QLatin1String("upscaled"), Qt::CaseInsensitive))
            entry.anyUpscaled = true;
        else
            entry.anyPlain = true;
    }

    QList<MediaFormat> result;
    // Walks the ascending map from its end, so the greatest height comes first; singleVideo()
    // depends on this for the file size. The label is written here because it needs what all
    // formats of the height have added.
    for (auto it = heights.end(); it != heights.begin();) {
        --it;
        QStringList codecs;
        it->format.label = heightLabel(*it, it.key(), &codecs);
        it->format.codecs = codecs;
        result.append(it->format);
    }

    // The sound choice is also added when no height was found, so the result is never empty, even
    // for an empty list of formats.
    if (hasAudioOnly || result.isEmpty()) {
        MediaFormat audio;
        audio.id = QStringLiteral("audio");
        audio.label = tr("Solo audio");
        audio.ext = QStringLiteral("m4a");
        audio.hasVideo = false;
        audio.hasAudio = true;
        if (bestAudioSize > 0)
            audio.filesize = bestAudioSize;
        result.append(audio);
    }
    return result;
}

// --- Audio tracks and subtitles -----------------------------------------------------

AudioTrack::Kind YTDLPExtractor::audioKind(const QString &address, const QString &note,
                                           const std::optional<double> &preference)
{
    // The marker may be escaped inside the address: "acont%3Ddubbed" becomes "acont=dubbed" and is
    // then found. An address with a malformed escape is searched as it stands.
    const QString url = strictlyPercentDecoded(address).value_or(address).toLower();
    const QString lowerNote = note.toLower();
    // Must come before the test for "dubbed", which is a part of "dubbed-auto" and would match
    // first.
    if (url.contains(QLatin1String("acont=dubbed-auto")) || lowerNote.contains(QLatin1String("dubbed-auto")))
        return AudioTrack::Kind::autoDubbed;
    if (url.contains(QLatin1String("acont=dubbed")) || lowerNote.contains(QLatin1String("dubbed")))
        return AudioTrack::Kind::dubbed;
    if (url.contains(QLatin1String("acont=original")) || lowerNote.contains(QLatin1String("original")))
        return AudioTrack::Kind::original;
    // The preference decides only when neither the address nor the note tells the kind.
    if (preference && *preference >= 10)
        return AudioTrack::Kind::original;
    return AudioTrack::Kind::unknown;
}

QList<AudioTrack> YTDLPExtractor::audioTracks(const QJsonArray &formats)
{
    QList<AudioTrack> tracks;
    // Where each language code stands in `tracks`, so that a language offered in several qualities
    // gives one track.
    QHash<QString, qsizetype> positions;
    for (const QJsonValue &value : formats) {
        const QJsonObject format = value.toObject();
        const std::optional<QString> code = text(format, QLatin1String("language"));
        if (!isAudioOnly(format) || !code || code->isEmpty())
            continue;
        const AudioTrack::Kind kind = audioKind(text(format, QLatin1String("url")).value_or(QString()),
                                                text(format, QLatin1String("format_note")).value_or(QString()),
                                                number(format.value(QLatin1String("language_preference"))));
        if (const auto known = positions.constFind(*code); known != positions.cend()) {
            AudioTrack &track = tracks[*known];
            // A later format can fill in an unknown kind but not change a known one: unknown
            // followed by original gives original, and dubbed followed by original stays dubbed.
            if (track.kind == AudioTrack::Kind::unknown)
                track.kind = kind;
            continue;
        }
        positions.insert(*code, tracks.size());
        tracks.append(AudioTrack{*code, kind});
    }
    // A single language leaves nothing to choose, so the answer is an empty list.
    if (tracks.size() < 2)
        return {};

    // The titles are worked out once per track, as the sort compares them many times.
    QHash<QString, QString> titles;
    for (const AudioTrack &track : std::as_const(tracks))
        titles.insert(track.code, AudioTrack::languageTitle(track.code));
    // Original tracks come first, then the others, each group by title; tracks with equal titles
    // keep the order of the formats.
    std::stable_sort(tracks.begin(), tracks.end(), [&](const AudioTrack &a, const AudioTrack &b) {
        const bool aOriginal = a.kind == AudioTrack::Kind::original;
        const bool bOriginal = b.kind == AudioTrack::Kind::original;
        if (aOriginal != bOriginal)
            return aOriginal;
        return titles.value(a.code) < titles.value(b.code);
    });
    return tracks;
}

QList<SubtitleTrack> YTDLPExtractor::subtitles(const QJsonObject &document, const QString &key, bool automatic)
{
    // One malformed language refuses the whole map, and the result is then the same as for a
    // missing key: no tracks.
    const std::optional<QJsonObject> map = mapOfLists(document.value(key));
    if (!map)
        return {};
    QList<SubtitleTrack> tracks;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (std::optional<SubtitleTrack> track = subtitleTrack(it.key(), it.value().toArray(), automatic))
            tracks.append(*track);
    }
    // Names are ordered by the rules of the interface language, not by character codes, and upper
    // and lower case are alike. Tracks whose names compare equal keep the order of the map.
    QCollator collator{QLocale(Settings::interfaceLanguage())};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(tracks.begin(), tracks.end(), [&](const SubtitleTrack &a, const SubtitleTrack &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return tracks;
}
