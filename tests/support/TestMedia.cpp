/*
 * Makes the sample videos, sounds, playlists and manifests for tests from ffmpeg's synthetic
 * sources, and keeps them in a cache folder that several processes may use at once. The methods
 * join small argument lists (inputs, codecs, output) and pass them through makeFile() or
 * makeMediaFolder(), which name the result after a hash of its recipe, or straight to makeOnce().
 * makeOnce() returns the cached result or makes it under a lock and renames it into place; a
 * failure is logged and gives an empty text. Pattern files go the same way without ffmpeg.
 * streamsOf() and formatTag() read a finished file back with ffprobe.
 */
#include "support/TestMedia.h"

#include "support/IsolatedEnvironment.h"
#include "support/RunProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace std::chrono_literals;

namespace TestSupport {

namespace {

// ffmpeg gets this long to make one file; another process making the same
// file is waited for this long.
constexpr int MakeTimeoutMs = 120'000;
// Longer than the 120 s one ffmpeg run may take, so a waiting process outlasts a slow maker, and
// shorter than the stale time below.
constexpr auto LockWait = 300s;
// A lock older than this belongs to a maker that hangs.
constexpr auto LockStaleAfter = 600s;
// Pattern files are written this much at a time.
constexpr qint64 PatternChunkBytes = 1024 * 1024;

// Made into `temp`; false with a reason in `error` on failure.
using Maker = std::function<bool(const QString &temp, QString &error)>;

QString mediaFolder()
{
    // The folder is created on each call, which costs nothing when it exists. If it cannot be
    // created, the failure shows in makeOnce(), where the lock file cannot be made.
    const QString folder = testCacheDirectory() + QStringLiteral("/media");
    QDir().mkpath(folder);
    return folder;
}

// Returns the cached `name` in the media folder, making it first when it is
// missing: under a lock file, into a temporary name, then renamed into place
// so that nobody ever sees a half-made file or folder.
QString makeOnce(const QString &name, const Maker &make)
{
    // The first look takes no lock: a target appears only by the rename below, so one that exists
    // is complete.
    const QString target = mediaFolder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        return target;

    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(LockStaleAfter);
    if (!lock.tryLock(LockWait)) {
        qWarning("TestMedia: cannot lock %s (error %d)", qPrintable(target), int(lock.error()));
        return {};
    }
    // Another process may have made the target while this one waited for the lock, so look again
    // before doing the work twice.
    if (QFileInfo::exists(target))
        return target;

    // The extension stays last: ffmpeg picks the container from it.
    const QString temp = mediaFolder() + QStringLiteral("/.tmp-%1-%2").arg(QCoreApplication::applicationPid()).arg(name);
    // A killed run with the same process id may have left something under this name. The maker may
    // produce a file or a folder, so both kinds are removed; the call that does not fit does
    // nothing.
    QDir(temp).removeRecursively();
    QFile::remove(temp);
    QString error;
    const bool made = make(temp, error);
    // Both names are in the same folder, so the rename is one atomic step on a POSIX system, and
    // it moves a file and a whole folder alike.
    if (made && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    // Here the maker succeeded and the rename failed; otherwise `error` already holds the maker's
    // own reason.
    if (made)
        error = QStringLiteral("cannot rename %1 into place").arg(temp);
    QDir(temp).removeRecursively();
    QFile::remove(temp);
    qWarning("TestMedia: cannot make %s: %s", qPrintable(name), qPrintable(error));
    return {};
}

bool runFfmpeg(const QStringList &arguments, QString &error, const QString &workingDirectory = {})
{
    // No reading from the terminal, errors alone on the output, and overwriting without a
    // question, so that a run never waits for an answer. These common options are not part of
    // recipeKey(): changing them keeps the cached files.
    const QStringList all = QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                        QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
        + arguments;
    const ProcessResult result = runProcess(QStringLiteral("ffmpeg"), all, MakeTimeoutMs, workingDirectory);
    if (result.succeeded())
        return true;
    // The end of the error output is kept (2000 bytes at most), since ffmpeg's last lines tell why
    // it gave up.
    error = QStringLiteral("ffmpeg %1 (exit %2): %3")
                .arg(all.join(QLatin1Char(' ')))
                .arg(result.exitCode)
                .arg(QString::fromUtf8(result.standardError.right(2000)));
    return false;
}

// A short name of the recipe, so that a changed recipe makes a new file.
QString recipeKey(const QStringList &arguments)
{
    // The line break between arguments keeps their borders in the hash: "-g", "25" and "-g 25"
    // give different keys. Ten hex digits are 40 bits, enough to tell a handful of recipes apart.
    return QString::fromLatin1(QCryptographicHash::hash(arguments.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1)
                                   .toHex()
                                   .left(10));
}

// Makes a single file with ffmpeg: `arguments` followed by the output path.
QString makeFile(const QString &stem, const char *extension, const QStringList &arguments)
{
    // For example "vp9-behind-cover" and "mkv" give "vp9-behind-cover-", ten hex digits and
    // ".mkv". The key is taken before the output path is added: that path holds the process id and
    // would give each process a file of its own.
    const QString name = QStringLiteral("%1-%2.%3").arg(stem, recipeKey(arguments), QLatin1String(extension));
    return makeOnce(name, [&](const QString &temp, QString &error) {
        return runFfmpeg(arguments + QStringList{temp}, error);
    });
}

// Makes a folder with ffmpeg run inside it (outputs given relative to it).
QString makeMediaFolder(const QString &stem, const QStringList &arguments)
{
    const QString name = QStringLiteral("%1-%2").arg(stem, recipeKey(arguments));
    // FFmpeg runs inside the temporary folder, so the arguments name their outputs by relative
    // paths. These are part of the key and stay valid when the folder is renamed.
    return makeOnce(name, [&](const QString &temp, QString &error) {
        if (!QDir().mkpath(temp)) {
            error = QStringLiteral("cannot create %1").arg(temp);
            return false;
        }
        return runFfmpeg(arguments, error, temp);
    });
}

// One ffmpeg input: a moving test picture at 25 frames a second. H264 relies on that rate, as its
// 25 frames between key frames make one second.
QStringList picture(int width, int height, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds)};
}

// One ffmpeg input: a 440 Hz tone. Other tones in this document's recipes use 660 or 880 Hz, so
// sounds can be told apart.
QStringList sound(double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
}

// The picture is input 0 and the sound input 1, because ffmpeg numbers inputs in the order given;
// the two maps depend on that order. They also fix the output order: picture first, then sound.
// Codec and output options must follow, since ffmpeg applies options to the next file named.
QStringList pictureAndSound(const MediaFacts &facts)
{
    return picture(facts.width, facts.height, facts.durationSeconds) + sound(facts.durationSeconds)
        + QStringList{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a")};
}

// One key frame a second, so that HLS segments of 1 s cut cleanly.
const QStringList H264 = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                          QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-keyint_min"),
                          QStringLiteral("25"), QStringLiteral("-sc_threshold"), QStringLiteral("0")};
// These lists are filled when the program starts, so no static initialiser of another source file
// may call a TestMedia method that uses them.
const QStringList Aac = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                         QStringLiteral("64k"), QStringLiteral("-ac"), QStringLiteral("2")};
// Puts the MP4 index in front of the media data, so that a reader can start before it has the
// whole file. FFmpeg does this in a second pass over the finished file.
const QStringList FastStart = {QStringLiteral("-movflags"), QStringLiteral("+faststart")};

// The playlist is the output path and so must stay the last argument; callers append this list at
// the very end. "%d" in the pattern is filled in by ffmpeg with the segment number.
QStringList hlsOutput(const QString &segmentPattern, const QString &playlist)
{
    return {QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"),
            QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"), QStringLiteral("-hls_segment_filename"),
            segmentPattern, playlist};
}

// The fastest AV1 encoder this ffmpeg offers, with settings for speed.
QStringList av1Encoder()
{
    // Asked once per process and kept. The choice becomes part of the recipe, so a machine whose
    // ffmpeg gains a faster encoder makes a new file instead of taking the old one.
    static const QStringList encoder = [] {
        const QByteArray list = runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}).standardOutput;
        // The spaces around the name match a whole column of the encoder list, not a part of a
        // longer name or of a description.
        if (list.contains(" libsvtav1 "))
            return QStringList{QStringLiteral("-c:v"), QStringLiteral("libsvtav1"), QStringLiteral("-preset"), QStringLiteral("12")};
        if (list.contains(" librav1e "))
            return QStringList{QStringLiteral("-c:v"), QStringLiteral("librav1e"), QStringLiteral("-speed"), QStringLiteral("10")};
        // Also the choice when the list could not be read; a missing encoder then shows as a
        // failed ffmpeg run in the log.
        return QStringList{QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"), QStringLiteral("8"),
                           QStringLiteral("-row-mt"), QStringLiteral("1"), QStringLiteral("-usage"), QStringLiteral("realtime")};
    }();
    return encoder + QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

// The eight bytes of the pattern at index * 8, computed from the index alone, so any part of a
// pattern can be made without the part before it. The 1 is added because an index of 0 would
// otherwise stay 0 through all the steps. The products are meant to wrap at 64 bits.
quint64 patternBlock(quint64 index)
{
    // splitmix64 of the block index
    quint64 z = (index + 1) * 0x9e3779b97f4a7c15ULL;
    // Each step can be undone (a shift mixed in by xor, a product with an odd number), so
    // different indexes always give different blocks. Data written at a wrong block offset
    // therefore differs from what patternBytes() expects.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

// Size, length and extension come from the facts, so the file follows the constants that describe
// it. A changed size or length changes the recipe too, and with it the file name.
QString TestMedia::h264Mp4()
{
    return makeFile(QStringLiteral("h264-aac"), H264Mp4Facts.extension, pictureAndSound(H264Mp4Facts) + H264 + Aac + FastStart);
}

// There is a single input with a single stream, so no map is needed: ffmpeg picks the picture by
// itself.
QString TestMedia::h264VideoOnlyMp4()
{
    const MediaFacts &facts = H264VideoOnlyMp4Facts;
    return makeFile(QStringLiteral("h264-video-only"), facts.extension,
                    picture(facts.width, facts.height, facts.durationSeconds) + H264 + FastStart);
}

// The counterpart with sound alone: again one input, so ffmpeg needs no map.
QString TestMedia::aacAudioM4a()
{
    const MediaFacts &facts = AacAudioM4aFacts;
    return makeFile(QStringLiteral("aac-audio-only"), facts.extension, sound(facts.durationSeconds) + Aac + FastStart);
}

// Realtime mode with a high "cpu-used" trades quality for a quick encode. FastStart is left out,
// as it is an option of the MP4 family and not of WebM.
QString TestMedia::vp9Webm()
{
    const QStringList vp9 = {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
                             QStringLiteral("realtime"), QStringLiteral("-cpu-used"), QStringLiteral("8"),
                             QStringLiteral("-b:v"), QStringLiteral("200k"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    const QStringList opus = {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("48k")};
    return makeFile(QStringLiteral("vp9-opus"), Vp9WebmFacts.extension, pictureAndSound(Vp9WebmFacts) + vp9 + opus);
}

// Built on the file of vp9Webm(), which is made first and whose lock is released before this one
// is taken. Its path is one of the arguments, so a changed WebM recipe gives a new key here as
// well.
QString TestMedia::vp9MkvBehindCover()
{
    const QString video = vp9Webm();
    if (video.isEmpty())
        return {};
    // One square frame: at 25 frames a second, 0.04 s is exactly one picture.
    const QStringList cover = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=orange:size=%1x%1:rate=25:duration=0.04").arg(CoverPictureSize)};
    // The cover is input 0 and is mapped first, so it becomes the first video stream, ahead of the
    // VP9 one. "-c:v:0" and "-c:v:1" count the output's video streams: the cover is encoded as
    // MJPEG, while the VP9 picture and the sound are copied unchanged.
    return makeFile(QStringLiteral("vp9-behind-cover"), "mkv",
                    cover
                        + QStringList{QStringLiteral("-i"), video, QStringLiteral("-map"), QStringLiteral("0:v"),
                                      QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-map"),
                                      QStringLiteral("1:a"), QStringLiteral("-c:v:0"), QStringLiteral("mjpeg"),
                                      QStringLiteral("-c:v:1"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                                      QStringLiteral("copy")});
}

// The encoder depends on the ffmpeg at hand, so the key in the file name may differ between
// machines although the facts are the same.
QString TestMedia::av1Mp4()
{
    return makeFile(QStringLiteral("av1-aac"), Av1Mp4Facts.extension, pictureAndSound(Av1Mp4Facts) + av1Encoder() + Aac + FastStart);
}

// A two-second timeline of chapters, tags and two sound tracks in one MP4. The inputs are numbered
// 0 picture, 1 first sound, 2 second sound and 3 metadata, and the maps below use these numbers.
// With a time base of 1/1000 the chapters run from 0 to 1 s and from 1 to 2 s.
QString TestMedia::chapteredMp4()
{
    const MediaFacts &facts = ChapteredMp4Facts;
    // The chapters and tags come from an ffmetadata file beside the media.
    const QByteArray metadata = ";FFMETADATA1\n"
                                "title=Clip di prova\n"
                                "artist=Mivelo\n"
                                "date=20240131\n"
                                "comment=Fatta con lavfi\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Inizio\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Fine\n";
    // The name holds a hash of the text, and the path is an ffmpeg argument: changing a tag or
    // chapter gives a new metadata file, hence a new recipe key and a new media file.
    const QString metadataFile = mediaFolder() + QStringLiteral("/chapters-%1.ffmeta")
                                                     .arg(QString::fromLatin1(QCryptographicHash::hash(metadata, QCryptographicHash::Sha1).toHex().left(10)));
    // No lock is needed here: QSaveFile puts the whole file in place on commit(), and two
    // processes arriving together would write the same bytes.
    if (!QFileInfo::exists(metadataFile)) {
        QSaveFile file(metadataFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(metadata) != metadata.size() || !file.commit()) {
            qWarning("TestMedia: cannot write %s", qPrintable(metadataFile));
            return {};
        }
    }
    const QStringList secondSound = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=frequency=660:sample_rate=48000:duration=%1").arg(facts.durationSeconds)};
    // Input 3 has no streams to map; its tags and chapters are taken by "-map_metadata" and
    // "-map_chapters". Options ending in "a:0" and "a:1" count the output's sound streams, so the
    // first is Italian, stereo and default, and the second English, mono and without the default
    // mark. The "bitexact" flags keep encoder version texts out of the file.
    const QStringList arguments = picture(facts.width, facts.height, facts.durationSeconds) + sound(facts.durationSeconds)
        + secondSound
        + QStringList{QStringLiteral("-f"), QStringLiteral("ffmetadata"), QStringLiteral("-i"), metadataFile,
                      QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                      QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-map_metadata"), QStringLiteral("3"),
                      QStringLiteral("-map_chapters"), QStringLiteral("3"),
                      QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("8"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                      QStringLiteral("-ac:a:0"), QStringLiteral("2"), QStringLiteral("-ac:a:1"), QStringLiteral("1"),
                      QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=ita"),
                      QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng"),
                      QStringLiteral("-metadata:s:a:0"), QStringLiteral("handler_name=Principale"),
                      QStringLiteral("-metadata:s:a:1"), QStringLiteral("handler_name=Commento"),
                      QStringLiteral("-disposition:a:0"), QStringLiteral("default"),
                      QStringLiteral("-disposition:a:1"), QStringLiteral("0"),
                      QStringLiteral("-fflags"), QStringLiteral("+bitexact"), QStringLiteral("-flags:v"),
                      QStringLiteral("+bitexact"), QStringLiteral("-flags:a"), QStringLiteral("+bitexact")};
    return makeFile(QStringLiteral("chaptered"), facts.extension, arguments);
}

namespace {

// FFmpeg's arguments for the two variants of HlsVariants (the picture of
// the first, scaled down for the second) with the sound mapped by `maps`,
// grouped into playlists by `streamMap`.
QStringList hlsVariantArguments(const QStringList &maps, const QString &streamMap)
{
    // The picture is generated at the size of the first variant and only scaled for the second. A
    // filter's output can be used once, which is why it is split in two. The bit rates go to the
    // video streams in the order of `maps`, so "[high]" must come before "[low]" to get 400k.
    const HlsVariantFacts &high = TestMedia::HlsVariants[0];
    const HlsVariantFacts &low = TestMedia::HlsVariants[1];
    return picture(high.width, high.height, TestMedia::HlsDurationSeconds) + sound(TestMedia::HlsDurationSeconds)
        + QStringList{QStringLiteral("-filter_complex"),
                      QStringLiteral("[0:v]split=2[high][low0];[low0]scale=%1:%2[low]").arg(low.width).arg(low.height)}
        + maps + QStringList{QStringLiteral("-b:v:0"), QStringLiteral("400k"), QStringLiteral("-b:v:1"), QStringLiteral("150k")}
        + H264 + Aac
        + QStringList{QStringLiteral("-master_pl_name"), QLatin1String(TestMedia::HlsMasterPlaylist),
                      QStringLiteral("-var_stream_map"), streamMap}
        // The variant playlists' folders come from HlsVariants ("v0/index.m3u8").
        + hlsOutput(QStringLiteral("v%v/segment%d.ts"), QStringLiteral("v%v/index.m3u8"));
}

} // namespace

// The sound is mapped twice, so each variant carries its own copy in its segments. The outputs are
// high, sound, low, sound; the stream map pairs v:0 with a:0 and v:1 with a:1.
QString TestMedia::hlsMasterDirectory()
{
    return makeMediaFolder(QStringLiteral("hls-master"),
                      hlsVariantArguments({QStringLiteral("-map"), QStringLiteral("[high]"), QStringLiteral("-map"),
                                           QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("[low]"),
                                           QStringLiteral("-map"), QStringLiteral("1:a")},
                                          QStringLiteral("v:0,a:0 v:1,a:1")));
}

// The sound is mapped once and shared: both pictures point to the group "aud", whose single member
// is an Italian default track. The stream map has three entries, so "%v" becomes 0 and 1 for the
// pictures and 2 for the sound's own playlist.
QString TestMedia::hlsSeparateAudioDirectory()
{
    return makeMediaFolder(QStringLiteral("hls-separate-audio"),
                      hlsVariantArguments({QStringLiteral("-map"), QStringLiteral("[high]"), QStringLiteral("-map"),
                                           QStringLiteral("[low]"), QStringLiteral("-map"), QStringLiteral("1:a")},
                                          QStringLiteral("v:0,agroup:aud v:1,agroup:aud a:0,agroup:aud,language:it,default:yes")));
}

namespace {

// A sine of HlsDurationSeconds at `frequency` in AAC of `channels` channels,
// as an HLS media playlist.
QStringList soundPlaylistArguments(int frequency, int channels)
{
    // The tone is the only input, so the segments hold no picture. The length equals that of the
    // variants made by hlsVariantArguments(), which lets this sound go with their pictures.
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                           .arg(frequency)
                           .arg(TestMedia::HlsDurationSeconds),
                       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                       QStringLiteral("-ac"), QString::number(channels)}
        + hlsOutput(QStringLiteral("segment%d.ts"), QLatin1String(TestMedia::HlsMediaPlaylist));
}

} // namespace

// A 660 Hz tone, unlike the 440 Hz of sound(), with a channel count taken from the constant that
// describes it.
QString TestMedia::hlsAlternateSoundDirectory()
{
    return makeMediaFolder(QStringLiteral("hls-alternate-sound"), soundPlaylistArguments(660, HlsAlternateSoundChannels));
}

// As above with 880 Hz and its own channel count; either difference alone already gives another
// recipe key.
QString TestMedia::hlsThirdSoundDirectory()
{
    return makeMediaFolder(QStringLiteral("hls-third-sound"), soundPlaylistArguments(880, HlsThirdSoundChannels));
}

// A single media playlist with no master above it: picture and sound share each segment. Segments
// last about 1 s, because H264 sets a key frame each second and HLS cuts at key frames.
QString TestMedia::hlsMediaPlaylistDirectory()
{
    return makeMediaFolder(QStringLiteral("hls-media"), pictureAndSound(HlsMediaFacts) + H264 + Aac
                                                       + hlsOutput(QStringLiteral("segment%d.ts"), QLatin1String(HlsMediaPlaylist)));
}

// The same media as hlsMediaPlaylistDirectory(), encrypted. The key is set in the recipe because
// ffmpeg would otherwise draw a random one. The key address is a relative name, so the playlist
// finds the key file beside the segments.
QString TestMedia::hlsEncryptedDirectory()
{
    return makeMediaFolder(QStringLiteral("hls-encrypted"),
                           pictureAndSound(HlsMediaFacts) + H264 + Aac
                               + QStringList{QStringLiteral("-hls_enc"), QStringLiteral("1"),
                                             QStringLiteral("-hls_enc_key"),
                                             QStringLiteral("00112233445566778899aabbccddeeff"),
                                             QStringLiteral("-hls_enc_key_url"), QLatin1String(HlsKeyFile)}
                               + hlsOutput(QStringLiteral("segment%d.ts"), QLatin1String(HlsMediaPlaylist)));
}

// Noise that changes with each frame is laid over the picture: it compresses badly, so the
// segments grow large at a small picture size. Of these facts, pictureAndSound() reads just the
// size and the duration.
QString TestMedia::hlsLargeDirectory()
{
    const MediaFacts facts{"h264", "aac", 320, 180, double(HlsLargeSeconds), "ts"};
    return makeMediaFolder(QStringLiteral("hls-large"),
                           pictureAndSound(facts)
                               + QStringList{QStringLiteral("-vf"), QStringLiteral("noise=alls=30:allf=t")} + H264
                               + Aac + hlsOutput(QStringLiteral("segment%d.ts"), QLatin1String(HlsMediaPlaylist)));
}

// The manifest is the output path and so comes last; ffmpeg writes the segments into the same
// folder. One-second segments fit the key frames of H264.
QString TestMedia::dashDirectory()
{
    return makeMediaFolder(QStringLiteral("dash"), pictureAndSound(HlsMediaFacts) + H264 + Aac
                                                       + QStringList{QStringLiteral("-f"), QStringLiteral("dash"),
                                                                     QStringLiteral("-seg_duration"), QStringLiteral("1"),
                                                                     QLatin1String(DashManifest)});
}

// The ladder runs from low to high, the reverse of the HLS variants, and the maps keep that order:
// "[low]" is the first representation. The picture is made at the high size and scaled down, so
// both show the same frames. "streams=v" gathers both sizes in one adaptation set, with the sound
// in the other.
QString TestMedia::dashLadderDirectory()
{
    const HlsVariantFacts &low = DashLadder[0];
    const HlsVariantFacts &high = DashLadder[1];
    return makeMediaFolder(
        QStringLiteral("dash-ladder"),
        picture(high.width, high.height, HlsDurationSeconds) + sound(HlsDurationSeconds)
            + QStringList{QStringLiteral("-filter_complex"),
                          QStringLiteral("[0:v]split=2[high][low0];[low0]scale=%1:%2[low]").arg(low.width).arg(low.height),
                          QStringLiteral("-map"), QStringLiteral("[low]"), QStringLiteral("-map"), QStringLiteral("[high]"),
                          QStringLiteral("-map"), QStringLiteral("1:a")}
            + H264 + Aac
            + QStringList{QStringLiteral("-f"), QStringLiteral("dash"), QStringLiteral("-seg_duration"), QStringLiteral("1"),
                          QStringLiteral("-adaptation_sets"), QStringLiteral("id=0,streams=v id=1,streams=a"),
                          QLatin1String(DashManifest)});
}

// Two sounds in different languages, each in an adaptation set of its own. "streams=0",
// "streams=1" and "streams=2" are output stream numbers, so they follow the maps: picture,
// English, German. Aac is not used here because each sound has its own bit rate and channel count,
// taken from the Dash constants.
QString TestMedia::dashLanguagesDirectory()
{
    const QStringList german = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=660:sample_rate=44100:duration=%1").arg(HlsDurationSeconds)};
    const MediaFacts &facts = HlsMediaFacts;
    return makeMediaFolder(
        QStringLiteral("dash-languages"),
        picture(facts.width, facts.height, facts.durationSeconds) + sound(facts.durationSeconds) + german
            + QStringList{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                          QStringLiteral("-map"), QStringLiteral("2:a")}
            + H264
            + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                          QStringLiteral("-b:a:0"), QString::number(DashEnglishBandwidth),
                          QStringLiteral("-ac:a:0"), QString::number(DashEnglishChannels),
                          QStringLiteral("-b:a:1"), QString::number(DashGermanBandwidth),
                          QStringLiteral("-ac:a:1"), QString::number(DashGermanChannels),
                          QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                          QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=deu"),
                          QStringLiteral("-f"), QStringLiteral("dash"), QStringLiteral("-seg_duration"), QStringLiteral("1"),
                          QStringLiteral("-adaptation_sets"), QStringLiteral("id=0,streams=0 id=1,streams=1 id=2,streams=2"),
                          QLatin1String(DashManifest)});
}

namespace {

// A manifest of one period whose adaptation sets (`sets`) name their files
// by BaseURL, for dashPlainFilesDirectory().
QByteArray plainManifest(const QString &sets)
{
    // The sets are put in last, so a percent sign in them is not taken for a place marker. Nothing
    // is escaped for XML: file names, codecs and languages must be free of characters such as "&"
    // and "<".
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                          "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" minBufferTime=\"PT2S\" "
                          "mediaPresentationDuration=\"PT%1S\">\n <Period id=\"0\">\n%2 </Period>\n</MPD>\n")
        .arg(TestMedia::DashPlainSeconds)
        .arg(sets)
        .toUtf8();
}

// The size is written out and must agree with the 320 × 180 picture made in
// dashPlainFilesDirectory(). The bandwidth is a declared figure, not a measured one.
QString pictureSet(const QString &file, const QString &codecs)
{
    return QStringLiteral("  <AdaptationSet id=\"0\" contentType=\"video\" mimeType=\"video/mp4\">\n"
                          "   <Representation id=\"picture\" codecs=\"%2\" bandwidth=\"600000\" width=\"320\" "
                          "height=\"180\"><BaseURL>%1</BaseURL></Representation>\n  </AdaptationSet>\n")
        .arg(file, codecs);
}

// Its id differs from the one in pictureSet(), so both sets can stand in the same period.
QString soundSet(const QString &file, const QString &language)
{
    return QStringLiteral("  <AdaptationSet id=\"1\" contentType=\"audio\" mimeType=\"audio/mp4\" lang=\"%2\">\n"
                          "   <Representation id=\"sound\" codecs=\"mp4a.40.2\" bandwidth=\"64000\">"
                          "<BaseURL>%1</BaseURL></Representation>\n  </AdaptationSet>\n")
        .arg(file, language);
}

} // namespace

// One ffmpeg run writes five plain MP4 files, and several manifests then describe different
// selections of them. These are whole files, not segments, so the manifests are written here and
// not by ffmpeg's DASH output.
QString TestMedia::dashPlainFilesDirectory()
{
    const double seconds = DashPlainSeconds;
    const QStringList video = H264 + QStringList{QStringLiteral("-an")};
    const QStringList audio = Aac + QStringList{QStringLiteral("-vn")};
    // FFmpeg forgets output options after each output path, so each of the five files repeats its
    // maps and codecs. The two "indexed-first" files add FastStart and have their index at the
    // front; the other three keep it at the end.
    const QStringList arguments = picture(320, 180, seconds) + sound(seconds)
        + QStringList{QStringLiteral("-map"), QStringLiteral("0:v")} + video + QStringList{QStringLiteral("picture.mp4")}
        + QStringList{QStringLiteral("-map"), QStringLiteral("1:a")} + audio + QStringList{QStringLiteral("sound.mp4")}
        + QStringList{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a")} + H264
        + Aac + QStringList{QStringLiteral("both.mp4")}
        + QStringList{QStringLiteral("-map"), QStringLiteral("0:v")} + video + FastStart
        + QStringList{QStringLiteral("picture-indexed-first.mp4")}
        + QStringList{QStringLiteral("-map"), QStringLiteral("1:a")} + audio + FastStart
        + QStringList{QStringLiteral("sound-indexed-first.mp4")};
    // Stated by hand, not read from the files: a change to H264 or to the picture's size may call
    // for another value.
    const QString pictureCodec = QStringLiteral("avc1.42c00c");
    // A file with picture and sound together is declared as one video set whose codecs are joined
    // by a comma. One manifest offers it alongside the separate sound, which is then marked "de"
    // instead of "it".
    const QList<std::pair<const char *, QByteArray>> manifests{
        {DashPlainSeparate,
         plainManifest(pictureSet(QStringLiteral("picture.mp4"), pictureCodec)
                       + soundSet(QStringLiteral("sound.mp4"), QStringLiteral("it")))},
        {DashPlainTogether, plainManifest(pictureSet(QStringLiteral("both.mp4"), pictureCodec + QStringLiteral(",mp4a.40.2")))},
        {DashPlainTogetherAndSound,
         plainManifest(pictureSet(QStringLiteral("both.mp4"), pictureCodec + QStringLiteral(",mp4a.40.2"))
                       + soundSet(QStringLiteral("sound.mp4"), QStringLiteral("de")))},
        {DashPlainIndexedFirst,
         plainManifest(pictureSet(QStringLiteral("picture-indexed-first.mp4"), pictureCodec)
                       + soundSet(QStringLiteral("sound-indexed-first.mp4"), QStringLiteral("it")))},
    };
    // The manifest texts join the key, so editing one makes a new folder even when the ffmpeg
    // arguments stay as they were.
    QStringList recipe = arguments;
    for (const auto &[name, text] : manifests)
        recipe << QString::fromUtf8(text);
    const QString folder = QStringLiteral("dash-plain-%1").arg(recipeKey(recipe));
    // makeOnce() is called directly because the manifests have to be in the folder before it is
    // renamed into place; makeMediaFolder() would rename it right after ffmpeg.
    return makeOnce(folder, [&](const QString &temp, QString &error) {
        if (!QDir().mkpath(temp)) {
            error = QStringLiteral("cannot create %1").arg(temp);
            return false;
        }
        if (!runFfmpeg(arguments, error, temp))
            return false;
        // A short write or a failed commit ends the whole make, and makeOnce() then removes the
        // folder with all it holds.
        for (const auto &[name, text] : manifests) {
            QSaveFile file(QDir(temp).filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
                error = QStringLiteral("cannot write %1").arg(QLatin1String(name));
                return false;
            }
        }
        return true;
    });
}

// The manifest lists its segments in a timeline, and "$Time$" names each one by its start time
// instead of a running number. A reader has to work the names out from the timeline. FFmpeg fills
// in both "$" fields.
QString TestMedia::dashTimelineDirectory()
{
    const MediaFacts facts{"h264", "aac", 320, 180, DashTimelineSeconds, "mp4"};
    return makeMediaFolder(
        QStringLiteral("dash-timeline"),
        pictureAndSound(facts) + H264 + Aac
            + QStringList{QStringLiteral("-f"), QStringLiteral("dash"), QStringLiteral("-seg_duration"),
                          QString::number(DashTimelineSegmentSeconds), QStringLiteral("-use_timeline"), QStringLiteral("1"),
                          QStringLiteral("-media_seg_name"), QStringLiteral("chunk-$RepresentationID$-$Time$.m4s"),
                          QStringLiteral("-adaptation_sets"), QStringLiteral("id=0,streams=v id=1,streams=a"),
                          QLatin1String(DashManifest)});
}

// The name holds the size alone and no recipe key, so files already cached keep their old bytes if
// patternBlock() changes.
QString TestMedia::patternFile(qint64 size)
{
    return makeOnce(QStringLiteral("pattern-%1.bin").arg(size), [size](const QString &temp, QString &error) {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        // Written in pieces so that a large file never sits in memory whole. A size of 1,500,000
        // gives pieces of 1,048,576 and 451,424 bytes; a size of 0 skips the loop and leaves an
        // empty file.
        for (qint64 offset = 0; offset < size; offset += PatternChunkBytes) {
            const QByteArray chunk = patternBytes(offset, std::min(PatternChunkBytes, size - offset));
            if (file.write(chunk) != chunk.size()) {
                error = file.errorString();
                return false;
            }
        }
        return true;
    });
}

// The bytes a pattern file holds from `offset` on, computed without reading it, so a test can
// check any range of a download. The result does not depend on a file's size and does not stop at
// its end. `offset` must not be negative.
QByteArray TestMedia::patternBytes(qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    char *out = bytes.data();
    // Only the first block can start in its middle. For offset 5 and length 6, block 0 gives its
    // bytes 5 to 7, then block 1 its bytes 0 to 2. Shifting takes the lowest byte first, so the
    // pattern is the same on machines of either byte order.
    for (qint64 position = offset; position < offset + length;) {
        const quint64 block = patternBlock(quint64(position) / 8);
        for (int byte = int(position % 8); byte < 8 && position < offset + length; ++byte, ++position)
            *out++ = char((block >> (8 * byte)) & 0xff);
    }
    return bytes;
}

// One text per stream with the asked `fields`, for comparing with an expected list.
QStringList TestMedia::streamsOf(const QString &file, const QString &fields)
{
    const ProcessResult probe =
        runProcess(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=") + fields, QStringLiteral("-of"),
                                               QStringLiteral("csv=p=0"), file});
    // The error text stands in for the streams, so a failed comparison shows what ffprobe said.
    if (!probe.succeeded())
        return {QString::fromUtf8(probe.standardError)};
    QStringList streams;
    for (const QString &line : QString::fromUtf8(probe.standardOutput).split(u'\n', Qt::SkipEmptyParts)) {
        QString entry = line.trimmed();
        // FFprobe may end a line with commas; without this, "aac," would not equal "aac".
        while (entry.endsWith(u','))
            entry.chop(1);
        streams << entry;
    }
    // Sorted as text, so the expected list does not depend on the order of the streams in the
    // file: "h264,320,180" and "aac" come back as "aac", "h264,320,180".
    streams.sort();
    return streams;
}

// Reads a tag of the container, not of a stream, such as the title set by chapteredMp4().
QString TestMedia::formatTag(const QString &file, const QString &tag)
{
    const ProcessResult probe =
        runProcess(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                               QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!probe.succeeded())
        return QStringLiteral("<ffprobe failed: %1>").arg(QString::fromUtf8(probe.standardError));
    // A missing object on the way reads as an empty one, so a file with no tags at all ends at the
    // same marker as a file lacking this tag. A tag that is present but empty gives an empty text,
    // which keeps the two cases apart.
    return QJsonDocument::fromJson(probe.standardOutput)
        .object()
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("tags"))
        .toObject()
        .value(tag)
        .toString(QStringLiteral("<no tag>"));
}

} // namespace TestSupport
