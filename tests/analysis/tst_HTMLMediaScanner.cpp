/*
 * Runs the media scanner over small HTML snippets and one saved page, and compares what it reports
 * with expected lines of text. Results are flattened to strings first, so a failed comparison
 * shows readable lines instead of nested structures. Table-driven tests come in pairs: a function
 * ending in _data adds the rows, and the test of the same name runs once for each row. Many scans
 * share one page address as the base for relative references, and the expected lines of the saved
 * page serve the plain, background and concurrent tests alike. The helpers for resolving,
 * classifying, pattern matching and reading attributes are also called directly, apart from a full
 * scan.
 */
#include "analysis/HTMLMediaScanner.h"
#include "analysis/PageCodePatterns.h"
#include "analysis/RegexCache.h"
#include "support/Await.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A scan result as lines that read well in a failed comparison.
QStringList describe(const HTMLMediaScanner::Result &result)
{
    // The order of the blocks below is part of what the tests compare: title, thumbnail, media,
    // embeds, embed titles, file hosts. Expected lists must follow it.
    QStringList lines;
    // The test is for presence, not for content: an empty title still gives the line "title: ",
    // which keeps it distinct from a page without a title.
    if (result.title)
        lines.append(QStringLiteral("title: ") + *result.title);
    if (result.thumbnailURL)
        lines.append(QStringLiteral("thumbnail: ") + result.thumbnailURL->toString());
    // Media keep the scanner's own order, so the rows can check ranking as well as content. All
    // three values go into one arg() call, which substitutes them in a single pass; with chained
    // calls an address holding "%41" could be taken for a placeholder.
    for (const auto &found : result.media)
        lines.append(QStringLiteral("%1 %2 %3").arg(rawValue(found.kind), found.how, found.url.text()));
    for (const WebAddress &embed : result.embeds)
        lines.append(QStringLiteral("embed ") + embed.text());
    QStringList titles;
    for (auto it = result.embedTitles.cbegin(); it != result.embedTitles.cend(); ++it)
        titles.append(QStringLiteral("embed title %1: %2").arg(it.key(), it.value()));
    // Sorting makes these lines independent of the order in which the container is iterated.
    titles.sort();
    lines += titles;
    for (const QString &host : result.fileHosts)
        lines.append(QStringLiteral("file host ") + host);
    return lines;
}

// The videos a page names by more than their address, one line each.
QStringList describeVideos(const HTMLMediaScanner::Result &result)
{
    QStringList lines;
    // One line per video, with its sources joined by " | ". Height, label and the audio mark are
    // printed only where the source has them, as in "direct <address> 360p [SD]", so an absent
    // value shows up as missing text.
    for (const QList<HTMLMediaScanner::Source> &video : result.videos) {
        QStringList sources;
        for (const HTMLMediaScanner::Source &source : video) {
            QString line = rawValue(source.kind) + u' ' + source.url.text();
            if (source.height)
                line += QStringLiteral(" %1p").arg(*source.height);
            if (source.label)
                line += QStringLiteral(" [%1]").arg(*source.label);
            if (source.isAudio)
                line += QStringLiteral(" (audio)");
            sources << line;
        }
        lines << sources.join(QStringLiteral(" | "));
    }
    return lines;
}

// Reads a test page from the source tree as UTF-8. A file that can't be opened aborts the whole
// run, because an empty string returned here would pass for an empty page and give misleading
// failures later.
QString fixture(const QString &name)
{
    QFile file(TestSupport::sourceDirectory() + QStringLiteral("/tests/analysis/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// The folder part matters to the expected addresses: "a.jpg" becomes /show/concerto/a.jpg,
// "/p1.jpg" starts at the root of the host, and "../up.mp4" becomes /show/up.mp4. Changing this
// address means changing those rows too.
const QUrl pageURL(QStringLiteral("https://www.example.com/show/concerto/page.html"));

// The HLS playlist comes first, then the DASH manifest, then the direct files. Among the direct
// files the lines run meta, tag, source, link, which is the order of the ways they were found and
// not of their addresses.
const QStringList videoPageExpected = {
    "title: Il concerto \"dal vivo\"",
    "thumbnail: https://www.example.com/img/poster&big.jpg",
    "hls tag https://cdn.example.com/live/master.m3u8",
    "dash json https://cdn.example.com/dash/concerto.mpd",
    "direct meta https://cdn.example.com/v/concerto-1080.mp4",
    "direct tag https://www.example.com/v/concerto-720.mp4",
    "direct tag https://www.example.com/show/concerto/concerto-480.mp4",
    "direct tag https://www.example.com/show/audio/intervista.MP3?a=1&b=2",
    "direct source https://cdn.example.com/audio/commento.m4a?sig=1&e=2",
    "direct source http://cdn.example.com/v/extra.webm",
    "direct source https://cdn.example.com/v/clip.mp4",
    "direct link https://www.example.com/download/concerto.flac",
    "embed https://player.example.net/embed/42",
    "embed https://www.youtube.com/embed/yt12345",
    "embed https://www.youtube.com/watch?v=abcDEF&t=3",
    "embed https://vimeo.com/channels/staff/123456",
    "embed https://player.vimeo.com/video/7654321",
    "embed https://www.youtube-nocookie.com/embed/yt12345",
    "embed title vimeo:7654321: Il backstage del concerto",
    "file host mediafire.com",
    "file host mega.nz",
};

} // namespace

// Qt Test calls the private slots as tests, except those ending in _data, which it calls to fill
// the table for the slot they are named after. A new table therefore needs both names to match
// exactly.
class TestHTMLMediaScanner : public QObject
{
    Q_OBJECT

private slots:
    void videoPage()
    {
        // A single comparison covers the entire description of the saved page, so a change in one
        // kind of finding that disturbs another is noticed here even if the small rows below still
        // pass.
        QCOMPARE(describe(HTMLMediaScanner::scan(fixture(QStringLiteral("video-page.html")), pageURL)),
                 videoPageExpected);
    }

    void pages_data()
    {
        // The columns must exist before the first row is added, and pages() fetches them by these
        // exact names and types. Plain string literals streamed into a row are stored as QString.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("expected");

        // Title and picture.
        QTest::newRow("meta title replaces the element")
            << "<title>Elemento</title><meta property=\"og:title\" content=\"Meta\">" << QStringList{"title: Meta"};
        // The Twitter title only fills a gap and gives way to the title element. The element's
        // text is trimmed: " Elemento\n" becomes "Elemento".
        QTest::newRow("twitter title keeps the element")
            << "<title> Elemento\n</title><meta name=\"twitter:title\" content=\"Tw\">"
            << QStringList{"title: Elemento"};
        // Entities in the content are decoded, but the blank at the end stays, unlike in the text
        // of a title element.
        QTest::newRow("twitter title first, og title replaces it")
            << "<meta name=\"twitter:title\" content=\"Tw\"><meta property=\"og:title\" content=\"Og &amp; co \">"
            << QStringList{"title: Og & co "};
        // An element that is closed but empty sets an empty title, while the unclosed one in the
        // next row sets none at all.
        QTest::newRow("empty title element") << "<title></title>" << QStringList{"title: "};
        QTest::newRow("title element without end") << "<title>Senza fine" << QStringList{};
        // The blank content gives no address and is passed over, so a.jpg wins. The later b.jpg
        // and the poster can't replace it.
        QTest::newRow("first image that resolves")
            << "<meta property=\"og:image\" content=\"  \"><meta property=\"og:image:url\" content=\"a.jpg\">"
               "<meta property=\"og:image\" content=\"b.jpg\"><video poster=\"c.jpg\"></video>"
            << QStringList{"thumbnail: https://www.example.com/show/concerto/a.jpg"};
        // A data: address is not accepted as a picture, so the search goes on to /p1.jpg and stops
        // there.
        QTest::newRow("first poster that resolves")
            << "<video poster=\"data:image/png;base64,AAAA\"></video><video poster=\"/p1.jpg\"></video>"
               "<video poster=\"/p2.jpg\"></video>"
            << QStringList{"thumbnail: https://www.example.com/p1.jpg"};
        QTest::newRow("thumbnailUrl item property")
            << "<meta itemprop=\"thumbnailUrl\" content=\"https://img.example.com/t.jpg\">"
            << QStringList{"thumbnail: https://img.example.com/t.jpg"};
        // The first tag has a property, so its name is not consulted even though it says og:title.
        // The second has no property, and there the name counts before itemprop.
        QTest::newRow("property decides before name")
            << "<meta property=\"description\" name=\"og:title\" content=\"No\">"
               "<meta name=\"og:title\" itemprop=\"x\" content=\"Yes\">"
            << QStringList{"title: Yes"};
        QTest::newRow("meta without content") << "<meta property=\"og:video\" value=\"a.mp4\">" << QStringList{};

        // Media addresses and how they were found.
        QTest::newRow("one address, found first by a meta tag")
            << "<script>x = {\"url\": \"https://c.example.com/a.mp4\"}</script>"
               "<video><source src=\"https://c.example.com/a.mp4\"></video>"
               "<meta property=\"og:video:url\" content=\"https://c.example.com/a.mp4\">"
            << QStringList{"direct meta https://c.example.com/a.mp4"};
        // Each of the three attributes gives an address of its own. The playlist moves to the
        // front although it is written last.
        QTest::newRow("src and data-src") << "<video src=\"a.mp4\" data-src=\"b.webm\" data-hls=\"c.m3u8\">"
                                          << QStringList{"hls tag https://www.example.com/show/concerto/c.m3u8",
                                                         "direct tag https://www.example.com/show/concerto/a.mp4",
                                                         "direct tag https://www.example.com/show/concerto/b.webm"};
        QTest::newRow("escaped slashes and ampersand")
            << "<script>var u = \"https:\\/\\/c.example.com\\/v\\/a.mp4?x=1\\u0026y=2\";</script>"
            << QStringList{"direct source https://c.example.com/v/a.mp4?x=1&y=2"};
        // In "a.mp4x" the letter after the extension means the file is not an mp4, so nothing is
        // reported for it. The second address ends before its "#t=1".
        QTest::newRow("extension followed by a letter; a fragment takes no part")
            << "<p>https://c.example.com/a.mp4x https://c.example.com/b.mp4#t=1</p>"
            << QStringList{"direct source https://c.example.com/b.mp4"};
        // The closing quote must end the address in both forms, or it would become part of the
        // path or the query.
        QTest::newRow("extension followed by a quote, with and without query")
            << "<p>'https://c.example.com/a.mp4' \"https://c.example.com/b.mp4?t=1\"</p>"
            << QStringList{"direct source https://c.example.com/a.mp4", "direct source https://c.example.com/b.mp4?t=1"};
        // Keys are compared without regard to capitals, so VIDEO_URL counts. The value of "title"
        // is ignored although it ends in .mp4, because its key does not name media.
        QTest::newRow("JSON members by key")
            << "{\"hlsUrl\": \"/live/x.m3u8\", \"VIDEO_URL\":\"v.mp4\", \"title\": \"t.mp4\", \"src\": \"page.html\"}"
            << QStringList{"hls json https://www.example.com/live/x.m3u8",
                           "direct json https://www.example.com/show/concerto/v.mp4"};
        // The rule has to hold for each way of finding an address: a media element, a link and
        // bare text. It looks at the host as well as the path, as "adserver" shows.
        QTest::newRow("advertising is never media")
            << "<video src=\"https://c.example.com/ads/a.mp4\"></video><a href=\"https://adserver.example.com/b.mp4\">"
               "<p>https://stats.example.com/tracking/c.mp4</p>"
            << QStringList{};
        // The kinds rank HLS, DASH, direct. Within a kind the order of discovery is kept, so b.mp4
        // stays ahead of a.mp4 and must not be sorted by name.
        QTest::newRow("HLS first, files in order")
            << "<video src=\"b.mp4\"></video><video src=\"a.mp4\"></video><p>https://c.example.com/z.m3u8</p>"
               "<p>https://c.example.com/y.mpd</p>"
            << QStringList{"hls source https://c.example.com/z.m3u8", "dash source https://c.example.com/y.mpd",
                           "direct tag https://www.example.com/show/concerto/b.mp4",
                           "direct tag https://www.example.com/show/concerto/a.mp4"};
        // Addresses count as equal only if their text is equal: "%41" and "A" stay two entries,
        // while the exact repeat in the paragraph is dropped. "b%2Emp4" is recognised as an mp4
        // file but reported with its escape intact.
        QTest::newRow("addresses as written, escapes and capitals kept")
            << "<video src=\"https://c.example.com/a.mp4?x=%41\" data-src=\"https://c.example.com/a.mp4?x=A\">"
               "<p>HTTPS://C.Example.COM/a.mp4 https://c.example.com/a.mp4?x=%41</p><a href=\"/v/b%2Emp4\">"
            << QStringList{"direct tag https://c.example.com/a.mp4?x=%41", "direct tag https://c.example.com/a.mp4?x=A",
                           "direct source HTTPS://C.Example.COM/a.mp4",
                           "direct link https://www.example.com/v/b%2Emp4"};
        // The same comparison by text applies to embeds: the third link repeats the first exactly
        // and disappears, while the second stays although "%41" stands for "A".
        QTest::newRow("embeds as written")
            << "<a href=\"https://www.youtube.com/watch?v=%41\"><a href=\"https://www.youtube.com/watch?v=A\">"
               "<a href=\"https://www.youtube.com/watch?v=%41\">"
            << QStringList{"embed https://www.youtube.com/watch?v=%41", "embed https://www.youtube.com/watch?v=A"};
        // "?q=1" resolves to page.html?q=1, which is no media file, so the middle element gives
        // nothing. The blank in "clip one.mp4" is reported as %20.
        QTest::newRow("relative addresses")
            << "<video src=\"../up.mp4\"></video><video src=\"?q=1\"></video><video src=\"clip one.mp4\"></video>"
            << QStringList{"direct tag https://www.example.com/show/up.mp4",
                           "direct tag https://www.example.com/show/concerto/clip%20one.mp4"};

        // Links and players.
        QTest::newRow("links") << "<a href=\"https://youtu.be/xyz\">a</a><a href=\"/files/a.mp4\">b</a>"
                                  "<a href=\"/about\">c</a><a class=x>d</a><abbr href=\"e.mp4\">"
                               << QStringList{"direct link https://www.example.com/files/a.mp4",
                                              "embed https://youtu.be/xyz"};
        QTest::newRow("protocol-relative link") << "<a href=\"//cdn.example.com/a.mp3\">"
                                                << QStringList{"direct link https://cdn.example.com/a.mp3"};
        // Both subdomains are reduced to the one host name, which is then listed once. The title
        // of such an iframe is not reported.
        QTest::newRow("file-hosting iframes once")
            << "<iframe src=\"https://www.mediafire.com/embed/a\"></iframe>"
               "<iframe src=\"https://download.mediafire.com/b\" title=\"Film completo\"></iframe>"
            << QStringList{"file host mediafire.com"};
        // A title that only names the player says nothing about the video, so the embed is
        // reported without an embed title.
        QTest::newRow("generic iframe title")
            << "<iframe src=\"https://www.dailymotion.com/embed/video/x8\" title=\"Dailymotion Video Player\">"
            << QStringList{"embed https://www.dailymotion.com/embed/video/x8"};
        // Both addresses lead to the key youtube:A1, so the second title overwrites the first,
        // trimmed and with its entity decoded. The embeds themselves are told apart by their text,
        // and both remain.
        QTest::newRow("later iframe title of the same video replaces")
            << "<iframe src=\"https://www.youtube.com/embed/A1\" title=\"Primo\"></iframe>"
               "<iframe src=\"https://youtu.be/A1\" title=\" Secondo &amp; ultimo \"></iframe>"
            << QStringList{"embed https://www.youtube.com/embed/A1", "embed https://youtu.be/A1",
                           "embed title youtube:A1: Secondo & ultimo"};
        // data-src is read only when src is absent. The empty src in the first iframe therefore
        // hides B2, while C3 is found.
        QTest::newRow("iframe src decides even when empty")
            << "<iframe src=\"\" data-src=\"https://www.youtube.com/embed/B2\"></iframe>"
               "<iframe data-src=\"https://www.youtube.com/embed/C3\"></iframe>"
            << QStringList{"embed https://www.youtube.com/embed/C3"};
        QTest::newRow("embeds once, in order")
            << "<meta name=\"twitter:player\" content=\"https://www.youtube.com/embed/D4\">"
               "<iframe src=\"https://example.net/embed/9\"></iframe>"
               "<iframe src=\"https://www.youtube.com/embed/D4\"></iframe>"
            << QStringList{"embed https://www.youtube.com/embed/D4", "embed https://example.net/embed/9"};

        // The file of a text track is never media, whatever it looks like
        // and wherever else the page names it.
        QTest::newRow("text track named like a playlist")
            << "<video src=\"clip.mp4\"><track kind=\"subtitles\" src=\"https://c.example.com/subs/it.m3u8\">"
               "</video><p>https://c.example.com/subs/it.m3u8</p>"
            << QStringList{"direct tag https://www.example.com/show/concerto/clip.mp4"};
        // The track's relative address, without its fragment, resolves to the same address as the
        // escaped one in the script, which is why the JSON member is suppressed. Capitals in the
        // tag and single quotes must not prevent that.
        QTest::newRow("text track named again in JSON")
            << "<video src=\"clip.mp4\"><TRACK SRC='subs/it.mp4#lingua'></video>"
               "<script>x = {\"src\": \"https:\\/\\/www.example.com\\/show\\/concerto\\/subs\\/it.mp4\"}</script>"
            << QStringList{"direct tag https://www.example.com/show/concerto/clip.mp4"};
        // Only the whole address of a track is excluded: v.mp4.vtt does not take v.mp4 with it,
        // and a track without src excludes nothing. "tracks" is a different tag, so its address is
        // still picked up as bare text.
        QTest::newRow("addresses beside text tracks")
            << "<video><source src=\"https://c.example.com/v.mp4\"><track kind=\"chapters\">"
               "<track src=\"https://c.example.com/v.mp4.vtt\"></video><p>https://c.example.com/w.m3u8</p>"
               "<tracks src=\"https://c.example.com/x.mp4\">"
            << QStringList{"hls source https://c.example.com/w.m3u8", "direct tag https://c.example.com/v.mp4",
                           "direct source https://c.example.com/x.mp4"};

        // Only web addresses are reported.
        QTest::newRow("other schemes")
            << "<meta property=\"og:image\" content=\"file:///home/me/a.jpg\">"
               "<meta property=\"og:video\" content=\"javascript:alert('a.mp4')\">"
               "<meta name=\"twitter:player\" content=\"file:///srv/embed/player\">"
               "<video src=\"blob:https://www.example.com/abc\" data-src=\"file:///etc/a.mp4\" "
               "data-video-src=\"ftp://ex.com/b.mp4\" data-mp4=\"rtmp://ex.com/live/c.mp4\" poster=\"data:x\">"
               "<a href=\"ftp://ex.com/d.mp4\"><a href=\"data:video/mp4;base64,AAAA\"><a href=\"FILE:///e.mp4\">"
               "<iframe src=\"javascript:'<iframe>'\"></iframe><iframe src=\"chrome://embed/x\"></iframe>"
               "<script>{\"file\":\"file:///f.mp4\",\"embedUrl\":\"file:///embed/g\",\"hls\":\"smb://h/i.m3u8\"}</script>"
               "<p>rtsp://ex.com/j.mp4 ws://ex.com/k.mp4</p>"
            << QStringList{};
        QTest::newRow("empty page") << "" << QStringList{};
        QTest::newRow("page without elements") << "<html><body><p>Nulla qui.</p></body></html>" << QStringList{};
    }

    void pages()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, expected);
        // The complete lists are compared, so a row fails on anything extra the scan reports as
        // well as on anything missing.
        QCOMPARE(describe(HTMLMediaScanner::scan(html, pageURL)), expected);
    }

    // What the page says of each video's addresses, and which addresses
    // are media at all.
    void videos_data()
    {
        // The media column holds lines of kind, way of finding and address. The videos column
        // holds the lines of describeVideos(), where the sources of one video share a line.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("media");
        QTest::addColumn<QStringList>("videos");

        const QString base = QStringLiteral("https://www.example.com/show/concerto/");
        // The height is taken from size on one source and from res on the other. The label is kept
        // next to it and is not needed for the height.
        QTest::newRow("sources of one video")
            << "<video controls poster=\"p.jpg\"><source src=\"c720.mp4\" size=\"720\">"
               "<source src=\"c360.webm\" res=\"360\" label=\"SD\"></video>"
            << QStringList{"direct tag " + base + "c720.mp4", "direct tag " + base + "c360.webm"}
            << QStringList{"direct " + base + "c720.mp4 720p | direct " + base + "c360.webm 360p [SD]"};
        // The label "720p HD" gives the height 720 and is also kept in full. The last source has
        // neither a label nor a size, so its height stays unset.
        QTest::newRow("heights from labels, or none")
            << "<video><source src=\"a.mp4\" label=\"720p HD\"><source src=\"b.mp4\" data-res=\"480\">"
               "<source src=\"v_1080p.mp4\" height=\"1080\"><source src=\"d.mp4\"></video>"
            << QStringList{"direct tag " + base + "a.mp4", "direct tag " + base + "b.mp4",
                           "direct tag " + base + "v_1080p.mp4", "direct tag " + base + "d.mp4"}
            << QStringList{"direct " + base + "a.mp4 720p [720p HD] | direct " + base + "b.mp4 480p | direct " + base
                           + "v_1080p.mp4 1080p | direct " + base + "d.mp4"};
        // On the video element, height is the size of the display area, so it must not be taken
        // for the resolution, unlike height on a source element.
        QTest::newRow("a video's shown size is not its picture's")
            << "<video src=\"a.mp4\" width=\"640\" height=\"360\"></video>"
            << QStringList{"direct tag " + base + "a.mp4"} << QStringList{"direct " + base + "a.mp4"};
        // Each media element makes a video of its own, and so does a source outside any element.
        // Sources inside an audio element carry the audio mark.
        QTest::newRow("two videos and a source of its own")
            << "<video src=\"a.mp4\"></video><audio><source src=\"s.mp3\"></audio><source src=\"x.mp4\">"
            << QStringList{"direct tag " + base + "a.mp4", "direct tag " + base + "s.mp3", "direct tag " + base + "x.mp4"}
            << QStringList{"direct " + base + "a.mp4", "direct " + base + "s.mp3 (audio)", "direct " + base + "x.mp4"};
        // Without an extension the type attribute decides: the mpegURL type makes an HLS entry,
        // video/mp4 a direct one, and video/youtube drops the source. The media list puts HLS
        // first, while the videos keep the order of the page.
        QTest::newRow("addresses without extension")
            << "<video src=\"/media/12345\"></video><video><source src=\"/live/stream\" type=\"application/x-mpegURL\">"
               "<source src=\"/get.php?id=3\" type=\"video/mp4\"><source src=\"/embed/yt\" type=\"video/youtube\">"
               "</video>"
            << QStringList{"hls tag https://www.example.com/live/stream", "direct tag https://www.example.com/media/12345",
                           "direct tag https://www.example.com/get.php?id=3"}
            << QStringList{"direct https://www.example.com/media/12345",
                           "hls https://www.example.com/live/stream | direct https://www.example.com/get.php?id=3"};
        QTest::newRow("a poster alone is no video")
            << "<video poster=\"p.jpg\" controls></video>" << QStringList{} << QStringList{};
        // The end of the path decides, so cover.png is a picture even inside a folder called
        // a.m3u8. For /thumb, which has no extension, the image type rules it out. The meta tag
        // follows the same rule.
        QTest::newRow("pictures are never media")
            << "<video src=\"poster.jpg\"><source src=\"/thumb\" type=\"image/jpeg\">"
               "<source src=\"/hls/a.m3u8/cover.png\"></video><meta property=\"og:video\" content=\"/v.mp4/still.webp\">"
            << QStringList{} << QStringList{};
        // The address in the script counts as media but makes no video, since nothing around it
        // describes one.
        QTest::newRow("fragment dropped")
            << "<video src=\"clip.mp4#t=0.1\"></video><script>x='https://cdn.example.com/b.mp4#t=5'</script>"
            << QStringList{"direct tag " + base + "clip.mp4", "direct source https://cdn.example.com/b.mp4"}
            << QStringList{"direct " + base + "clip.mp4"};
        // The keys here are unquoted, as in plain JavaScript, and still have to be read. The whole
        // list becomes one video with two sources, each with its height and label.
        QTest::newRow("a player's list of sources")
            << "<script>jwplayer(\"p\").setup({sources:[{file:\"/v/a-720.mp4\",label:\"720p\"},"
               "{file:\"/v/a-480.mp4\",label:\"480p\"}]});</script>"
            << QStringList{"direct json https://www.example.com/v/a-720.mp4", "direct json https://www.example.com/v/a-480.mp4"}
            << QStringList{"direct https://www.example.com/v/a-720.mp4 720p [720p] | "
                           "direct https://www.example.com/v/a-480.mp4 480p [480p]"};
        // In the page each slash is preceded by two backslashes, so undoing one level of escapes
        // is not enough. The member "file" is read by its key, while the address inside the quoted
        // JSON is found as bare text and listed after it, although it comes first in the page.
        QTest::newRow("JSON escaped twice")
            << "<script>var s=\"{\\\"u\\\":\\\"https:\\\\/\\\\/cdn.example.com\\\\/v\\\\/e.mp4\\\"}\";"
               "var t={\"file\":\"https:\\\\/\\\\/cdn.example.com\\\\/v\\\\/f.mp4\"};</script>"
            << QStringList{"direct json https://cdn.example.com/v/f.mp4", "direct source https://cdn.example.com/v/e.mp4"}
            << QStringList{};
        // The valid pair becomes one character, written as its four UTF-8 bytes %F0%9F%98%80. The
        // lone half in the second member can't be turned into text, so that address is dropped
        // entirely.
        QTest::newRow("escaped surrogates")
            << "<script>{\"file\":\"https://cdn.example.com/v/clip\\ud83d\\ude00.mp4\","
               "\"src\":\"https://cdn.example.com/v/bad\\ud83d.mp4\"}</script>"
            << QStringList{"direct json https://cdn.example.com/v/clip%F0%9F%98%80.mp4"} << QStringList{};
        // The ".mpd" is followed by ".json", so the path does not end as a manifest and the
        // address is not media.
        QTest::newRow("a JSON file named after a manifest")
            << "<script>{\"url\":\"https://cdn.example.com/a.mpd.json\"}</script>" << QStringList{} << QStringList{};
    }

    void videos()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, media);
        QFETCH(QStringList, videos);
        const HTMLMediaScanner::Result result = HTMLMediaScanner::scan(html, pageURL);
        // The lines are built here instead of with describe(), which would add thumbnail lines for
        // the rows that have a poster.
        QStringList found;
        for (const auto &entry : result.media)
            found.append(QStringLiteral("%1 %2 %3").arg(rawValue(entry.kind), entry.how, entry.url.text()));
        QCOMPARE(found, media);
        QCOMPARE(describeVideos(result), videos);
    }

    // The scan looks at texts before it resolves them; what it finds must be
    // what the address rules give for the resolved address.
    void shortcutsAgreeWithTheRules_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("found"); // what the rules make of it: "media", "site" or "none"

        // This page's own address is not media and not on a video site, so the verdict in these
        // rows comes from the reference alone.
        const QString plain = QStringLiteral("https://www.example.com/news/story.html");
        QTest::newRow("bare query on a media page") << "https://ex.com/v/clip.mp4" << "?t=1" << "media";
        QTest::newRow("empty reference on a media page") << "https://ex.com/v/clip.mp4" << "#t" << "media";
        QTest::newRow("relative to a playlist folder") << "https://ex.com/live/stream.m3u8/page" << "index" << "media";
        // The base folder is /a/clip.mp4/b/, so ".." leads to /a/clip.mp4/, which counts as media.
        QTest::newRow("up into a media folder") << "https://ex.com/a/clip.mp4/b/c" << ".." << "media";
        QTest::newRow("encoded dot") << plain << "clip%2Emp4" << "media";
        QTest::newRow("encoded dot in a folder") << plain << "/live%2em3u8/x" << "media";
        QTest::newRow("entity slash") << plain << "&#x2F;clip.MP4" << "media";
        QTest::newRow("capitals") << plain << "CLIP.WEBM" << "media";
        QTest::newRow("relative page") << plain << "/news/other" << "none";
        QTest::newRow("absolute page") << plain << "https://ex.com/page" << "none";
        // The full-width letters are normalised to plain ones when the address is resolved, so the
        // host is YouTube although the text never contains that name in ASCII.
        QTest::newRow("full-width host") << plain << "https://\uFF59\uFF4F\uFF55\uFF54\uFF55\uFF42\uFF45.com/watch?v=fw" << "site";
        QTest::newRow("encoded host") << plain << "https://www.%79outube.com/watch?v=enc" << "none";
        // This encoded name stands for a different host that merely contains "youtube", so it must
        // not match.
        QTest::newRow("encoded host name") << plain << "https://xn--youtube-9ra.com/embed/idn" << "none";
        // Here the video site comes from the base address alone; the reference names no host.
        QTest::newRow("relative on YouTube") << "https://www.youtube.com/feed" << "/watch?v=rel" << "site";
        QTest::newRow("relative on Vimeo") << "https://vimeo.com/channels/x" << "12345" << "site";
        QTest::newRow("short link") << plain << "//youtu.be/short" << "site";
        QTest::newRow("non-ASCII path") << plain << "/vid\u00E9o.mp4" << "media";
        QTest::newRow("JSON-escaped dot") << plain << "/clip\\u002Emp4" << "media";
        QTest::newRow("JSON-escaped non-ASCII host") << plain << "https://\\uFF59outube.com/watch?v=esc" << "site";
    }

    // Works out the verdict by calling resolve(), classify() and canonicalID() directly, then
    // checks that scan() agrees when the same reference stands in a video element, a link and a
    // JSON member.
    void shortcutsAgreeWithTheRules()
    {
        QFETCH(QString, base);
        QFETCH(QString, raw);
        QFETCH(QString, found);
        const QUrl baseURL(base);
        // Some rows hold JSON escapes, which only the JSON member undoes by itself.
        const std::optional<QString> unescaped = PageCodePatterns::jsonUnescaped(raw);
        QVERIFY(unescaped);
        const QString text = *unescaped;
        const auto url = HTMLMediaScanner::resolve(text, baseURL);
        // Media takes precedence: the video site is considered only for an address that is not
        // media. A reference that does not resolve is neither, and both tests stop before
        // dereferencing it.
        const bool media = url && HTMLMediaScanner::classify(*url);
        const bool videoSite = url && !media && HTMLMediaScanner::canonicalID(*url);
        QCOMPARE(media ? "media" : videoSite ? "site" : "none", found);

        // A media element plays any address without extension too, except
        // a video site's page.
        const bool withoutExtension = url && !url->decodedPath().section(u'/', -1).contains(u'.');
        // For "/news/other" the last part of the path has no dot, so the video element is expected
        // to report it while the link and the JSON member are not. A video site's page such as
        // /watch has no dot either and is excluded here.
        const bool played = media || (withoutExtension && !videoSite);
        const auto element = HTMLMediaScanner::scan(QStringLiteral("<video src=\"%1\">").arg(text), baseURL);
        // The conversion turns the verdict into a count of 0 or 1, so a duplicate would fail as
        // well as a miss.
        QCOMPARE(element.media.size(), qsizetype(played));
        const auto anchor = HTMLMediaScanner::scan(QStringLiteral("<a href=\"%1\">").arg(text), baseURL);
        QCOMPARE(anchor.media.size(), qsizetype(media));
        QCOMPARE(anchor.embeds.size(), qsizetype(videoSite));
        const auto json = HTMLMediaScanner::scan(QStringLiteral("{\"file\": \"%1\"}").arg(raw), baseURL);
        QCOMPARE(json.media.size(), qsizetype(media));
        // resolve() keeps the fragment and the scan drops it, so the part after "#" is cut off
        // before comparing. The size check above has already made sure that a first entry exists.
        if (played)
            QCOMPARE(element.media.constFirst().url.text(), url->text().section(u'#', 0, 0));
        if (videoSite)
            QCOMPARE(anchor.embeds.constFirst().text(), url->text());
    }

    void protocolRelativeAddressesTakeThePageScheme()
    {
        const QString html = QStringLiteral("<a href=\"//c.example.com/a.mp4\">");
        // value(0) returns an empty entry if nothing was found, so a miss shows as a failed
        // comparison and not as access outside the list.
        QCOMPARE(HTMLMediaScanner::scan(html, QUrl(QStringLiteral("http://ex.com/"))).media.value(0).url.text(),
                 QStringLiteral("http://c.example.com/a.mp4"));
        QCOMPARE(HTMLMediaScanner::scan(html, QUrl(QStringLiteral("https://ex.com/"))).media.value(0).url.text(),
                 QStringLiteral("https://c.example.com/a.mp4"));
    }

    // However many addresses a page names, each is reported once, in the
    // order it was first found, while the record of addresses met grows.
    void manyAddressesOnceEach_data()
    {
        QTest::addColumn<QString>("piece");    // the page's piece for the number %1
        QTest::addColumn<QString>("expected"); // the line it gives

        // The placeholder must appear in both columns, since the same number is put into the
        // page's piece and into the line expected for it.
        QTest::newRow("JSON members") << "{\"url\": \"https://c.example.com/v/%1.mp4\"}"
                                      << "direct json https://c.example.com/v/%1.mp4";
        QTest::newRow("relative JSON members") << "{\"url\": \"v/%1.m3u8\"}"
                                               << "hls json https://www.example.com/show/concerto/v/%1.m3u8";
        QTest::newRow("bare addresses") << "<p>https://c.example.com/v/%1.mp4</p>"
                                        << "direct source https://c.example.com/v/%1.mp4";
        // The placeholder occurs twice in the piece, and arg() fills both places with the same
        // number. The capitals in scheme and host are kept.
        QTest::newRow("bare addresses with fragments") << "<p>HTTPS://C.example.com/v/%1.mp4#t=%1</p>"
                                                       << "direct source HTTPS://C.example.com/v/%1.mp4";
    }

    void manyAddressesOnceEach()
    {
        QFETCH(QString, piece);
        QFETCH(QString, expected);
        // The count must share no factor with the 7 used below. Only then does i * 7 % count reach
        // each number exactly once: 142 gives 994, 143 gives 1, and so on.
        const int count = 1000;
        QString html;
        QStringList lines;
        // This first pass fixes the expected order. The shuffled repeats that follow may neither
        // add a line nor move one.
        for (int i = 0; i < count; ++i) {
            html += piece.arg(i);
            lines += expected.arg(i);
        }
        // All of them again, in another order.
        for (int i = 0; i < count; ++i)
            html += piece.arg(i * 7 % count);
        QCOMPARE(describe(HTMLMediaScanner::scan(html, pageURL)), lines);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("expected");

        // Group 0 stands for the whole match. Matching ignores capitals, so "A2" is found and
        // returned as it is written in the text.
        QTest::newRow("whole matches, any case") << "a(\\d)" << "a1 A2 b3" << 0 << QStringList{"a1", "A2"};
        QTest::newRow("one group") << "(\\d{3,4})p" << "720p, 1080P" << 1 << QStringList{"720", "1080"};
        // There are three matches, but group 2 takes part only in the one for "y". The two for "x"
        // add nothing, not even an empty string.
        QTest::newRow("group that took no part") << "(x)|(y)" << "xyx" << 2 << QStringList{"y"};
        // Here the group does take part and matches nothing, so it adds an empty string. The
        // difference from the row above has to be kept.
        QTest::newRow("empty group counts") << "a(b*)c" << "ac abc" << 1 << QStringList{"", "b"};
        // The pattern has only one group. Asking for a second, like the broken pattern in the next
        // row, gives an empty list and no error.
        QTest::newRow("no such group") << "a(b)" << "ab" << 2 << QStringList{};
        QTest::newRow("pattern that does not compile") << "a(b" << "ab" << 0 << QStringList{};
        QTest::newRow("no match") << "z" << "abc" << 0 << QStringList{};
    }

    void matches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(int, group);
        QFETCH(QStringList, expected);
        QCOMPARE(HTMLMediaScanner::matches(pattern, text, group), expected);
    }

    void compiledOnceAndNeverFailuresKept()
    {
        // The cache is shared by the whole process and earlier tests have filled it, so only its
        // growth can be checked. The pattern used here must not occur in another test, or it would
        // already be counted.
        const qsizetype before = RegexCache::shared().size();
        HTMLMediaScanner::matches(QStringLiteral("kept(once)"), QStringLiteral("x"), 0);
        // Text and group differ from the first call on purpose: the pattern alone identifies an
        // entry, so the cache grows by one and not by two.
        HTMLMediaScanner::matches(QStringLiteral("kept(once)"), QStringLiteral("y"), 1);
        QCOMPARE(RegexCache::shared().size(), before + 1);
        // An expression that fails to compile is returned as nothing and leaves the size
        // unchanged.
        QVERIFY(!RegexCache::shared().expression(QStringLiteral("broken[")));
        QCOMPARE(RegexCache::shared().size(), before + 1);
    }

    void attribute_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected"); // null: none

        // In the expected column a null string means that the attribute is absent, and an empty
        // one that it is present without content. The row with title="" depends on this
        // difference.
        QTest::newRow("double quotes") << "src" << "<video src=\"a b.mp4\">" << "a b.mp4";
        QTest::newRow("single quotes") << "src" << "<video src='a.mp4'>" << "a.mp4";
        QTest::newRow("bare value") << "src" << "<video src=a.mp4>" << "a.mp4";
        // Names match in any case, and line breaks or tabs may stand before the name and around
        // the equals sign.
        QTest::newRow("spaces around =") << "SRC" << "<video\nSrc =\t\"a.mp4\">" << "a.mp4";
        QTest::newRow("empty quoted value") << "title" << "<iframe title=\"\">" << "";
        QTest::newRow("not inside another name") << "src" << "<img data-src=\"a.jpg\">" << QString();
        QTest::newRow("first of two") << "src" << "<img src=\"a\" src=\"b\">" << "a";
        // Without a closing quote the value is read like a bare one: it ends at the blank and
        // keeps the opening quote as its first character.
        QTest::newRow("quote never closed") << "src" << "<img src=\"a.jpg >" << "\"a.jpg";
        // A name without an equals sign has no value, and it must not take one from the attribute
        // after it.
        QTest::newRow("name without value") << "controls" << "<video controls src=a>" << QString();
        QTest::newRow("special characters in the name") << "data-x.y" << "<a data-x.y=1 data-xzy=2>" << "1";
    }

    void attribute()
    {
        QFETCH(QString, name);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        const auto value = HTMLMediaScanner::attribute(name, tag);
        // isNull() and not isEmpty(): an empty expected string still requires the attribute to be
        // found.
        QCOMPARE(value.has_value(), !expected.isNull());
        if (value)
            QCOMPARE(*value, expected);
    }

    void scanOnAWorkerThread()
    {
        const QString html = fixture(QStringLiteral("video-page.html"));
        QThread *const mainThread = QThread::currentThread();
        // The coroutine uses the captured variables by reference. That holds because await()
        // delivers the result within this same statement, while the lambda and the locals still
        // exist.
        const auto result = TestSupport::await([&]() -> QCoro::Task<std::pair<HTMLMediaScanner::Result, bool>> {
            QCoro::Task<HTMLMediaScanner::Result> scanning = HTMLMediaScanner::scanInBackground(html, pageURL);
            auto result = co_await std::move(scanning);
            // Records which thread the coroutine resumes on after the wait. The caller must get
            // the result back on the thread it started from.
            co_return std::pair(result, QThread::currentThread() == mainThread);
        }());
        QVERIFY(result.second);
        QCOMPARE(describe(result.first), videoPageExpected);

        // A page of nearly 8 MB takes the scan far longer than the caller
        // needs to go on: a scan made on the calling thread would have
        // ended already.
        QCoro::Task<HTMLMediaScanner::Result> large = HTMLMediaScanner::scanInBackground(html.repeated(3000), pageURL);
        // This check has to come right after the call, before anything waits for the task.
        QVERIFY(!large.isReady());
        // The repeated copies add nothing: 3000 times the same page gives the same lines as the
        // page once, because each finding is reported a single time.
        QCOMPARE(describe(TestSupport::await(std::move(large))), videoPageExpected);
    }

    // Many scans and pattern users at once share the expression cache.
    void concurrentScans()
    {
        const QString html = fixture(QStringLiteral("video-page.html"));
        QList<int> jobs(64);
        std::iota(jobs.begin(), jobs.end(), 0);
        // blockingMapped() waits for all jobs and returns the results in the order of the input,
        // so the result at an index belongs to the job with that number.
        const QList<QStringList> results = QtConcurrent::blockingMapped(jobs, [&](int job) {
            if (job % 2 == 0)
                return describe(HTMLMediaScanner::scan(html, pageURL));
            // Odd jobs leave the remainders 1, 3, 5 and 7, so 32 jobs share four patterns and
            // several threads may ask for the same expression at once. Job 13 searches
            // "concurrent-5-13" with "concurrent-5-(\d+)" and must get back "13".
            const QString pattern = QStringLiteral("concurrent-%1-(\\d+)").arg(job % 8);
            return HTMLMediaScanner::matches(pattern, QStringLiteral("concurrent-%1-%2").arg(job % 8).arg(job), 1);
        });
        // The comparisons wait until the workers have finished and run on the test's own thread,
        // because QCOMPARE leaves the surrounding function when it fails.
        for (int job = 0; job < jobs.size(); ++job) {
            if (job % 2 == 0)
                QCOMPARE(results.at(job), videoPageExpected);
            else
                QCOMPARE(results.at(job), QStringList{QString::number(job)});
        }
    }
};

// The .moc file is included below because the class with Q_OBJECT is declared in a .cpp file and
// not in a header; without it the class's meta-object code would be missing at link time.
MIVELO_TEST_MAIN(TestHTMLMediaScanner)
#include "tst_HTMLMediaScanner.moc"
