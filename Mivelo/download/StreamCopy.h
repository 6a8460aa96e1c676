#pragma once

#include "base/CancellationToken.h"
#include "download/DownloadJob.h"
#include "download/DownloadProgress.h"
#include "base/LockedValue.h"
#include "model/NetworkSettings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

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

// The format the copy records: the chosen one; without a choice (or with
// one that names no format of the candidate), the tallest variant with a
// picture that the quality preset allows, else the best variant with a
// picture, else the first format with an address. Null when the format
// choice is an http(s) address of no format, or nothing has an address.
const MediaFormat *recordedFormat(const DownloadJob &job);

// The address FFmpeg reads: the format choice when it is an http(s)
// address, else the recorded format's, else the candidate's media address.
QUrl sourceAddress(const DownloadJob &job);

// The sound FFmpeg reads beside the picture: the recorded format's sound
// rendition, for a stream that keeps the sound of its variants apart.
std::optional<QUrl> separateSound(const DownloadJob &job);

// The language code FFmpeg writes as the tag of a stream, as the download
// engine writes it: the three letters of ISO 639-2/T ("ita") for a code of
// two letters or three, with or without a region ("it", "it-IT", "IT",
// "ita"; "ger" gives "deu"). Nothing for a code that names no language.
std::optional<QString> languageTag(const QString &code);

// The tag of the sound the copy records: the language of the recorded
// format's separate sound, when the stream names one.
std::optional<QString> soundLanguage(const DownloadJob &job);

// The extension of the result: "mkv" for the mkv container, else "mp4".
QString fileExtension(const DownloadJob &job);

// FFmpeg's arguments for recording `source` into `workingFile`; when the
// recorded variant's sound is kept apart (separateSound()), that sound is
// read beside it and joined to its picture, tagged with its language
// (soundLanguage()). A `httpProxy` ("http://…") carries every request of
// every input: the playlists, the segments and the keys, https ones
// through a CONNECT tunnel.
QStringList ffmpegArguments(const DownloadJob &job, const QUrl &source, const QString &workingFile,
                            const QString &httpProxy = {});

// The proxy FFmpeg gets for a proxy setting: the "http://" address of an
// http proxy (a bare "host:port" is one), with its port (80 when none is
// written) and credentials; none for an empty setting. FFmpeg uses no
// other kind of proxy and would connect around one it cannot use: throws
// GenericError with unusableProxyMessage() for a proxy of another scheme
// (socks5://, https://), and with the direct downloader's message for a
// text that names no proxy at all.
std::optional<QUrl> ffmpegProxy(const QString &setting);
// "FFmpeg può usare solo un proxy http://: …"
QString unusableProxyMessage();

// Whether FFmpeg's error output tells of a segment it skipped because it
// could not read it (a refused protocol, an HTTP error): FFmpeg then ends
// with status 0 and a shorter file.
bool missedSegment(const QString &errorOutput);
// "Il flusso non è stato copiato per intero: …"
QString missedSegmentMessage();

// Whether FFmpeg's error output (SoundCheck::read()) shows a file written
// without sound although what it read had sound (an audio stream among its
// inputs) or `soundOffered` (the stream keeps sound apart). False when the
// output lists no written file. Such a copy fails with
// SoundCheck::lostSoundMessage().
bool lostSound(const QString &errorOutput, bool soundOffered);
// Whether the candidate's stream keeps the sound of its variants apart.
bool offersSeparateSound(const DownloadJob &job);

// Reads one line of FFmpeg's output: time lines report the recorded time
// (and the share of the duration when it is known), size lines the bytes
// written, and the input's "Duration: " header fills an empty duration box.
// Times and sizes below zero (FFmpeg's "no time yet") report nothing.

void parseFFmpegProgress(const QString &line, LockedValue<std::optional<double>> &duration,
                         const ProgressCallback &progress);

} // namespace StreamCopy

// Records the job's stream with FFmpeg (at `ffmpeg`) and places the file.
// Every request goes through `network`'s proxy (ffmpegProxy()); under its
// speed limit FFmpeg reads through a ThrottledProxy that holds the copy to
// it (and goes on through that proxy). Returns the placed file. Throws
// DownloadError::tool when FFmpeg fails (the run is logged),
// ProcessRunner::StartError when it cannot start, CancellationError when
// `token` is cancelled (the working file stays), and GenericError for a
// proxy FFmpeg cannot use (before anything is fetched), an address that is
// not http(s) or a failed placement.
QCoro::Task<QUrl> downloadStream(DownloadJob job, QUrl ffmpeg, NetworkSettings network, ProgressCallback progress,
                                 CancellationToken token = CancellationToken::none());
