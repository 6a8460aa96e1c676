#pragma once

#include "base/CancellationToken.h"
#include "download/DownloadJob.h"
#include "download/DownloadProgress.h"
#include "download/ThrottledProxy.h"
#include "base/LockedValue.h"
#include "model/NetworkSettings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// Saving an HLS or DASH stream with FFmpeg when the download engine is not
// installed: FFmpeg copies the stream's video and audio, without encoding,
// into a file in the working folder while its recorded time is reported;
// the file is then placed in the download folder under the configured name.
namespace StreamCopy {

// The protocols FFmpeg may open: the stream's own and what HLS and DASH
// need for segments and keys, but nothing local ("file", "concat",
// "subfile", …), whatever a playlist names.
inline constexpr const char *protocolWhitelist = "http,https,tcp,tls,crypto,httpproxy";

// The picture height the copy records at most: the height the format
// choice names ("height:720"), else the quality preset's; none for the best.
std::optional<int> heightCap(const DownloadJob &job);

// The format the copy records: the chosen one; without a choice (or with
// one that names no format of the candidate), the picture the engine's
// download of the same job takes (DownloadJob::pictureFormat()), else the
// first format with an address. Null when the format choice is an http(s)
// address of no format, or nothing has an address.
const MediaFormat *recordedFormat(const DownloadJob &job);

// The address FFmpeg reads: the format choice when it is an http(s)
// address, else the recorded format's, else the candidate's media address.
QUrl sourceAddress(const DownloadJob &job);

// The sound FFmpeg reads beside the picture: the recorded format's sound
// rendition, for a stream that keeps the sound of its variants apart.
std::optional<QUrl> separateSound(const DownloadJob &job);

// The tag of the sound the copy records: the language of the recorded
// format's separate sound, when the stream names one, as the engine writes
// it (LanguageCode::isoTag()).
std::optional<QString> soundLanguage(const DownloadJob &job);

// The extension of the result: "mkv" for the mkv container, else "mp4".
QString fileExtension(const DownloadJob &job);

// The streams of the one input the copy keeps, by FFmpeg's index.
struct StreamChoice
{
    std::optional<int> video; // the chosen picture
    std::optional<int> audio; // the sound that goes with it
    bool operator==(const StreamChoice &) const = default;
};

// Whether the source may hold several pictures, of which the copy keeps
// one: the source is a DASH manifest, or an HLS playlist that is no variant
// the analysis read (a master the analysis could not read holds every
// variant), and no sound is read apart. The source's own text then tells
// what it holds (readStreams()), else FFmpeg lists it first.
bool choosesStreams(const DownloadJob &job);

// One of the streams FFmpeg will find in its input, as the source's text
// tells it.
struct ToldStream
{
    bool picture = false; // else a sound
    std::optional<int> height; // of a picture, when the text states it
    bool operator==(const ToldStream &) const = default;
};

// What the source's own text tells of the streams the copy keeps, before
// FFmpeg opens the source, and of the stream's length.
struct TextReading
{
    bool tells = false; // false: only FFmpeg's listing of the source tells
    // When it tells: the streams to keep; none keeps every picture and
    // sound, for a source of one of each at most.
    std::optional<StreamChoice> choice;
    // The streams of a manifest, by FFmpeg's index (empty for an HLS media
    // playlist, which tells no more than that it holds one picture).
    QList<ToldStream> streams;
    bool live = false;              // the text says the stream has no end
    std::optional<double> duration; // the length it announces, in seconds
    bool operator==(const TextReading &) const = default;
};

// The reading of `text`, the source of a job that chooses streams: an HLS
// media playlist has nothing to choose; a DASH manifest (DashManifest)
// tells its streams and the choice among them: the tallest picture within
// heightCap(), the shortest when none is that low (between equals the
// higher bandwidth, then the first), and the
// sound by the download's audio languages (audioLanguageCodes(), most
// wanted first), then the adaptation set marked main, then the picture's own
// sound (of a representation that holds both), then the higher bandwidth
// and the first; where that choice comes down to a height or a bandwidth the
// manifest does not state, it tells nothing of the streams. A manifest
// tells its length and whether it is live all the same. An HLS master, or a
// text that reads as neither, tells nothing.
TextReading readStreams(const DownloadJob &job, const QString &text);

// The text of the playlist or manifest at `source`, read as FFmpeg reads
// it: with the same headers and the way FFmpeg goes (`route`: the proxy of
// the settings without the hosts of noProxyList()), following redirects.
// Nothing when it cannot be read in sourceTextTimeout (without a byte
// coming) or is longer than sourceTextLimit, when the route refuses, or
// when `token` is cancelled.
QCoro::Task<std::optional<QString>> sourceText(DownloadJob job, QUrl source, NetworkAccess::Route route,
                                               CancellationToken token = CancellationToken::none());
inline constexpr qint64 sourceTextLimit = 8'000'000;
inline constexpr std::chrono::milliseconds sourceTextTimeout{10'000};

// Whether a copy mapped with `mapped` (none: every picture and sound) kept
// the streams that chooseStreams() chooses from the listing of its own
// input in FFmpeg's error output; true when that listing shows nothing.
bool keptTheChosenStreams(const QString &errorOutput, std::optional<int> heightCap,
                          const std::optional<StreamChoice> &mapped, const QStringList &languages = {});

// Why a copy mapped from the source's text (`told`) is made again, with the
// streams chooseStreams() takes from the listing of its own input in
// FFmpeg's error output: for a manifest, that listing differs from the
// streams the manifest told (a kind, or a picture's height, at an index, or
// their number); for an HLS media playlist, copied whole, the copy kept a
// picture or a sound besides the chosen ones. The reason is a line for the
// log; none when the copy kept what it should, or the listing shows
// nothing.
std::optional<QString> whyCopyAgain(const QString &errorOutput, const TextReading &told,
                                    std::optional<int> heightCap);
// The log's note on the second copy: the reason, and the streams it keeps.
QString secondCopyNote(const QString &reason, const std::optional<StreamChoice> &choice);

// FFmpeg's arguments that only open `source` and list what it holds (on
// its error output, which chooseStreams() reads), with the same headers,
// proxy and protocols as the copy. FFmpeg then ends with status 1, as it
// has no file to write.
QStringList probeArguments(const DownloadJob &job, const QUrl &source, const QString &httpProxy);
// What FFmpeg reads at most of each variant to list it.
inline constexpr qint64 listingProbeBytes = 256 << 10;

// The streams to keep, read from FFmpeg's listing of its input: the
// tallest picture within `heightCap` (when none is that low, the shortest
// of all, as the engine takes it; between equals, the higher bit rate, then
// the first), among those with sound in their variant when any has, and one
// sound among those of the picture's own variant (its program; all sounds
// when it has none there): the one in the first of `languages` (most wanted
// first, LanguageCode::matches()) that any of them speaks, then the default
// one, then the higher bit rate, then the first. None when the listing
// shows no picture and no sound.
std::optional<StreamChoice> chooseStreams(const QString &errorOutput, std::optional<int> heightCap,
                                          const QStringList &languages = {});

// FFmpeg's arguments for recording `source` into `workingFile`; when the
// recorded variant's sound is kept apart (separateSound()), that sound is
// read beside it and joined to its picture, tagged with its language
// (soundLanguage()). Otherwise `choice` names the streams kept; without one
// every picture and sound is kept. A `httpProxy` ("http://…", or empty for
// none) carries every request of every input: the playlists, the segments
// and the keys, https ones through a CONNECT tunnel.
QStringList ffmpegArguments(const DownloadJob &job, const QUrl &source, const QString &workingFile,
                            const QString &httpProxy, const std::optional<StreamChoice> &choice);

// The proxy FFmpeg gets for the proxy setting, the route every request of
// ours takes (NetworkSettings::proxyRoute): the "http://" address of an
// http proxy (a bare "host:port" is one), with its port (80 when none is
// written) and credentials; none without a proxy. FFmpeg uses no other
// kind of proxy and would connect around one it cannot use: throws
// GenericError with unusableProxyMessage() for a proxy of another kind
// (socks5://, https://), and with the route's reason for a text that names
// no proxy at all (NetworkAccess::Route::refusesTheText()).
std::optional<QUrl> ffmpegProxy(const NetworkSettings &network);
// "FFmpeg può usare solo un proxy http://: …"
QString unusableProxyMessage();

// What FFmpeg's error output tells of the proxy it was given as its
// "-http_proxy": unreachable when its connection to the proxy failed or
// the proxy's name did not resolve, refused when the proxy answered 407.
ThrottledProxy::UpstreamTrouble proxyTrouble(const QString &errorOutput, const QUrl &proxy);
// The message of a copy the proxy of the settings did not carry, naming it
// (without its credentials).
QString proxyTroubleMessage(ThrottledProxy::UpstreamTrouble trouble, const QUrl &proxy);

// The variables FFmpeg does not get while it reads through the relay: with
// them it would connect around the relay, and the limit, for the hosts
// they name. The relay's route applies the list toward the proxy of the
// settings instead (noProxyList()).
QStringList variablesLeftOutBehindTheRelay();
// The hosts the stream copy reaches without the proxy: "no_proxy" of our
// environment, or "NO_PROXY" when "no_proxy" is unset or names nothing.
QString noProxyList();

// Whether FFmpeg's error output tells of a segment it skipped because it
// could not read it (a refused protocol, an HTTP error): FFmpeg then ends
// with status 0 and a shorter file.
bool missedSegment(const QString &errorOutput);
// "Il flusso non è stato copiato per intero: …"
QString missedSegmentMessage();

// The share of the announced length a finished copy records at least:
// FFmpeg may start a little late (a "$Time$" timeline's first segment) or
// end a little early, but a copy far shorter lost what it was to copy.
inline constexpr double leastRecordedShare = 0.9;

// The length a copy should record, in seconds: none for a stream the
// source's text says is live; else the length the text announces (a
// manifest's "mediaPresentationDuration"), else FFmpeg's "Duration: " of its
// first input in `errorOutput` (an HLS playlist's segments, with its end;
// "N/A" for a live one); none when nothing announces one.
std::optional<double> announcedDuration(const TextReading &told, const QString &errorOutput);
// FFmpeg's "Duration: " line of its first input ("Input #0"), in seconds;
// none when it is "N/A" or missing.
std::optional<double> inputDuration(const QString &errorOutput);
// The recorded time a progress line reports: the seconds of an
// "out_time_us=" line, none for another line or for FFmpeg's "no time".
std::optional<double> recordedTime(const QString &line);
// Whether a copy that recorded `recorded` seconds (none: FFmpeg reported no
// time) fell short of leastRecordedShare of the `announced` length; false
// when no length is announced.
bool recordedTooLittle(std::optional<double> recorded, std::optional<double> announced);
// "Il flusso non è stato copiato per intero: ne sono stati registrati …"
QString recordedTooLittleMessage(double recorded, double announced);
// Whether FFmpeg's error output says its input ended before it was read
// whole: an answer ended before the length its server announced ("Stream
// ends prematurely at 48, should be 834247"). FFmpeg then ends with status
// 0 and a shorter file. An answer without a length that a closed
// connection ends is no such end (FFmpeg says the same of it, "should be"
// the largest 64-bit number).
bool inputEndedEarly(const QString &errorOutput);
// "Il flusso non è stato copiato per intero: la sorgente si è interrotta …"
QString inputEndedEarlyMessage();

// Whether FFmpeg's error output (SoundCheck::read()) shows a file written
// without sound although what it read had sound (an audio stream among its
// inputs) or `soundOffered` (the stream keeps sound apart). False when the
// output lists no written file. Such a copy fails with
// SoundCheck::lostSoundMessage().
bool lostSound(const QString &errorOutput, bool soundOffered);
// Whether FFmpeg's error output shows a file written with a sound stream
// that got nothing: its closing count says "audio:0kB" (FFmpeg's DASH
// reader puts every packet of a representation of picture and sound into
// the picture's stream). Such a copy fails with
// SoundCheck::lostSoundMessage() too.
bool wroteNoSound(const QString &errorOutput);
// Whether the variant the copy records keeps its sound apart (it names the
// sound that goes with it); when the copy records a variant the candidate
// does not list, whether any of its formats does.
bool offersSeparateSound(const DownloadJob &job);

// Reads one line of FFmpeg's output: time lines report the recorded time
// (and the share of the duration when it is known), size lines the bytes
// written, and the input's "Duration: " header fills an empty duration box.
// Times and sizes below zero (FFmpeg's "no time yet") report nothing.

void parseFFmpegProgress(const QString &line, LockedValue<std::optional<double>> &duration,
                         const ProgressCallback &progress);

} // namespace StreamCopy

// Records the job's stream with FFmpeg (at `ffmpeg`) and places the file.
// When the source may hold several pictures (choosesStreams()), the copy
// keeps the chosen one with its sound: as the source's text tells them
// (readStreams()), which the copy's own listing of its input then confirms
// (a copy whose listing differs is made again with the listed ones, and the
// log says why: whyCopyAgain()), else as FFmpeg lists them in a run of its
// own before the copy. A copy that recorded far less than the announced
// length (recordedTooLittle()), or whose input ended early, fails and
// places nothing.
// Every request goes through `network`'s proxy (ffmpegProxy()), except for
// the hosts of noProxyList(); under its speed limit, or through a proxy
// with such a list, FFmpeg reads through a ThrottledProxy that holds the
// copy to the limit and applies the list. Returns the placed file. Throws
// DownloadError::tool when FFmpeg fails (the run is logged; a proxy that
// could not be reached or refused its credentials is named in the message),
// ProcessRunner::StartError when it cannot start, CancellationError when
// `token` is cancelled (the working file stays), and GenericError for a
// proxy FFmpeg cannot use (before anything is fetched), an address that is
// not http(s) or a failed placement.
QCoro::Task<QUrl> downloadStream(DownloadJob job, QUrl ffmpeg, NetworkSettings network, ProgressCallback progress,
                                 CancellationToken token = CancellationToken::none());
