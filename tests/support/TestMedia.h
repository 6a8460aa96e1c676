#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// What a generated media file holds, as ffprobe names it, for comparison in
// tests. Durations are nominal: containers report up to 0.1 s more (audio
// priming), so compare with a tolerance of 0.1 s.
struct MediaFacts
{
    const char *videoCodec; // ffprobe codec_name ("h264"); nullptr without video
    const char *audioCodec; // ffprobe codec_name ("aac"); nullptr without audio
    int width;              // 0 without video
    int height;
    double durationSeconds;
    const char *extension;
};

// One variant of the generated HLS master playlist.
struct HlsVariantFacts
{
    const char *playlist; // relative to the master's folder
    int width;
    int height;
};

// Small media made on the fly with the real ffmpeg (lavfi sources: the
// testsrc2 picture and a 440 Hz sine), cached in testCacheDirectory() so each
// is made once per build folder. Several test processes asking for the same
// file at once are safe: one makes it under a temporary name and renames it
// into place; the others wait for it. Each function returns the path, or an
// empty string after a warning with ffmpeg's error output when making failed.
//
//   const QString video = TestMedia::h264Mp4();
//   QVERIFY(!video.isEmpty());
//   server.route("/clip.mp4", HttpResponse::file(video));
//   ... QCOMPARE(item.videoHeight, TestMedia::H264Mp4Facts.height);
//
//   server.routeDirectory("/hls/", TestMedia::hlsMasterDirectory());
//   ... analyse server.url("/hls/master.m3u8"): TestMedia::HlsVariants lists its variants.
class TestMedia
{
public:
    // H.264 (yuv420p) and AAC stereo 48 kHz in MP4 with the index first (faststart).
    static constexpr MediaFacts H264Mp4Facts{"h264", "aac", 320, 180, 2.0, "mp4"};
    static QString h264Mp4();

    // The same picture without audio, and the same sound without picture
    // (for merging video-only and audio-only formats).
    static constexpr MediaFacts H264VideoOnlyMp4Facts{"h264", nullptr, 320, 180, 2.0, "mp4"};
    static QString h264VideoOnlyMp4();
    static constexpr MediaFacts AacAudioM4aFacts{nullptr, "aac", 0, 0, 2.0, "m4a"};
    static QString aacAudioM4a();

    // VP9 and Opus in WebM.
    static constexpr MediaFacts Vp9WebmFacts{"vp9", "opus", 320, 180, 2.0, "webm"};
    static QString vp9Webm();
    // That video and sound in Matroska behind a cover picture: the first
    // video stream is a JPEG picture of CoverPictureSize pixels, one frame
    // (as FFmpeg 5 writes an attached picture into Matroska), the second the
    // VP9 video of Vp9WebmFacts.
    static constexpr int CoverPictureSize = 160;
    static QString vp9MkvBehindCover();

    // AV1 and AAC in MP4 (made with the fastest AV1 encoder this ffmpeg has:
    // SVT-AV1, rav1e or libaom).
    static constexpr MediaFacts Av1Mp4Facts{"av1", "aac", 320, 180, 2.0, "mp4"};
    static QString av1Mp4();

    // A clip with details to show: 1280×720 MPEG-4 Part 2 video at 25 fps,
    // two 48 kHz AAC tracks (Italian stereo "Principale", the default, and
    // English mono "Commento"), two chapters ("Inizio" at 0 s, "Fine" at
    // 1 s) and the title, artist, date and comment tags. Made bit-exact, so
    // that the same ffmpeg makes the same bytes on every machine.
    static constexpr MediaFacts ChapteredMp4Facts{"mpeg4", "aac", 1280, 720, 2.0, "mp4"};
    static QString chapteredMp4();

    // An HLS stream in a folder: HlsMasterPlaylist lists HlsVariants (each an
    // H.264/AAC media playlist of HlsSegmentCount MPEG-TS segments of 1 s,
    // named "segment0.ts"... beside it), highest resolution first.
    static constexpr const char *HlsMasterPlaylist = "master.m3u8";
    static constexpr HlsVariantFacts HlsVariants[2] = {{"v0/index.m3u8", 426, 240}, {"v1/index.m3u8", 256, 144}};
    static constexpr int HlsSegmentCount = 3;
    static constexpr double HlsDurationSeconds = 3.0;
    static QString hlsMasterDirectory();

    // An HLS stream whose sound is kept apart, as large sites serve it:
    // HlsMasterPlaylist lists the picture-only variants HlsVariants
    // ("v0/index.m3u8", "v1/index.m3u8"), each naming the audio group whose
    // one rendition ("v2/index.m3u8", AAC, Italian, the default) holds the
    // sound.
    static constexpr const char *HlsSeparateAudioPlaylist = "v2/index.m3u8";
    static QString hlsSeparateAudioDirectory();

    // A sound-only HLS media playlist in a folder: HlsMediaPlaylist, AAC of
    // HlsAlternateSoundChannels channel at 44.1 kHz, HlsDurationSeconds
    // long: a sound in another language than that of the variants of
    // hlsMasterDirectory() (two channels), told apart from it by its
    // channels.
    static constexpr int HlsAlternateSoundChannels = 1;
    static QString hlsAlternateSoundDirectory();
    // The same with HlsThirdSoundChannels channels: a third language, told
    // apart from the two others by its channels.
    static constexpr int HlsThirdSoundChannels = 6;
    static QString hlsThirdSoundDirectory();

    // A single HLS media playlist (no master) in a folder: HlsMediaPlaylist
    // with HlsSegmentCount segments "segment0.ts"..., H.264/AAC, HlsMediaFacts.
    static constexpr const char *HlsMediaPlaylist = "index.m3u8";
    static constexpr MediaFacts HlsMediaFacts{"h264", "aac", 320, 180, HlsDurationSeconds, "ts"};
    static QString hlsMediaPlaylistDirectory();

    // HlsMediaPlaylist encrypted with AES-128: the playlist names the key
    // HlsKeyFile beside it ("key.bin"), which the segments need.
    static constexpr const char *HlsKeyFile = "key.bin";
    static QString hlsEncryptedDirectory();

    // HlsMediaPlaylist of a picture that hardly compresses (a noisy
    // testsrc2 of HlsLargeSeconds s), HlsLargeSeconds segments of some
    // 700 kB each: a stream of a few megabytes whose copy takes a while
    // under a speed limit.
    static constexpr int HlsLargeSeconds = 4;
    static QString hlsLargeDirectory();

    // A DASH stream in a folder: DashManifest with one H.264 and one AAC
    // representation, each an initialisation segment and segments of 1 s,
    // HlsDurationSeconds long.
    static constexpr const char *DashManifest = "manifest.mpd";
    static QString dashDirectory();

    // A DASH stream whose DashManifest offers two pictures of one video,
    // DashLadder in the manifest's order (the smaller first), H.264 with
    // one key frame a second, and one AAC sound; HlsDurationSeconds long.
    static constexpr HlsVariantFacts DashLadder[2] = {{"", 640, 360}, {"", 1280, 720}};
    static QString dashLadderDirectory();

    // A DASH stream whose DashManifest offers one H.264 picture and two AAC
    // sounds in adaptation sets of their own, as FFmpeg writes them: first an
    // English one (lang "eng", DashEnglishChannels channels, at
    // DashEnglishBandwidth), then a German one (lang "deu",
    // DashGermanChannels channel, at DashGermanBandwidth): the channels tell
    // the two apart in a file. HlsDurationSeconds long.
    static constexpr int DashEnglishChannels = 2;
    static constexpr int DashEnglishBandwidth = 128000;
    static constexpr int DashGermanChannels = 1;
    static constexpr int DashGermanBandwidth = 48000;
    static QString dashLanguagesDirectory();

    // A DASH stream whose representations are plain MP4 files (not
    // fragmented, the index at the end, as an encoder writes them), each
    // named by a BaseURL of its own, DashPlainSeconds long, at 320x180:
    // DashPlainSeparate offers a picture-only file and a sound-only one in
    // two adaptation sets; DashPlainTogether one representation whose file
    // holds picture and sound (its codecs name both); DashPlainTogetherAndSound
    // that one beside a sound-only set (German, "de"); DashPlainIndexedFirst
    // the picture and the sound as files with the index first (faststart).
    static constexpr double DashPlainSeconds = 10.0;
    static constexpr const char *DashPlainSeparate = "separate.mpd";
    static constexpr const char *DashPlainTogether = "together.mpd";
    static constexpr const char *DashPlainTogetherAndSound = "together-and-sound.mpd";
    static constexpr const char *DashPlainIndexedFirst = "indexed-first.mpd";
    static QString dashPlainFilesDirectory();

    // A DASH stream of DashTimelineSeconds whose DashManifest names its
    // segments (of DashTimelineSegmentSeconds) by their "$Time$" on a
    // segment timeline, as FFmpeg writes them; FFmpeg itself copies it from
    // its second segment on.
    static constexpr double DashTimelineSeconds = 30.0;
    static constexpr double DashTimelineSegmentSeconds = 2.0;
    static QString dashTimelineDirectory();

    // A file of `size` bytes whose content is patternBytes(0, size): every
    // 8-byte block differs, so a misplaced or repeated range shows. Cached
    // too (a 1 GiB file takes about a second to write once).
    static QString patternFile(qint64 size);
    static QByteArray patternBytes(qint64 offset, qint64 length);

    // The streams of a media file as ffprobe lists `fields` of each
    // ("codec_type,height" gives "audio" and "video,180"), sorted; the
    // empty fields a stream has none of are left out. ffprobe's error
    // output when it fails.
    static QStringList streamsOf(const QString &file, const QString &fields = QStringLiteral("codec_type,height"));
    // A tag of the file's metadata ("title", "comment"); "<no tag>" when
    // the file has none, ffprobe's error output when it fails.
    static QString formatTag(const QString &file, const QString &tag);
};

} // namespace TestSupport
