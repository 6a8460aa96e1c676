#pragma once

#include "analysis/HLSPlaylist.h"
#include "analysis/StreamDetails.h"
#include "base/CancellationToken.h"
#include "base/NetworkAccess.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

// Inspects one media address a page's player loaded, so that the built-in
// browser can describe a caught stream before it is downloaded: qualities,
// size in pixels, bandwidth, video codec, duration, size in bytes, container,
// liveness, audio only and subtitle languages. One entry per kind of address:
// probePlaylist() for HLS, probeFile() for plain files, fetchText() then
// dashDetails() for DASH. Keeps no state; nothing here fails: what cannot be
// learned stays absent.
//
// Network requests go through the analysis' ephemeral session and must start
// on the main thread (they resume there). The file probe reads duration, size
// in pixels and codec with ffprobe, run through the tool runner with the
// page's Referer and the application's user agent, over web protocols only.
namespace StreamProbe {

// The result of a probe.
struct Outcome
{
    StreamDetails details;
    QList<HLSPlaylist::Variant> variants; // an HLS master's variants, best first; else empty
    // A subtitle or caption file, no stream at all: the file probe's answer
    // says so by its type, or ffprobe reads only subtitles in it.
    bool isTextTrack = false;

    friend bool operator==(const Outcome &, const Outcome &) = default;
};

// Every request (and the ffprobe run's network reads) gives up after this.
inline constexpr std::chrono::milliseconds defaultRequestTimeout{10'000};
std::chrono::milliseconds requestTimeout();
void setRequestTimeout(std::chrono::milliseconds timeout); // tests shorten it
// A whole ffprobe run is stopped after this.
inline constexpr std::chrono::milliseconds defaultProbeRunLimit{30'000};
// Playlist and manifest bodies larger than this give nothing.
inline constexpr qint64 bodyLimit = 8'000'000;

// Segment extensions of audio-only media playlists, video codec prefixes of
// codec lists, and container names by extension and by media type.
const QStringList &audioSegmentExtensions();
const QStringList &videoCodecPrefixes();

// The body of a GET as text (UTF-8, invalid sequences replaced), or nothing
// for a failure, a time-out, a status outside 200 to 299 or a body over
// bodyLimit. Sends the application's user agent and, when given, the
// referring page as "Referer".
QCoro::Task<std::optional<QString>> fetchText(QUrl url, std::optional<QUrl> referrer,
                                              CancellationToken token = CancellationToken::none());

// An HLS playlist: a master gives its variants (best first), the best one's
// details, the subtitle languages and, from the best variant's own playlist,
// duration and liveness; a media playlist gives its own details. Nothing when
// the playlist itself cannot be fetched.
QCoro::Task<std::optional<Outcome>> probePlaylist(QUrl url, std::optional<QUrl> referrer,
                                                  CancellationToken token = CancellationToken::none());

// A plain media file: size and container from a one-byte request; duration,
// size in pixels, codec and audio only from ffprobe (`ffprobe` is its path;
// without one these stay absent); whether it is a subtitle file from both. Both go the way the proxy setting of the
// standard store says; ffprobe is not run where it cannot go that way (see
// ffprobeProxyArguments), and through a proxy it does not get the
// environment's "no_proxy", with which it would go around it. Never nothing.
QCoro::Task<Outcome> probeFile(QUrl url, std::optional<QUrl> referrer, std::optional<QString> ffprobe,
                               CancellationToken token = CancellationToken::none());

// The command line that probeFile() gives ffprobe for the address, with the
// arguments of its proxy.
QStringList ffprobeArguments(const QUrl &url, const std::optional<QUrl> &referrer,
                             const QStringList &proxyArguments = {});

// The arguments that send ffprobe's requests the way `route` says: none
// straight to the site, "-http_proxy" and the proxy's address (with its user
// and password) through an HTTP proxy. Nothing where ffprobe cannot go that
// way: it reaches no other kind of proxy.
std::optional<QStringList> ffprobeProxyArguments(const NetworkAccess::Route &route);

// The details of a DASH manifest's text, as DashManifest reads it (the
// stream copy's reader): duration and liveness; the number of distinct
// heights (from 2), and the size, bandwidth and codec of the best picture
// (the tallest of every representation that states a height, its own or its
// adaptation set's; between equals the higher bandwidth, then the first);
// without a height anywhere, audio only when no representation is a
// picture. Empty details for a text that is no manifest.
StreamDetails dashDetails(const QString &text);

// The details of an HLS media playlist's text (segments, no variants).
StreamDetails mediaPlaylistDetails(const QString &text);

// The family name of the first entry of a codec list that has one ("H.264",
// "HEVC", "VP9", "AV1"), or nothing.
std::optional<QString> codecName(const QString &codecs);

// Whether one entry of a codec list names a video codec.
bool isVideoCodec(const QString &entry);

// The container's name from a path extension, else from a media type.
std::optional<QString> containerName(const QString &extension, const std::optional<QString> &mediaType);

// A four-character code as text (most significant byte first), or the empty
// text when its bytes are not ASCII.
QString fourCCText(std::uint32_t code);

// The seconds of an ISO 8601 duration ("PT1H2M3.5S"), from its time part
// only; nothing without a time part, for an unknown unit or for zero
// (DashManifest::isoDuration).
std::optional<double> isoDuration(const QString &text);

// The codec family ffprobe's codec name stands for ("h264" → "H.264"), or nothing.
std::optional<QString> familyOfCodecName(const QString &ffprobeCodecName);

} // namespace StreamProbe
