#pragma once

#include "base/WebAddress.h"
#include "model/MediaKind.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

// File extensions of video files and streaming manifests: m3u8, mpd, mp4, m4v,
// webm, mov, mkv, ogv, flv.
const QSet<QString> &videoExtensions();
// File extensions of audio files: m4a, mp3, aac, ogg, opus, wav, flac.
const QSet<QString> &audioExtensions();
// File extensions of pictures: jpg, jpeg, jpe, jfif, pjpeg, png, apng, gif,
// webp, avif, heic, heif, jxl, bmp, ico, cur, svg, svgz, tif, tiff.
const QSet<QString> &imageExtensions();

// Finds the media a page's code names. The address rules below are shared by
// every finder of media addresses in the application (the page scan, the
// engine's JSON reader, the web-view sniffer, the browser's stream capture and
// the download queue), so that they all decide alike. Every rule is a pure
// function that may be called from any thread and never fails.
class HTMLMediaScanner
{
public:
    // One media address found in page code.
    struct Found {
        WebAddress url; // resolved, as written; http or https
        MediaKind kind; // hls, dash or direct
        // Where the page named it: "meta" (a meta tag), "tag" (a video, audio or
        // source element), "json" (a JSON member), "source" (a bare address in
        // the text) or "link" (an anchor's target).
        QString how;

        friend bool operator==(const Found &, const Found &) = default;
    };

    // One address of a video that the page offers in several qualities or
    // forms.
    struct Source {
        WebAddress url;                // resolved, as written, without fragment
        MediaKind kind;                // hls, dash or direct
        std::optional<int> height;     // the picture height the page states for it
        std::optional<QString> label;  // the page's own name for it ("HD", "Alta"), trimmed
        bool isAudio = false;          // a source of an audio element

        friend bool operator==(const Source &, const Source &) = default;
    };

    // What one scan found.
    struct Result {
        std::optional<QString> title;
        std::optional<QUrl> thumbnailURL;
        QList<Found> media;               // each address once; HLS first, then DASH, then files
        QList<WebAddress> embeds;         // player and video-site pages, each once (by text), in page order
        QHash<QString, QString> embedTitles; // useful iframe titles by mediaKey() of the iframe's address
        QStringList fileHosts;            // entries of fileHostDomains() met, each once, in page order
        // The videos the page names by more than their address: the src and
        // sources of one video or audio element, or the entries of one
        // player's list of sources; each in page order, each address once,
        // every address in `media` too.
        QList<QList<Source>> videos;

        friend bool operator==(const Result &, const Result &) = default;
    };

    // Reads the page's text, fetched from `base`, for its title, preview
    // picture, media addresses, embedded players and file-hosting links.
    // Every address is resolved against `base` and kept as the page wrote
    // it: two texts are two addresses, even where a parser would read them
    // alike ("?x=%41" and "?x=A"). Only http and https addresses are
    // reported, and never the file of a text track (a <track> element's
    // address). Its time grows linearly with the text.
    static Result scan(const QString &html, const QUrl &base);
    // The same scan on a worker thread; the caller resumes on its own thread.
    static QCoro::Task<Result> scanInBackground(QString html, QUrl base);

    // The texts that capture group `group` (0: the whole match) matched, one
    // per match, in text order. The pattern is compiled once per process,
    // case-insensitive; a pattern that does not compile gives nothing.
    static QStringList matches(const QString &pattern, const QString &text, int group);

    // The value of the attribute in a tag's text (double-quoted, single-quoted
    // or bare), or nothing. The name matches without regard to case and only
    // after white space, so "src" is not found inside "data-src".
    static std::optional<QString> attribute(const QString &name, const QString &tag);

    // How the address is fetched: hls for an .m3u8 playlist, dash for an .mpd
    // manifest, direct for a listed video or audio file; nothing for anything
    // else, for a scheme other than http or https, and for media named only in
    // the query.
    static std::optional<MediaKind> classify(const WebAddress &url);
    static std::optional<MediaKind> classify(const QUrl &url);

    // The picture height a page's label states: "720p HD", "1080", "HD 720",
    // "1280x720", "4K", "8K"; 144 to 4320. Nothing for any other text.
    static std::optional<int> statedHeight(const QString &label);

    // The kind of media a declared type names: hls for the HLS playlist
    // types, dash for a DASH manifest, direct for video files (MP4, WebM,
    // Ogg, QuickTime, Matroska, MPEG-TS, 3GP, FLV) and any audio type;
    // nothing for anything else (a site's "video/youtube" too).
    static std::optional<MediaKind> kindOfType(QStringView type);

    // Whether the extension (any case, without the dot) is one of
    // imageExtensions(): classify() gives an address whose path ends in one
    // no kind (see isImage()).
    static bool isImageExtension(QStringView extension);

    // The absolute http or https address that a text found in page code names,
    // resolved against the page's address; nothing for an empty text, a blob,
    // data or javascript text, any other scheme, or a text that forms no address.
    // The result keeps the text's escapes and letter case as written.
    static std::optional<WebAddress> resolve(const QString &raw, const WebAddress &base);
    static std::optional<WebAddress> resolve(const QString &raw, const QUrl &base);

    // The text with the entities of htmlEntities() replaced; no other entity is
    // decoded.
    static QString decodeEntities(const QString &text);

    // "youtube:<id>" or "vimeo:<number>" for every address form of one YouTube
    // or Vimeo video; nothing for any other address.
    static std::optional<QString> canonicalID(const WebAddress &url);
    static std::optional<QString> canonicalID(const QUrl &url);

    // The key under which two addresses denote the same media: the canonical
    // identifier when there is one, else host (lower-cased, without "www."),
    // decoded path and the query as written; scheme, port and fragment take
    // no part. A QUrl has lost how its query was written: pass the text
    // where there is one.
    static QString mediaKey(const WebAddress &url);
    static QString mediaKey(const QUrl &url);

    // Whether the address names a picture (a poster, a thumbnail, an icon):
    // its decoded path's extension, in any letter case, is one of
    // imageExtensions(). Any scheme. A picture is never a video, whatever the
    // rest of the address hints at.
    static bool isImage(const WebAddress &url);
    static bool isImage(const QUrl &url);
    // Whether a media type (as a server or a page states it, parameters
    // allowed) names a picture: it begins with "image/", in any letter case.
    static bool isImageType(QStringView mediaType);

    // Whether the address names a subtitle or caption file (WebVTT, SubRip,
    // TTML or DFXP): its decoded path's extension, in any letter case, is one
    // of theirs. A player's text track is never a video.
    static bool isTextTrack(const WebAddress &url);
    static bool isTextTrack(const QUrl &url);
    // Whether a media type (parameters allowed, any letter case) names one
    // of those subtitle formats.
    static bool isTextTrackType(QStringView mediaType);
    // Whether the first bytes of a file are those of a subtitle file: the
    // WebVTT signature, the root element of TTML ("<tt", also with a
    // namespace prefix, after the XML declaration, comments and a document
    // type), or the first cue of SubRip (its number, then its times); a
    // UTF-8 byte-order mark and leading white space aside.
    static bool isTextTrackData(QByteArrayView start);

    // Whether the address belongs to advertising or tracking.
    static bool isAdOrTracker(const WebAddress &url);
    static bool isAdOrTracker(const QUrl &url);

    // The entry of fileHostDomains() whose service the address belongs to.
    static std::optional<QString> fileHost(const WebAddress &url);
    static std::optional<QString> fileHost(const QUrl &url);

    // Whether the http or https address is a page of a known player or video
    // site, or any site's embed or player page.
    static bool isPlayerHost(const WebAddress &url);
    static bool isPlayerHost(const QUrl &url);

    // Whether an iframe's title names its video rather than the player.
    static bool isUsefulEmbedTitle(const QString &title);

    // The entities decodeEntities() replaces, with their replacements, in the
    // order they are applied.
    static const QList<std::pair<QString, QString>> &htmlEntities();
    // Lower-case fragments of the absolute address of advertising and tracking.
    static const QStringList &adMarkers();
    // Registrable domains of file-hosting (one-click download) services.
    static const QStringList &fileHostDomains();
    // Domains of video sites, social networks, player services, broadcasters,
    // audio platforms and an archive, then the generic "peertube" and "player.".
    static const QStringList &playerHosts();
    // Phrases that make an iframe title generic.
    static const QStringList &genericTitlePhrases();
    // Words that, alone, make an iframe title useless.
    static const QStringList &bareTitleWords();
    // First path components of YouTube addresses whose second names the video.
    static const QStringList &youTubeIDPrefixes();

    // YouTube's short-link, main and privacy-enhanced domains and Vimeo's.
    static constexpr QLatin1StringView youTubeShortLinkHost{"youtu.be"};
    static constexpr QLatin1StringView youTubeHost{"youtube.com"};
    static constexpr QLatin1StringView youTubeNoCookieHost{"youtube-nocookie.com"};
    static constexpr QLatin1StringView vimeoHost{"vimeo.com"};
};

Q_DECLARE_TYPEINFO(HTMLMediaScanner::Found, Q_RELOCATABLE_TYPE);

size_t qHash(const HTMLMediaScanner::Found &found, size_t seed = 0);
