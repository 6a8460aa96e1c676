/*
 * Pins how addresses found in a page, in the web view or by the engine become MediaCandidate
 * values, and how a list of them is reduced to one entry per video. The early tests feed single
 * addresses, sources or playlist variants to the builders and check the derived title, height,
 * extension and label. The later ones pass whole lists to deduplicated, sometimes with a map from
 * a candidate's id to further addresses known for it, and check which address, identity and
 * details survive. Order matters throughout: the place and id of a merged entry come from
 * whichever copy stood first in the list. The helpers in the unnamed namespace build fresh input
 * for each test, so no state is shared between them.
 */
#include "analysis/CandidateAssembly.h"
#include "analysis/ExtractionService.h"
#include "support/TestMain.h"

#include <QTest>

namespace {

const QUrl analysed(QStringLiteral("https://www.example.test/pagina"));

// Goes through the real builder, so the extension and any height are read from the address just as
// for a file found in a page. The title is then replaced by the address, which makes a failed
// comparison of whole candidates easy to read.
MediaCandidate file(const QString &address, MediaKind kind = MediaKind::direct)
{
    MediaCandidate candidate = CandidateAssembly::pageMediaCandidate(QUrl(address), kind, analysed);
    candidate.title = address;
    return candidate;
}

// Keeps the order of the candidates, so comparing the result checks their places as well as which
// ones were kept.
QStringList addresses(const QList<MediaCandidate> &candidates)
{
    QStringList list;
    for (const MediaCandidate &candidate : candidates)
        list << candidate.mediaURL.toString();
    return list;
}

// The engine's reading of "https://x.test/pagina", whose generic reading
// names the page's files; it knows `what`: "nothing" of the picture,
// "heights", "subtitles" or "audio tracks".
MediaCandidate engineReading(const QString &what)
{
    // The address is the page itself and none of the formats below has a URL, so nothing in this
    // reading points to the page's files. A test that expects a merge has to supply that link
    // through the map given to deduplicated.
    MediaCandidate engine;
    engine.title = QStringLiteral("Dal motore");
    engine.pageURL = analysed;
    engine.mediaURL = QUrl(QStringLiteral("https://x.test/pagina"));
    engine.thumbnailURL = QUrl(QStringLiteral("https://x.test/p.jpg"));
    if (what == u"heights") {
        // These formats carry a height and no address. Two known heights are enough for the merge
        // to leave the engine's reading exactly as it is.
        for (const int height : {720, 360}) {
            MediaFormat format;
            format.id = QStringLiteral("height:%1").arg(height);
            format.height = height;
            engine.formats << format;
        }
        return engine;
    }
    // The remaining cases share one format without a height. "nothing" matches no branch below and
    // keeps just this, so the picture is unknown; the other two add tracks that the page's files
    // cannot offer.
    MediaFormat audio;
    audio.id = QStringLiteral("audio");
    engine.formats = {audio};
    if (what == u"subtitles") {
        SubtitleTrack italian;
        italian.code = QStringLiteral("it");
        italian.name = QStringLiteral("Italiano");
        engine.subtitles = QList<SubtitleTrack>{italian};
    } else if (what == u"audio tracks") {
        engine.audioTracks = QList<AudioTrack>{{QStringLiteral("it"), AudioTrack::Kind::unknown},
                                               {QStringLiteral("en"), AudioTrack::Kind::unknown}};
    }
    return engine;
}

// The page's own copy of that video: its two files, 720p and 360p.
MediaCandidate pageCopy()
{
    using Source = HTMLMediaScanner::Source;
    // Built by videoCandidate so that it has the shape of a real page copy: the address and height
    // of high.mp4, and formats naming both files. Only the candidate is returned, so a merge can
    // recognise low.mp4 by these formats or by the map, not by a list of other addresses.
    return CandidateAssembly::videoCandidate(
               {Source{WebAddress(QStringLiteral("https://x.test/v/high.mp4")), MediaKind::direct, 720, std::nullopt, false},
                Source{WebAddress(QStringLiteral("https://x.test/v/low.mp4")), MediaKind::direct, 360, std::nullopt, false}},
               QStringLiteral("Dalla pagina"), std::nullopt, analysed)
        .candidate;
}

} // namespace

// QTest runs the private slots in order of declaration; a slot whose name ends in _data runs
// before its namesake and supplies its rows. A column read by QFETCH must have the same name and
// type as the one added there.
class TestCandidateAssembly : public QObject
{
    Q_OBJECT

private slots:
    void heightHint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height"); // 0: none

        QTest::newRow("p suffix") << "https://x.test/video_1080p.mp4" << 1080;
        // The second number is the height: 1920x1080 gives 1080, not 1920.
        QTest::newRow("width x height") << "https://x.test/clip-1920x1080.mp4" << 1080;
        QTest::newRow("number before the extension") << "https://x.test/stream_720.m3u8" << 720;
        // 100 lies below the lowest accepted height, 144. A refused match must not end the search:
        // the number before the extension is still tried and gives 720.
        QTest::newRow("refused first match, third pattern") << "https://x.test/movie_100p_720.mp4" << 720;
        // 9999 is above 4320, and no other pattern finds a usable number here, so the result is
        // none rather than a value cut down to the limit.
        QTest::newRow("out of range") << "https://x.test/file-9999p.mp4" << 0;
        QTest::newRow("capital X") << "https://x.test/a-1280X720.webm" << 720;
        // The suffix is accepted in either case and at the very end of the text, with no extension
        // after it.
        QTest::newRow("capital P at the end") << "https://x.test/v/480P" << 480;
        // Both limits are inclusive, 144 here and 4320 in the next row. This row also shows that
        // the height may stand in a folder name.
        QTest::newRow("lowest accepted") << "https://x.test/144p/a.mp4" << 144;
        QTest::newRow("highest accepted") << "https://x.test/4320p.mp4" << 4320;
        QTest::newRow("nothing") << "https://x.test/clip.mp4" << 0;
    }

    void heightHint()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        const std::optional<int> hint = ExtractionService::heightHint(text);
        // The rows write 0 for a missing height, so that case asks for an empty optional;
        // comparing with 0 would fail. On failure the message shows the height found.
        if (height == 0)
            QVERIFY2(!hint, qPrintable(QString::number(hint.value_or(-1))));
        else
            QCOMPARE(hint, height);
    }

    void builders()
    {
        // The capital extension and the query are deliberate. The title drops the extension but
        // keeps its capital C, the extension comes out as "mp4" in lower case, and "?t=1" reaches
        // neither of them.
        const QUrl address(QStringLiteral("https://cdn.example.test/media/Clip-720p.MP4?t=1"));
        const MediaCandidate page = CandidateAssembly::pageMediaCandidate(address, MediaKind::direct, analysed);
        QCOMPARE(page.title, QStringLiteral("Clip-720p"));
        QCOMPARE(page.fileExtension, QStringLiteral("mp4"));
        QCOMPARE(page.height, 720);
        QCOMPARE(page.origin, MediaOrigin::html);
        QCOMPARE(page.pageURL, analysed);
        QVERIFY(!page.thumbnailURL);
        // A lone file is described by the candidate itself; the list of formats is for videos with
        // several qualities.
        QVERIFY(page.formats.isEmpty());

        // A scan's title is trimmed; a blank one gives the file name.
        const QUrl picture(QStringLiteral("https://cdn.example.test/p.jpg"));
        const HTMLMediaScanner::Found found{WebAddress::fromUrl(address), MediaKind::direct, QStringLiteral("tag")};
        MediaCandidate scanned = CandidateAssembly::scannedCandidate(found, QStringLiteral("  Titolo\n"), picture, analysed);
        QCOMPARE(scanned.title, QStringLiteral("Titolo"));
        QCOMPARE(scanned.thumbnailURL, picture);
        scanned = CandidateAssembly::scannedCandidate(found, QStringLiteral(" \n\t "), std::nullopt, analysed);
        QCOMPARE(scanned.title, QStringLiteral("Clip-720p"));

        const MediaCandidate embed =
            CandidateAssembly::embedCandidate(QUrl(QStringLiteral("https://player.example.test/embed/1")), analysed);
        // The title is a fixed text followed by the host of the player's address, since no file
        // name is worth showing for an embed.
        QCOMPARE(embed.title, QStringLiteral("Video incorporato · player.example.test"));
        QCOMPARE(embed.kind, MediaKind::extractor);
        QCOMPARE(embed.origin, MediaOrigin::html);
        QVERIFY(!embed.height && !embed.fileExtension);
        // A relative address has no host. The title then ends right after the separator, and the
        // builder still returns a candidate.
        QCOMPARE(CandidateAssembly::embedCandidate(QUrl(QStringLiteral("embed/1")), analysed).title,
                 QStringLiteral("Video incorporato · "));

        const QUrl stream(QStringLiteral("https://cdn.example.test/hls/master.m3u8"));
        // Two titles may be given, and the first of them wins. With only the second, " Proprio "
        // is trimmed and used; with both, "Pagina" is used; with neither, the name of the file,
        // "master", is the last resort.
        MediaCandidate seen = CandidateAssembly::webViewCandidate(stream, MediaKind::hls, std::nullopt,
                                                                 QStringLiteral(" Proprio "), picture, analysed);
        QCOMPARE(seen.title, QStringLiteral("Proprio"));
        QCOMPARE(seen.origin, MediaOrigin::webview);
        QCOMPARE(seen.fileExtension, QStringLiteral("m3u8"));
        seen = CandidateAssembly::webViewCandidate(stream, MediaKind::hls, QStringLiteral("Pagina"),
                                                   QStringLiteral("Proprio"), std::nullopt, analysed);
        QCOMPARE(seen.title, QStringLiteral("Pagina"));
        seen = CandidateAssembly::webViewCandidate(stream, MediaKind::hls, std::nullopt, std::nullopt, std::nullopt,
                                                   analysed);
        QCOMPARE(seen.title, QStringLiteral("master"));
    }

    void fileHostingNote()
    {
        // The hosts are joined with a comma in the order given. The whole message is compared, so
        // a change to its wording has to be made here too.
        QCOMPARE(CandidateAssembly::fileHostingNote({QStringLiteral("uno.test"), QStringLiteral("due.test")}),
                 QStringLiteral("Il video di questa pagina sta su un servizio di file hosting (uno.test, due.test). "
                                "Mivelo non lo scarica da qui: il lettore della pagina mostra solo un'anteprima e il "
                                "file intero si scarica dal sito del servizio, di solito con un account."));
    }

    void variantFormat()
    {
        HLSPlaylist::Variant variant;
        variant.url = QUrl(QStringLiteral("https://cdn.example.test/v/720.m3u8"));
        variant.height = 720;
        variant.width = 1280;
        // Chosen to tell truncation from rounding: 2499999 bits per second must read 2499 kbps,
        // while rounding would give 2500.
        variant.bandwidth = 2'499'999;
        MediaFormat format = CandidateAssembly::variantFormat(variant);
        QCOMPARE(format.label, QStringLiteral("720p · 2499 kbps"));
        // The variant's address serves as the id as well, so the format can be found again without
        // another key.
        QCOMPARE(format.id, variant.url.toString());
        QCOMPARE(format.url, variant.url);
        QCOMPARE(format.height, 720);
        // The extension is that of the file to be written, not the "m3u8" of the variant's own
        // address.
        QCOMPARE(format.ext, QStringLiteral("mp4"));
        QVERIFY(format.hasVideo && format.hasAudio);
        QVERIFY(!format.filesize && !format.codecs);

        // With neither height nor bandwidth, the label falls back to a plain word. The width of
        // 1280 is still set and is not used in their place.
        variant.height.reset();
        variant.bandwidth.reset();
        format = CandidateAssembly::variantFormat(variant);
        QCOMPARE(format.label, QStringLiteral("Variante"));
        QVERIFY(!format.height);
    }

    void deduplicated_data()
    {
        QTest::addColumn<QStringList>("input");  // addresses; "hls:" marks a stream
        QTest::addColumn<QStringList>("output");

        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("www. duplicate keeps the first")
            << QStringList{"https://example.test/v/a", "https://www.example.test/v/a"}
            << QStringList{"https://example.test/v/a"};
        // For streams the query is part of the identity, so both stay. For plain files it is not:
        // see the two c.mkv addresses below.
        QTest::newRow("query tells streams apart")
            << QStringList{"hls:https://example.test/a.m3u8?q=1", "hls:https://example.test/a.m3u8?q=2"}
            << QStringList{"https://example.test/a.m3u8?q=1", "https://example.test/a.m3u8?q=2"};
        // video.webm is second and video.mp4 fourth. They share folder and name, so the mp4 takes
        // over the second place and b.mp4 stays third.
        QTest::newRow("mp4 preferred, at the first one's place")
            << QStringList{"https://x.test/other.mp4", "https://x.test/f/video.webm", "https://x.test/b.mp4",
                           "https://x.test/f/video.mp4"}
            << QStringList{"https://x.test/other.mp4", "https://x.test/f/video.mp4", "https://x.test/b.mp4"};
        // Lower case is used for the comparison alone; the kept address comes out with its own
        // capitals, which a server may need.
        QTest::newRow("path compared in lower case")
            << QStringList{"https://x.test/a.mov", "https://x.test/A.MP4"} << QStringList{"https://x.test/A.MP4"};
        // A missing extension ranks 8 and flv 7, see extensionRank, so even the least preferred
        // known container replaces a bare name.
        QTest::newRow("no extension ranks last")
            << QStringList{"https://x.test/clip", "https://x.test/clip.flv"} << QStringList{"https://x.test/clip.flv"};
        QTest::newRow("equal rank keeps the first")
            << QStringList{"https://x.test/c.mkv?1", "https://x.test/c.mkv?2"} << QStringList{"https://x.test/c.mkv?1"};
        QTest::newRow("other folder is another file")
            << QStringList{"https://x.test/a/v.webm", "https://x.test/b/v.mp4"}
            << QStringList{"https://x.test/a/v.webm", "https://x.test/b/v.mp4"};
        // Both have the name "s" in the same folder, yet a stream is not a container of the file
        // beside it, so neither replaces the other.
        QTest::newRow("streams take no part in containers")
            << QStringList{"hls:https://x.test/s", "https://x.test/s.mp4"}
            << QStringList{"https://x.test/s", "https://x.test/s.mp4"};
        // Host and path differ completely; the match rests on the video's id, which both forms
        // carry.
        QTest::newRow("same YouTube video in two forms")
            << QStringList{"https://youtu.be/abcdefghijk", "https://www.youtube.com/watch?v=abcdefghijk"}
            << QStringList{"https://youtu.be/abcdefghijk"};
    }

    void deduplicated()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        QList<MediaCandidate> candidates;
        // Taken by value because the marker is cut off in place; the fetched input stays as it
        // was.
        for (QString address : input) {
            const bool stream = address.startsWith(QLatin1String("hls:"));
            if (stream)
                address.remove(0, 4);
            candidates << file(address, stream ? MediaKind::hls : MediaKind::direct);
        }
        QCOMPARE(addresses(CandidateAssembly::deduplicated(candidates)), output);
    }

    // The sources of one video element become one candidate: its qualities
    // tallest first, one per height in the preferred container.
    void videoOfSeveralFiles()
    {
        using Source = HTMLMediaScanner::Source;
        // Two files have 720 lines, and mp4 outranks webm, so high.mp4 stands for that height and
        // the "HD" label of the webm goes with it. The last source has no height: it sorts after
        // the known ones and shows its own label, "Alta".
        const QList<Source> sources = {
            {WebAddress(QStringLiteral("https://x.test/v/low.webm")), MediaKind::direct, 360, std::nullopt, false},
            {WebAddress(QStringLiteral("https://x.test/v/high.webm")), MediaKind::direct, 720, QStringLiteral("HD"), false},
            {WebAddress(QStringLiteral("https://x.test/v/high.mp4")), MediaKind::direct, 720, std::nullopt, false},
            {WebAddress(QStringLiteral("https://x.test/v/other")), MediaKind::direct, std::nullopt, QStringLiteral("Alta"), false},
        };
        const CandidateAssembly::Video video =
            CandidateAssembly::videoCandidate(sources, QStringLiteral(" Concerto "), std::nullopt, analysed);
        const MediaCandidate &candidate = video.candidate;
        QCOMPARE(candidate.title, QStringLiteral("Concerto"));
        // The candidate takes its address, height and extension from its best format, although
        // that file was only third among the sources.
        QCOMPARE(candidate.mediaURL, QUrl(QStringLiteral("https://x.test/v/high.mp4")));
        QCOMPARE(candidate.kind, MediaKind::direct);
        QCOMPARE(candidate.height, 720);
        QCOMPARE(candidate.fileExtension, QStringLiteral("mp4"));
        QStringList formats;
        for (const MediaFormat &format : candidate.formats)
            formats << format.id + u' ' + format.label;
        QCOMPARE(formats, (QStringList{"https://x.test/v/high.mp4 720p", "https://x.test/v/low.webm 360p",
                                       "https://x.test/v/other Alta"}));
        QCOMPARE(candidate.formats.first().url, QUrl(QStringLiteral("https://x.test/v/high.mp4")));
        QVERIFY(candidate.formats.first().hasVideo && candidate.formats.first().hasAudio);
        // The file that lost its height to the mp4 is handed back rather than forgotten.
        // deduplicated accepts lists of this kind, by candidate id, to recognise such an address
        // when it turns up elsewhere.
        QCOMPARE(video.otherAddresses, QList<WebAddress>{WebAddress(QStringLiteral("https://x.test/v/high.webm"))});
    }

    void videoOfAStreamAndItsFallBack()
    {
        using Source = HTMLMediaScanner::Source;
        // The stream wins although it comes second and states no height. Its kind is taken from
        // the source, as the address has no extension to tell it by.
        const QList<Source> sources = {
            {WebAddress(QStringLiteral("https://x.test/v/a.mp4")), MediaKind::direct, 480, std::nullopt, false},
            {WebAddress(QStringLiteral("https://x.test/hls/master")), MediaKind::hls, std::nullopt, std::nullopt, false},
        };
        const CandidateAssembly::Video video =
            CandidateAssembly::videoCandidate(sources, std::nullopt, std::nullopt, analysed);
        QCOMPARE(video.candidate.kind, MediaKind::hls);
        QCOMPARE(video.candidate.mediaURL, QUrl(QStringLiteral("https://x.test/hls/master")));
        // The 480p file is not offered as a quality of the stream; it is found only among the
        // other addresses.
        QVERIFY(video.candidate.formats.isEmpty());
        QCOMPARE(video.candidate.title, QStringLiteral("master"));
        QCOMPARE(video.otherAddresses, QList<WebAddress>{WebAddress(QStringLiteral("https://x.test/v/a.mp4"))});
    }

    void aSingleSourceKeepsItsStatedHeight()
    {
        // The source states 720 and its name says 480p: the stated height wins. With a single
        // source there is nothing to choose from, so the formats stay empty.
        const QList<HTMLMediaScanner::Source> sources = {
            {WebAddress(QStringLiteral("https://x.test/v/a_480p.mp4")), MediaKind::direct, 720, std::nullopt, false}};
        const MediaCandidate candidate =
            CandidateAssembly::videoCandidate(sources, std::nullopt, std::nullopt, analysed).candidate;
        QCOMPARE(candidate.height, 720);
        QVERIFY(candidate.formats.isEmpty());
    }

    // The engine's reading of a page and the page's own file are one video.
    void theEnginesPageAndItsFileAreOneVideo_data()
    {
        QTest::addColumn<QString>("engineKnows"); // "nothing", "heights", "subtitles", "audio tracks"
        QTest::addColumn<QString>("kept");        // the address of the one candidate left

        // The one case in which the page's address replaces the engine's: the page offers real
        // files with heights, while the engine knows neither a height nor a track.
        QTest::newRow("the engine knows nothing of the picture") << "nothing" << "https://x.test/v/high.mp4";
        QTest::newRow("the engine knows the same heights") << "heights" << "https://x.test/pagina";
        QTest::newRow("the engine knows subtitles") << "subtitles" << "https://x.test/pagina";
        QTest::newRow("the engine knows audio tracks") << "audio tracks" << "https://x.test/pagina";
    }

    void theEnginesPageAndItsFileAreOneVideo()
    {
        QFETCH(QString, engineKnows);
        QFETCH(QString, kept);
        const MediaCandidate engine = engineReading(engineKnows);
        const QHash<QUuid, QList<WebAddress>> others{
            {engine.id, {WebAddress(QStringLiteral("https://x.test/v/low.mp4")),
                         WebAddress(QStringLiteral("https://www.x.test/v/high.mp4#t=1"))}}};

        const MediaCandidate page = pageCopy();
        // Belongs to neither the map nor the page's formats. It must stay a separate video, in
        // second place once the entries around it are merged.
        const MediaCandidate other = file(QStringLiteral("https://x.test/v/altro.mp4"));
        // The web view saw the low quality being played.
        const MediaCandidate played = file(QStringLiteral("https://x.test/v/low.mp4"));

        const QList<MediaCandidate> merged = CandidateAssembly::deduplicated({engine, page, other, played}, others);
        QCOMPARE(addresses(merged), (QStringList{kept, "https://x.test/v/altro.mp4"}));
        const MediaCandidate &video = merged.first();
        // The engine's reading comes first, so identity, title and picture are its own in all four
        // rows, even where the address comes from the page.
        QCOMPARE(video.id, engine.id);
        QCOMPARE(video.title, QStringLiteral("Dal motore"));
        QCOMPARE(video.thumbnailURL, engine.thumbnailURL);
        if (engineKnows == u"heights") {
            // Compared as a whole: when the engine knows the heights, the page's copy adds
            // nothing, not even the candidate's own height.
            QCOMPARE(video, engine);
        } else if (engineKnows == u"nothing") {
            // What describes the file moves over from the page together with its address. Kind,
            // origin, formats and height have to agree with that address, or the download would
            // treat a plain file as an engine's page.
            QCOMPARE(video.kind, MediaKind::direct);
            QCOMPARE(video.origin, MediaOrigin::html);
            QCOMPARE(video.formats, page.formats);
            QCOMPARE(video.height, 720);
        } else {
            // Still the engine's, which fetches the tracks; the page only
            // tells the picture's height.
            MediaCandidate expected = engine;
            expected.height = 720;
            QCOMPARE(video, expected);
        }
    }

    // The page's copy found before the engine's reading that knows tracks
    // becomes that reading, at the copy's place and under its identity.
    void theEnginesTracksWinOverAnEarlierCopy_data()
    {
        QTest::addColumn<QString>("engineKnows");
        QTest::newRow("subtitles") << "subtitles";
        QTest::newRow("audio tracks") << "audio tracks";
    }

    void theEnginesTracksWinOverAnEarlierCopy()
    {
        QFETCH(QString, engineKnows);
        const MediaCandidate before = file(QStringLiteral("https://x.test/v/prima.mp4"));
        const MediaCandidate page = pageCopy();
        const MediaCandidate engine = engineReading(engineKnows);
        // One shared address is enough to join the two. low.mp4 is not listed here and is known
        // only from the formats of the page's copy.
        const QHash<QUuid, QList<WebAddress>> others{{engine.id, {WebAddress(QStringLiteral("https://x.test/v/high.mp4"))}}};

        // The unrelated file in front makes the place visible: the merged video must be second,
        // where the page's copy stood, and the engine's own third place disappears.
        const QList<MediaCandidate> merged = CandidateAssembly::deduplicated({before, page, engine}, others);
        QCOMPARE(addresses(merged), (QStringList{"https://x.test/v/prima.mp4", "https://x.test/pagina"}));
        // The whole candidate is compared, so title, picture, formats and tracks must be the
        // engine's. Only the id, for those who already refer to the earlier entry, and the height
        // of 720 come from the page's copy.
        MediaCandidate expected = engine;
        expected.id = page.id;
        expected.height = 720;
        QCOMPARE(merged.last(), expected);
    }

    // A later candidate whose formats name an earlier one is the same video;
    // a file without formats learns them, a stream stays a stream.
    void formatsNameTheSameVideo()
    {
        const MediaCandidate bare = file(QStringLiteral("https://x.test/v/a.mp4"));
        // Its own address differs from the first file's, and no map is passed below, so the only
        // link between the two is the format named low.
        MediaCandidate ladder = file(QStringLiteral("https://x.test/v/a-hd.mp4"));
        MediaFormat high;
        high.id = QStringLiteral("https://x.test/v/a-hd.mp4");
        high.height = 720;
        high.url = QUrl(high.id);
        MediaFormat low = high;
        low.id = QStringLiteral("https://x.test/v/a.mp4");
        low.height = 360;
        low.url = QUrl(low.id);
        ladder.formats = {high, low};
        ladder.height = 720;
        QList<MediaCandidate> merged = CandidateAssembly::deduplicated({bare, ladder});
        QCOMPARE(merged.size(), 1);
        // The earlier entry keeps its id but takes the address and both formats of the later one,
        // since a-hd.mp4 is the better file.
        QCOMPARE(merged.first().id, bare.id);
        QCOMPARE(merged.first().mediaURL, ladder.mediaURL);
        QCOMPARE(merged.first().formats.size(), 2);

        const MediaCandidate stream = file(QStringLiteral("https://x.test/hls/a.m3u8"), MediaKind::hls);
        MediaCandidate withStream = ladder;
        // Only the URL is changed; the format's id still names a-hd.mp4. The match with the stream
        // therefore has to come from the format's address.
        withStream.formats.first().url = QUrl(QStringLiteral("https://x.test/hls/a.m3u8"));
        merged = CandidateAssembly::deduplicated({stream, withStream});
        QCOMPARE(merged.size(), 1);
        // Equality with the original shows that the stream learned no formats and kept its
        // address, unlike the plain file above.
        QCOMPARE(merged.first(), stream);
    }

    void variantFormatOfSoundAlone()
    {
        HLSPlaylist::Variant variant;
        variant.url = QUrl(QStringLiteral("https://cdn.example.test/v/audio.m3u8"));
        // No height is set and the only codec is one of sound, so the variant is labelled as sound
        // alone and saved as m4a. 128000 bits per second reads 128 kbps.
        variant.bandwidth = 128'000;
        variant.codecs = QStringLiteral("mp4a.40.2");
        const MediaFormat format = CandidateAssembly::variantFormat(variant);
        QCOMPARE(format.label, QStringLiteral("Solo audio · 128 kbps"));
        QVERIFY(!format.hasVideo && format.hasAudio);
        QCOMPARE(format.ext, QStringLiteral("m4a"));

        HLSPlaylist::AudioRendition sound;
        sound.url = QUrl(QStringLiteral("https://cdn.example.test/v/it.m3u8"));
        // The same variant now names a picture too, so a separate rendition can be attached to it.
        // Its address is carried by the format only when a rendition is passed.
        variant.codecs = QStringLiteral("avc1.4d401f,mp4a.40.2");
        variant.height = 720;
        QCOMPARE(CandidateAssembly::variantFormat(variant, sound).audioURL, sound.url);
        QVERIFY(!CandidateAssembly::variantFormat(variant, sound).audioLanguage);
        QVERIFY(!CandidateAssembly::variantFormat(variant).audioURL);
        // The rendition's language goes with its address.
        sound.language = QStringLiteral("it");
        QCOMPARE(CandidateAssembly::variantFormat(variant, sound).audioLanguage, std::optional<QString>(QStringLiteral("it")));
    }

    // A variant has sound unless its CODECS name only a picture and it
    // names no audio group; without CODECS it may have.
    void variantFormatWithoutSound_data()
    {
        QTest::addColumn<QString>("codecs"); // null: none declared
        QTest::addColumn<QString>("group");  // empty: none
        QTest::addColumn<bool>("sound");
        QTest::newRow("a picture alone") << QStringLiteral("avc1.4d401f") << QString() << false;
        // The space after the comma matters: each entry has to be recognised without it, or the
        // second picture could pass for an unknown codec with sound.
        QTest::newRow("two pictures") << QStringLiteral("avc1.4d401f, hvc1.1.6.L93.B0") << QString() << false;
        QTest::newRow("a picture and its sound") << QStringLiteral("avc1.4d401f,mp4a.40.2") << QString() << true;
        // The sound codec is written in capitals and still counts as sound.
        QTest::newRow("a picture and another sound codec") << QStringLiteral("avc1.4d401f, EC-3") << QString() << true;
        QTest::newRow("a picture, its sound in a group") << QStringLiteral("avc1.4d401f") << QStringLiteral("aud") << true;
        QTest::newRow("no codecs declared") << QString() << QString() << true;
    }

    void variantFormatWithoutSound()
    {
        QFETCH(QString, codecs);
        QFETCH(QString, group);
        QFETCH(bool, sound);
        HLSPlaylist::Variant variant;
        variant.url = QUrl(QStringLiteral("https://cdn.example.test/v/720.m3u8"));
        variant.height = 720;
        // A null codecs string leaves the field unset, which means nothing was declared and sound
        // is possible. Setting an empty string instead would be a different input.
        if (!codecs.isNull())
            variant.codecs = codecs;
        if (!group.isEmpty())
            variant.audioGroup = group;
        const MediaFormat format = CandidateAssembly::variantFormat(variant);
        QVERIFY(format.hasVideo);
        QCOMPARE(format.hasAudio, sound);
        // The playlist's own test and the format's flag must remain exact opposites, so that two
        // places never disagree about the same variant.
        QCOMPARE(HLSPlaylist::isSilent(variant), !sound);
    }

    void extensionRank()
    {
        // The lower number is preferred: mp4 comes first with 0, flv has 7, and 8 is shared by a
        // missing extension and one outside the list, such as avi. The choice between copies in
        // deduplicated follows this order.
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a.mp4"))), 0);
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a.flv"))), 7);
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a"))), 8);
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a.avi"))), 8);
    }
};

// The class with Q_OBJECT is declared in a source file, so the generated .moc has to be included
// after it; without it the meta-object is undefined and the test does not link.
MIVELO_TEST_MAIN(TestCandidateAssembly)
#include "tst_CandidateAssembly.moc"
