#pragma once

#include "analysis/HLSPlaylist.h"
#include "analysis/HTMLMediaScanner.h"
#include "model/MediaCandidate.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Turns what the analysis finds (the page itself when it is a media file,
// media addresses and embedded players in the page's code, media the web
// view saw) into candidates, and merges the collected list so that each
// video is listed once, in its preferred container. Pure functions of their
// arguments (and the current locale), callable from any thread.
class CandidateAssembly
{
    Q_DECLARE_TR_FUNCTIONS(ExtractionService)

public:
    CandidateAssembly() = delete;

    // The page's address is itself a media file, playlist or manifest.
    static MediaCandidate pageMediaCandidate(const QUrl &mediaURL, MediaKind kind, const QUrl &analysedURL);
    // A media address found in the page's code. `pageTitle` is the scan's.
    static MediaCandidate scannedCandidate(const HTMLMediaScanner::Found &found,
                                           const std::optional<QString> &pageTitle,
                                           const std::optional<QUrl> &thumbnail, const QUrl &analysedURL);
    // A video the page names by several addresses (a video element's
    // sources, a player's list of sources), with the addresses it is also
    // known by. Its qualities become its formats, tallest first, one per
    // height in the preferred container; its address is the best one. A
    // stream among them is preferred to files (HLS to DASH): it is the
    // video, and the rest are other forms of it.
    struct Video
    {
        MediaCandidate candidate;
        QList<WebAddress> otherAddresses;
    };
    static Video videoCandidate(const QList<HTMLMediaScanner::Source> &sources,
                                const std::optional<QString> &pageTitle, const std::optional<QUrl> &thumbnail,
                                const QUrl &analysedURL);
    // The format of one file of a video: "720p", else the page's own name
    // for it, else its file name; its id is its address.
    static MediaFormat sourceFormat(const HTMLMediaScanner::Source &source);
    // An embedded player: an engine page titled "Video incorporato · <host>".
    static MediaCandidate embedCandidate(const QUrl &embedURL, const QUrl &analysedURL);
    // A medium the invisible web view saw. The title is the web view's page
    // title, else the medium's own; the thumbnail is the analysis's.
    static MediaCandidate webViewCandidate(const QUrl &mediaURL, MediaKind kind,
                                           const std::optional<QString> &pageTitle,
                                           const std::optional<QString> &mediaTitle,
                                           const std::optional<QUrl> &thumbnail, const QUrl &analysedURL);

    // A picture height (144 to 4320) that an address names: "720p",
    // "1280x720" or "_720.mp4"; nothing when none does.
    static std::optional<int> heightHint(const QString &text);
    // The patterns heightHint() tries, in order.
    static const QStringList &heightPatterns();

    // The note for a page whose video is kept on file-hosting services.
    static QString fileHostingNote(const QStringList &hosts);

    // The format of one variant of an HLS master playlist: "720p · 2499 kbps",
    // "Variante" without height, "Solo audio" for a variant of sound alone;
    // its id is the variant's address. `audio` is the rendition its sound
    // is kept in, when the playlist keeps it apart: the format then names it
    // as its audioURL (with the rendition's language), so that it is
    // downloaded with it. A variant that has no sound at all
    // (HLSPlaylist::isSilent()) is a format without audio.
    static MediaFormat variantFormat(const HLSPlaylist::Variant &variant,
                                     const std::optional<HLSPlaylist::AudioRendition> &audio = std::nullopt);

    // The containers, most wanted first.
    static const QStringList &containerPreference();
    // The candidate's place in containerPreference(); 8 when not there.
    static int extensionRank(const MediaCandidate &candidate);

    // The list with each video once: the first of those with the same media
    // key, and of files that differ only by their container the one in the
    // preferred container, at the place of the group's first.
    //
    // A video is also known by other addresses: those its formats name
    // (an HLS variant and its sound, a file of another quality) and those
    // `otherAddresses` gives for it (the files the engine's formats name,
    // the other forms of a page's video). Two candidates that share any of
    // their addresses are the same video, and the later is dropped. The
    // engine's reading of a page that knows subtitles or audio tracks stays
    // as the engine knows it (formats, tracks, title, the engine to fetch
    // it), wherever it stands, under the identity of the first: the other
    // copy only gives it a height and a picture it lacks. Otherwise, when
    // the earlier knows nothing of the picture (an engine page without
    // heights, a file without formats) and the later does, the earlier takes
    // the later's media (address, kind, origin, formats, height, extension,
    // and its picture when it has none) and keeps its own identity, title
    // and details.
    static QList<MediaCandidate> deduplicated(const QList<MediaCandidate> &candidates,
                                              const QHash<QUuid, QList<WebAddress>> &otherAddresses = {});

    // The last path component of the address without its extension, and the
    // extension in lower case (nothing when there is none).
    static QString fileName(const QUrl &url);
    static std::optional<QString> fileExtension(const QUrl &url);
};
