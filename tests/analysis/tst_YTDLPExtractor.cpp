/*
 * Checks how YTDLPExtractor turns the download engine's JSON and error text into candidates,
 * formats, tracks and failure kinds. Whole documents, from fixture files or built in place, go
 * through parse(), while the smaller readings (formats, audio kinds, sizes, numbers, codec names,
 * phrases) are called directly with table rows. The describe() and urlText() helpers flatten
 * results into short texts, so that one comparison covers fields, order and absent values
 * together. The tests share just the page address and the default locale, which initTestCase()
 * sets before the first of them runs, and none needs another test's result.
 */
#include "analysis/YTDLPExtractor.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// The address handed to parse() as the page analysed. Its last part, "pagina", matters: the
// generic readings below expect a title equal to it to count as no title, so changing this address
// means changing those rows too.
const QUrl page(QStringLiteral("https://www.example-video.test/pagina"));

// Gives the raw bytes of a file under tests/analysis/data in the source tree. A fixture that
// cannot be opened ends the whole run through qFatal, since empty bytes would otherwise show up
// later as a puzzling parse failure.
QByteArray fixture(const QString &name)
{
    QFile file(TestSupport::sourceDirectory() + QStringLiteral("/tests/analysis/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Goes through readDocument() before parse(), as the engine's real output would need to: bare NaN
// and Infinity words in a fixture are turned into nulls there, and QJsonDocument alone would
// refuse them.
ExtractionResult parseFixture(const QString &name)
{
    return YTDLPExtractor::parse(YTDLPExtractor::readDocument(fixture(name)), page);
}


// "id | label | height | ext | size | codecs | video audio" of one format.
QString describe(const MediaFormat &format)
{
    // "-" stands for an absent value and "[]" for a list of codecs that is present but empty, so
    // the two stay apart: a height whose formats name no known codec prints "[]", the audio-only
    // choice prints "-". The last part joins V for picture and A for sound, giving "VA" or "A".
    return QStringList{
        format.id,
        format.label,
        format.height ? QString::number(*format.height) : QStringLiteral("-"),
        format.ext.value_or(QStringLiteral("-")),
        format.filesize ? QString::number(*format.filesize) : QStringLiteral("-"),
        format.codecs ? QLatin1Char('[') + format.codecs->join(QLatin1Char(',')) + QLatin1Char(']') : QStringLiteral("-"),
        QString::fromLatin1(format.hasVideo ? "V" : "") + QString::fromLatin1(format.hasAudio ? "A" : ""),
    }.join(QLatin1String(" | "));
}

// One line per format in the order of the list, so a comparison with the expected lines also
// checks the sorting and that no entry is missing or repeated.
QStringList describe(const QList<MediaFormat> &formats)
{
    QStringList lines;
    for (const MediaFormat &format : formats)
        lines.append(describe(format));
    return lines;
}

// Prints "code:kind" pairs in list order, for example "it:original en:autoDubbed". An empty list
// gives an empty text, which is how the audioTracks() rows write "no choice offered".
QString describe(const QList<AudioTrack> &tracks)
{
    QStringList parts;
    for (const AudioTrack &track : tracks)
        parts.append(track.code + QLatin1Char(':') + rawValue(track.kind));
    return parts.join(QLatin1Char(' '));
}

// Parts are separated by "; " rather than by a space because names may hold spaces themselves, as
// "Lingua dei segni" does. Automatic tracks carry "(auto)" right after the name.
QString describe(const QList<SubtitleTrack> &tracks)
{
    QStringList parts;
    for (const SubtitleTrack &track : tracks)
        parts.append(track.code + QLatin1Char('=') + track.name + (track.isAutomatic ? QStringLiteral("(auto)") : QString()));
    return parts.join(QLatin1String("; "));
}

// Tells an absent address, "-", from one that is present, whatever its text.
QString urlText(const std::optional<QUrl> &url)
{
    return url ? url->toString() : QStringLiteral("-");
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot with a partner ending in
// _data runs once for each row of that partner. Several slots share their name with the function
// they check, so calls to the latter must keep the YTDLPExtractor:: prefix or they would mean the
// slot.
class TestYTDLPExtractor : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the C locale is the default for the whole class. The
    // Italian names expected below would not be found if the reader took them from this default.
    void initTestCase()
    {
        // Language names and their order follow the interface's language
        // (Italian here), not the process locale: the C locale, as on many
        // machines, must still give Italian names in Italian order.
        QLocale::setDefault(QLocale::c());
    }

    // Reads one full video document and checks the candidate's own fields first, then its formats,
    // audio tracks and subtitles.
    void singleVideo()
    {
        const ExtractionResult result = parseFixture(QStringLiteral("ytdlp-single-video.json"));
        QCOMPARE(result.pageURL, page);
        QCOMPARE(result.isPlaylist, false);
        QCOMPARE(result.extractorKey, QStringLiteral("Youtube"));
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(result.candidates.size(), 1);

        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(result.pageTitle, QStringLiteral("Concerto all'aperto"));
        QCOMPARE(video.title, QStringLiteral("Concerto all'aperto"));
        QCOMPARE(video.pageURL, page);
        // This address comes from the document and differs from the page passed in, which stays in
        // pageURL. With no such address in the document, mediaURL falls back to the page, as
        // emptyDocument() shows.
        QCOMPARE(video.mediaURL, QUrl(QStringLiteral("https://www.example-video.test/watch?v=abc123")));
        QCOMPARE(video.kind, MediaKind::extractor);
        QCOMPARE(video.origin, MediaOrigin::ytdlp);
        QCOMPARE(urlText(video.thumbnailURL), QStringLiteral("https://i.example-video.test/large.jpg"));
        QCOMPARE(video.duration, 754.5);
        QCOMPARE(video.uploader, QStringLiteral("Orchestra di prova"));
        // The candidate's extension is not simply that of its tallest format: here it is webm
        // while the first line of the formats says mkv. Height and size, 4320 and 5000001, do
        // agree with that first line.
        QCOMPARE(video.fileExtension, QStringLiteral("webm"));
        QCOMPARE(video.height, 4320);
        QCOMPARE(video.filesize, 5000001);
        QVERIFY(!video.collection);
        QVERIFY(!video.unavailableReason);

        // One entry per height, tallest first, then the audio-only choice.
        // Picture-only sizes include the best audio size (5,000,000 bytes).
        const QStringList expected = {
            QStringLiteral("height:4320 | 4320p 8K HDR | 4320 | mkv | 5000001 | [] | VA"),
            QStringLiteral("height:2160 | 2160p60 4K HDR · AV1, VP9 | 2160 | mp4 | 705000000 | [AV1,VP9] | VA"),
            QStringLiteral("height:1080 | 1080p60 · VP9, H.264 | 1080 | mp4 | 105000000 | [VP9,H.264] | VA"),
            QStringLiteral("height:720 | 720p · HEVC, H.264 | 720 | mp4 | - | [HEVC,H.264] | VA"),
            QStringLiteral("height:480 | 480p · H.264 · ricampionato con IA | 480 | mp4 | - | [H.264] | VA"),
            QStringLiteral("height:360 | 360p · H.264 | 360 | mp4 | 80000000 | [H.264] | VA"),
            QStringLiteral("audio | Solo audio | - | m4a | 5000000 | - | A"),
        };
        QCOMPARE(describe(video.formats), expected);

        // Original tracks first (by address marker and by preference), then by
        // language title; a repeated language keeps its first kind unless that
        // was unknown; an address with a broken escape is read undecoded.
        QVERIFY(video.audioTracks);
        // The QVERIFY before this leaves the test when there are no tracks, so the optional is not
        // read while empty. The order shows both rules: en and es are originals and come first,
        // then Italiano, Portoghese and Tedesco follow by Italian title.
        QCOMPARE(describe(*video.audioTracks),
                 QStringLiteral("en:original es:original it:dubbed pt:dubbed de:autoDubbed"));

        // Written subtitles first, then automatic ones, each sorted by name
        // without letter case; "live_chat" and empty lists give none; unknown
        // codes take the first name their entries give, else the code.
        QVERIFY(video.subtitles);
        // Sorting goes by the shown name and not by the code: de comes after fr because "Tedesco"
        // follows "Francese". The code qqr has no name of its own, so it is sorted and shown as
        // "qqr", behind "Lingua dei segni".
        QCOMPARE(describe(*video.subtitles),
                 QStringLiteral("en=Inglese; it=Italiano; qqq=Lingua dei segni; qqr=qqr; "
                                "ab-orig=Abcaso (originale)(auto); fr=Francese(auto); de=Tedesco(auto)"));
    }

    // An object without any key still reads as one video, never as a failure or an empty result.
    // Each field shows its fallback here: title, page title and media address come from the page,
    // and the rest stays absent.
    void emptyDocument()
    {
        const ExtractionResult result = YTDLPExtractor::parse(QJsonObject(), page);
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(video.title, page.toString());
        QCOMPARE(result.pageTitle, page.toString());
        QCOMPARE(video.mediaURL, page);
        // With no formats at all the audio-only choice is still offered, with its fixed extension
        // m4a and no size, so the list of choices is not empty.
        QCOMPARE(describe(video.formats), QStringList{QStringLiteral("audio | Solo audio | - | m4a | - | - | A")});
        QVERIFY(!video.audioTracks);
        // Subtitles are a present but empty list, while audio tracks are absent. The difference is
        // kept on purpose in the checks: the entries of a playlist, which are not read in detail,
        // have no subtitle list at all.
        QVERIFY(video.subtitles && video.subtitles->isEmpty());
        QVERIFY(!video.height && !video.filesize && !video.thumbnailURL && !video.duration && !video.uploader);
        QVERIFY(!result.extractorKey);
        QCOMPARE(result.isPlaylist, false);
    }

    void titleFallback()
    {
        // The title is the number 7, which is not a text, so the reader passes over it and takes
        // "fulltitle". Both "uploader" and "channel" are usable texts, which shows that "uploader"
        // is preferred.
        const QJsonObject document{{QStringLiteral("fulltitle"), QStringLiteral("Titolo completo")},
                                   {QStringLiteral("title"), 7},
                                   {QStringLiteral("uploader"), QStringLiteral("Autore")},
                                   {QStringLiteral("channel"), QStringLiteral("Canale")},
                                   {QStringLiteral("thumbnail"), QStringLiteral("/poster.jpg")}};
        // The candidate is copied out here, where other tests hold a reference, because no named
        // result keeps the list alive after this statement.
        const MediaCandidate video = YTDLPExtractor::parse(document, page).candidates.first();
        QCOMPARE(video.title, QStringLiteral("Titolo completo"));
        QCOMPARE(video.uploader, QStringLiteral("Autore"));
        // A relative address is resolved against the page.
        QCOMPARE(urlText(video.thumbnailURL), QStringLiteral("https://www.example-video.test/poster.jpg"));
    }

    // Each row is a JSON list of formats and the lines describe() should give for it. The formats
    // are grouped by height, tallest first, and the audio-only choice closes the list when some
    // format is sound alone or when no height could be read.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("formats");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("none") << QByteArray("[]")
                              << QStringList{QStringLiteral("audio | Solo audio | - | m4a | - | - | A")};
        // Exact and approximate sizes compete on equal terms: of 100, 300 and none, the
        // approximate 300 is the largest and becomes the size of the audio choice. The format
        // without a size neither wins nor spoils the result.
        QTest::newRow("only audio: the largest size")
            << QByteArray(R"([{"vcodec":"none","acodec":"mp4a","filesize":100},)"
                              R"({"vcodec":"none","acodec":"opus","filesize_approx":300},)"
                              R"({"vcodec":"none","acodec":"opus"}])")
            << QStringList{QStringLiteral("audio | Solo audio | - | m4a | 300 | - | A")};
        // The one format holds picture and sound together, so its size of 80 is taken as it stands
        // and, with a height to offer and no sound-only format, no audio choice is added.
        QTest::newRow("muxed only: no audio choice")
            << QByteArray(R"([{"vcodec":"avc1","acodec":"mp4a","height":720,"ext":"mp4","filesize":80}])")
            << QStringList{QStringLiteral("height:720 | 720p · H.264 | 720 | mp4 | 80 | [H.264] | VA")};
        // The two formats merge into one entry. The label takes the higher rate, 59.94 rounded to
        // 60, even though it belongs to the second format, while the extension stays that of the
        // first, webm. The entry is marked "VA" although the first format has no sound.
        QTest::newRow("two frame rates and codecs at one height")
            << QByteArray(R"([{"vcodec":"vp9","acodec":"none","height":1080,"fps":30,"ext":"webm"},)"
                              R"({"vcodec":"avc1.640028","height":1080,"fps":59.94,"ext":"mp4"}])")
            << QStringList{QStringLiteral("height:1080 | 1080p60 · VP9, H.264 | 1080 | webm | - | [VP9,H.264] | VA")};
        // The picture-only format counts as 100,000,000 + 5,000,000 = 105,000,000 bytes and beats
        // the 80,000,000 of the format that already has sound, to which nothing is added.
        // Comparing before adding the audio would give the wrong total whenever the two are close.
        QTest::newRow("picture-only size adds the best audio; the larger wins")
            << QByteArray(R"([{"vcodec":"none","acodec":"opus","filesize":5000000},)"
                              R"({"vcodec":"avc1","acodec":"none","height":1080,"filesize":100000000},)"
                              R"({"vcodec":"avc1","acodec":"mp4a","height":1080,"filesize":80000000}])")
            << QStringList{QStringLiteral("height:1080 | 1080p · H.264 | 1080 | - | 105000000 | [H.264] | VA"),
                           QStringLiteral("audio | Solo audio | - | m4a | 5000000 | - | A")};
        // The zero is dropped while the formats are built, not while the size is read: fileSize()
        // itself returns 0 for the same input, as its "zero" row checks.
        QTest::newRow("a size of 0 is none")
            << QByteArray(R"([{"vcodec":"avc1","acodec":"mp4a","height":240,"filesize":0}])")
            << QStringList{QStringLiteral("height:240 | 240p · H.264 | 240 | - | - | [H.264] | VA")};
        // 30.5 becomes 31 and is shown as "720p31"; 30.49 becomes 30 and is left out of the label.
        // The rounding therefore has to come before the test for a rate above 30, or 30.49 would
        // be shown as "480p30".
        QTest::newRow("frame rates round halves away from zero")
            << QByteArray(R"([{"vcodec":"avc1","height":720,"fps":30.5},{"vcodec":"avc1","height":480,"fps":30.49}])")
            << QStringList{QStringLiteral("height:720 | 720p31 · H.264 | 720 | - | - | [H.264] | VA"),
                           QStringLiteral("height:480 | 480p · H.264 | 480 | - | - | [H.264] | VA")};
        // The comparison with "SDR" is exact, letter case included, so "sdr" counts as a high
        // dynamic range. A missing value and a null are no text and add no "HDR".
        QTest::newRow("dynamic range: any text but SDR")
            << QByteArray(R"([{"height":1440,"dynamic_range":"sdr"},{"height":1080,"dynamic_range":"SDR"},)"
                              R"({"height":720},{"height":480,"dynamic_range":null}])")
            << QStringList{QStringLiteral("height:1440 | 1440p HDR | 1440 | - | - | [] | VA"),
                           QStringLiteral("height:1080 | 1080p | 1080 | - | - | [] | VA"),
                           QStringLiteral("height:720 | 720p | 720 | - | - | [] | VA"),
                           QStringLiteral("height:480 | 480p | 480 | - | - | [] | VA")};
        // The marks start exactly at 2160 and 4320: 2159 has none, 4319 is still 4K and 4320 is
        // 8K. The input runs from the smallest height up, so the row also shows the sorting.
        QTest::newRow("4K and 8K bounds")
            << QByteArray(R"([{"height":2159},{"height":2160},{"height":4319},{"height":4320}])")
            << QStringList{QStringLiteral("height:4320 | 4320p 8K | 4320 | - | - | [] | VA"),
                           QStringLiteral("height:4319 | 4319p 4K | 4319 | - | - | [] | VA"),
                           QStringLiteral("height:2160 | 2160p 4K | 2160 | - | - | [] | VA"),
                           QStringLiteral("height:2159 | 2159p | 2159 | - | - | [] | VA")};
        // At 720 one plain format is enough to drop the mark, since that height can be had without
        // upscaling. At 480 both notes contain the word, in different letter case and once inside
        // "AI-UPSCALED", so the mark stays.
        QTest::newRow("upscaled only when every format is")
            << QByteArray(R"([{"vcodec":"avc1","height":720,"format_note":"upscaled"},{"vcodec":"avc1","height":720},)"
                              R"({"vcodec":"avc1","height":480,"format_note":"Upscaled"},)"
                              R"({"vcodec":"avc1","height":480,"format_note":"AI-UPSCALED"}])")
            << QStringList{QStringLiteral("height:720 | 720p · H.264 | 720 | - | - | [H.264] | VA"),
                           QStringLiteral("height:480 | 480p · H.264 · ricampionato con IA | 480 | - | - | [H.264] | VA")};
        // Zero, a negative number, a text and a fraction are not turned into a height. The last
        // format has a good height, 90, but neither picture nor sound, so it is skipped as well.
        // Nothing is left, and the list falls back to the audio choice.
        QTest::newRow("heights that are not positive whole numbers are skipped")
            << QByteArray(R"([{"vcodec":"avc1","height":0},{"vcodec":"avc1","height":-720},)"
                              R"({"vcodec":"avc1","height":"720"},{"vcodec":"avc1","height":720.5},)"
                              R"({"vcodec":"none","acodec":"none","height":90}])")
            << QStringList{QStringLiteral("audio | Solo audio | - | m4a | - | - | A")};
        // An HLS format with "vcodec" none and no "acodec" at all counts as sound, while one whose
        // "acodec" is also none, like the storyboard, does not. Treating the missing key as "none"
        // would lose the audio choice here.
        QTest::newRow("sound renditions without a codec give the audio choice")
            << QByteArray(R"([{"vcodec":"avc1","acodec":"none","height":240,"ext":"mp4","protocol":"m3u8_native"},)"
                              R"({"vcodec":"none","language":"it","ext":"mp4","protocol":"m3u8_native"},)"
                              R"({"vcodec":"none","acodec":"none","format_note":"storyboard"}])")
            << QStringList{QStringLiteral("height:240 | 240p · H.264 | 240 | mp4 | - | [H.264] | VA"),
                           QStringLiteral("audio | Solo audio | - | m4a | - | - | A")};
        // The order of the engine's list decides, not a preference for mp4: webm stands first and
        // is kept.
        QTest::newRow("the first format of a height gives its extension")
            << QByteArray(R"([{"height":360,"ext":"webm"},{"height":360,"ext":"mp4"}])")
            << QStringList{QStringLiteral("height:360 | 360p | 360 | webm | - | [] | VA")};
    }

    void formats()
    {
        QFETCH(QByteArray, formats);
        QFETCH(QStringList, expected);
        // The rows go straight through QJsonDocument, without readDocument(), so they must be
        // strict JSON. A row with a slip in its text parses to an empty list and shows the same
        // result as the "none" row, which is worth knowing when a new row fails oddly.
        QCOMPARE(describe(YTDLPExtractor::formats(QJsonDocument::fromJson(formats).array())), expected);
    }

    // A variant of an HLS master that lists sound renditions beside it,
    // whatever the engine made of its codecs: its height names that master,
    // whose text tells the download which sound, if any, goes with it. No
    // rendition is named by its place in the master.
    void soundKeptApart_data()
    {
        QTest::addColumn<QJsonArray>("formats");
        QTest::addColumn<QStringList>("expected"); // "id audioURL language" of each format

        const QString master = QStringLiteral("https://cdn.test/hls/master.m3u8");
        // Copies the given fields and then inserts the four keys an HLS format needs. As insert()
        // replaces, a caller cannot override those four through the fields.
        const auto hls = [](const QString &manifest, const QString &url, const QJsonObject &fields) {
            QJsonObject format = fields;
            format.insert(QStringLiteral("url"), url);
            format.insert(QStringLiteral("manifest_url"), manifest);
            format.insert(QStringLiteral("protocol"), QStringLiteral("m3u8_native"));
            format.insert(QStringLiteral("ext"), QStringLiteral("mp4"));
            return format;
        };
        // Two sound renditions, en and it, tied to the given manifest. They leave out "acodec",
        // the case in which the HLS protocol is what marks a format as sound.
        const auto renditions = [hls](const QString &manifest) {
            return QJsonArray{hls(manifest, QStringLiteral("https://cdn.test/hls/en.m3u8"),
                                  {{QStringLiteral("vcodec"), QStringLiteral("none")},
                                   {QStringLiteral("language"), QStringLiteral("en")}}),
                              hls(manifest, QStringLiteral("https://cdn.test/hls/it.m3u8"),
                                  {{QStringLiteral("vcodec"), QStringLiteral("none")},
                                   {QStringLiteral("language"), QStringLiteral("it")}})};
        };
        // A variant of the fixed master whose address carries its height, such as v240.m3u8 for
        // 240. What it says about codecs is left to the row, since that is what the rows vary.
        const auto variant = [hls, master](int height, QJsonObject fields) {
            fields.insert(QStringLiteral("height"), height);
            return hls(master, QStringLiteral("https://cdn.test/hls/v%1.m3u8").arg(height), fields);
        };
        // Takes the list by value and appends to that copy, so the renditions stand before the
        // variants in each combined list and the match between them cannot depend on variants
        // coming first.
        const auto with = [](QJsonArray formats, const QJsonArray &more) {
            for (const QJsonValue &value : more)
                formats.append(value);
            return formats;
        };
        // The expected ending for a height tied to the master: the master's address as audio
        // address, and "-" for the language, because no single rendition is chosen at this point.
        const QString named = QStringLiteral(" https://cdn.test/hls/master.m3u8 -");
        QTest::newRow("variants of unknown sound")
            << with(renditions(master), {variant(144, {}), variant(240, {})})
            << QStringList{QStringLiteral("height:240") + named, QStringLiteral("height:144") + named,
                           QStringLiteral("audio - -")};
        QTest::newRow("codecs declared, the sound apart")
            << with(renditions(master), {variant(240, {{QStringLiteral("vcodec"), QStringLiteral("avc1.42c015")},
                                                       {QStringLiteral("acodec"), QStringLiteral("none")}})})
            << QStringList{QStringLiteral("height:240") + named, QStringLiteral("audio - -")};
        // The variant declares sound of its own, yet the result is the same as in the row before
        // it: the master is still named, because its renditions exist beside the variant whatever
        // the codecs say.
        QTest::newRow("codecs declared, the variant's own sound")
            << with(renditions(master), {variant(240, {{QStringLiteral("vcodec"), QStringLiteral("avc1.42c015")},
                                                       {QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}})})
            << QStringList{QStringLiteral("height:240") + named, QStringLiteral("audio - -")};
        // The renditions belong to a different manifest address, so the height gets no audio
        // address. They still are sound-only formats, and the audio choice is therefore listed.
        QTest::newRow("the renditions of another master")
            << with(renditions(QStringLiteral("https://cdn.test/altro/master.m3u8")), {variant(240, {})})
            << QStringList{QStringLiteral("height:240 - -"), QStringLiteral("audio - -")};
        // A variant alone, with no rendition beside it, names no master and brings no audio
        // choice.
        QTest::newRow("no rendition") << QJsonArray{variant(240, {})} << QStringList{QStringLiteral("height:240 - -")};
    }

    void soundKeptApart()
    {
        QFETCH(QJsonArray, formats);
        QFETCH(QStringList, expected);
        QStringList found;
        for (const MediaFormat &format : YTDLPExtractor::formats(formats))
            found << format.id + u' ' + urlText(format.audioURL) + u' ' + format.audioLanguage.value_or(QStringLiteral("-"));
        QCOMPARE(found, expected);
    }

    // The rows fix an order of precedence: auto-dubbed, then dubbed, then original, then the
    // preference number. Auto-dubbed has to be tested before dubbed because "dubbed-auto" contains
    // "dubbed". Within each step the address and the note have equal weight, so a dubbed note
    // beats an original address and the other way round.
    void audioKind_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("note");
        QTest::addColumn<double>("preference"); // NaN: none
        QTest::addColumn<QString>("kind");

        const double none = qQNaN();
        QTest::newRow("nothing") << QString() << QString() << none << "unknown";
        // The escape %3D is an equals sign, so the marker "acont=dubbed-auto" only appears once
        // the address has been decoded.
        QTest::newRow("address auto-dubbed, encoded") << "https://x.test/a?xtags=acont%3Ddubbed-auto" << "" << none
                                                      << "autoDubbed";
        QTest::newRow("note auto-dubbed") << "" << "English (DUBBED-AUTO)" << none << "autoDubbed";
        QTest::newRow("address dubbed beats note original") << "https://x.test/?acont=dubbed" << "original" << none
                                                            << "dubbed";
        QTest::newRow("note dubbed beats address original") << "https://x.test/?acont=original" << "dubbed" << none
                                                            << "dubbed";
        // The marker in the address is found in any letter case, as the words in the note are.
        QTest::newRow("address original") << "https://x.test/?ACONT=ORIGINAL" << "" << 10.0 << "original";
        QTest::newRow("note original") << "" << "Italian original" << none << "original";
        QTest::newRow("preference 10") << "" << "" << 10.0 << "original";
        // The preference counts as original from 10 on; 9.5 falls short and is not rounded up, so
        // the kind stays unknown.
        QTest::newRow("preference 9.5") << "" << "" << 9.5 << "unknown";
        // %zz is not a valid escape, so the address is searched as written. The marker after it is
        // in plain characters and is still found.
        QTest::newRow("broken escape: read undecoded") << "https://x.test/?p=%zz&acont=dubbed" << "" << none << "dubbed";
        // The byte FF cannot occur in UTF-8, so here too the address is left undecoded, and
        // "acont%3Doriginal" no longer matches the marker. The row also shows that the bare word
        // "original" in an address is not enough, while in a note it is.
        QTest::newRow("escaped bytes that are no UTF-8: read undecoded")
            << "https://x.test/?p=%ff&acont%3Doriginal" << "" << none << "unknown";
    }

    void audioKind()
    {
        QFETCH(QString, address);
        QFETCH(QString, note);
        QFETCH(double, preference);
        QFETCH(QString, kind);
        // The column holds plain doubles, so NaN marks "no preference" in the table and is turned
        // into an absent value here, before the call.
        const std::optional<double> value = qIsNaN(preference) ? std::nullopt : std::optional(preference);
        QCOMPARE(rawValue(YTDLPExtractor::audioKind(address, note, value)), kind);
    }

    void audioTracks_data()
    {
        QTest::addColumn<QByteArray>("formats");
        QTest::addColumn<QString>("tracks");

        // Tracks are counted by language and not by format: two formats, both en, are one
        // language, and a single language leaves nothing to choose.
        QTest::newRow("one language offers no choice")
            << QByteArray(R"([{"vcodec":"none","acodec":"opus","language":"en"},)"
                              R"({"vcodec":"none","acodec":"mp4a","language":"en","format_note":"original"}])")
            << "";
        // The original, it, goes first whatever its title; then Inglese and Tedesco follow by
        // Italian title, giving en before de. The kind for it is read from the address, the one
        // for en from the note.
        QTest::newRow("original first, then by title")
            << QByteArray(R"([{"vcodec":"none","acodec":"opus","language":"en","format_note":"dubbed-auto"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"it","url":"https://x.test/?acont=original"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"de"}])")
            << "it:original en:autoDubbed de:unknown";
        // "vcodec" must be present and say "none": the es format leaves it out and is passed over
        // like the fr one with a picture. An empty language is no language. Only en remains, so no
        // choice is offered.
        QTest::newRow("formats with picture or without a language do not count")
            << QByteArray(R"([{"vcodec":"avc1","acodec":"mp4a","language":"fr"},)"
                              R"({"acodec":"mp4a","language":"es"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"en"},)"
                              R"({"vcodec":"none","acodec":"opus","language":""},)"
                              R"({"vcodec":"none","acodec":"opus"}])")
            << "";
        // For en, unknown gives way to the later "original". For it, the first reading was
        // "dubbed", which is known, so the later "original" does not replace it. The same language
        // can therefore give a different kind when its formats come in another order.
        QTest::newRow("unknown kind is replaced by a later one, a known kind stays")
            << QByteArray(R"([{"vcodec":"none","acodec":"opus","language":"en"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"it","format_note":"dubbed"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"en","format_note":"original"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"it","format_note":"original"}])")
            << "en:original it:dubbed";
        // Both HLS protocol names, m3u8 and m3u8_native, let a format without "acodec" count as
        // sound. The fr format says "none" outright and the de one is not HLS, so both are left
        // out.
        QTest::newRow("the sound renditions of a master, their codec unnamed")
            << QByteArray(R"([{"vcodec":"avc1.42c015","height":240,"protocol":"m3u8_native"},)"
                              R"({"vcodec":"none","language":"it","format_note":"Italiano","protocol":"m3u8_native",)"
                              R"("url":"https://x.test/a_ita.m3u8"},)"
                              R"({"vcodec":"none","language":"en","format_note":"English","protocol":"m3u8",)"
                              R"("url":"https://x.test/aude.m3u8"},)"
                              R"({"vcodec":"none","acodec":"none","language":"fr","protocol":"m3u8_native"},)"
                              R"({"vcodec":"none","language":"de","protocol":"https"}])")
            << "en:unknown it:unknown";
        // Codes are printed as the formats spell them, QQA in capitals included; only the order
        // relies on titles or, where there is none, on the code.
        QTest::newRow("codes the locale does not know sort by the code")
            << QByteArray(R"([{"vcodec":"none","acodec":"opus","language":"qqb"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"QQA"},)"
                              R"({"vcodec":"none","acodec":"opus","language":"en-orig"}])")
            << "en-orig:unknown QQA:unknown qqb:unknown";
    }

    void audioTracks()
    {
        QFETCH(QByteArray, formats);
        QFETCH(QString, tracks);
        QCOMPARE(describe(YTDLPExtractor::audioTracks(QJsonDocument::fromJson(formats).array())), tracks);
    }

    // A playlist from a site's own extractor: its title becomes the collection of each entry, and
    // the entries carry only what the list itself tells about them.
    void sitePlaylist()
    {
        const ExtractionResult result = parseFixture(QStringLiteral("ytdlp-playlist.json"));
        QCOMPARE(result.isPlaylist, true);
        QCOMPARE(result.extractorKey, QStringLiteral("YoutubeTab"));
        QCOMPARE(result.pageTitle, QStringLiteral("Lezioni di chitarra"));
        QCOMPARE(result.pageURL, page);

        QStringList lines;
        for (const MediaCandidate &entry : result.candidates) {
            QCOMPARE(entry.collection, QStringLiteral("Lezioni di chitarra"));
            QCOMPARE(entry.kind, MediaKind::extractor);
            QCOMPARE(entry.origin, MediaOrigin::ytdlp);
            QCOMPARE(entry.pageURL, page);
            // Entries are not read in detail, so formats, tracks, subtitles, height and extension
            // stay empty.
            QVERIFY(entry.formats.isEmpty());
            QVERIFY(!entry.subtitles && !entry.audioTracks && !entry.height && !entry.fileExtension);
            lines.append(QStringList{entry.title, entry.mediaURL.toString(), urlText(entry.thumbnailURL),
                                     entry.duration ? QString::number(*entry.duration) : QStringLiteral("-"),
                                     entry.uploader.value_or(QStringLiteral("-"))}
                             .join(QLatin1String(" | ")));
        }
        // Entries whose address is missing, not a text or not a web address
        // give no candidate; unavailable entries stay, as the engine lists them.
        const QStringList expected = {
            QStringLiteral("Lezione 1 | https://www.example-video.test/watch?v=v1 | https://i.example-video.test/v1/b.jpg | 300 | Maestro"),
            QStringLiteral("Lezione 2 | https://www.example-video.test/watch?v=v2&feature=share | https://i.example-video.test/v2.jpg | - | Il maestro"),
            QStringLiteral("https://www.example-video.test/shorts/v3 | https://www.example-video.test/shorts/v3 | - | - | -"),
            QStringLiteral("[Private video] | https://www.example-video.test/watch?v=private | - | - | -"),
            QStringLiteral("[Deleted video] | https://www.example-video.test/watch?v=deleted | - | - | -"),
        };
        QCOMPARE(lines, expected);
        // Each candidate needs an id of its own, since otherAddresses is looked up by that id.
        QVERIFY(result.candidates[0].id != result.candidates[1].id);
    }

    void genericPlaylist()
    {
        const ExtractionResult result = parseFixture(QStringLiteral("ytdlp-generic-playlist.json"));
        // The engine lists the videos of an ordinary page as a playlist too. With the extractor
        // key "Generic" the result holds several candidates but is not flagged as a playlist, and
        // for the same reason the entries below have no collection.
        QCOMPARE(result.isPlaylist, false);
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
        QCOMPARE(result.pageTitle, QStringLiteral("Pagina con video"));

        QStringList lines;
        for (const MediaCandidate &entry : result.candidates) {
            QVERIFY(!entry.collection && !entry.uploader && !entry.subtitles);
            lines.append(QStringList{entry.title, entry.mediaURL.toString(), rawValue(entry.kind),
                                     entry.fileExtension.value_or(QStringLiteral("-")),
                                     entry.height ? QString::number(*entry.height) : QStringLiteral("-"),
                                     urlText(entry.thumbnailURL)}
                             .join(QLatin1String(" | ")));
        }
        // One candidate per address (the first wins); only entries with a
        // "formats" key are classified by their address; ftp and data
        // addresses are never taken.
        const QStringList expected = {
            QStringLiteral("Pagina con video | https://cdn.example.test/media/stream.m3u8 | hls | mp4 | 720 | https://cdn.example.test/poster.jpg"),
            QStringLiteral("Clip | https://cdn.example.test/media/Clip.MP4 | direct | mp4 | - | -"),
            QStringLiteral("Pagina con video | https://player.example.test/embed/77 | extractor | - | - | -"),
            QStringLiteral("Pagina con video | https://cdn.example.test/media/stream2.m3u8 | extractor | - | - | -"),
        };
        QCOMPARE(lines, expected);
        QCOMPARE(result.candidates.first().duration, 12.5);
    }

    void genericEntryTitleFromAddress()
    {
        const QJsonObject document{
            {QStringLiteral("_type"), QStringLiteral("playlist")},
            {QStringLiteral("extractor_key"), QStringLiteral("Generic")},
            {QStringLiteral("entries"),
             QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example.test/a/b/video.mp4")}},
                        QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example.test/c/")}}}}};
        const ExtractionResult result = YTDLPExtractor::parse(document, page);
        QCOMPARE(result.candidates.size(), 2);
        // Entries without a title take the last part of their address, extension included. A
        // closing slash is ignored, so ".../c/" gives "c" rather than an empty title.
        QCOMPARE(result.candidates[0].title, QStringLiteral("video.mp4"));
        QCOMPARE(result.candidates[1].title, QStringLiteral("c"));
        QVERIFY(!result.pageTitle);
    }

    // The engine's generic reading of a page: its title without the number
    // the engine gives its one video, never one made of the page's address;
    // and the files its formats name, as other addresses of the video.
    void genericReading_data()
    {
        // The rows separate three kinds of extractor: HTML5MediaEmbed, whose title loses the
        // engine's " (1)"; Generic, whose title keeps it; and any site's own, whose title is taken
        // as it is even when it equals the page's name.
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedPageTitle"); // null: none

        QTest::newRow("one video of a page") << "HTML5MediaEmbed" << "Concerto (1)" << "Concerto" << "Concerto";
        // Without its number the title is "pagina", the last part of the page's address, so it
        // says nothing about the video. The candidate is named "clip" after its file clip.mp4, and
        // the page is left without a title.
        QTest::newRow("a page without title") << "HTML5MediaEmbed" << "pagina (1)" << "clip" << QString();
        QTest::newRow("a bare host without title") << "HTML5MediaEmbed" << "None (1)" << "clip" << QString();
        // For Generic the number is part of the title and stays. In the next row the title equals
        // the page's name and is dropped, which shows that this second rule covers both generic
        // extractors.
        QTest::newRow("a player's own title") << "Generic" << "Lezione (1)" << "Lezione (1)" << "Lezione (1)";
        QTest::newRow("a player on a page without title") << "Generic" << "pagina" << "clip" << QString();
        QTest::newRow("a site's title is its own") << "Example" << "pagina" << "pagina" << "pagina";
    }

    void genericReading()
    {
        QFETCH(QString, extractor);
        QFETCH(QString, title);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedPageTitle);
        const QJsonObject document{
            {QStringLiteral("title"), title},
            {QStringLiteral("extractor_key"), extractor},
            {QStringLiteral("url"), QStringLiteral("https://cdn.example.test/v/clip.mp4")},
            {QStringLiteral("formats"),
             QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example.test/v/clip.mp4")}},
                        QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example.test/v/b.m3u8")},
                                    {QStringLiteral("manifest_url"), QStringLiteral("https://cdn.example.test/m.m3u8")}},
                        QJsonObject{{QStringLiteral("url"), QStringLiteral("ftp://cdn.example.test/v/c.mp4")}}}}};
        const ExtractionResult result = YTDLPExtractor::parse(document, page);
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(video.title, expectedTitle);
        QCOMPARE(result.pageTitle.value_or(QString()), expectedPageTitle);
        // A null QString compares equal to an empty one, so the comparison before this cannot tell
        // an absent page title from an empty one. This check does, using the null that the rows
        // give for "none".
        QCOMPARE(result.pageTitle.has_value(), !expectedPageTitle.isNull());
        // The file addresses do not replace the page as the media address, even though the
        // document has a "url" of its own; for the generic extractors they are kept aside in
        // otherAddresses instead.
        QCOMPARE(video.mediaURL, page);
        if (extractor == QLatin1String("Example")) {
            QVERIFY(result.otherAddresses.isEmpty());
        } else {
            QStringList others;
            for (const WebAddress &address : result.otherAddresses.value(video.id))
                others << address.text();
            // clip.mp4 is named by the document and by its first format but is listed once, a
            // format's manifest follows its own address, and the ftp address is left out. The
            // parentheses around the list keep the macro from splitting it at its commas.
            QCOMPARE(others, (QStringList{"https://cdn.example.test/v/clip.mp4", "https://cdn.example.test/v/b.m3u8",
                                          "https://cdn.example.test/m.m3u8"}));
        }
    }

    // A generic reading without a title of its own is named by its media as
    // a whole: a playlist or manifest, never one of its renditions.
    void genericReadingNamedByItsManifest_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<QString>("address"); // the page analysed
        QTest::addColumn<QString>("title");   // the engine's
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QStringList>("parts"); // the formats' own addresses
        QTest::addColumn<QString>("expectedTitle");

        // The first of these is a sound rendition, so a reading that named the video after its
        // first format would give "aude" instead of "master".
        const QStringList renditions{"https://cdn.example.test/hls/aude.m3u8", "https://cdn.example.test/hls/a_ita.m3u8",
                                     "https://cdn.example.test/hls/v144.m3u8", "https://cdn.example.test/hls/v240.m3u8"};
        // The address analysed is the master itself and the engine's title, "master", is just its
        // file name. That is no real title, so the page title stays absent, while the candidate
        // gets the same word from the manifest.
        QTest::newRow("a master given directly")
            << "Generic" << "https://cdn.example.test/hls/master.m3u8" << "master"
            << "https://cdn.example.test/hls/master.m3u8" << renditions << "master";
        QTest::newRow("a master on a page without title")
            << "HTML5MediaEmbed" << "https://www.example-video.test/pagina" << "pagina (1)"
            << "https://cdn.example.test/hls/master.m3u8" << renditions << "master";
        // The formats point at pieces of the film, the first being audio-init.mp4; the manifest
        // film.mpd names the whole and gives "film".
        QTest::newRow("a manifest's segments")
            << "Generic" << "https://www.example-video.test/pagina" << "pagina"
            << "https://cdn.example.test/d/film.mpd"
            << QStringList{"https://cdn.example.test/d/seg/audio-init.mp4", "https://cdn.example.test/d/seg/video-init.mp4"}
            << "film";
    }

    void genericReadingNamedByItsManifest()
    {
        QFETCH(QString, extractor);
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, manifest);
        QFETCH(QStringList, parts);
        QFETCH(QString, expectedTitle);
        QJsonArray formats;
        for (const QString &part : parts)
            formats.append(QJsonObject{{QStringLiteral("url"), part}, {QStringLiteral("manifest_url"), manifest}});
        // The document has no "url" of its own, so the name can come only from the formats, each
        // of which carries its part's address and the shared manifest.
        const QJsonObject document{{QStringLiteral("title"), title},
                                   {QStringLiteral("extractor_key"), extractor},
                                   {QStringLiteral("formats"), formats}};
        const ExtractionResult result = YTDLPExtractor::parse(document, QUrl(address));
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().title, expectedTitle);
        QVERIFY(!result.pageTitle);
    }

    void genericPlaylistEntriesKeepTheirFiles()
    {
        // Both titles lead back to "pagina", the page's own name, so neither is used. The entry is
        // then named after its own "url", a360.mp4, and not after the first of its formats,
        // a720.mp4.
        const QJsonObject document{
            {QStringLiteral("_type"), QStringLiteral("playlist")},
            {QStringLiteral("extractor_key"), QStringLiteral("Generic")},
            {QStringLiteral("title"), QStringLiteral("pagina")},
            {QStringLiteral("entries"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("url"), QStringLiteral("https://cdn.example.test/v/a360.mp4")},
                 {QStringLiteral("title"), QStringLiteral("pagina (1)")},
                 {QStringLiteral("formats"),
                  QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example.test/v/a720.mp4")}},
                             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example.test/v/a360.mp4")}}}}}}}};
        const ExtractionResult result = YTDLPExtractor::parse(document, page);
        QVERIFY(!result.pageTitle);
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().title, QStringLiteral("a360.mp4"));
        // The url and the two formats name three addresses, of which a360.mp4 appears twice, so
        // two are kept.
        QCOMPARE(result.otherAddresses.value(result.candidates.first().id).size(), 2);
    }

    void playlistReading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("isPlaylist");
        QTest::addColumn<int>("candidates");
        QTest::addColumn<QString>("extractorKey");

        // A fragment and not a whole document: each row puts it between its own opening keys and a
        // closing brace.
        const QByteArray entries = R"("entries":[{"url":"https://a.test/1"},{"url":"https://a.test/2"}])";
        // The key is compared with its capital letter: "generic" is treated as any site's
        // extractor, so this stays a playlist.
        QTest::newRow("lower-case generic is a site playlist")
            << QByteArray(R"({"_type":"playlist","extractor_key":"generic",)" + entries + "}") << true << 2 << "generic";
        QTest::newRow("no extractor key") << QByteArray(R"({"_type":"playlist",)" + entries + "}") << true << 2 << "";
        // An "entries" value that is an object cannot be listed, so the document is read as one
        // video even though its type says playlist. An empty list, in the last row, is still a
        // list and gives a playlist without candidates.
        QTest::newRow("entries not a list: single video")
            << QByteArray(R"({"_type":"playlist","extractor_key":"X","entries":{"a":1}})") << false << 1 << "X";
        QTest::newRow("type url: single video")
            << QByteArray(R"({"_type":"url","extractor_key":"X",)" + entries + "}") << false << 1 << "X";
        QTest::newRow("empty playlist") << QByteArray(R"({"_type":"playlist","extractor_key":"X","entries":[]})")
                                        << true << 0 << "X";
    }

    void playlistReading()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, isPlaylist);
        QFETCH(int, candidates);
        QFETCH(QString, extractorKey);
        const ExtractionResult result = YTDLPExtractor::parse(YTDLPExtractor::readDocument(document), page);
        QCOMPARE(result.isPlaylist, isPlaylist);
        QCOMPARE(result.candidates.size(), candidates);
        // An empty text in the table stands for a document without an extractor key.
        QCOMPARE(result.extractorKey.value_or(QString()), extractorKey);
    }

    // One null among the entries makes the reader give up the list as a whole: the result is a
    // single candidate with the document's own title and address, not a shorter playlist.
    void playlistWithNullEntryIsOneVideo()
    {
        const ExtractionResult result = parseFixture(QStringLiteral("ytdlp-null-entry-playlist.json"));
        QCOMPARE(result.isPlaylist, false);
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().title, QStringLiteral("Playlist con un video non disponibile"));
        QCOMPARE(result.candidates.first().mediaURL,
                 QUrl(QStringLiteral("https://www.example-video.test/playlist?list=PL2")));
    }

    void hostileNumbersReadAsAbsent()
    {
        const ExtractionResult result = parseFixture(QStringLiteral("ytdlp-hostile-numbers.json"));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        // The words inside texts are kept.
        QCOMPARE(video.title, QStringLiteral("Numeri ostili NaN Infinity"));
        // A javascript page address, a file thumbnail and a data picture are
        // never taken.
        QCOMPARE(video.mediaURL, page);
        QVERIFY(!video.thumbnailURL);
        QVERIFY(!video.duration);
        QCOMPARE(video.height, 720);
        const QStringList expected = {
            // fps out of range is none; 123.9 + 7000 bytes of audio.
            QStringLiteral("height:720 | 720p · H.264 | 720 | - | 7123 | [H.264] | VA"),
            // A sum beyond 64 bits and a size beyond 64 bits are none.
            QStringLiteral("height:480 | 480p · VP9 | 480 | - | - | [VP9] | VA"),
            // 1e300 and Infinity are none; a negative size falls to the approximate one.
            QStringLiteral("audio | Solo audio | - | m4a | 7000 | - | A"),
        };
        QCOMPARE(describe(video.formats), expected);
        // The fraction of 123.9 is dropped: 123 + 7000 = 7123, where rounding would give 7124. The
        // candidate's size is that of its tallest format, 720.
        QCOMPARE(video.filesize, 7123);
        QVERIFY(video.audioTracks);
        QCOMPARE(describe(*video.audioTracks), QStringLiteral("en:unknown it:unknown"));
    }

    // Only finite JSON numbers are read. A text such as "42" and a boolean are not converted, and
    // absent, null and non-finite values all end up as "none".
    void numbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("number"); // NaN: none

        QTest::newRow("integer") << QJsonValue(42) << 42.0;
        QTest::newRow("real") << QJsonValue(1.5) << 1.5;
        QTest::newRow("text") << QJsonValue(QStringLiteral("42")) << qQNaN();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qQNaN();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qQNaN();
        QTest::newRow("bool") << QJsonValue(true) << qQNaN();
        // NaN and infinity cannot be written in JSON text, but a QJsonValue made in code can hold
        // them, so number() is checked for them apart from the cleaning in readDocument().
        QTest::newRow("NaN") << QJsonValue(qQNaN()) << qQNaN();
        QTest::newRow("infinity") << QJsonValue(qInf()) << qQNaN();
    }

    void numbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, number);
        const std::optional<double> read = YTDLPExtractor::number(value);
        if (qIsNaN(number))
            QVERIFY(!read);
        else
            QCOMPARE(read, number);
    }

    // The exact size is tried first and the approximate one stands in when it is null or negative.
    // Fractions are cut, so 5.9 gives 5.
    void fileSize_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<qint64>("size"); // -1: none

        QTest::newRow("filesize") << QByteArray(R"({"filesize":1000,"filesize_approx":5})") << qint64(1000);
        QTest::newRow("approximate") << QByteArray(R"({"filesize":null,"filesize_approx":5.9})") << qint64(5);
        QTest::newRow("negative falls to approximate") << QByteArray(R"({"filesize":-1,"filesize_approx":5})") << qint64(5);
        // The largest signed 64-bit number must come back exactly. Read as a double it would round
        // up to 2^63, which no longer fits, so whole numbers must not take a detour through
        // double.
        QTest::newRow("largest 64-bit") << QByteArray(R"({"filesize":9223372036854775807})")
                                        << qint64(9223372036854775807);
        // 9.3e18 lies just above the limit of about 9.22e18. It must be refused before the
        // conversion, since converting a double that does not fit is undefined in C++.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"filesize":9.3e18})") << qint64(-1);
        QTest::newRow("1e300") << QByteArray(R"({"filesize_approx":1e300})") << qint64(-1);
        QTest::newRow("text") << QByteArray(R"({"filesize":"1000"})") << qint64(-1);
        QTest::newRow("zero") << QByteArray(R"({"filesize":0})") << qint64(0);
    }

    void fileSize()
    {
        QFETCH(QByteArray, format);
        QFETCH(qint64, size);
        const std::optional<qint64> read = YTDLPExtractor::fileSize(QJsonDocument::fromJson(format).object());
        QCOMPARE(read.value_or(-1), size);
    }

    void readDocument()
    {
        try {
            YTDLPExtractor::readDocument("WARNING: not json");
            QFAIL("text that is not JSON must throw");
        } catch (const YTDLPExtractor::UnreadableOutput &error) {
            // The message is shown to the user in Italian, so its exact wording is part of what is
            // checked. The QFAIL before this is reached only when nothing was thrown.
            QCOMPARE(error.description(), QStringLiteral("Impossibile leggere i dati perché non sono nel formato corretto."));
        }
        // A bare text or null at the top is no JSON document at all.
        QVERIFY_THROWS_EXCEPTION(YTDLPExtractor::UnreadableOutput, YTDLPExtractor::readDocument("null"));
        QVERIFY_THROWS_EXCEPTION(YTDLPExtractor::UnreadableOutput, YTDLPExtractor::readDocument("\"text\""));
        // These are valid JSON but not objects, and they are caught as Failure with its own
        // message, whereas text that cannot be parsed throws UnreadableOutput. The empty list
        // checks that it is not mistaken for an empty object.
        for (const QByteArray &notObject : {QByteArray("[1,2]"), QByteArray("[]")}) {
            try {
                YTDLPExtractor::readDocument(notObject);
                QFAIL("a value that is not an object must throw");
            } catch (const YTDLPExtractor::Failure &failure) {
                QCOMPARE(failure.description(), QStringLiteral("Risposta del motore di download non valida"));
                // Neither flag may be set: a malformed answer says nothing about whether the site
                // is supported or the video available.
                QVERIFY(!failure.isUnsupported && !failure.isUnavailable);
            }
        }
        // Bare non-finite words read as null; the same words in texts stay.
        const QJsonObject object = YTDLPExtractor::readDocument(
            "{\"a\":NaN,\"b\":[Infinity,-Infinity],\"c\":\"NaN \\\"Infinity\\\"\",\"d\":1}");
        // isNull() is false for a missing key, which reads as undefined, so this also checks that
        // the key is kept with a null value.
        QVERIFY(object.value(QLatin1String("a")).isNull());
        QCOMPARE(object.value(QLatin1String("b")).toArray(), QJsonArray({QJsonValue(), QJsonValue()}));
        // The text holds escaped quotes around Infinity. Whoever replaces the bare words has to
        // follow the backslashes, or the first inner quote would seem to end the text and the word
        // after it would be changed.
        QCOMPARE(object.value(QLatin1String("c")).toString(), QStringLiteral("NaN \"Infinity\""));
        QCOMPARE(object.value(QLatin1String("d")).toInt(), 1);
        // Only the non-finite number words are forgiven; any other bare word still makes the
        // document unreadable.
        QVERIFY_THROWS_EXCEPTION(YTDLPExtractor::UnreadableOutput, YTDLPExtractor::readDocument(R"({"a":Nope})"));
    }

    // The rows are error texts with the two answers expected for each. The phrases are looked for
    // anywhere in the text and in any letter case.
    void errorOutput_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<bool>("unavailable");

        QTest::newRow("unsupported url") << "ERROR: Unsupported URL: https://example.test/" << true << false;
        QTest::newRow("unsupported, any case") << "error: UNSUPPORTED url" << true << false;
        QTest::newRow("no video formats") << "ERROR: [generic] x: No video formats found!" << true << false;
        QTest::newRow("no suitable") << "ERROR: No suitable extractor" << true << false;
        QTest::newRow("private video") << "ERROR: [youtube] abc: Private video. Sign in if you've been granted access"
                                       << false << true;
        QTest::newRow("private, any case") << "ERROR: PRIVATE VIDEO" << false << true;
        QTest::newRow("members") << "ERROR: Join this channel to get access to members-only content" << false << true;
        QTest::newRow("sign in") << "ERROR: Sign in to confirm your age" << false << true;
        QTest::newRow("cookies") << "ERROR: Use --cookies-from-browser or --cookies for the authentication" << false << true;
        QTest::newRow("drm") << "ERROR: This video is DRM protected" << false << true;
        QTest::newRow("removed") << "ERROR: Video unavailable. This video has been removed by the uploader" << false << true;
        QTest::newRow("terminated")
            << "ERROR: The account associated with this video has been terminated" << false << true;
        QTest::newRow("geo") << "ERROR: The uploader has not made this video available in your country; geo-restricted"
                             << false << true;
        // The two answers are independent: with several errors in one output both can be true, so
        // a caller has to decide which one it asks first.
        QTest::newRow("both") << "ERROR: Unsupported URL\nERROR: Private video" << true << true;
        // A server error matches neither list, so a failure that may pass is not reported as an
        // unsupported site or an unavailable video.
        QTest::newRow("neither") << "ERROR: Unable to download webpage: HTTP Error 500" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void errorOutput()
    {
        QFETCH(QString, stderr);
        QFETCH(bool, unsupported);
        QFETCH(bool, unavailable);
        QCOMPARE(YTDLPExtractor::isUnsupported(stderr), unsupported);
        QCOMPARE(YTDLPExtractor::isUnavailable(stderr), unavailable);
    }

    void phraseTables()
    {
        // The sizes are fixed here so that adding or removing a phrase makes this test fail until
        // the count, and ideally a row in errorOutput_data(), is updated.
        QCOMPARE(YTDLPExtractor::unsupportedPhrases().size(), 3);
        QCOMPARE(YTDLPExtractor::unavailablePhrases().size(), 17);
        for (const QString &phrase : YTDLPExtractor::unavailablePhrases()) {
            // Each phrase is put in capitals behind a prefix, so the check fails for a phrase that
            // is matched by case or only at the start of the text.
            QVERIFY2(YTDLPExtractor::isUnavailable(QStringLiteral("ERROR: ") + phrase.toUpper()), qPrintable(phrase));
            // No unavailable phrase may contain an unsupported one, or a private or removed video
            // would also be reported as an unsupported address.
            QVERIFY2(!YTDLPExtractor::isUnsupported(phrase), qPrintable(phrase));
        }
    }

    // Names are found by how the codec text begins, in any letter case: "avc1.64001F" and "H264"
    // both give H.264. A codec outside the four families, such as vp8, has no name, and neither do
    // "none" and an empty text.
    void codecName_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("name");

        QTest::newRow("avc1") << "avc1.64001F" << "H.264";
        QTest::newRow("h264") << "H264" << "H.264";
        QTest::newRow("hev1") << "hev1.1.6.L93.90" << "HEVC";
        QTest::newRow("hvc1") << "hvc1" << "HEVC";
        QTest::newRow("h265") << "h265" << "HEVC";
        QTest::newRow("vp09") << "vp09.00.40.08" << "VP9";
        QTest::newRow("vp9") << "VP9" << "VP9";
        QTest::newRow("av01") << "av01.0.08M.08" << "AV1";
        QTest::newRow("vp8") << "vp8" << QString();
        QTest::newRow("none") << "none" << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void codecName()
    {
        QFETCH(QString, codec);
        QFETCH(QString, name);
        QCOMPARE(YTDLPExtractor::codecName(codec).value_or(QString()), name);
    }
};

MIVELO_TEST_MAIN(TestYTDLPExtractor)
#include "tst_YTDLPExtractor.moc"
