/*
 * Checks a converter's decisions piece by piece: whether a codec calls for conversion, what a
 * probe's JSON yields, which ffmpeg command line follows, how progress lines read, and what the
 * user is asked. The pure functions run on tables of rows, and the expected command lines are
 * joined from the shared argument lists below in the exact order ffmpeg gets them. The probe and
 * encoder tests start small fake tools that append to a `calls` file, so its size tells how many
 * processes ran. The question tests answer through a scripted dialog and then inspect what it
 * recorded, including a second question that starts while the first is open.
 */
#include "ScriptedDialog.h"

#include "base/AsyncTask.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/AV1Converter.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

using QueueTest::ScriptedDialog;
using namespace TestSupport;
using Streams = AV1Converter::Streams;
using Encoder = AV1Converter::Encoder;
using Boxes = QList<std::pair<int, bool>>;

namespace {

// The name holds a leading dash and a colon, characters that could pass for an option or a
// protocol. `head()` expects it after "file:" as it is, with no percent encoding.
const QUrl input = QUrl::fromLocalFile(QStringLiteral("/videos/-clip:1.webm"));
const QUrl output = QUrl::fromLocalFile(QStringLiteral("/videos/.clip.mivelo-converted.mp4"));

// The start of the arguments, up to the maps of the sound and the metadata;
// `maps` are the maps of the pictures.
QStringList head(bool vaapi = false, const QStringList &maps = {QStringLiteral("0:V:0")})
{
    // `-nostdin` keeps ffmpeg from reading standard input, and `-y` lets it overwrite an existing
    // output instead of asking, which nobody could answer.
    QStringList list{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    if (vaapi)
        list << QStringLiteral("-vaapi_device") << QStringLiteral("/dev/dri/renderD128");
    // ffmpeg applies options to the file that follows them, so the protocol list has to stand
    // before `-i` to limit what the input may open.
    list << QStringLiteral("-protocol_whitelist") << QStringLiteral("file,pipe") << QStringLiteral("-i")
         << QStringLiteral("file:/videos/-clip:1.webm");
    // The order of the maps numbers the output streams: the first picture becomes v:0 and the
    // second v:1, which the codec options rely on. The default "0:V:0", with a capital V, takes
    // the first video stream that is not an attached picture.
    for (const QString &map : maps)
        list << QStringLiteral("-map") << map;
    // The question mark makes the sound optional: without it ffmpeg would fail on a file that has
    // no audio stream.
    return list << QStringLiteral("-map") << QStringLiteral("0:a?") << QStringLiteral("-map_metadata")
                << QStringLiteral("0");
}

// `-progress pipe:1` writes key=value lines to standard output, the kind `parseProgress` reads,
// and `+faststart` moves the index to the front of the MP4. The output path must come last, since
// the options before it apply to it.
const QStringList tail{QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-progress"),
                       QStringLiteral("pipe:1"), QStringLiteral("-nostats"),
                       QStringLiteral("/videos/.clip.mivelo-converted.mp4")};
// Expected for opus, and also when the source has no audio codec at all.
const QStringList reencodedAudio{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                 QStringLiteral("192k")};
// Expected for aac, eac3 and mp3, which go into the MP4 without another lossy pass.
const QStringList copiedAudio{QStringLiteral("-c:a"), QStringLiteral("copy")};
// The ":v:0" suffix limits codec, pixel format and tag to the first output picture, so that a
// cover copied as v:1 is left alone. The hvc1 tag names the HEVC sample entry that some players
// insist on.
const QStringList x265{QStringLiteral("-c:v:0"),     QStringLiteral("libx265"), QStringLiteral("-preset"),
                       QStringLiteral("veryfast"),   QStringLiteral("-crf"),    QStringLiteral("24"),
                       QStringLiteral("-pix_fmt:v:0"), QStringLiteral("yuv420p"), QStringLiteral("-tag:v:0"),
                       QStringLiteral("hvc1"),       QStringLiteral("-x265-params"), QStringLiteral("log-level=error")};
// The pixel format is 8 bits even for a 10 bit source, as the "software H.264, 10 bits" row shows.
// No tag is set, because hvc1 belongs to HEVC alone.
const QStringList x264{QStringLiteral("-c:v:0"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
                       QStringLiteral("veryfast"),   QStringLiteral("-crf"),    QStringLiteral("20"),
                       QStringLiteral("-pix_fmt:v:0"), QStringLiteral("yuv420p")};
// Used when two pictures are mapped: the cover is then output v:1, copied without encoding and
// marked as attached, so that players do not take it for a second video.
const QStringList keptCover{QStringLiteral("-c:v:1"), QStringLiteral("copy"), QStringLiteral("-disposition:v:1"),
                            QStringLiteral("attached_pic")};

// `format` is the whole filter chain, such as "format=nv12|vaapi,hwupload": frames arrive in nv12
// or already on the device, and are then uploaded for the encoder. The Main10 profile is not part
// of this list; the rows that need it add it right after.
QStringList vaapi(const char *format)
{
    return {QStringLiteral("-filter:v:0"), QString::fromLatin1(format), QStringLiteral("-c:v:0"),
            QStringLiteral("hevc_vaapi"),  QStringLiteral("-qp"),       QStringLiteral("25"),
            QStringLiteral("-tag:v:0"),    QStringLiteral("hvc1")};
}

// Builds a VP9 source with only the fields that steer the arguments. Size, duration and both
// indices stay unset, so the expected map is the general "0:V:0" unless a row sets `videoIndex`
// itself.
Streams streams(std::optional<QString> pixelFormat, std::optional<QString> audio, bool subtitles = false)
{
    Streams s;
    s.videoCodec = QStringLiteral("vp9");
    s.pixelFormat = std::move(pixelFormat);
    s.audioCodec = std::move(audio);
    s.hasSubtitles = subtitles;
    return s;
}

// Questions asked beside a test's own: what they use, shared with a
// question that runs on its own, which outlives a test function that fails
// before it has ended.
struct Questions
{
    // Must be declared before `defaults`, whose initializer asks this folder for a path. Members
    // are destroyed in reverse order, so the folder also outlasts the settings kept in it.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    ScriptedDialog dialog;
    // Started as the first question is about to be answered, so it measures only how long the
    // second one still waits after that.
    QElapsedTimer clock;
    // Milliseconds on `clock` when the second question appeared; -1 means it never did.
    qint64 secondAskedAt = -1;
    bool secondDone = false;
};

} // namespace

// Qt Test runs each private slot as a test. A slot named like another with `_data` added fills a
// table, and the other slot then runs once per row. The object has no fields, so the tests share
// nothing through it; what they need lives in locals and in temporary folders.
class TestAV1Converter : public QObject
{
    Q_OBJECT

private slots:
    // Only "av1" depends on the hardware flag. The other rows set the flag to the value that would
    // argue against their expected result, so that it cannot be the cause of it.
    void needsConversion_data()
    {
        QTest::addColumn<std::optional<QString>>("codec");
        QTest::addColumn<bool>("decodesAV1");
        QTest::addColumn<bool>("needed");
        QTest::newRow("av1 without hardware") << std::optional<QString>(QStringLiteral("av1")) << false << true;
        QTest::newRow("av1 with hardware") << std::optional<QString>(QStringLiteral("av1")) << true << false;
        // Codec names are matched in lower case exactly, the spelling ffprobe prints; "AV1" counts
        // as an unknown codec and is left as it is.
        QTest::newRow("AV1 upper case") << std::optional<QString>(QStringLiteral("AV1")) << false << false;
        // Needed although the AV1 hardware flag is true: being able to decode AV1 says nothing
        // about these codecs.
        for (const char *codec : {"vp9", "vp8", "theora"})
            QTest::newRow(codec) << std::optional<QString>(QString::fromLatin1(codec)) << true << true;
        for (const char *codec : {"hevc", "h264", "VP9"})
            QTest::newRow(codec) << std::optional<QString>(QString::fromLatin1(codec)) << false << false;
        // With no known video codec there is nothing to convert, so the answer is no rather than a
        // guess.
        QTest::newRow("absent") << std::optional<QString>() << false << false;
    }

    void needsConversion()
    {
        QFETCH(std::optional<QString>, codec);
        QFETCH(bool, decodesAV1);
        QFETCH(bool, needed);
        QCOMPARE(AV1Converter::needsConversion(codec, decodesAV1), needed);
    }

    void codecDisplayName_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("label");
        // Some names have a spelling of their own, such as "Theora" and "H.264". The "opus" row
        // shows the fallback, which is plain upper case, and the empty name stays empty.
        const std::pair<const char *, const char *> rows[] = {{"av1", "AV1"},   {"vp9", "VP9"},   {"vp8", "VP8"},
                                                              {"theora", "Theora"}, {"hevc", "HEVC"}, {"h264", "H.264"},
                                                              {"opus", "OPUS"}, {"", ""}};
        for (const auto &[codec, label] : rows)
            QTest::newRow(codec) << QString::fromLatin1(codec) << QString::fromLatin1(label);
    }

    void codecDisplayName()
    {
        QFETCH(QString, codec);
        QFETCH(QString, label);
        QCOMPARE(AV1Converter::codecDisplayName(codec), label);
    }

    void parseStreams_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<Streams>>("expected");

        // Stream 0 is an mjpeg picture and becomes the cover although nothing marks it as
        // attached. Stream 1 is the first real video and wins over the h264 in stream 2; the png
        // in stream 3 comes too late to be the cover. The first audio stream, opus, wins over aac,
        // entries without a type are skipped, and the text "12.5" becomes the number 12.5.
        Streams cover;
        cover.videoCodec = QStringLiteral("av1");
        cover.pixelFormat = QStringLiteral("yuv420p10le");
        cover.width = 1920;
        cover.height = 1080;
        cover.audioCodec = QStringLiteral("opus");
        cover.hasSubtitles = true;
        cover.duration = 12.5;
        cover.videoIndex = 1;
        cover.coverIndex = 0;
        QTest::newRow("cover picture first, two audio streams")
            << QByteArray(R"({"streams":[{"index":0,"codec_type":"video","codec_name":"mjpeg","width":600,"height":600},
                {"index":1,"codec_type":"video","codec_name":"av1","pix_fmt":"yuv420p10le","width":1920,"height":1080},
                {"index":2,"codec_type":"video","codec_name":"h264","width":10,"height":10},
                {"index":3,"codec_type":"video","codec_name":"png","disposition":{"attached_pic":1}},
                {"codec_type":"audio","codec_name":"opus"},{"codec_type":"audio","codec_name":"aac"},
                {},{"codec_name":"x"},{"codec_type":"subtitle","codec_name":"webvtt"}],
                "format":{"duration":"12.5"}})")
            << std::optional<Streams>(cover);

        // A picture the file marks as attached is no video, whatever its
        // codec; only a JPEG or PNG one is kept as the cover.
        Streams attached;
        attached.videoCodec = QStringLiteral("vp9");
        attached.width = 320;
        attached.height = 180;
        // Stream 0, an attached webp, is neither video nor cover, so the cover is stream 1 and the
        // video stream 2. An `attached_pic` of 0 leaves the vp9 stream an ordinary video.
        attached.videoIndex = 2;
        attached.coverIndex = 1;
        QTest::newRow("attached pictures before the video")
            << QByteArray(R"({"streams":[{"index":0,"codec_type":"video","codec_name":"webp","width":90,"height":90,
                                          "disposition":{"attached_pic":1}},
                {"index":1,"codec_type":"video","codec_name":"png","width":90,"height":90,"disposition":{"attached_pic":1}},
                {"index":2,"codec_type":"video","codec_name":"vp9","width":320,"height":180,"disposition":{"attached_pic":0}}]})")
            << std::optional<Streams>(attached);

        // An object without streams is still a valid answer: the result holds a value with the
        // duration alone, not null.
        Streams durationOnly;
        durationOnly.duration = 12.5;
        QTest::newRow("no streams") << QByteArray(R"({"format":{"duration":"12.5"}})")
                                    << std::optional<Streams>(durationOnly);
        // Values of the wrong type are treated as absent. The duration counts only as text, the
        // form in which ffprobe writes it, so the number 12.5 is dropped.
        QTest::newRow("duration as a number") << QByteArray(R"({"streams":"x","format":{"duration":12.5}})")
                                              << std::optional<Streams>(Streams());
        // The text must be a number from its first character on; the leading space is not trimmed,
        // and the duration stays unset.
        QTest::newRow("duration with a space") << QByteArray(R"({"format":{"duration":" 12.5"}})")
                                               << std::optional<Streams>(Streams());

        // Each bad field is dropped by itself: the height 360.5 is no whole number and the pixel
        // format 7 is no text, yet the width 640 stays. The stream has no "index", so `videoIndex`
        // stays unset too.
        Streams nameless;
        nameless.width = 640;
        QTest::newRow("video without a codec name, fractional height")
            << QByteArray(R"({"streams":[{"codec_type":"video","width":640,"height":360.5,"pix_fmt":7}]})")
            << std::optional<Streams>(nameless);

        // Null is kept for output that is not a JSON object at all, which lets a caller tell an
        // unreadable probe from a file with nothing in it.
        QTest::newRow("not json") << QByteArray("nope") << std::optional<Streams>();
        QTest::newRow("an array") << QByteArray("[]") << std::optional<Streams>();
    }

    void parseStreams()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<Streams>, expected);
        QCOMPARE(AV1Converter::parseStreams(json), expected);
    }

    void ffmpegArguments_data()
    {
        QTest::addColumn<Streams>("streams");
        QTest::addColumn<Encoder>("encoder");
        QTest::addColumn<QStringList>("arguments");
        // The last field is `main10`, whether the device can encode 10 bits. The device path has
        // to match the one `head(true)` expects.
        const Encoder hardware{Encoder::Kind::vaapiHEVC, QStringLiteral("/dev/dri/renderD128"), true};

        QTest::newRow("software HEVC, opus")
            << streams(QStringLiteral("yuv420p"), QStringLiteral("opus")) << Encoder{Encoder::Kind::x265, {}, false}
            << head() + x265 + reencodedAudio + tail;
        // The subtitle map joins the other maps, before the codec options. Subtitles are turned
        // into mov_text, the text format MP4 can hold. The aac sound is copied.
        QTest::newRow("software H.264, 10 bits, aac, subtitles")
            << streams(QStringLiteral("yuv420p10le"), QStringLiteral("aac"), true)
            << Encoder{Encoder::Kind::x264, {}, false}
            << head() + QStringList{QStringLiteral("-map"), QStringLiteral("0:s?"), QStringLiteral("-c:s"),
                                    QStringLiteral("mov_text")}
                   + x264 + copiedAudio + tail;
        // The audio options stay even without sound. They then apply to no stream, because the
        // optional "0:a?" map matched none.
        QTest::newRow("hardware, 8 bits, no audio")
            << streams(QStringLiteral("yuv420p"), std::nullopt) << hardware
            << head(true) + vaapi("format=nv12|vaapi,hwupload") + reencodedAudio + tail;
        // Ten bits survive only when both sides allow it: a 10 bit source and `main10` on the
        // encoder give p010 frames and the main10 profile.
        QTest::newRow("hardware, 10 bits, eac3")
            << streams(QStringLiteral("yuv420p10le"), QStringLiteral("eac3")) << hardware
            << head(true) + vaapi("format=p010|vaapi,hwupload")
                   + QStringList{QStringLiteral("-profile:v:0"), QStringLiteral("main10")} + copiedAudio + tail;
        // Same 10 bit kind of source, but a device without Main10: the frames are reduced to nv12
        // and no profile is given, so the encoder is not asked for something it cannot do.
        Encoder eightBitHardware = hardware;
        eightBitHardware.main10 = false;
        QTest::newRow("hardware without Main10, 10 bits")
            << streams(QStringLiteral("yuv420p10le"), QStringLiteral("mp3")) << eightBitHardware
            << head(true) + vaapi("format=nv12|vaapi,hwupload") + copiedAudio + tail;

        // The video the probe took, by its index, and the cover picture
        // before it kept as the converted file's cover.
        Streams behindCover = streams(QStringLiteral("yuv420p"), QStringLiteral("opus"));
        // The maps become "0:1" and then "0:0": the video goes first although it is second in the
        // file. In file order the cover would be v:0 and receive the x265 options.
        behindCover.videoIndex = 1;
        behindCover.coverIndex = 0;
        QTest::newRow("software HEVC, cover picture first")
            << behindCover << Encoder{Encoder::Kind::x265, {}, false}
            << head(false, {QStringLiteral("0:1"), QStringLiteral("0:0")}) + x265 + keptCover + reencodedAudio + tail;
        // Here the file already has the video first, and the cover's index 3 need not follow it
        // directly. The profile belongs to the video, so it is expected before the cover's
        // options.
        Streams coverAfter = streams(QStringLiteral("yuv420p10le"), QStringLiteral("aac"));
        coverAfter.videoIndex = 0;
        coverAfter.coverIndex = 3;
        QTest::newRow("hardware, cover picture last")
            << coverAfter << hardware
            << head(true, {QStringLiteral("0:0"), QStringLiteral("0:3")}) + vaapi("format=p010|vaapi,hwupload")
                   + QStringList{QStringLiteral("-profile:v:0"), QStringLiteral("main10")} + keptCover + copiedAudio
                   + tail;
    }

    void ffmpegArguments()
    {
        QFETCH(Streams, streams);
        QFETCH(Encoder, encoder);
        QFETCH(QStringList, arguments);
        // Lists are compared element by element, so a right option in the wrong place fails as
        // well.
        QCOMPARE(AV1Converter::ffmpegArguments(input, output, streams, encoder), arguments);
    }

    // The name "http:x.mp4" looks like an address. The "file:" prefix and a protocol list of
    // "file" alone make ffprobe open it from disk. The requested entries are those `parseStreams`
    // reads: stream index, type, codec, pixel format, size, the attached mark and the duration.
    void probeArgumentsReadLocalFilesOnly()
    {
        QCOMPARE(AV1Converter::probeArguments(QUrl::fromLocalFile(QStringLiteral("/v/http:x.mp4"))),
                 (QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-protocol_whitelist"),
                              QStringLiteral("file"), QStringLiteral("-print_format"), QStringLiteral("json"),
                              QStringLiteral("-show_entries"),
                              QStringLiteral("stream=index,codec_type,codec_name,pix_fmt,width,height:"
                                             "stream_disposition=attached_pic:format=duration"),
                              QStringLiteral("-i"), QStringLiteral("file:/v/http:x.mp4")}));
    }

    // Two outcomes are kept apart: `isProgress` says whether the line carries a time at all,
    // `fraction` whether that time can be set against a duration. The time is in microseconds:
    // 5000000 is 5 s, and of 10 s that makes 0.5.
    void parseProgress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<bool>("isProgress");
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::newRow("half") << QStringLiteral("out_time_us=5000000") << std::optional<double>(10.0) << true
                              << std::optional<double>(0.5);
        // 5 s of 4 s would be 1.25; the fraction stops at 1, since the output can run past the
        // duration the probe gave.
        QTest::newRow("capped") << QStringLiteral("out_time_us=5000000") << std::optional<double>(4.0) << true
                                << std::optional<double>(1.0);
        // There is no lower limit: -1 s of 10 s comes out as -0.1, and whoever shows it must cope
        // with a value below zero.
        QTest::newRow("negative") << QStringLiteral("out_time_us=-1000000") << std::optional<double>(10.0) << true
                                  << std::optional<double>(-0.1);
        QTest::newRow("no duration") << QStringLiteral("out_time_us=5000000") << std::optional<double>() << true
                                     << std::optional<double>();
        // A duration of zero counts as unknown, which avoids a division by zero; the line is still
        // progress.
        QTest::newRow("zero duration") << QStringLiteral("out_time_us=5000000") << std::optional<double>(0.0) << true
                                       << std::optional<double>();
        QTest::newRow("N/A") << QStringLiteral("out_time_us=N/A") << std::optional<double>(10.0) << false
                             << std::optional<double>();
        // Only the key `out_time_us` is read. The similarly named `out_time_ms` is ignored even
        // with a numeric value.
        QTest::newRow("other key") << QStringLiteral("out_time_ms=5000000") << std::optional<double>(10.0) << false
                                   << std::optional<double>();
        QTest::newRow("progress") << QStringLiteral("progress=continue") << std::optional<double>(10.0) << false
                                  << std::optional<double>();
    }

    void parseProgress()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<double>, duration);
        QFETCH(bool, isProgress);
        QFETCH(std::optional<double>, fraction);
        const std::optional<AV1Converter::Progress> progress = AV1Converter::parseProgress(line, duration);
        QCOMPARE(progress.has_value(), isProgress);
        if (progress) {
            // Presence is compared first. QCOMPARE leaves the function on failure, so the values
            // below are read only when both exist.
            QCOMPARE(progress->fraction.has_value(), fraction.has_value());
            if (fraction)
                QCOMPARE(*progress->fraction, *fraction);
        }
    }

    void convertedVideo_data()
    {
        QTest::addColumn<Encoder>("encoder");
        QTest::addColumn<QString>("codec");
        QTest::newRow("hardware") << Encoder{Encoder::Kind::vaapiHEVC, QStringLiteral("/dev/dri/renderD128"), true}
                                  << QStringLiteral("hevc");
        QTest::newRow("libx265") << Encoder{Encoder::Kind::x265, {}, false} << QStringLiteral("hevc");
        QTest::newRow("libx264") << Encoder{Encoder::Kind::x264, {}, false} << QStringLiteral("h264");
    }

    // Describes the converted file without probing it again. The source has a pixel format, sound,
    // subtitles and a duration, yet only the picture size carries over, joined by the codec the
    // encoder produces.
    void convertedVideo()
    {
        QFETCH(Encoder, encoder);
        QFETCH(QString, codec);
        Streams source = streams(QStringLiteral("yuv420p10le"), QStringLiteral("opus"), true);
        source.width = 1920;
        source.height = 1080;
        source.duration = 12.5;
        Streams expected;
        expected.videoCodec = codec;
        expected.width = 1920;
        expected.height = 1080;
        QCOMPARE(AV1Converter::convertedVideo(source, encoder), expected);
    }

    // A probe's answer is kept as long as the file is unchanged. The fake ffprobe prints the same
    // JSON whatever the file holds, so only the number of runs can show whether it was asked
    // again.
    void probeAsksOnceWhileTheFileStaysTheSame()
    {
        QTemporaryDir dir;
        const QString calls = dir.filePath(QStringLiteral("calls"));
        const QUrl ffprobe = QUrl::fromLocalFile(
            FakeTool(dir.filePath(QStringLiteral("ffprobe")))
                .shell(QStringLiteral("echo x >> %1").arg(FakeTool::quote(calls)))
                .out("{\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"vp9\",\"width\":320,\"height\":180}]}")
                .write());
        const QString path = dir.filePath(QStringLiteral("clip.webm"));
        // QVERIFY returns from this lambda alone: a failed open marks the test as failed, but the
        // lines after the call still run.
        const auto write = [&path](const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("video");
        const QUrl file = QUrl::fromLocalFile(path);
        // Each run appends "x" and a newline, two bytes, so half the size of the file is the
        // number of runs.
        const auto probes = [&calls] { return int(QFile(calls).size() / 2); };

        const std::optional<Streams> first = TestSupport::await(AV1Converter::probe(file, ffprobe));
        QVERIFY(first);
        QCOMPARE(first->videoCodec, QStringLiteral("vp9"));
        QCOMPARE(TestSupport::await(AV1Converter::probe(file, ffprobe)), first);
        QCOMPARE(probes(), 1);

        // Written again (here with as many bytes): another file.
        write("vidEO");
        QCOMPARE(TestSupport::await(AV1Converter::probe(file, ffprobe)), first);
        QCOMPARE(probes(), 2);
        // Replaced by another file under its name.
        const QString other = dir.filePath(QStringLiteral("other.webm"));
        QVERIFY(QFile::copy(path, other));
        // `QFile::rename` does not overwrite an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
        QCOMPARE(TestSupport::await(AV1Converter::probe(file, ffprobe)), first);
        QCOMPARE(probes(), 3);

        // A failed probe is not kept: the next one asks again.
        const QUrl failing = QUrl::fromLocalFile(FakeTool(dir.filePath(QStringLiteral("failing")))
                                                     .shell(QStringLiteral("echo x >> %1").arg(FakeTool::quote(calls)))
                                                     .exitWith(1)
                                                     .write());
        // The file has not changed since the last good probe, yet the result is null: an answer
        // from one tool is not handed out for another. Both calls start a process, which takes the
        // count from 3 to 5.
        QCOMPARE(TestSupport::await(AV1Converter::probe(file, failing)), std::nullopt);
        QCOMPARE(TestSupport::await(AV1Converter::probe(file, failing)), std::nullopt);
        QCOMPARE(probes(), 5);
    }

    void hasEncoderReadsTheListOnce()
    {
        QTemporaryDir dir;
        const QString calls = dir.filePath(QStringLiteral("calls"));
        // The list, then a failure status: what was listed still counts.
        const QString ffmpeg = FakeTool(dir.filePath(QStringLiteral("ffmpeg")))
                                   .shell(QStringLiteral("echo x >> %1").arg(FakeTool::quote(calls)))
                                   .out(" V....D libx265              libx265 H.265 / HEVC (codec hevc)\n"
                                        " V....D hevc_vaapix2 longer word\n")
                                   .exitWith(1)
                                   .write();
        const QUrl tool = QUrl::fromLocalFile(ffmpeg);
        QVERIFY(TestSupport::await(AV1Converter::hasEncoder(QStringLiteral("libx265"), tool)));
        // The name is only the beginning of the listed "hevc_vaapix2"; encoder names are matched
        // as whole words, not as a prefix.
        QVERIFY(!TestSupport::await(AV1Converter::hasEncoder(QStringLiteral("hevc_vaapix"), tool)));
        QVERIFY(TestSupport::await(AV1Converter::hasEncoder(QStringLiteral("libx265"), tool)));
        QCOMPARE(QFile(calls).size(), 4); // two runs, one per name
        // A tool that cannot start has no encoder, and that is kept too.
        const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")));
        QVERIFY(!TestSupport::await(AV1Converter::hasEncoder(QStringLiteral("libx264-missing"), missing)));
        QVERIFY(!TestSupport::await(AV1Converter::hasEncoder(QStringLiteral("libx264-missing"), tool)));
    }

    // The limit is 60 characters: 60 pass unchanged, while 61 are cut to the first 60 with an
    // ellipsis added.
    void shownName()
    {
        const QString sixty(60, u'a');
        QCOMPARE(AV1Converter::shownName(sixty), sixty);
        QCOMPARE(AV1Converter::shownName(sixty + u'b'), sixty + QStringLiteral("…"));
    }

    // --- The conversion question -------------------------------------------------

    void askDecision_data()
    {
        QTest::addColumn<bool>("askConvert");
        QTest::addColumn<bool>("askKeep");
        QTest::addColumn<bool>("presetKeep");
        QTest::addColumn<int>("choice");
        QTest::addColumn<Boxes>("boxes");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("conversionSetting");
        QTest::addColumn<QString>("keepSetting");

        // No box is touched. The deletion box starts clear because the preset is to keep, so the
        // original stays.
        QTest::newRow("convert, nothing remembered") << true << true << true << 0 << Boxes{} << true << true
                                                     << QStringLiteral("ask") << QStringLiteral("ask");
        QTest::newRow("convert, delete, both remembered")
            << true << true << true << 0 << Boxes{{0, true}, {1, true}, {2, true}} << true << false
            << QStringLiteral("always") << QStringLiteral("delete");
        // A preset of not keeping starts the deletion box ticked, and the row clears it. The
        // choice about the original is saved even though this video is not converted.
        QTest::newRow("no conversion remembered, keep remembered")
            << true << true << false << 1 << Boxes{{0, true}, {1, false}, {2, true}} << false << true
            << QStringLiteral("never") << QStringLiteral("keep");
        // Nobody was asked about the original, so the decision carries the preset, and the stored
        // setting stays "ask".
        QTest::newRow("keep not asked: the preset") << true << false << false << 0 << Boxes{{0, true}} << true << false
                                                    << QStringLiteral("always") << QStringLiteral("ask");
        // The second form comes after conversion is settled, so `convert` is true whichever button
        // is pressed.
        QTest::newRow("second form, keep it, remembered") << false << true << true << 1 << Boxes{{0, true}} << true
                                                          << true << QStringLiteral("ask") << QStringLiteral("keep");
        QTest::newRow("second form, delete it, remembered")
            << false << true << true << 0 << Boxes{{0, true}} << true << false << QStringLiteral("ask")
            << QStringLiteral("delete");
        QTest::newRow("second form, delete it") << false << true << true << 0 << Boxes{} << true << false
                                                << QStringLiteral("ask") << QStringLiteral("ask");
    }

    void askDecision()
    {
        QFETCH(bool, askConvert);
        QFETCH(bool, askKeep);
        QFETCH(bool, presetKeep);
        QFETCH(int, choice);
        QFETCH(Boxes, boxes);
        QFETCH(bool, convert);
        QFETCH(bool, keep);
        QFETCH(QString, conversionSetting);
        QFETCH(QString, keepSetting);

        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(defaults);
        ScriptedDialog dialog;
        dialog.answers = {{choice, boxes}};
        const AV1Converter::Decision decision = TestSupport::await(AV1Converter::askDecision(
            dialog, defaults, QStringLiteral("Il mio video"), QStringLiteral("VP9"), askConvert, askKeep, true,
            presetKeep));
        QCOMPARE(decision, (AV1Converter::Decision{convert, keep}));
        QCOMPARE(defaults.string(SettingsKey::av1Conversion).value_or(QString()), conversionSetting);
        QCOMPARE(defaults.string(SettingsKey::av1KeepOriginal).value_or(QString()), keepSetting);
        // The mark of an open question must be gone once the answer is in, or the next question
        // would wait for one that has ended.
        QVERIFY(!AV1Converter::isAsking());

        QCOMPARE(dialog.questions.size(), 1);
        const ChoiceDialog::Question &question = dialog.questions.constFirst();
        QCOMPARE(question.note,
                 QStringLiteral("Puoi cambiare queste scelte in qualsiasi momento in Impostazioni › Formato."));
        if (askConvert) {
            QCOMPARE(question.title, QStringLiteral("Convertire il video per i lettori più comuni?"));
            QVERIFY(question.message.startsWith(QStringLiteral("«Il mio video» è in VP9: ")));
            QCOMPARE(question.choices,
                     (QList<ChoiceDialog::Choice>{{QStringLiteral("Converti"), ChoiceDialog::Choice::Style::prominent},
                                                  {QStringLiteral("Non convertire"),
                                                   ChoiceDialog::Choice::Style::secondary}}));
            QList<ChoiceDialog::CheckBox> expected{{QStringLiteral("Ricorda la scelta sulla conversione"), false, false}};
            if (askKeep) {
                // The box speaks of deleting while the preset speaks of keeping, hence the
                // negation for its starting state.
                expected << ChoiceDialog::CheckBox{QStringLiteral("Cancella il file originale (VP9) dopo la conversione"),
                                                   !presetKeep, false}
                         << ChoiceDialog::CheckBox{QStringLiteral("Ricorda la scelta sul file originale"), false, true};
            }
            QCOMPARE(question.checkBoxes, expected);
            // The line goes before box 1, between the conversion and the original file; -1 means
            // none, as there is a single box.
            QCOMPARE(question.separatorBefore, askKeep ? 1 : -1);
        } else {
            QCOMPARE(question.title, QStringLiteral("Cancellare il file originale dopo la conversione?"));
            QCOMPARE(question.message, QStringLiteral("«Il mio video» viene convertito in HEVC per i lettori più comuni. "
                                                      "Il file VP9 scaricato si può cancellare o tenere."));
            QCOMPARE(question.choices.at(0).title, QStringLiteral("Cancellalo"));
            QCOMPARE(question.choices.at(1).title, QStringLiteral("Tienilo"));
            QCOMPARE(question.checkBoxes,
                     (QList<ChoiceDialog::CheckBox>{{QStringLiteral("Ricorda questa decisione"), false, false}}));
        }
    }

    // The first question's hook starts the second one and checks that it is held back, then the
    // first is answered and the second has to appear. The hook runs for both questions, after each
    // has been recorded, so the number recorded tells them apart.
    void oneQuestionAtATime()
    {
        const auto shared = std::make_shared<Questions>();
        Questions &questions = *shared;
        // While the first question is on screen, a second one starts and
        // must wait for it.
        questions.dialog.whileAsked = [state = shared.get(), weak = std::weak_ptr(shared)] {
            if (state->dialog.questions.size() != 1) {
                state->secondAskedAt = state->clock.elapsed();
                return;
            }
            // The shared state is passed as a parameter, not captured: parameters are copied into
            // the coroutine's frame, while captures would vanish with the temporary lambda at the
            // first suspension. The hook itself holds only a weak pointer, because the state owns
            // the dialog and the dialog owns the hook; a strong one would keep them alive forever.
            Async::detach(
                [](std::shared_ptr<Questions> kept) -> QCoro::Task<void> {
                    co_await AV1Converter::askDecision(kept->dialog, kept->defaults, QStringLiteral("due"),
                                                       QStringLiteral("VP9"), true, false, true, true);
                    kept->secondDone = true;
                }(weak.lock()),
                "second question");
            // Keeps the event loop running for longer than one 0.2 s look, so the second question
            // gets a chance to appear wrongly.
            QTest::qWait(300);
            QCOMPARE(state->dialog.questions.size(), 1);
            state->clock.start();
        };
        TestSupport::await(AV1Converter::askDecision(questions.dialog, questions.defaults, QStringLiteral("uno"),
                                                     QStringLiteral("VP9"), true, false, true, true));
        QTRY_VERIFY(questions.secondDone);
        QCOMPARE(questions.dialog.questions.size(), 2);
        // Asked once the first was answered, at its next look (every 0.2 s):
        // soon, not only after some long wait.
        QVERIFY2(questions.secondAskedAt >= 0 && questions.secondAskedAt < 10000,
                 qPrintable(QString::number(questions.secondAskedAt)));
    }

    // The second question is cancelled while it waits behind the first. It must neither be shown
    // later nor leave the converter marked as asking.
    void aStoppedWaitNeverShowsItsQuestion()
    {
        const auto shared = std::make_shared<Questions>();
        Questions &questions = *shared;
        CancellationToken token;
        // The hook and the coroutine hold copies of the token; the test relies on a cancel through
        // one copy reaching the others.
        questions.dialog.whileAsked = [state = shared.get(), weak = std::weak_ptr(shared), token] {
            if (state->dialog.questions.size() != 1)
                return;
            Async::detach(
                [](std::shared_ptr<Questions> kept, CancellationToken token) -> QCoro::Task<void> {
                    const AV1Converter::Decision decision =
                        co_await AV1Converter::askDecision(kept->dialog, kept->defaults, QStringLiteral("due"),
                                                           QStringLiteral("VP9"), true, false, true, true, token);
                    // A cancelled wait still returns a decision, which must not convert. Nothing
                    // awaits this coroutine, so a wrong result is reported as a warning.
                    if (decision.convert)
                        qWarning("a stopped question converts");
                }(weak.lock(), token),
                "second question");
            // Long enough for the second question to begin waiting, but shorter than the 0.2 s
            // between looks, so the cancel arrives before its turn.
            QTest::qWait(50);
            token.cancel();
        };
        TestSupport::await(AV1Converter::askDecision(questions.dialog, questions.defaults, QStringLiteral("uno"),
                                                     QStringLiteral("VP9"), true, false, true, true));
        // More than two looks long: a question that had survived the cancel would have been
        // recorded by now.
        QTest::qWait(500);
        QCOMPARE(questions.dialog.questions.size(), 1);
        QVERIFY(!AV1Converter::isAsking());
    }

    void confirmCancel_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("keep") << 1 << 0 << 0;
        QTest::newRow("delete everything") << 2 << 1 << 1;
        QTest::newRow("go on") << 1 << 2 << 2;
        // A number that matches no button counts as 0, so a dialog closed without a choice never
        // deletes a file.
        QTest::newRow("no choice") << 3 << -5 << 0;
    }

    void confirmCancel()
    {
        QFETCH(int, count);
        QFETCH(int, answer);
        QFETCH(int, result);
        ScriptedDialog dialog;
        dialog.answers = {{answer, {}}};
        // 62 characters, two over the limit of `shownName`, so the message is expected to show the
        // first 60 and an ellipsis. The name appears only when a single conversion is cancelled.
        const QString name = QString(60, u'x') + QStringLiteral("yz");
        QCOMPARE(AV1Converter::confirmCancel(dialog, count, name), result);
        const ChoiceDialog::Question &question = dialog.questions.constFirst();
        QCOMPARE(question.title, count == 1 ? QStringLiteral("Annullare 1 conversione?")
                                            : QStringLiteral("Annullare %1 conversioni?").arg(count));
        if (count == 1) {
            QCOMPARE(question.message, QStringLiteral("«") + QString(60, u'x')
                                           + QStringLiteral("…» è già scaricato: puoi tenerlo com'è oppure eliminarlo."));
        } else {
            QCOMPARE(question.message,
                     QStringLiteral("I video sono già scaricati: puoi tenerli come sono oppure eliminarli."));
        }
        // The order of the buttons is the meaning of the result: 0 cancels and keeps the
        // originals, 1 cancels and deletes, 2 goes on converting. Moving a button changes what
        // callers get.
        QCOMPARE(question.choices,
                 (QList<ChoiceDialog::Choice>{
                     {count == 1 ? QStringLiteral("Annulla e tieni il file originale")
                                 : QStringLiteral("Annulla e tieni i file originali"),
                      ChoiceDialog::Choice::Style::prominent},
                     {QStringLiteral("Annulla ed elimina tutto"), ChoiceDialog::Choice::Style::destructive},
                     {QStringLiteral("Continua la conversione"), ChoiceDialog::Choice::Style::secondary}}));
    }
};

MIVELO_TEST_MAIN(TestAV1Converter)
#include "tst_AV1Converter.moc"
