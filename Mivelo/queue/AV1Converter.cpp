/*
 * Turns what ffprobe says about a local video into the FFmpeg command that re-encodes it for
 * common players, and asks the user the questions around that. The Streams read by probe or
 * parseStreams feed needsConversion, through their video codec, and ffmpegArguments, together with
 * the Encoder from chooseEncoder; parseProgress then reads what that command writes. The
 * conversion itself is not started here: only ffprobe and FFmpeg's encoder list are run. Three
 * pieces of state live as long as the process: the probe answers and the encoder answers, each
 * behind its own mutex, and the flag that lets one question on screen at a time.
 */
#include "queue/AV1Converter.h"

#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "tools/MediaProbe.h"
#include "platform/UserDefaults.h"
#include "platform/VideoAcceleration.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

#include <sys/stat.h>

namespace AV1Converter {

namespace {

QString tr(const char *text)
{
    // The functions here belong to no QObject, so the translation context is named by hand. It
    // must stay the same as the one confirmCancel passes for its plural title, or the texts end up
    // in two contexts.
    return QCoreApplication::translate("AV1Converter", text);
}

// FFmpeg and ffprobe read local files and their own pipes only; the input
// is named with the "file:" protocol, so that no path reads as an option
// or as another protocol.
const QString protocolWhitelist = QStringLiteral("file,pipe");

QString localInput(const QUrl &file)
{
    return QStringLiteral("file:") + file.toLocalFile();
}

// What the codec probe asks ffprobe to show: besides the codecs and the
// frame size, each stream's index and whether it is an attached picture, so
// that a conversion maps the very stream the probe took.
QStringList probeEntries()
{
    // Both probeArguments and probe take their entries from here, so the command that is shown and
    // the one that is run cannot drift apart. A field that streamsOf reads has to be named in this
    // list, or it is absent from the answer.
    return {QStringLiteral("-show_entries"),
            QStringLiteral("stream=index,codec_type,codec_name,pix_fmt,width,height:stream_disposition=attached_pic:"
                           "format=duration")};
}

// The pictures a cover is stored as; FFmpeg's MP4 writer keeps either as
// the file's cover.
bool isPictureCodec(const std::optional<QString> &name)
{
    // An absent name equals neither text, so a stream without a codec name is not taken for a
    // picture.
    return name == QStringLiteral("mjpeg") || name == QStringLiteral("png");
}

std::optional<QString> textOf(const QJsonObject &object, const QString &key)
{
    // A missing key gives an undefined value, which is no string either, so missing and wrongly
    // typed fields both come out as absent. An empty string counts as present.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<int> wholeNumberOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles. The bound of 1e9 keeps the cast to int below within range,
    // and the comparison with floor turns away fractions: 1920 passes, 1920.5 is absent. Negative
    // whole numbers pass.
    if (!std::isfinite(number) || number != std::floor(number) || std::abs(number) > 1e9)
        return std::nullopt;
    return int(number);
}

// Reads a whole text as a real number: no spaces around it, nothing after it.
std::optional<double> realOf(QStringView text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Guards encoderCache. Hold it only around a lookup or an insert, never across a co_await: the
// coroutine may be suspended there for as long as FFmpeg runs.
QMutex encoderCacheLock;
QHash<QString, bool> &encoderCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

// True from just before a question is shown until its answer has been read. It has no lock, unlike
// the two caches, so askDecision and isAsking have to run on one thread.
bool asking = false;

// What ffprobe answered about files that have not changed since (as long as
// the process lives): the back-fill's or a download's probe of a file
// serves a later conversion of the same file.
struct ProbeMemo
{
    QMutex lock;
    // Keyed by the text of probeKey. A changed file gets a new key and its old answer is not
    // looked up again, but stays until the whole memo is cleared.
    QHash<QString, Streams> answers;
};

ProbeMemo &probeMemo()
{
    static ProbeMemo memo;
    return memo;
}

// The memo forgets everything once it holds this many answers.
constexpr qsizetype probeMemoLimit = 4096;

// A file as the memo knows it: the ffprobe that read it, its path, and the
// identity, size and times of its contents; absent when it is no regular
// file. A file that is written, replaced or renamed is another file.
std::optional<QString> probeKey(const QUrl &file, const QUrl &ffprobe)
{
    const QString path = file.toLocalFile();
    struct stat info;
    // stat follows symbolic links, so the numbers describe the file a link points to, while the
    // path in the key remains that of the link. A missing file, a directory or a pipe has no key
    // and is probed anew on each call.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QString key = ffprobe.toLocalFile() + u'\n' + path + u'\n';
    // The status-change time is in the key besides the modification time because a program can set
    // the latter back after writing, while the former moves on with that very act. Each number
    // ends in a colon so that neighbours cannot run together: 1 and 23 give "1:23:", 12 and 3 give
    // "12:3:".
    for (const qint64 number : {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
                                qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                                qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)})
        key += QString::number(number) + u':';
    return key;
}

} // namespace

// An unknown codec is left alone, and so is any name not listed here, such as "hevc" or "h264".
// Those two are what convertedVideo reports, so a converted file does not ask for another
// conversion.
bool needsConversion(const std::optional<QString> &codec, bool decodesAV1)
{
    if (!codec)
        return false;
    if (*codec == QLatin1String("av1"))
        return !decodesAV1;
    return *codec == QLatin1String("vp9") || *codec == QLatin1String("vp8") || *codec == QLatin1String("theora");
}

// An absent codec also differs from "av1" and takes the first return. The false handed on there
// has no effect, since the other overload looks at it for "av1" alone.
bool needsConversion(const std::optional<QString> &codec)
{
    // The hardware is asked only when an AV1 video comes.
    if (codec != QStringLiteral("av1"))
        return needsConversion(codec, false);
    return needsConversion(codec, VideoAcceleration::system().decodesAV1);
}

QString codecDisplayName(const QString &codec)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("av1"), QStringLiteral("AV1")},       {QStringLiteral("vp9"), QStringLiteral("VP9")},
        {QStringLiteral("vp8"), QStringLiteral("VP8")},       {QStringLiteral("theora"), QStringLiteral("Theora")},
        {QStringLiteral("hevc"), QStringLiteral("HEVC")},     {QStringLiteral("h264"), QStringLiteral("H.264")},
    };
    // A codec outside the table is shown in capitals: "mpeg4" becomes "MPEG4".
    return labels.value(codec, codec.toUpper());
}

QStringList probeArguments(const QUrl &file)
{
    return MediaProbe::arguments(file.toLocalFile(), probeEntries());
}

// The addresses are taken by value because the coroutine outlives the call: references to a
// caller's temporaries could dangle once it is suspended.
QCoro::Task<std::optional<Streams>> probe(QUrl file, QUrl ffprobe)
{
    // Taken before ffprobe starts, so that the same key computed after the run shows whether the
    // file changed in between.
    const std::optional<QString> key = probeKey(file, ffprobe);
    if (key) {
        // The lock ends with this block, before ffprobe is awaited. Two probes of one file started
        // together may therefore both run ffprobe; the later insert replaces the earlier answer
        // under the same key.
        QMutexLocker locker(&probeMemo().lock);
        const auto known = probeMemo().answers.constFind(*key);
        if (known != probeMemo().answers.cend())
            co_return *known;
    }
    try {
        // Tasks are made in statements of their own: temporaries inside a
        // co_await expression are not safe with every compiler.
        QCoro::Task<QJsonObject> reading = MediaProbe::readJSON(file, ffprobe, probeEntries());
        const QJsonObject json = co_await std::move(reading);
        const Streams streams = streamsOf(json);
        // Kept only when the file did not change while it was read.
        if (key && probeKey(file, ffprobe) == key) {
            QMutexLocker locker(&probeMemo().lock);
            // The memo is emptied as a whole instead of dropping its oldest entries: the insert
            // that finds 4096 answers leaves just its own. The cost is only that the other files
            // are probed again.
            if (probeMemo().answers.size() >= probeMemoLimit)
                probeMemo().answers.clear();
            probeMemo().answers.insert(*key, streams);
        }
        co_return streams;
    } catch (...) {
        // A failure is not put in the memo, so the next call for the same file tries again.
        co_return std::nullopt;
    }
}

std::optional<Streams> parseStreams(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose top is an array is refused as well. An object without "streams" is accepted
    // and gives Streams with nothing filled in.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return streamsOf(document.object());
}

// Walks the streams in file order. The first real video with a codec name and the first usable
// cover win, the audio codec is that of the first named audio stream, and a single subtitle stream
// is enough to set hasSubtitles. Entries of an unexpected shape are skipped without failing the
// rest.
Streams streamsOf(const QJsonObject &top)
{
    Streams streams;
    const QJsonValue list = top.value(QStringLiteral("streams"));
    const QJsonArray entries = list.isArray() ? list.toArray() : QJsonArray();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        const QJsonObject stream = entry.toObject();
        if (stream.isEmpty())
            continue;
        const std::optional<QString> type = textOf(stream, QStringLiteral("codec_type"));
        if (!type)
            continue;
        const std::optional<QString> name = textOf(stream, QStringLiteral("codec_name"));
        if (*type == QLatin1String("video")) {
            // A cover picture is no video, whether the file marks it as an
            // attached picture or stores it as a video stream of one picture.
            const QJsonValue disposition = stream.value(QStringLiteral("disposition"));
            const bool attached = disposition.isObject()
                && wholeNumberOf(disposition.toObject(), QStringLiteral("attached_pic")) == 1;
            // A picture stream never becomes the video. It becomes the cover only when its codec
            // is mjpeg or png and no cover was found before; an attached picture in another codec
            // is dropped altogether.
            if (attached || isPictureCodec(name)) {
                if (!streams.coverIndex && isPictureCodec(name))
                    streams.coverIndex = wholeNumberOf(stream, QStringLiteral("index"));
                continue;
            }
            // The test is on the codec name, so a video stream without one is overwritten by the
            // next. All five fields below are then set again together, which keeps size, pixel
            // format and index from the same stream.
            if (streams.videoCodec)
                continue;
            streams.videoCodec = name;
            streams.pixelFormat = textOf(stream, QStringLiteral("pix_fmt"));
            streams.width = wholeNumberOf(stream, QStringLiteral("width"));
            streams.height = wholeNumberOf(stream, QStringLiteral("height"));
            streams.videoIndex = wholeNumberOf(stream, QStringLiteral("index"));
        } else if (*type == QLatin1String("audio")) {
            if (!streams.audioCodec)
                streams.audioCodec = name;
        } else if (*type == QLatin1String("subtitle")) {
            streams.hasSubtitles = true;
        }
    }

    const QJsonValue format = top.value(QStringLiteral("format"));
    if (format.isObject()) {
        const QJsonValue duration = format.toObject().value(QStringLiteral("duration"));
        // ffprobe writes the duration as a JSON string, for instance "63.2". A text that is not a
        // number leaves the duration absent, and progress then has no fraction.
        if (duration.isString())
            streams.duration = realOf(duration.toString());
    }
    return streams;
}

// Order matters throughout: FFmpeg applies an option to the next file named after it, so input
// options stand before -i, output options after it, and the output path comes last. The order of
// the -map options also numbers the output streams, which the later v:0 and v:1 rely on.
QStringList ffmpegArguments(const QUrl &input, const QUrl &output, const Streams &streams, const Encoder &encoder)
{
    // Bit depth is read from the pixel format's name: "yuv420p10le" contains "10" and counts as
    // ten bits, "yuv420p" does not. An absent format counts as eight bits.
    const bool tenBits = streams.pixelFormat && streams.pixelFormat->contains(QLatin1String("10"));
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    // The hwupload filter chosen further down needs this device to put the frames on.
    if (encoder.kind == Encoder::Kind::vaapiHEVC)
        arguments << QStringLiteral("-vaapi_device") << encoder.device;
    // The video the probe took, by its index: the first video stream may be
    // a cover picture. Without an index, the first stream that is not an
    // attached picture.
    const QString video =
        streams.videoIndex ? QStringLiteral("0:%1").arg(*streams.videoIndex) : QStringLiteral("0:V:0");
    arguments << QStringLiteral("-protocol_whitelist") << protocolWhitelist << QStringLiteral("-i")
              << localInput(input) << QStringLiteral("-map") << video;
    // The cover stays the file's cover: the converted file's second video
    // stream, copied, marked as its attached picture.
    if (streams.coverIndex)
        arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*streams.coverIndex);
    // The question mark lets a file without sound through, where a plain "0:a" would make FFmpeg
    // stop with an error. Every audio track is taken.
    arguments << QStringLiteral("-map") << QStringLiteral("0:a?") << QStringLiteral("-map_metadata")
              << QStringLiteral("0");
    // MP4 has its own text subtitle format, mov_text, so subtitles are re-encoded into it and not
    // copied.
    if (streams.hasSubtitles)
        arguments << QStringLiteral("-map") << QStringLiteral("0:s?") << QStringLiteral("-c:s") << QStringLiteral("mov_text");

    // The video's options name its stream (v:0), so that none reaches the cover.
    switch (encoder.kind) {
    case Encoder::Kind::vaapiHEVC: {
        // Ten bits are kept only when source and hardware both have them. A ten-bit source on
        // eight-bit hardware goes through nv12 instead and comes out in eight bits, without the
        // main10 profile.
        const bool main10 = tenBits && encoder.main10;
        arguments << QStringLiteral("-filter:v:0")
                  << (main10 ? QStringLiteral("format=p010|vaapi,hwupload") : QStringLiteral("format=nv12|vaapi,hwupload"))
                  << QStringLiteral("-c:v:0") << QStringLiteral("hevc_vaapi") << QStringLiteral("-qp")
                  << QStringLiteral("25") << QStringLiteral("-tag:v:0") << QStringLiteral("hvc1");
        if (main10)
            arguments << QStringLiteral("-profile:v:0") << QStringLiteral("main10");
        break;
    }
    // The software route always makes eight-bit 4:2:0 video, whatever the source holds. The hvc1
    // tag replaces FFmpeg's default hev1 for HEVC in MP4, which some players refuse.
    case Encoder::Kind::x265:
        arguments << QStringLiteral("-c:v:0") << QStringLiteral("libx265") << QStringLiteral("-preset")
                  << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("24")
                  << QStringLiteral("-pix_fmt:v:0") << QStringLiteral("yuv420p") << QStringLiteral("-tag:v:0")
                  << QStringLiteral("hvc1") << QStringLiteral("-x265-params") << QStringLiteral("log-level=error");
        break;
    case Encoder::Kind::x264:
        arguments << QStringLiteral("-c:v:0") << QStringLiteral("libx264") << QStringLiteral("-preset")
                  << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("20")
                  << QStringLiteral("-pix_fmt:v:0") << QStringLiteral("yuv420p");
        break;
    }
    // Without its own codec option the cover would be re-encoded with the MP4 writer's default
    // video encoder. The v:1 holds because the cover is mapped directly after the video.
    if (streams.coverIndex)
        arguments << QStringLiteral("-c:v:1") << QStringLiteral("copy") << QStringLiteral("-disposition:v:1")
                  << QStringLiteral("attached_pic");

    static const QStringList copied{QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("alac"),
                                    QStringLiteral("ac3"), QStringLiteral("eac3")};
    // Sound in one of these codecs is passed through without loss; others, such as "opus", and an
    // unknown one become AAC. The option applies to all the audio tracks mapped above.
    if (streams.audioCodec && copied.contains(*streams.audioCodec))
        arguments << QStringLiteral("-c:a") << QStringLiteral("copy");
    else
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");

    // With +faststart the index is moved to the front of the finished file, so playback can begin
    // before the whole file is read. The progress goes to standard output as key=value lines, the
    // form parseProgress expects, and -nostats drops the usual status line.
    arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-progress")
              << QStringLiteral("pipe:1") << QStringLiteral("-nostats") << output.toLocalFile();
    return arguments;
}

Streams convertedVideo(const Streams &source, const Encoder &encoder)
{
    // The arguments scale nothing: the frame keeps its size.
    Streams video;
    // Both HEVC encoders give the same name here; the hardware and software routes differ in the
    // arguments, not in the codec.
    video.videoCodec = encoder.kind == Encoder::Kind::x264 ? QStringLiteral("h264") : QStringLiteral("hevc");
    video.width = source.width;
    video.height = source.height;
    return video;
}

QCoro::Task<bool> hasEncoder(QString name, QUrl ffmpeg)
{
    {
        // This block exists to release the lock before FFmpeg is awaited. Callers that arrive
        // during the first run each start their own and store their result under the same name.
        QMutexLocker locker(&encoderCacheLock);
        const auto cached = encoderCache().constFind(name);
        if (cached != encoderCache().cend())
            co_return *cached;
    }
    bool found = false;
    try {
        const QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
        QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(ffmpeg.toLocalFile(), arguments, true);
        const ProcessRunner::Output output = co_await std::move(running);
        // The spaces make the name match as a whole word in the encoder table: "x265" is not found
        // in a line that only has "libx265".
        found = output.stdoutText().contains(u' ' + name + u' ');
    } catch (...) {
        found = false;
    }
    QMutexLocker locker(&encoderCacheLock);
    // A failed run is stored as well, so FFmpeg is not started again for this name while the
    // process lives. The key is the name alone, without the path of the FFmpeg that was asked.
    encoderCache().insert(name, found);
    co_return found;
}

QCoro::Task<Encoder> chooseEncoder(QUrl ffmpeg)
{
    const VideoAcceleration::Capabilities &hardware = VideoAcceleration::system();
    // The hardware is checked first, which spares a run of FFmpeg where it offers no HEVC
    // encoding. Hardware support alone is not enough: when FFmpeg lacks the encoder, the choice
    // falls through to libx265.
    if (hardware.encodesHEVC) {
        QCoro::Task<bool> testing = hasEncoder(QStringLiteral("hevc_vaapi"), ffmpeg);
        if (co_await std::move(testing))
            co_return Encoder{Encoder::Kind::vaapiHEVC, hardware.renderNode, hardware.encodesHEVC10};
    }
    QCoro::Task<bool> testing = hasEncoder(QStringLiteral("libx265"), ffmpeg);
    if (co_await std::move(testing))
        co_return Encoder{Encoder::Kind::x265, QString(), false};
    // The last resort is returned without testing FFmpeg for it. Device and main10 stay empty for
    // both software encoders, since ffmpegArguments reads them for VA-API only.
    co_return Encoder{Encoder::Kind::x264, QString(), false};
}

std::optional<Progress> parseProgress(const QString &line, std::optional<double> duration)
{
    static const QLatin1String key("out_time_us=");
    if (!line.startsWith(key))
        return std::nullopt;
    const std::optional<double> microseconds = realOf(QStringView(line).mid(key.size()));
    if (!microseconds)
        return std::nullopt;
    Progress progress;
    // A progress line without a usable duration still gives a Progress, with no fraction in it.
    // The caller can tell "working, share unknown" from a line that is no progress at all. A
    // duration of zero is caught here, before the division.
    if (!duration || *duration <= 0)
        return progress;
    // With a duration of 120 seconds, "out_time_us=30000000" is 30 seconds and gives 0.25. A time
    // past the end, such as 121 seconds, is held at 1.0.
    const double fraction = *microseconds / 1'000'000.0 / *duration;
    progress.fraction = std::isnan(fraction) ? 1.0 : std::min(fraction, 1.0);
    return progress;
}

bool isAsking()
{
    return asking;
}

QString shownName(const QString &name)
{
    if (name.size() <= shownNameLength)
        return name;
    // Lengths count UTF-16 units. A name of 60 is shown whole; one of 61 loses its last unit and
    // gains the ellipsis.
    return name.left(shownNameLength) + QStringLiteral("…");
}

// Strings and token are copied into the coroutine, but dialog and defaults are references: the
// caller must keep both alive until the task has finished, including the time it waits for another
// question.
QCoro::Task<Decision> askDecision(ChoiceDialog &dialog, UserDefaults &defaults, QString name, QString codecLabel,
                                  bool askConvert, bool askKeep, bool presetConvert, bool presetKeep,
                                  CancellationToken token)
{
    // One question at a time; a stop of the waiting download is honoured
    // before its question is shown.
    while (asking) {
        QCoro::Task<void> waiting = Async::sleep(askPollInterval);
        co_await std::move(waiting);
    }
    // The token is looked at once, after the waiting. The flag has not been set yet, so this
    // return leaves nothing to undo.
    if (token.isCancelled())
        co_return Decision{false, presetKeep};
    // There is no suspension point between the end of the waiting loop and this line, so two
    // waiting coroutines on the same thread cannot both pass.
    asking = true;

    const QString shown = shownName(name);
    const ChoiceDialog::CheckBox rememberConversion{tr("Ricorda la scelta sulla conversione"), false, false};
    // This box speaks of deleting while the preset speaks of keeping, hence the negation here and
    // again where the answer is read.
    const ChoiceDialog::CheckBox deleteOriginal{
        tr("Cancella il file originale (%1) dopo la conversione").arg(codecLabel), !presetKeep, false};
    const ChoiceDialog::CheckBox rememberKeep{
        askConvert ? tr("Ricorda la scelta sul file originale") : tr("Ricorda questa decisione"), false, askConvert};

    ChoiceDialog::Question question;
    question.note = tr("Puoi cambiare queste scelte in qualsiasi momento in Impostazioni › Formato.");
    // The order of buttons and boxes set here is the order in which the answer is read below: box
    // 0 remembers the conversion, box 1 deletes the original, box 2 remembers that. Move one and
    // its index must move too.
    if (askConvert) {
        question.title = tr("Convertire il video per i lettori più comuni?");
        question.message = tr("«%1» è in %2: molti lettori di questo computer non lo riproducono bene. Mivelo può "
                              "convertirlo in HEVC, che si apre ovunque. Ci vuole qualche minuto.")
                               .arg(shown, codecLabel);
        question.choices = {{tr("Converti"), ChoiceDialog::Choice::Style::prominent},
                            {tr("Non convertire"), ChoiceDialog::Choice::Style::secondary}};
        question.checkBoxes = {rememberConversion};
        if (askKeep) {
            question.checkBoxes << deleteOriginal << rememberKeep;
            question.separatorBefore = 1;
        }
    } else {
        // Reached whenever askConvert is false, without a look at askKeep. A caller with nothing
        // to ask should therefore not call at all, or this question appears anyway.
        question.title = tr("Cancellare il file originale dopo la conversione?");
        question.message = tr("«%1» viene convertito in HEVC per i lettori più comuni. Il file %2 scaricato si può "
                              "cancellare o tenere.")
                               .arg(shown, codecLabel);
        question.choices = {{tr("Cancellalo"), ChoiceDialog::Choice::Style::prominent},
                            {tr("Tienilo"), ChoiceDialog::Choice::Style::secondary}};
        question.checkBoxes = {rememberKeep};
    }

    const ChoiceDialog::Answer answer = dialog.run(question);
    Decision decision;
    if (askConvert) {
        decision.convert = answer.choice == 0;
        // Remembering stores whichever button was pressed: always for converting, never for
        // declining.
        if (answer.checked.at(0))
            Settings::setCurrent(decision.convert ? AV1Conversion::always : AV1Conversion::never, defaults);
        if (askKeep) {
            // Boxes 1 and 2 exist only when askKeep added them, so they must not be read outside
            // this branch. They are read whichever button was pressed, so a remembered choice
            // about the original is stored even when the conversion is declined.
            const bool deleteTicked = answer.checked.at(1);
            decision.keep = !deleteTicked;
            if (answer.checked.at(2))
                Settings::setCurrent(deleteTicked ? AV1KeepOriginal::delete_ : AV1KeepOriginal::keep, defaults);
        } else {
            decision.keep = presetKeep;
        }
    } else {
        // Here the buttons run the other way from keep: 0 deletes the original, 1 keeps it. The
        // only box is the one that remembers, at index 0.
        decision.keep = answer.choice == 1;
        if (answer.checked.at(0))
            Settings::setCurrent(decision.keep ? AV1KeepOriginal::keep : AV1KeepOriginal::delete_, defaults);
        decision.convert = presetConvert;
    }
    // Cleared only after the settings are written. The next waiting question notices at its next
    // look, up to one askPollInterval later.
    asking = false;
    co_return decision;
}

int confirmCancel(ChoiceDialog &dialog, int count, const QString &name)
{
    const QString shown = shownName(name);
    // Calls translate directly because the plural form needs the count: it picks the wording and
    // replaces %n, which the tr helper above cannot do.
    const QString title = QCoreApplication::translate("AV1Converter", "Annullare %n conversioni?", nullptr, count);
    QString message;
    QString keep;
    // The name appears only for a single conversion; for several, the texts speak of all the
    // videos and the name is unused.
    if (count == 1) {
        message = tr("«%1» è già scaricato: puoi tenerlo com'è oppure eliminarlo.").arg(shown);
        keep = tr("Annulla e tieni il file originale");
    } else {
        message = tr("I video sono già scaricati: puoi tenerli come sono oppure eliminarli.");
        keep = tr("Annulla e tieni i file originali");
    }
    const int choice = dialog.run(title, message,
                                  {{keep, ChoiceDialog::Choice::Style::prominent},
                                   {tr("Annulla ed elimina tutto"), ChoiceDialog::Choice::Style::destructive},
                                   {tr("Continua la conversione"), ChoiceDialog::Choice::Style::secondary}});
    // Any result other than the first two buttons counts as going on, so nothing is stopped or
    // deleted without one of those being chosen.
    return choice == 0 || choice == 1 ? choice : 2;
}

} // namespace AV1Converter
