#pragma once

#include "base/CancellationToken.h"
#include "model/AV1ConverterStreams.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class ChoiceDialog;
class UserDefaults;

// The tools of the conversion of downloaded videos that common players of
// this desktop handle badly (VP9, VP8, Theora, and AV1 without a hardware
// decoder) to HEVC: the codec test and labels, the codec probe with
// ffprobe, FFmpeg's arguments, its encoder test, its progress lines, and the
// two questions of a conversion. None of them touches the download list.
namespace AV1Converter {

// The encoder that makes the HEVC video.
struct Encoder
{
    enum class Kind {
        // The graphics hardware through VA-API, on `device`.
        vaapiHEVC,
        // Software HEVC.
        x265,
        // Software H.264, where this FFmpeg has no HEVC encoder at all.
        x264,
    };

    Kind kind = Kind::x264;
    QString device;
    // The hardware takes 10-bit video (the Main10 profile).
    bool main10 = false;

    bool operator==(const Encoder &) const = default;
};

// A progress line of FFmpeg read: the share done, when the duration is known.
struct Progress
{
    std::optional<double> fraction;
};

// What the user answered to the conversion question.
struct Decision
{
    bool convert = false;
    bool keep = true;

    bool operator==(const Decision &) const = default;
};

// The longest name a question shows whole.
constexpr int shownNameLength = 60;
// A question waits this long before it looks again whether another one is
// still on screen.
constexpr std::chrono::milliseconds askPollInterval{200};

// Whether a video in this codec is converted on this desktop: "vp9", "vp8",
// "theora", and "av1" where the hardware does not decode AV1. Exact names.
bool needsConversion(const std::optional<QString> &codec);
// The same with the answer about AV1 decoding given.
bool needsConversion(const std::optional<QString> &codec, bool decodesAV1);
// The label under which a codec is shown: "AV1", "VP9", "H.264", …, else the
// name in upper case.
QString codecDisplayName(const QString &codec);

// Runs ffprobe on a local media file and reads its answer; absent when
// ffprobe cannot run, fails or answers something unreadable. Never fails.
// The answer about a file that has not changed since the same ffprobe read
// it in this process is given again without a run.
QCoro::Task<std::optional<Streams>> probe(QUrl file, QUrl ffprobe);
// The arguments of that run.
QStringList probeArguments(const QUrl &file);
// Reads ffprobe's JSON answer; absent when it is no JSON object.
std::optional<Streams> parseStreams(const QByteArray &json);
// The streams of ffprobe's JSON answer.
Streams streamsOf(const QJsonObject &json);

// The arguments of one conversion of `input` into the MP4 file `output`.
// FFmpeg reads local files only, and the input path never reads as an
// option or a protocol.
QStringList ffmpegArguments(const QUrl &input, const QUrl &output, const Streams &streams, const Encoder &encoder);

// The video that a conversion with `encoder` makes of the one `source`
// describes: the encoder's codec ("hevc", or "h264" for libx264) in the
// same frame size. Only the video's codec and size are filled in.
Streams convertedVideo(const Streams &source, const Encoder &encoder);

// Whether this FFmpeg lists the encoder. Asked once per name and process;
// an FFmpeg that cannot be started has none. Never fails.
QCoro::Task<bool> hasEncoder(QString name, QUrl ffmpeg);
// The encoder of conversions: the hardware's HEVC encoder where the
// graphics hardware offers HEVC encoding and FFmpeg has "hevc_vaapi", else
// "libx265" where FFmpeg has it, else "libx264".
QCoro::Task<Encoder> chooseEncoder(QUrl ffmpeg);

// Reads one line of FFmpeg's progress output ("out_time_us=…"); nothing for
// any other line.
std::optional<Progress> parseProgress(const QString &line, std::optional<double> duration);

// Whether a conversion question is on screen.
bool isAsking();
// The name as a question shows it: at most 60 characters, then "…".
QString shownName(const QString &name);

// Asks whether to convert and whether to keep the downloaded file, once no
// other conversion question is on screen. askConvert asks the first,
// askKeep the second; what is not asked comes from the presets. Remembered
// answers go to the settings in `defaults`. When `token` is cancelled while
// the question waits for another one, it is never shown and the answer is
// not to convert.
QCoro::Task<Decision> askDecision(ChoiceDialog &dialog, UserDefaults &defaults, QString name, QString codecLabel,
                                  bool askConvert, bool askKeep, bool presetConvert, bool presetKeep,
                                  CancellationToken token = CancellationToken::none());

// Asks how to stop `count` running conversions, the first of them named
// `name`: 0 stops them and keeps the downloaded files, 1 stops them and
// deletes everything, 2 lets them go on.
int confirmCancel(ChoiceDialog &dialog, int count, const QString &name);

} // namespace AV1Converter
