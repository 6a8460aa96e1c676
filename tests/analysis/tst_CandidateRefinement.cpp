/*
 * Checks how HLS master playlists become candidates with formats to pick from, how shared titles
 * are told apart, and how one picked candidate is resolved. masters, oversizedPlaylistIsLeft and
 * resolve fetch from a local server shared by the whole class, so its routes and its request log
 * outlive a single test. The tests of masterFormats and variantSounds need no network: they pass
 * playlist text and the address that relative names resolve against. resolve also runs a fake
 * yt-dlp written to a temporary folder and compares the arguments it recorded. The expected lists
 * are compared in order, so they fix the sorting as well as the content.
 */
#include "analysis/CandidateAssembly.h"
#include "analysis/CandidateRefinement.h"
#include "analysis/ExtractionService.h"
#include "analysis/CookieExporter.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using TestSupport::FakeTool;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// The variants stand as 480, 1080, 720, so the order 1080, 720, 480 expected in masters cannot
// come from copying the playlist's own order.
const QByteArray threeVariants = "#EXTM3U\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=854x480\n"
                                 "low.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=6000000,RESOLUTION=1920x1080\n"
                                 "high.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720\n"
                                 "mid.m3u8\n";
// The first variant has a bandwidth but no resolution, the second has neither, so the two labels
// expected from it differ: one with a bit rate and one without.
const QByteArray noResolution = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900000\na.m3u8\n"
                                "#EXT-X-STREAM-INF:PROGRAM-ID=1\nb.m3u8\n";
// It lists a segment and has no EXT-X-STREAM-INF line, so there are no variants to read and its
// candidate has to come back unchanged.
const QByteArray mediaPlaylist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nseg0.ts\n#EXT-X-ENDLIST\n";

// The height of 360 matches no variant of threeVariants, so a test can see what refining did with
// it: replaced by 1080, cleared when no variant has a resolution, or left at 360 when the playlist
// is not used. The page address given here is the one masters later expects as the referer.
MediaCandidate stream(const QUrl &address)
{
    MediaCandidate candidate = CandidateAssembly::pageMediaCandidate(address, MediaKind::hls,
                                                                     QUrl(QStringLiteral("https://www.example.test/p")));
    candidate.height = 360;
    return candidate;
}

// Sets no page, height or formats. The default kind, direct, is what makes refineHLSMasters leave
// such a candidate alone even when its address ends in .m3u8.
MediaCandidate titled(const QString &title, const QString &address, MediaKind kind = MediaKind::direct)
{
    MediaCandidate candidate;
    candidate.title = title;
    candidate.mediaURL = QUrl(address);
    candidate.kind = kind;
    return candidate;
}

} // namespace

// Qt Test runs initTestCase once before the tests, and a slot whose name ends in _data fills the
// rows that the slot of the same name then runs through, one call per row.
class TestCandidateRefinement : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests, so routes added in initTestCase stay in place, and requests pile up
    // until clearRequests is called.
    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/three/master.m3u8"), HttpResponse::bytes(threeVariants, "application/x-mpegurl"));
        m_server.route(QStringLiteral("/plain/master.m3u8"), HttpResponse::bytes(noResolution, "application/x-mpegurl"));
        m_server.route(QStringLiteral("/media/index.m3u8"), HttpResponse::bytes(mediaPlaylist, "application/x-mpegurl"));
        // The address looks like a playlist but answers with HTML and status 404. Refining has to
        // keep the candidate as it was instead of dropping it or failing the whole list.
        m_server.route(QStringLiteral("/gone.m3u8"),
                       HttpResponse::html(QStringLiteral("<html><body>Non trovato</body></html>"))
                           .withStatus(404));
        // Asking for this address leads to a second request, for /three/master.m3u8, which also
        // lands in the server's log for that path.
        m_server.route(QStringLiteral("/moved.m3u8"), HttpResponse::redirect(QStringLiteral("/three/master.m3u8")));
    }

    void masters()
    {
        // The query sets this address apart from the first input's while the path stays the same,
        // so the request log can tell which of the two was fetched.
        MediaCandidate done = stream(m_server.url(QStringLiteral("/three/master.m3u8?done")));
        MediaFormat format;
        format.id = QStringLiteral("x");
        format.label = QStringLiteral("x");
        done.formats << format;
        // The checks below address the results by position, so a new input belongs at the end, or
        // the indexes have to move with it.
        const QList<MediaCandidate> input{
            stream(m_server.url(QStringLiteral("/three/master.m3u8"))),
            stream(m_server.url(QStringLiteral("/plain/master.m3u8"))),
            stream(m_server.url(QStringLiteral("/media/index.m3u8"))),
            stream(m_server.url(QStringLiteral("/gone.m3u8"))),
            done,
            titled(QStringLiteral("file"), m_server.urlText(QStringLiteral("/three/master.m3u8?file"))),
            stream(m_server.url(QStringLiteral("/moved.m3u8"))),
        };
        // Earlier tests may have fetched the same paths. Without this, their requests would count
        // in the checks on the log below.
        m_server.clearRequests();
        const QList<MediaCandidate> refined =
            await(CandidateRefinement::refineHLSMasters(input, AddressPolicy::anyWebAddress()));
        // One result comes back for each input, in the same order. QCOMPARE leaves the test on a
        // mismatch, so the indexed reads below stay within the list.
        QCOMPARE(refined.size(), input.size());

        // The candidate takes the height of its tallest variant: 1080 out of 480, 1080 and 720, in
        // place of the 360 set by stream().
        QCOMPARE(refined[0].height, 1080);
        QStringList labels;
        for (const MediaFormat &format : refined[0].formats)
            labels << format.label;
        // The tallest variant comes first, and the rate is the bandwidth divided by 1000: 6000000
        // becomes 6000 kbps.
        QCOMPARE(labels, (QStringList{"1080p · 6000 kbps", "720p · 3000 kbps", "480p · 1000 kbps"}));
        // The playlist says just high.m3u8. Resolved against /three/master.m3u8, it lands in the
        // same folder.
        QCOMPARE(refined[0].formats[0].url, m_server.url(QStringLiteral("/three/high.m3u8")));
        QCOMPARE(refined[0].title, input[0].title);

        // No resolution: labelled as variants, no height any more.
        QCOMPARE(refined[1].formats.size(), 2);
        QCOMPARE(refined[1].formats[0].label, QStringLiteral("Variante · 900 kbps"));
        QCOMPARE(refined[1].formats[1].label, QStringLiteral("Variante"));
        QVERIFY(!refined[1].height);

        QCOMPARE(refined[2], input[2]); // a media playlist
        QCOMPARE(refined[3], input[3]); // an error page
        QCOMPARE(refined[4], input[4]); // already has formats: not asked
        QCOMPARE(refined[5], input[5]); // not a stream
        // At least one, not exactly one, since the redirect from /moved.m3u8 arrives here too. The
        // check also guards the call to first() below.
        QVERIFY(m_server.requestsFor("/three/master.m3u8").size() >= 1);
        // The inputs with the queries "done" and "file" would have been logged under this same
        // path, so their absence shows that neither was fetched.
        for (const TestSupport::HttpRequest &request : m_server.requestsFor("/three/master.m3u8"))
            QVERIFY(request.query() != "done" && request.query() != "file");
        // Servers may refuse a playlist asked for without its page, so the candidate's page
        // address has to travel with the request.
        QCOMPARE(m_server.requestsFor("/three/master.m3u8").first().header("referer"),
                 QByteArray("https://www.example.test/p"));

        // Variants of a redirected master resolve against the address asked for.
        QCOMPARE(refined[6].formats.size(), 3);
        // high.m3u8 resolves against /moved.m3u8 and gives /high.m3u8. Resolving against the
        // redirect's target would have given /three/high.m3u8.
        QCOMPARE(refined[6].formats[0].url, m_server.url(QStringLiteral("/high.m3u8")));
    }

    // A master whose sound is kept apart: each variant listed once (once
    // per audio group in the playlist), with its group's default sound; the
    // variant of sound alone is labelled as such.
    void masterWithSeparateSound()
    {
        // v/720.m3u8 is listed twice, once with each audio group. The aac group names English
        // first, but its Italian rendition carries DEFAULT=YES. The last variant has an audio
        // codec alone and no resolution, and its address is also that of the Italian rendition.
        const QString master = QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"ac3\",NAME=\"Italiano\",LANGUAGE=\"it\",DEFAULT=YES,URI=\"a/ac3.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"English\",LANGUAGE=\"en\",URI=\"a/en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"Italiano\",LANGUAGE=\"it\",DEFAULT=YES,URI=\"a/it.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"it\",URI=\"s/it.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=3200000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,ac-3\",AUDIO=\"ac3\"\n"
            "v/720.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=3128000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aac\"\n"
            "v/720.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=928000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aac\"\n"
            "v/360.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\",AUDIO=\"aac\"\n"
            "a/it.m3u8\n");
        const QUrl address(QStringLiteral("https://cdn.example.test/show/master.m3u8"));
        QStringList formats;
        // Each format becomes one line of label, address, separate sound and kind, with "-" for no
        // separate sound, so that one comparison covers all four and the order.
        for (const MediaFormat &format : CandidateRefinement::masterFormats(master, address)) {
            formats << QStringLiteral("%1 | %2 | %3 | %4")
                           .arg(format.label, format.url->toString(),
                                format.audioURL ? format.audioURL->toString() : QStringLiteral("-"),
                                format.hasVideo ? QStringLiteral("video") : QStringLiteral("audio"));
        }
        // Of the two 720p entries the one with mp4a sound is kept, at 3128 kbps, although the ac-3
        // one has the higher bandwidth of 3200. The sound-only variant has no separate sound, as
        // its own address already is the sound.
        QCOMPARE(formats, (QStringList{
                              "720p · 3128 kbps | https://cdn.example.test/show/v/720.m3u8 | "
                              "https://cdn.example.test/show/a/it.m3u8 | video",
                              "360p · 928 kbps | https://cdn.example.test/show/v/360.m3u8 | "
                              "https://cdn.example.test/show/a/it.m3u8 | video",
                              "Solo audio · 128 kbps | https://cdn.example.test/show/a/it.m3u8 | - | audio",
                          }));
    }

    // A variant keeps its own sound where its audio group's default sound
    // is inside it (a rendition without URI) and where it names no group;
    // only a rendition with a playlist of its own is joined to a picture,
    // and only to the variants whose group lists it.
    void masterWithTheSoundInItsVariants()
    {
        // The three variants cover three cases. In "aud" the default English has no URI, so it
        // plays from inside the 720p variant even though German has a playlist. In "sep" the one
        // rendition has a URI and no DEFAULT, and is still joined to 360p. The 180p variant names
        // no group.
        const QString master = QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"a/de.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"sep\",NAME=\"Italiano\",LANGUAGE=\"it\",URI=\"a/it.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720,AUDIO=\"aud\"\nv/720.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,AUDIO=\"sep\"\nv/360.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180\nv/180.m3u8\n");
        const QUrl address(QStringLiteral("https://cdn.example.test/show/master.m3u8"));
        QStringList formats;
        for (const MediaFormat &format : CandidateRefinement::masterFormats(master, address)) {
            formats << QStringLiteral("%1 | %2 | %3")
                           .arg(format.label, format.audioURL ? format.audioURL->toString() : QStringLiteral("-"),
                                format.audioLanguage.value_or(QStringLiteral("-")));
        }
        // The language goes with the separate sound: 720p shows "-" although its group's default
        // is marked "en", because no rendition is joined to it.
        QCOMPARE(formats, (QStringList{
                              "720p · 2000 kbps | - | -",
                              "360p · 900 kbps | https://cdn.example.test/show/a/it.m3u8 | it",
                              "180p · 300 kbps | - | -",
                          }));
    }

    // The sound of each variant for a listener of some languages: the
    // rendition apart from its picture, or none where its own sound plays;
    // a variant whose group the master does not list is left out.
    void variantSounds_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("sounds"); // "variant sound" by variant, sorted

        // With no language asked for, the group's default decides. For 720 that is the English
        // inside the picture, hence "-". 360 and low take the one rendition their group has.
        QTest::newRow("no language") << QStringList()
                                     << QStringList{"180 -", "360 it", "720 -", "dup aac-en", "low ac3"};
        // Just the "aud" group offers German, so 720 changes from "-" to "de". The other variants
        // keep what they had, since a language that a group lacks does not leave its variants
        // silent.
        QTest::newRow("German") << QStringList{QStringLiteral("de")}
                                << QStringList{"180 -", "360 it", "720 de", "dup aac-en", "low ac3"};
        // English in "aud" is the rendition without a URI, so asking for it gives the same "-" as
        // asking for nothing.
        QTest::newRow("English") << QStringList{QStringLiteral("en")}
                                 << QStringList{"180 -", "360 it", "720 -", "dup aac-en", "low ac3"};
    }

    void variantSounds()
    {
        QFETCH(QStringList, languages);
        QFETCH(QStringList, sounds);
        // v/dup.m3u8 appears under "ac3" at 260000 and under "aac" at 240000. The result has one
        // entry per address, and the expected sound is aac-en, so the mp4a entry wins over the
        // higher bandwidth. v/untold.m3u8 names the group "altro", which no EXT-X-MEDIA line
        // declares, so no row lists "untold".
        const QString master = QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"a/de.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"sep\",NAME=\"Italiano\",LANGUAGE=\"it\",URI=\"a/it.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"ac3\",NAME=\"Dolby\",LANGUAGE=\"en\",URI=\"a/ac3.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"AAC\",LANGUAGE=\"en\",URI=\"a/aac-en.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720,AUDIO=\"aud\"\nv/720.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,AUDIO=\"sep\"\nv/360.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180\nv/180.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=250000,RESOLUTION=320x180,AUDIO=\"ac3\"\nv/low.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=260000,RESOLUTION=320x180,CODECS=\"avc1.4d401e,ec-3\",AUDIO=\"ac3\"\n"
            "v/dup.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=240000,RESOLUTION=320x180,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aac\"\n"
            "v/dup.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=320x180,AUDIO=\"altro\"\nv/untold.m3u8\n");
        const QUrl address(QStringLiteral("https://cdn.example.test/show/master.m3u8"));
        const EngineReading::VariantSounds found = CandidateRefinement::variantSounds(master, address, languages);
        // Shortens an address to its file name without the last extension: /show/a/aac-en.m3u8
        // becomes "aac-en".
        const auto name = [](const QUrl &url) { return QFileInfo(url.path()).completeBaseName(); };
        QStringList described;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            described << name(it.key()) + u' ' + (it.value() ? name(*it.value()) : QStringLiteral("-"));
        // The expected rows are written in sorted order, so the comparison does not depend on how
        // the container orders its keys.
        described.sort();
        QCOMPARE(described, sounds);
    }

    // The playlists a master names are parts of its video, wherever the
    // page or the web view named them.
    void masterPartsAreNoVideos()
    {
        // Hides the stream() at the top of the file: this one sets no height and uses another
        // page, as only the addresses matter here.
        const auto stream = [](const QString &address) {
            MediaCandidate candidate = CandidateAssembly::pageMediaCandidate(QUrl(address), MediaKind::hls,
                                                                             QUrl(QStringLiteral("https://x.test/p")));
            return candidate;
        };
        MediaCandidate master = stream(QStringLiteral("https://cdn.x.test/m.m3u8"));
        MediaFormat variant;
        variant.id = QStringLiteral("https://cdn.x.test/v/720.m3u8");
        variant.url = QUrl(variant.id);
        variant.audioURL = QUrl(QStringLiteral("https://cdn.x.test/a/it.m3u8"));
        master.formats = {variant};
        const QList<MediaCandidate> list = {stream(QStringLiteral("https://cdn.x.test/v/720.m3u8")), master,
                                            stream(QStringLiteral("https://www.cdn.x.test/a/it.m3u8")),
                                            stream(QStringLiteral("https://cdn.x.test/other.m3u8"))};
        QStringList kept;
        for (const MediaCandidate &candidate : CandidateRefinement::withoutMasterParts(list))
            kept << candidate.mediaURL.toString();
        // The master itself and the stream that no master names remain, in their original order.
        QCOMPARE(kept, (QStringList{"https://cdn.x.test/m.m3u8", "https://cdn.x.test/other.m3u8"}));
    }

    void oversizedPlaylistIsLeft()
    {
        // The text starts as a good master and is then padded with as many '#' as the limit allows
        // for the whole, so it exceeds the limit by the length of threeVariants. Apart from its
        // size it resembles the master that masters() reads successfully.
        QByteArray huge = threeVariants + QByteArray(CandidateRefinement::masterPlaylistLimit, '#');
        m_server.route(QStringLiteral("/huge.m3u8"), HttpResponse::bytes(huge, "application/x-mpegurl"));
        const MediaCandidate big = stream(m_server.url(QStringLiteral("/huge.m3u8")));
        // Comparing whole candidates also shows that the height is still 360 and that no formats
        // were added.
        QCOMPARE(await(CandidateRefinement::refineHLSMasters({big}, AddressPolicy::anyWebAddress())),
                 QList<MediaCandidate>{big});
    }

    void disambiguateTitles_data()
    {
        QTest::addColumn<QStringList>("input");  // "title|address|kind"
        QTest::addColumn<QStringList>("output");

        // A title that occurs twice gets the file name without its extension, after a dash, on
        // both candidates.
        QTest::newRow("two files")
            << QStringList{"Video|https://x.test/clip-720.mp4|direct", "Video|https://x.test/clip-1080.mp4|direct"}
            << QStringList{"Video — clip-720", "Video — clip-1080"};
        // The first title already contains "clip-720", ignoring case, so adding it again would
        // tell the reader nothing. The second file is b.mp4, so "b" is added there.
        QTest::newRow("name already in the title, any case")
            << QStringList{"CLIP-720 intero|https://x.test/clip-720.mp4|direct", "CLIP-720 intero|https://x.test/b.mp4|direct"}
            << QStringList{"CLIP-720 intero", "CLIP-720 intero — b"};
        // An extractor candidate's address is a page and not a file, so its last part is not used
        // as a name even when the titles clash.
        QTest::newRow("engine pages keep theirs")
            << QStringList{"Pagina|https://x.test/a|extractor", "Pagina|https://x.test/b|extractor"}
            << QStringList{"Pagina", "Pagina"};
        QTest::newRow("a single title stays")
            << QStringList{"Uno|https://x.test/a.mp4|direct", "Due|https://x.test/b.mp4|direct"}
            << QStringList{"Uno", "Due"};
        // The page counts towards the clash although it is not renamed itself, so the stream alone
        // gets its file name.
        QTest::newRow("stream and page share a title")
            << QStringList{"Live|https://x.test/live/master.m3u8|hls", "Live|https://x.test/live|extractor"}
            << QStringList{"Live — master", "Live"};
        // The path "/" has no last part to add, so the first title stays bare and the second one
        // makes the difference.
        QTest::newRow("no file name")
            << QStringList{"X|https://x.test/|direct", "X|https://x.test/y.mp4|direct"}
            << QStringList{"X", "X — y"};
    }

    void disambiguateTitles()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        QList<MediaCandidate> list;
        for (const QString &line : input) {
            // The separator splits the whole line, so no title or address in the rows may contain
            // '|'. The third part has to be a raw value of MediaKind, because the conversion's
            // result is dereferenced directly.
            const QStringList parts = line.split(QLatin1Char('|'));
            list << titled(parts[0], parts[1], *fromRawValue<MediaKind>(parts[2]));
        }
        QStringList titles;
        for (const MediaCandidate &candidate : CandidateRefinement::disambiguateTitles(list))
            titles << candidate.title;
        QCOMPARE(titles, output);
    }

    void resolve_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fromEngine");

        // The height of 720 differs both from the 360 of the picked stream and from the 1080 of
        // its master, so the final height shows where the formats came from.
        const QJsonArray formats{QJsonObject{{"format_id", "1"}, {"url", "https://cdn.test/v.mp4"}, {"height", 720},
                                             {"vcodec", "avc1"}, {"acodec", "mp4a"}, {"ext", "mp4"}}};
        const QJsonObject video{{"title", "Dal motore"}, {"extractor_key", "Fake"},
                                {"webpage_url", "https://cdn.test/v"}, {"formats", formats}};
        // A playlist of one entry: one candidate, with no formats.
        const QJsonObject noFormats{{"_type", "playlist"}, {"extractor_key", "Fake"},
                                    {"entries", QJsonArray{QJsonObject{{"url", "https://cdn.test/v"}}}}};
        // Each entry has usable formats, but two videos do not say which one was picked, so this
        // answer has to be put aside.
        const QJsonObject two{{"_type", "playlist"}, {"extractor_key", "Fake"},
                              {"entries", QJsonArray{video, video}}};
        // The columns are the engine's output, its exit status and whether that answer is to be
        // used. This row alone expects the engine's formats; the others end in the fallback.
        QTest::newRow("one video with formats") << QJsonDocument(video).toJson() << 0 << true;
        QTest::newRow("one video without formats") << QJsonDocument(noFormats).toJson() << 0 << false;
        QTest::newRow("two videos") << QJsonDocument(two).toJson() << 0 << false;
        // A failure shows in two ways: an exit status of 1 with no output here, and below a status
        // of 0 with output that cannot be parsed.
        QTest::newRow("failed") << QByteArray() << 1 << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << 0 << false;
    }

    void resolve()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, fromEngine);

        // Declared first and so destroyed last: the settings, the fake tool and its record of
        // arguments all live in this folder.
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        // Points the search at a folder inside the temporary one, so that a tool installed on the
        // machine does not take the fake's place.
        configuration.searchDirectories = {dir.filePath(QStringLiteral("tools"))};
        EngineManager engine(defaults, configuration);
        const QString arguments = dir.filePath(QStringLiteral("arguments"));
        // The fake writes its arguments to a file, prints the row's answer and exits with the
        // row's status, which lets one program play every row.
        const QString program = FakeTool(dir.filePath(QStringLiteral("yt-dlp")))
                                    .recordArguments(arguments)
                                    .out(answer)
                                    .exitWith(status)
                                    .write();
        engine.setYtdlpURL(QUrl::fromLocalFile(program));
        // The status is set by hand, so the service can treat the engine as ready without a
        // version check running the fake, which would give the row's answer.
        engine.setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
        // Without extra stages, the formats can come from just two places here: the engine's
        // answer or the service's own reading of the master.
        ExtractionService service(engine, ExtractionService::Stages::none(), CookieExporter::standard());

        // A stream picked in the browser on a page of this computer.
        MediaCandidate picked = stream(m_server.url(QStringLiteral("/three/master.m3u8")));
        picked.pageURL = m_server.url(QStringLiteral("/browser-page"));
        picked.title = QStringLiteral("Scelto");
        picked.origin = MediaOrigin::browser;
        picked.duration = 42;
        const MediaCandidate resolved = await(service.resolve(picked));

        // These fields belong to what the user picked and are kept whichever way the formats were
        // found. The engine's title, "Dal motore", must not replace "Scelto".
        QCOMPARE(resolved.id, picked.id);
        QCOMPARE(resolved.title, QStringLiteral("Scelto"));
        QCOMPARE(resolved.pageURL, picked.pageURL);
        QCOMPARE(resolved.origin, MediaOrigin::browser);
        QCOMPARE(resolved.duration, 42.0);
        if (fromEngine) {
            // The kind changes along with the formats: the engine's answer makes it an extractor
            // candidate, while the fallback below leaves it a stream.
            QCOMPARE(resolved.kind, MediaKind::extractor);
            QCOMPARE(resolved.formats.size(), 1);
            QCOMPARE(resolved.height, 720);
        } else {
            // The fallback: the picked stream with its master read.
            QCOMPARE(resolved.kind, MediaKind::hls);
            QCOMPARE(resolved.formats.size(), 3);
            QCOMPARE(resolved.height, 1080);
        }
        // The list is compared exactly and in order, and in every row, so the engine is asked
        // first even where its answer is not used. The page goes in as the referer, and "--" ends
        // the options so that the address is read as an address.
        const QStringList expected =
            engine.commonArguments()
            + QStringList{"--referer", picked.pageURL.toString(), "--add-header",
                                   "User-Agent:Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                                   "(KHTML, like Gecko) Version/27.0 Safari/605.1.15",
                                   "-J", "--flat-playlist", "--no-warnings", "--no-playlist", "--",
                                   picked.mediaURL.toString()};
        QCOMPARE(FakeTool::recordedArguments(arguments), expected);
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in a source file and
// not in a header.
MIVELO_TEST_MAIN(TestCandidateRefinement)
#include "tst_CandidateRefinement.moc"
