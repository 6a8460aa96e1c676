#include "download/DownloadJob.h"
#include "base/UserAgent.h"
#include "support/TestMain.h"

#include <QTest>

#include <functional>

using Change = std::function<void(DownloadJob &)>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(EngineReading::Choice)

namespace {

const QString pageAddress = QStringLiteral("https://example.com/watch?v=1");

DownloadJob baseJob()
{
    DownloadJob job;
    job.candidate.title = QStringLiteral("Titolo");
    job.candidate.pageURL = QUrl(pageAddress);
    job.candidate.mediaURL = QUrl(pageAddress);
    job.candidate.kind = MediaKind::extractor;
    job.candidate.origin = MediaOrigin::ytdlp;
    job.options.quality = QualityPreset::best;
    job.options.container = VideoContainer::mp4;
    job.options.audioFormat = AudioFormat::m4a;
    job.options.preferCompatibleCodecs = false;
    job.options.downloadSubtitles = false;
    job.options.embedMetadata = true;
    job.destination = QUrl::fromLocalFile(QStringLiteral("/home/u/Scaricati/"));
    job.tempDirectory = QUrl::fromLocalFile(QStringLiteral("/data/Mivelo/Temp/ID"));
    job.fileNameStyle = FileNameStyle::title;
    return job;
}

const QStringList fixedPart{
    QStringLiteral("--newline"),
    QStringLiteral("--progress"),
    QStringLiteral("--progress-template"),
    QStringLiteral("download:MIVELO_DL %(progress.status)s|%(progress.downloaded_bytes)s|%(progress.total_bytes)s|"
                   "%(progress.total_bytes_estimate)s|%(progress.speed)s|%(progress.eta)s|"
                   "%(progress.fragment_index)s|%(progress.fragment_count)s|%(info.format_id)s"),
    QStringLiteral("--print"),
    QStringLiteral("before_dl:MIVELO_FMT %(requested_formats.:.format_id)j|%(requested_formats.:.filesize)j|"
                   "%(requested_formats.:.filesize_approx)j"),
    QStringLiteral("--progress-template"),
    QStringLiteral("postprocess:MIVELO_PP %(progress.postprocessor)s|%(progress.status)s"),
    QStringLiteral("--print"),
    QStringLiteral("after_move:MIVELO_FILE %(filepath)s"),
    QStringLiteral("--no-simulate"),
    QStringLiteral("-P"),
    QStringLiteral("/data/Mivelo/Temp/ID/out"),
    QStringLiteral("-P"),
    QStringLiteral("temp:/data/Mivelo/Temp/ID/parts"),
    QStringLiteral("--no-mtime"),
    QStringLiteral("--http-chunk-size"),
    QStringLiteral("10M"),
    QStringLiteral("--retries"),
    QStringLiteral("30"),
    QStringLiteral("--fragment-retries"),
    QStringLiteral("30"),
    QStringLiteral("--retry-sleep"),
    QStringLiteral("exp=1:8"),
};

QStringList split(const char *words)
{
    return QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts);
}

// The engine's own "(1)" after the title of a page's lone player goes.
const QStringList lonePlayer{
    QStringLiteral("--parse-metadata"),
    QStringLiteral("%(extractor_key)s %(title)s:(?s)\\A(?:HTML5MediaEmbed (?P<title>.+) \\(1\\)|.*)\\Z")};
const QStringList engineName = split("-o %(title).180B.%(ext)s --no-playlist") + lonePlayer;
// The page's address in the metadata loses a user part first, then the
// secret parameters of its query with the separators they leave.
const QStringList embedMetadata =
    QStringList{QStringLiteral("--replace-in-metadata"), QStringLiteral("post_process:webpage_url,original_url"),
                QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"), QStringLiteral("\\1"),
                QStringLiteral("--replace-in-metadata"), QStringLiteral("post_process:webpage_url,original_url"),
                QStringLiteral("(?i)(?<=[?&;])(?:[a-z0-9]+[-_])*"
                               "(?:[a-z0-9]*(?:auth|cookie|token|secret|session|passw)[a-z0-9]*|[a-z0-9]*key"
                               "|sig|sign|signature|pass|pwd)(?:[-_][a-z0-9]+)*=[^&;#]*[&;]?"),
                QString(),
                QStringLiteral("--replace-in-metadata"), QStringLiteral("post_process:webpage_url,original_url"),
                QStringLiteral("[?&;]+(?=#|$)"), QString()}
    + split("--embed-metadata --embed-chapters");
const QStringList embedAll = embedMetadata + split("--embed-thumbnail");
// The page an address the engine does not know as the page is replaced by,
// before the masking above.
QStringList pageComment(const QString &literal)
{
    return {QStringLiteral("--parse-metadata"),
            QStringLiteral("post_process:") + literal + QStringLiteral(":(?s)(?P<webpage_url>.+)")};
}
const QStringList pageOfTheJob = pageComment(QStringLiteral("https\\://example.com/watch?v=1"));
const QStringList mp4Container = split("--merge-output-format mp4 --remux-video mp4");
// The title a file named by the job carries.
QStringList namedTitle(const QString &replacement)
{
    return {QStringLiteral("--replace-in-metadata"), QStringLiteral("title"), QStringLiteral("(?s)\\A.*\\Z"),
            replacement, QStringLiteral("--parse-metadata"), QStringLiteral("title:(?s)(?P<meta_title>.+)")};
}
const QStringList fileName = QStringList{QStringLiteral("-o"), QStringLiteral("Titolo.%(ext)s"),
                                         QStringLiteral("--referer"), pageAddress, QStringLiteral("--add-header"),
                                         QStringLiteral("User-Agent:") + safariUserAgent()};

} // namespace

class TestDownloadJob : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("canMerge");
        QTest::addColumn<QStringList>("expected"); // between the fixed part and "--"

        const Change none = [](DownloadJob &) {};
        const auto withQuality = [](QualityPreset quality) {
            return Change([quality](DownloadJob &job) { job.options.quality = quality; });
        };
        const auto withFormat = [](const QString &formatID) {
            return Change([formatID](DownloadJob &job) { job.options.formatID = formatID; });
        };

        QTest::newRow("engine page, best, mp4, metadata") << none << true
            << (engineName + split("-f bv+ba/bv*+ba/b") + mp4Container + embedAll);
        QTest::newRow("engine page without FFmpeg") << none << false << (engineName + split("-f b"));
        QTest::newRow("1080p preferring compatible codecs")
            << Change([](DownloadJob &job) {
                   job.options.quality = QualityPreset::p1080;
                   job.options.preferCompatibleCodecs = true;
               })
            << true
            << (engineName + split("-f bv+ba/bv*+ba/b -S vcodec:h264,res:1080,acodec:aac") + mp4Container + embedAll);
        QTest::newRow("720p without FFmpeg") << withQuality(QualityPreset::p720) << false
                                             << (engineName + split("-f b -S res:720"));
        QTest::newRow("preferred audio languages")
            << Change([](DownloadJob &job) { job.options.audioLanguagesValue = QStringList{QStringLiteral("it")}; })
            << true
            << (engineName
                + split("-f bv+ba[language=it]/bv+ba[language^=it-]/bv+ba[language=ita]/bv+ba[language^=ita-]/bv+ba/"
                        "bv*+ba[language=it]/bv*+ba[language^=it-]/bv*+ba[language=ita]/bv*+ba[language^=ita-]/"
                        "bv*+ba/b")
                + mp4Container + embedAll);
        QTest::newRow("audio only, m4a") << withQuality(QualityPreset::audioOnly) << true
                                         << (engineName + split("-f ba/b -x --audio-format m4a") + embedAll);
        QTest::newRow("audio only, mp3, mkv container")
            << Change([](DownloadJob &job) {
                   job.options.quality = QualityPreset::audioOnly;
                   job.options.audioFormat = AudioFormat::mp3;
                   job.options.container = VideoContainer::mkv;
               })
            << true << (engineName + split("-f ba/b -x --audio-format mp3") + embedAll);
        QTest::newRow("audio only, original format")
            << Change([](DownloadJob &job) {
                   job.options.quality = QualityPreset::audioOnly;
                   job.options.audioFormat = AudioFormat::original;
               })
            << true << (engineName + split("-f ba/b -x") + embedAll);
        QTest::newRow("audio only without FFmpeg") << withQuality(QualityPreset::audioOnly) << false
                                                   << (engineName + split("-f ba/b"));
        QTest::newRow("format audio with 1080p is audio")
            << Change([](DownloadJob &job) {
                   job.options.quality = QualityPreset::p1080;
                   job.options.formatID = QStringLiteral("audio");
                   job.options.downloadSubtitles = true;
                   job.options.subtitleLanguages = QStringLiteral("it");
               })
            << true << (engineName + split("-f ba/b -x --audio-format m4a") + embedAll);
        QTest::newRow("height 720") << withFormat(QStringLiteral("height:720")) << true
            << (engineName
                + split("-f bv[height=720]+ba/bv*[height=720]+ba/b[height=720]/"
                        "bv[height<=720]+ba/bv*[height<=720]+ba/b[height<=720]/b")
                + mp4Container + embedAll);
        QTest::newRow("height 720 without FFmpeg") << withFormat(QStringLiteral("height:720")) << false
                                                   << (engineName + split("-f b[height=720]/b[height<=720]/b"));
        QTest::newRow("height with sign and leading zero, compatible codecs")
            << Change([](DownloadJob &job) {
                   job.options.formatID = QStringLiteral("height:+0480");
                   job.options.preferCompatibleCodecs = true;
               })
            << false << (engineName + split("-f b[height=480]/b[height<=480]/b -S vcodec:h264,acodec:aac"));
        QTest::newRow("height without number")
            << Change([](DownloadJob &job) {
                   job.options.formatID = QStringLiteral("height:");
                   job.options.quality = QualityPreset::p720;
               })
            << false << (engineName + split("-f b -S res:720"));
        QTest::newRow("height not a number")
            << Change([](DownloadJob &job) {
                   job.options.formatID = QStringLiteral("height:abc");
                   job.options.quality = QualityPreset::p2160;
               })
            << false << (engineName + split("-f b -S res:2160"));
        QTest::newRow("engine format identifier") << withFormat(QStringLiteral("137+140")) << false
                                                  << (engineName + split("-f b"));
        QTest::newRow("direct file, best")
            << Change([](DownloadJob &job) { job.candidate.kind = MediaKind::direct; }) << true
            << (fileName + mp4Container);
        QTest::newRow("HLS stream, 480p, no FFmpeg")
            << Change([](DownloadJob &job) {
                   job.candidate.kind = MediaKind::hls;
                   job.options.quality = QualityPreset::p480;
               })
            << false << (fileName + split("-S res:480"));
        QTest::newRow("original container, embedded subtitles")
            << Change([](DownloadJob &job) {
                   job.options.container = VideoContainer::original;
                   job.options.downloadSubtitles = true;
                   job.options.subtitleLanguages = QStringLiteral("it,en");
                   job.options.subtitleModeValue = SubtitleMode::embed;
               })
            << true
            << (engineName + split("-f bv+ba/bv*+ba/b --write-subs --sub-langs it,en --convert-subs srt") + embedAll);
        QTest::newRow("mkv, separate and automatic subtitles")
            << Change([](DownloadJob &job) {
                   job.options.container = VideoContainer::mkv;
                   job.options.downloadSubtitles = true;
                   job.options.subtitleLanguages = QStringLiteral("en");
                   job.options.subtitleModeValue = SubtitleMode::separate;
                   job.options.includeAutomaticSubtitlesValue = true;
               })
            << true
            << (engineName
                + split("-f bv+ba/bv*+ba/b --merge-output-format mkv --remux-video mkv "
                        "--write-subs --sub-langs en --write-auto-subs --convert-subs srt")
                + embedMetadata);
        QTest::newRow("subtitles embedded by default")
            << Change([](DownloadJob &job) {
                   job.options.downloadSubtitles = true;
                   job.options.subtitleLanguages = QStringLiteral("it");
                   job.options.includeAutomaticSubtitlesValue = false;
               })
            << true
            << (engineName + split("-f bv+ba/bv*+ba/b") + mp4Container
                + split("--write-subs --sub-langs it --embed-subs") + embedAll);
        QTest::newRow("subtitles without languages")
            << Change([](DownloadJob &job) { job.options.downloadSubtitles = true; }) << true
            << (engineName + split("-f bv+ba/bv*+ba/b") + mp4Container + embedAll);
        QTest::newRow("subtitles without FFmpeg")
            << Change([](DownloadJob &job) {
                   job.options.downloadSubtitles = true;
                   job.options.subtitleLanguages = QStringLiteral("it");
               })
            << false << (engineName + split("-f b --write-subs --sub-langs it"));
        QTest::newRow("no metadata")
            << Change([](DownloadJob &job) { job.options.embedMetadata = false; }) << true
            << (engineName + split("-f bv+ba/bv*+ba/b") + mp4Container);
        QTest::newRow("cookies")
            << Change([](DownloadJob &job) {
                   job.cookiesFile = QUrl::fromLocalFile(QStringLiteral("/tmp/mivelo-cookies-1.txt"));
               })
            << false << (engineName + split("-f b --cookies /tmp/mivelo-cookies-1.txt"));
        QTest::newRow("engine page found by the browser")
            << Change([](DownloadJob &job) { job.candidate.origin = MediaOrigin::browser; }) << true
            << (fileName + split("-f bv+ba/bv*+ba/b") + mp4Container + pageOfTheJob + embedMetadata.mid(0, 12)
                + namedTitle(QStringLiteral("Titolo")) + split("--embed-metadata --embed-chapters --embed-thumbnail"));
        QTest::newRow("engine page found by the browser, a backslash in its title")
            << Change([](DownloadJob &job) {
                   job.candidate.origin = MediaOrigin::browser;
                   job.candidate.title = QStringLiteral("Parte \\1 \\g<0>");
                   job.options.container = VideoContainer::mkv;
               })
            << true
            << QStringList{QStringLiteral("-o"), QStringLiteral("Parte 1 g 0.%(ext)s"), QStringLiteral("--referer"),
                           pageAddress, QStringLiteral("--add-header"), QStringLiteral("User-Agent:") + safariUserAgent()}
                   + split("-f bv+ba/bv*+ba/b --merge-output-format mkv --remux-video mkv") + pageOfTheJob
                   + embedMetadata.mid(0, 12)
                   + namedTitle(QStringLiteral("Parte \\\\1 \\\\g<0>")) + split("--embed-metadata --embed-chapters");
        QTest::newRow("engine page found by the browser, no metadata")
            << Change([](DownloadJob &job) {
                   job.candidate.origin = MediaOrigin::browser;
                   job.options.embedMetadata = false;
               })
            << true << (fileName + split("-f bv+ba/bv*+ba/b") + mp4Container);
        QTest::newRow("uploader and title")
            << Change([](DownloadJob &job) { job.fileNameStyle = FileNameStyle::uploaderTitle; }) << false
            << QStringList{QStringLiteral("-o"), QStringLiteral("%(uploader,channel&{} \u2013 |)s%(title).160B.%(ext)s"),
                           QStringLiteral("--no-playlist")} + lonePlayer + split("-f b");
        QTest::newRow("date and title")
            << Change([](DownloadJob &job) { job.fileNameStyle = FileNameStyle::dateTitle; }) << false
            << QStringList{QStringLiteral("-o"),
                           QStringLiteral("%(upload_date>%Y-%m-%d&{} \u2013 |)s%(title).160B.%(ext)s"),
                           QStringLiteral("--no-playlist")} + lonePlayer + split("-f b");
        QTest::newRow("title and id")
            << Change([](DownloadJob &job) { job.fileNameStyle = FileNameStyle::titleID; }) << false
            << QStringList{QStringLiteral("-o"), QStringLiteral("%(title).170B [%(id)s].%(ext)s"),
                           QStringLiteral("--no-playlist")} + lonePlayer + split("-f b");
        QTest::newRow("direct file named by uploader and title")
            << Change([](DownloadJob &job) {
                   job.candidate.kind = MediaKind::direct;
                   job.candidate.uploader = QStringLiteral("Canale");
                   job.candidate.title = QStringLiteral("Sconto 100% (live)");
                   job.fileNameStyle = FileNameStyle::uploaderTitle;
               })
            << false
            << QStringList{QStringLiteral("-o"), QStringLiteral("Canale \u2013 Sconto 100 (live).%(ext)s"),
                           QStringLiteral("--referer"), pageAddress, QStringLiteral("--add-header"),
                           QStringLiteral("User-Agent:") + safariUserAgent()};
    }

    void arguments()
    {
        QFETCH(Change, change);
        QFETCH(bool, canMerge);
        QFETCH(QStringList, expected);
        DownloadJob job = baseJob();
        change(job);
        const QStringList arguments = job.ytdlpArguments(canMerge);
        QCOMPARE(arguments.mid(0, 24), fixedPart);
        QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList{QStringLiteral("--"), pageAddress}));
        QCOMPARE(arguments.mid(24, arguments.size() - 26), expected);
    }

    // Addresses reach the engine fully encoded: no white space or line
    // break of a page address can split or add an argument or a header.
    // A variant whose sound its master keeps apart is chosen from the master
    // together with that sound, by their addresses (quotes in an address
    // escaped), falling back to the variant's height and to the best.
    void variantWithSeparateSound()
    {
        DownloadJob job = baseJob();
        job.candidate.kind = MediaKind::hls;
        job.candidate.mediaURL = QUrl(QStringLiteral("https://cdn.example/master.m3u8"));
        MediaFormat variant;
        variant.id = QStringLiteral("https://cdn.example/v/720.m3u8?t='1'");
        variant.url = QUrl(variant.id);
        variant.height = 720;
        variant.audioURL = QUrl(QStringLiteral("https://cdn.example/a/it.m3u8"));
        MediaFormat muxed;
        muxed.id = QStringLiteral("https://cdn.example/v/360.m3u8");
        muxed.url = QUrl(muxed.id);
        job.candidate.formats = {variant, muxed};
        job.options.formatID = variant.id;

        QVERIFY(job.chosenFormat() == &job.candidate.formats.first());
        QCOMPARE(job.separateAudio(), variant.audioURL);
        const QStringList arguments = job.ytdlpArguments(true);
        const qsizetype f = arguments.indexOf(QStringLiteral("-f"));
        QVERIFY(f >= 0);
        QCOMPARE(arguments.at(f + 1),
                 QStringLiteral("bv*[url='https://cdn.example/v/720.m3u8?t=\\'1\\'']+ba[url='https://cdn.example/a/it.m3u8']/"
                                "bv*[url='https://cdn.example/v/720.m3u8?t=\\'1\\'']+ba/"
                                "b[url='https://cdn.example/v/720.m3u8?t=\\'1\\'']/bv*[height=720]+ba/b[height=720]/"
                                "bv*+ba/b"));
        QCOMPARE(arguments.last(), QStringLiteral("https://cdn.example/master.m3u8"));

        // A variant with its own sound, a file and a page choose nothing of the kind.
        job.options.formatID = muxed.id;
        QVERIFY(!job.separateAudio());
        QVERIFY(!job.ytdlpArguments(true).join(u' ').contains(QStringLiteral("[url=")));
        job.options.formatID = variant.id;
        job.candidate.kind = MediaKind::direct;
        QVERIFY(!job.separateAudio());
    }

    // The engine reads a stream first when the format whose picture the job
    // fetches (the one picked, the variant fetched by its address, else the
    // one the quality allows) names the sound that goes with its picture
    // (not when another format of the stream does), and for a variant of a
    // master the application read, which the engine then takes by its
    // address.
    void readingTheStreamFirst_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("reads");
        const auto soundApart = [](MediaKind kind) {
            return [kind](DownloadJob &job) {
                job.candidate.kind = kind;
                MediaFormat picture;
                picture.id = QStringLiteral("height:720");
                picture.height = 720;
                picture.hasVideo = true;
                picture.hasAudio = true;
                picture.audioURL = QUrl(QStringLiteral("https://cdn.example/a/it.m3u8"));
                MediaFormat own;
                own.id = QStringLiteral("height:360");
                own.height = 360;
                own.hasVideo = true;
                own.hasAudio = true;
                job.candidate.formats = {own, picture};
            };
        };
        QTest::newRow("an engine page, its sound apart") << Change(soundApart(MediaKind::extractor)) << true;
        QTest::newRow("a master, its sound apart") << Change(soundApart(MediaKind::hls)) << true;
        QTest::newRow("the sound of another height apart")
            << Change([soundApart](DownloadJob &job) {
                   soundApart(MediaKind::extractor)(job);
                   job.options.formatID = QStringLiteral("height:360");
               })
            << false;
        QTest::newRow("a quality whose picture has its own sound") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::extractor)(job);
            job.options.quality = QualityPreset::p480;
        }) << false;
        QTest::newRow("a quality whose picture has its sound apart") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::extractor)(job);
            job.options.quality = QualityPreset::p720;
        }) << true;
        QTest::newRow("a quality below every picture: the shortest") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::extractor)(job);
            job.candidate.formats.first().height = 1080;
            job.options.quality = QualityPreset::p480;
        }) << true;
        QTest::newRow("a height picked that no format has") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::extractor)(job);
            job.options.formatID = QStringLiteral("height:540");
        }) << false;
        // A variant with a picture of its own picked on a master, which the
        // engine fetches by its address.
        const auto variants = [soundApart](DownloadJob &job) {
            soundApart(MediaKind::hls)(job);
            for (MediaFormat &format : job.candidate.formats) {
                format.url = QUrl(QStringLiteral("https://cdn.example/v/%1.m3u8").arg(*format.height));
                format.id = format.url->toString();
            }
        };
        QTest::newRow("a master's variant picked, its sound apart") << Change([variants](DownloadJob &job) {
            variants(job);
            job.options.formatID = QStringLiteral("https://cdn.example/v/720.m3u8");
        }) << true;
        QTest::newRow("a master's variant fetched by its address") << Change([variants](DownloadJob &job) {
            variants(job);
            job.candidate.mediaURL = QUrl(QStringLiteral("https://cdn.example/v/360.m3u8"));
        }) << false;
        QTest::newRow("a master's variant with its own sound, at the automatic quality")
            << Change([variants](DownloadJob &job) {
                   variants(job);
                   job.candidate.formats.last().audioURL.reset();
               })
            << true;
        QTest::newRow("a master's variant with its own sound, picked") << Change([variants](DownloadJob &job) {
            variants(job);
            job.options.formatID = QStringLiteral("https://cdn.example/v/360.m3u8");
        }) << true;
        QTest::newRow("audio only") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::hls)(job);
            job.options.quality = QualityPreset::audioOnly;
        }) << false;
        QTest::newRow("the audio format") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::extractor)(job);
            job.options.formatID = QStringLiteral("audio");
        }) << false;
        QTest::newRow("a manifest") << Change(soundApart(MediaKind::dash)) << false;
        QTest::newRow("a file") << Change(soundApart(MediaKind::direct)) << false;
        QTest::newRow("no sound apart") << Change([soundApart](DownloadJob &job) {
            soundApart(MediaKind::hls)(job);
            job.candidate.formats.last().audioURL.reset();
        }) << false;
    }

    void readingTheStreamFirst()
    {
        QFETCH(Change, change);
        QFETCH(bool, reads);
        DownloadJob job = baseJob();
        change(job);
        QCOMPARE(job.readsTheStreamFirst(), reads);
    }

    // The picture the job fetches without a format picked: the tallest the
    // quality allows, else the shortest; a picture with sound (its own or
    // apart) before one without any, which is taken only where none has.
    void pictureFormat_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QStringList>("ladder"); // "height[ silent][ apart]", best first
        QTest::addColumn<int>("height");         // of the picture taken; 0: none
        const auto row = [](const char *name, QualityPreset quality, const QStringList &ladder, int height) {
            QTest::newRow(name) << int(quality) << ladder << height;
        };
        const auto ladder = [](std::initializer_list<const char *> names) {
            QStringList list;
            for (const char *name : names)
                list << QString::fromLatin1(name);
            return list;
        };
        row("the tallest", QualityPreset::best, ladder({"720", "360"}), 720);
        row("the tallest the quality allows", QualityPreset::p480, ladder({"720", "360"}), 360);
        row("none that low: the shortest", QualityPreset::p480, ladder({"1080", "720"}), 720);
        row("a silent tallest", QualityPreset::best, ladder({"720 silent", "360"}), 360);
        row("a silent one within the quality", QualityPreset::p480, ladder({"720", "360 silent", "240"}), 240);
        row("the only one with sound above the quality", QualityPreset::p480, ladder({"720", "360 silent"}), 720);
        row("sound apart counts as sound", QualityPreset::best, ladder({"720 silent", "480 silent apart", "360"}),
            480);
        row("all silent", QualityPreset::best, ladder({"720 silent", "360 silent"}), 720);
        row("audio only", QualityPreset::audioOnly, ladder({"720", "360"}), 0);
    }

    void pictureFormat()
    {
        QFETCH(int, quality);
        QFETCH(QStringList, ladder);
        QFETCH(int, height);
        DownloadJob job = baseJob();
        job.candidate.kind = MediaKind::hls;
        job.options.quality = QualityPreset(quality);
        for (const QString &entry : std::as_const(ladder)) {
            const QStringList words = entry.split(u' ');
            MediaFormat format;
            format.height = words.first().toInt();
            format.url = QUrl(QStringLiteral("https://cdn.example/v/%1.m3u8").arg(*format.height));
            format.id = format.url->toString();
            format.hasVideo = true;
            format.hasAudio = !words.contains(QStringLiteral("silent"));
            if (words.contains(QStringLiteral("apart")))
                format.audioURL = QUrl(QStringLiteral("https://cdn.example/a/it.m3u8"));
            job.candidate.formats << format;
        }
        const MediaFormat *picture = job.pictureFormat();
        QCOMPARE(picture ? picture->height.value_or(-1) : 0, height);
    }

    // The reading is fetched as the download is (the job's page, its
    // cookies); the download then goes from the reading, whose page is the
    // candidate's (the reading keeps none): "%" is literal in the engine's
    // template and ":" parts the action's texts.
    void downloadFromAReading_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("reading");
        QTest::addColumn<QStringList>("page"); // the page action among the download's arguments

        const QString master = QStringLiteral("https://cdn.example:8443/hls/master.m3u8");
        const auto stream = [master](MediaOrigin origin) {
            return [master, origin](DownloadJob &job) {
                job.candidate.origin = origin;
                job.candidate.pageURL = QUrl(QStringLiteral("https://example.com:8080/v?sconto=50%25&token=x"));
                job.candidate.mediaURL = QUrl(master);
                job.cookiesFile = QUrl::fromLocalFile(QStringLiteral("/tmp/mivelo-cookies-1.txt"));
            };
        };
        const QStringList page =
            pageComment(QStringLiteral("https\\://example.com\\:8080/v?sconto=50%%25&token=x"));
        // The reading makes the download's own choice (the variant it tells of).
        const QStringList choice{QStringLiteral("-f"), QStringLiteral("bv+ba/bv*+ba/b")};
        QTest::newRow("read by the engine")
            << Change(stream(MediaOrigin::ytdlp))
            << QStringList{QStringLiteral("-J"), QStringLiteral("--no-playlist")} + choice
                   + QStringList{QStringLiteral("--cookies"), QStringLiteral("/tmp/mivelo-cookies-1.txt"),
                                 QStringLiteral("--"), master}
            << page;
        QTest::newRow("picked in the browser")
            << Change(stream(MediaOrigin::browser))
            << QStringList{QStringLiteral("-J"), QStringLiteral("--no-playlist"), QStringLiteral("--referer"),
                           QStringLiteral("https://example.com:8080/v?sconto=50%25&token=x"),
                           QStringLiteral("--add-header"), QStringLiteral("User-Agent:") + safariUserAgent()}
                   + choice
                   + QStringList{QStringLiteral("--cookies"), QStringLiteral("/tmp/mivelo-cookies-1.txt"),
                                 QStringLiteral("--"), master}
            << page;
        QTest::newRow("no metadata, a quality") << Change([stream](DownloadJob &job) {
            stream(MediaOrigin::ytdlp)(job);
            job.options.embedMetadata = false;
            job.options.quality = QualityPreset::p720;
        }) << QStringList{QStringLiteral("-J"), QStringLiteral("--no-playlist")} + choice
                   + QStringList{QStringLiteral("-S"), QStringLiteral("res:720"), QStringLiteral("--cookies"),
                                 QStringLiteral("/tmp/mivelo-cookies-1.txt"), QStringLiteral("--"), master}
                                     << QStringList();
    }

    void downloadFromAReading()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, reading);
        QFETCH(QStringList, page);
        DownloadJob job = baseJob();
        change(job);
        QCOMPARE(job.ytdlpReadingArguments(true), reading);
        QCOMPARE(job.readingPath(), QStringLiteral("/data/Mivelo/Temp/ID/reading.json"));

        const QStringList arguments = job.ytdlpArguments(true, job.readingPath());
        // Without a variant the reading tells of, the download makes its own choice.
        const qsizetype f = arguments.indexOf(QStringLiteral("-f"));
        QVERIFY(f >= 0);
        QCOMPARE(arguments.at(f + 1), QStringLiteral("bv+ba/bv*+ba/b"));
        QVERIFY(!arguments.contains(QStringLiteral("--referer")) || job.candidate.origin == MediaOrigin::browser);
        QCOMPARE(arguments.mid(0, 24), fixedPart);
        QCOMPARE(arguments.mid(arguments.size() - 2),
                 (QStringList{QStringLiteral("--load-info-json"), job.readingPath()}));
        QVERIFY(!arguments.contains(QStringLiteral("--")));
        QVERIFY(arguments.contains(QStringLiteral("--cookies")));
        const qsizetype action = arguments.indexOf(page.value(1));
        QCOMPARE(action >= 0, !page.isEmpty());
        if (!page.isEmpty()) {
            QCOMPARE(arguments.at(action - 1), QStringLiteral("--parse-metadata"));
            // Before the secrets of the page's address are masked.
            QVERIFY(action < arguments.indexOf(QStringLiteral("--replace-in-metadata")));
        }
    }

    // A download from a reading that tells the sound of the chosen variant
    // takes that variant (its format identifier, quotes escaped) with the
    // rendition of its sound, or with the best sound, or alone where its
    // own sound plays. The referrer the reading's requests named, taken out
    // of it, is named again, unless it is already the page a file the job
    // names is taken for.
    void downloadFromAReadingThatTellsTheSound_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<EngineReading::Choice>("choice");
        QTest::addColumn<QString>("formats");
        QTest::addColumn<QStringList>("referer"); // the last "--referer" and its address; empty: none

        const auto choice = [](std::optional<QString> picture, std::optional<QString> sound, bool needsSound,
                               const QString &referer) {
            EngineReading::Choice made;
            made.picture = std::move(picture);
            made.sound = std::move(sound);
            made.needsSound = needsSound;
            made.referer = referer;
            return made;
        };
        const QString page = QStringLiteral("https://example.com/watch?v=1");
        const QStringList named{QStringLiteral("--referer"), page};
        QTest::newRow("its sound apart")
            << int(MediaOrigin::ytdlp) << choice(QStringLiteral("500"), QStringLiteral("aud-Deutsch (DE)"), true, page)
            << "bv*[format_id='500']+ba[format_id='aud-Deutsch (DE)']" << named;
        // No other sound stands in for one the reading does not list: the
        // picture goes alone, and its file is checked for sound.
        QTest::newRow("its sound apart, not listed")
            << int(MediaOrigin::ytdlp) << choice(QStringLiteral("it's"), std::nullopt, true, QString())
            << "bv*[format_id='it\\'s']" << QStringList();
        QTest::newRow("its own sound")
            << int(MediaOrigin::ytdlp) << choice(QStringLiteral("500"), std::nullopt, false, QString())
            << "bv*[format_id='500']" << QStringList();
        QTest::newRow("picked in the browser, the page its referrer")
            << int(MediaOrigin::browser) << choice(QStringLiteral("500"), std::nullopt, false, page)
            << "bv*[format_id='500']" << named;
        QTest::newRow("picked in the browser, another referrer")
            << int(MediaOrigin::browser)
            << choice(QStringLiteral("500"), std::nullopt, false, QStringLiteral("https://cdn.example/m.m3u8"))
            << "bv*[format_id='500']"
            << QStringList{QStringLiteral("--referer"), QStringLiteral("https://cdn.example/m.m3u8")};
        QTest::newRow("the master silent")
            << int(MediaOrigin::ytdlp) << choice(std::nullopt, std::nullopt, true, QString()) << "bv+ba/bv*+ba/b"
            << QStringList();
    }

    void downloadFromAReadingThatTellsTheSound()
    {
        QFETCH(int, origin);
        QFETCH(EngineReading::Choice, choice);
        QFETCH(QString, formats);
        QFETCH(QStringList, referer);
        DownloadJob job = baseJob();
        job.candidate.origin = MediaOrigin(origin);
        const QStringList arguments = job.ytdlpArguments(true, job.readingPath(), choice);
        QCOMPARE(arguments.count(QStringLiteral("-f")), 1);
        QCOMPARE(arguments.at(arguments.indexOf(QStringLiteral("-f")) + 1), formats);
        QVERIFY(!arguments.contains(QStringLiteral("-S")));
        QCOMPARE(arguments.mid(arguments.size() - 2),
                 (QStringList{QStringLiteral("--load-info-json"), job.readingPath()}));
        const qsizetype last = arguments.lastIndexOf(QStringLiteral("--referer"));
        QCOMPARE(last >= 0 ? arguments.mid(last, 2) : QStringList(), referer);
        // Without a reading, the choice counts for nothing.
        QCOMPARE(job.ytdlpArguments(true, QString(), choice), job.ytdlpArguments(true));
    }

    void addressesAreEncoded()
    {
        DownloadJob job = baseJob();
        job.candidate.kind = MediaKind::direct;
        job.candidate.pageURL = QUrl(QStringLiteral("https://example.com/a b\r\nX-Evil: 1"));
        job.candidate.mediaURL = QUrl(QStringLiteral("https://example.com/v\u00e9deo.mp4"));
        const QStringList arguments = job.ytdlpArguments(false);
        const QString referer = arguments.at(arguments.indexOf(QStringLiteral("--referer")) + 1);
        QVERIFY(!referer.contains(u'\r') && !referer.contains(u'\n') && !referer.contains(u' '));
        QCOMPARE(referer, QStringLiteral("https://example.com/a%20b%0D%0AX-Evil:%201"));
        QCOMPARE(arguments.last(), QStringLiteral("https://example.com/v%C3%A9deo.mp4"));
    }

    // A user name and password in the page's address sign in to the media
    // address they were given with, and go nowhere else: not in the
    // Referer sent to the media's server.
    void credentialsStayWithTheirAddress()
    {
        DownloadJob job = baseJob();
        job.candidate.kind = MediaKind::direct;
        job.candidate.pageURL = QUrl(QStringLiteral("https://me:s3cret@example.com/page"));
        job.candidate.mediaURL = QUrl(QStringLiteral("https://me:s3cret@example.com/v.mp4"));
        const QStringList arguments = job.ytdlpArguments(false);
        QCOMPARE(arguments.at(arguments.indexOf(QStringLiteral("--referer")) + 1),
                 QStringLiteral("https://example.com/page"));
        QCOMPARE(arguments.last(), QStringLiteral("https://me:s3cret@example.com/v.mp4"));
    }

    void folders()
    {
        DownloadJob job = baseJob();
        job.tempDirectory = QUrl::fromLocalFile(QStringLiteral("/data/Mivelo/Temp/A B%20/"));
        QCOMPARE(job.outputDirectoryPath(), QStringLiteral("/data/Mivelo/Temp/A B%20/out"));
        QCOMPARE(job.partsDirectoryPath(), QStringLiteral("/data/Mivelo/Temp/A B%20/parts"));
    }
};

MIVELO_TEST_MAIN(TestDownloadJob)
#include "tst_DownloadJob.moc"
