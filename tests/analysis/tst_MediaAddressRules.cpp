/*
 * Pins down, mostly by tables of examples, how HTMLMediaScanner judges addresses, content types,
 * labels, titles and the first bytes of a file. The tests call its functions directly on plain
 * values, with no network and no state carried from one test to the next, so their order does not
 * matter. The pairs of slots work alike: the _data slot lists inputs with the expected answer, and
 * the slot of the same name makes the call and compares. Many rows come in near-miss pairs, one
 * just inside a rule and one just outside, so a change to a rule should show up as a named row.
 */
#include "analysis/HTMLMediaScanner.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <algorithm>

using TestSupport::optionalText;

namespace {

// The kind's stored name, or a null text for none.
QString kindName(const std::optional<MediaKind> &kind)
{
    return kind ? rawValue(*kind) : QString();
}

// Stands for "no result" in the tables. QString treats null and empty as equal, so in the kind
// columns an empty text would pass as well; where the difference counts, the column goes through
// optionalText() and optionals are compared.
const QString none;

} // namespace

// Values in a row must follow the order and type of the addColumn() calls, and QFETCH must use the
// same names. A bare literal is stored as a QString, so other text types are written out.
class TestMediaAddressRules : public QObject
{
    Q_OBJECT

private slots:
    // The sizes and the joined list support each other: 9 video and 7 audio extensions make 16,
    // and the list holds 16 different names, so no extension is in both sets.
    void extensions()
    {
        QCOMPARE(videoExtensions().size(), 9);
        QCOMPARE(audioExtensions().size(), 7);
        QCOMPARE(imageExtensions().size(), 20);
        // No extension is both a picture's and a media file's.
        QVERIFY(!imageExtensions().intersects(videoExtensions() + audioExtensions()));
        // A set has no fixed order, so the values are sorted before they are joined and compared.
        QStringList all = (videoExtensions() + audioExtensions()).values();
        std::sort(all.begin(), all.end());
        QCOMPARE(all.join(QLatin1Char('|')),
                 QStringLiteral("aac|flac|flv|m3u8|m4a|m4v|mkv|mov|mp3|mp4|mpd|ogg|ogv|opus|wav|webm"));
    }

    // Guards the fixed lists against accidental edits. Adding or removing an entry on purpose
    // means changing the count here too.
    void tables()
    {
        QCOMPARE(HTMLMediaScanner::htmlEntities().size(), 10);
        QCOMPARE(HTMLMediaScanner::adMarkers().size(), 8);
        QCOMPARE(HTMLMediaScanner::fileHostDomains().size(), 27);
        // removeDuplicates() returns how many entries it took out, so 0 means all are different.
        // It works on a copy because the scanner's list is constant.
        QCOMPARE(QStringList(HTMLMediaScanner::fileHostDomains()).removeDuplicates(), 0);
        QCOMPARE(HTMLMediaScanner::playerHosts().size(), 35);
        QCOMPARE(QStringList(HTMLMediaScanner::playerHosts()).removeDuplicates(), 0);
        // With 35 entries these are the last two, at 33 and 34. They are parts of a host name and
        // not whole domains; the rows of isPlayerHost_data() show how differently they match.
        QCOMPARE(HTMLMediaScanner::playerHosts().mid(33), (QStringList{"peertube", "player."}));
        for (const QStringList *list : {&HTMLMediaScanner::adMarkers(), &HTMLMediaScanner::fileHostDomains(),
                                        &HTMLMediaScanner::playerHosts()}) {
            for (const QString &entry : *list)
                QCOMPARE(entry, entry.toLower());
        }
    }

    // The last part of the path decides first. If it has an extension, that one counts; if it has
    // none, a folder named like a playlist or manifest can still give the kind.
    void classify_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind"); // null: none

        QTest::newRow("capital extension") << "https://ex.com/a/clip.MP4" << "direct";
        QTest::newRow("playlist with query") << "https://ex.com/live.m3u8?token=1" << "hls";
        QTest::newRow("manifest") << "http://ex.com/a.mpd" << "dash";
        QTest::newRow("audio") << "https://ex.com/song.opus" << "direct";
        QTest::newRow("every video extension") << "https://ex.com/a.ogv" << "direct";
        // "index" has no extension, so the folder stream.m3u8 makes this HLS. The rows below, with
        // .json, .txt or a picture's extension at the end, get no kind.
        QTest::newRow("m3u8 inside the path") << "https://ex.com/live/stream.m3u8/index" << "hls";
        QTest::newRow("mpd folder in the path") << "https://ex.com/a.mpd/chunk" << "dash";
        // A JSON file named after a manifest is no manifest.
        QTest::newRow("mpd before another extension") << "https://ex.com/a.mpd.json" << none;
        QTest::newRow("m3u8 before another extension") << "https://ex.com/live.m3u8.txt" << none;
        // The picture's own extension outweighs the folder it lies in; otherwise a poster stored
        // beside a stream would be offered as video.
        QTest::newRow("picture in a playlist's folder") << "https://ex.com/live/stream.m3u8/poster.jpg" << none;
        QTest::newRow("picture in a manifest's folder") << "https://ex.com/a.mpd/cover.WEBP" << none;
        // %2E is a dot, so the path has to be decoded before its extension is read.
        QTest::newRow("escaped dot") << "https://ex.com/clip%2Emp4" << "direct";
        QTest::newRow("scheme in capitals") << "HTTPS://EX.COM/A.M3U8" << "hls";
        // The query is left out of the judgement: this is a page that mentions a file, not the
        // file.
        QTest::newRow("media only in the query") << "https://ex.com/watch?file=clip.mp4" << none;
        QTest::newRow("m3u8 only in the query") << "https://ex.com/play?u=a.m3u8" << none;
        QTest::newRow("other extension") << "https://ex.com/page.html" << none;
        QTest::newRow("no path") << "https://ex.com" << none;
        // From here on the scheme or its absence rules the address out, although the text ends in
        // .mp4.
        QTest::newRow("ftp") << "ftp://ex.com/a.mp4" << none;
        QTest::newRow("file") << "file:///tmp/a.mp4" << none;
        QTest::newRow("javascript") << "javascript:play('a.mp4')" << none;
        QTest::newRow("data") << "data:video/mp4;base64,AAAA.mp4" << none;
        QTest::newRow("no scheme") << "ex.com/a.mp4" << none;
    }

    void classify()
    {
        QFETCH(QString, url);
        QFETCH(QString, kind);
        // kindName() turns a missing kind into a null text, the same as the "none" in the table.
        QCOMPARE(kindName(HTMLMediaScanner::classify(QUrl(url))), kind);
    }

    void isImage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("image");

        QTest::newRow("poster") << "https://ex.com/art/poster.jpg" << true;
        QTest::newRow("capital extension") << "https://ex.com/art/POSTER.JPEG" << true;
        QTest::newRow("with query and fragment") << "https://ex.com/t.webp?w=640#x" << true;
        QTest::newRow("escaped dot") << "https://ex.com/cover%2Epng" << true;
        // The counterpart of the picture rows in classify_data(): the folder live.m3u8 does not
        // keep thumb.avif from being a picture.
        QTest::newRow("under a streaming path") << "https://ex.com/hls/live.m3u8/thumb.avif" << true;
        QTest::newRow("every listed one") << "https://ex.com/a.svgz" << true;
        QTest::newRow("video") << "https://ex.com/a/clip.mp4" << false;
        QTest::newRow("playlist") << "https://ex.com/a/master.m3u8" << false;
        QTest::newRow("picture only in the query") << "https://ex.com/play?thumb=a.jpg" << false;
        QTest::newRow("no extension") << "https://ex.com/poster" << false;
        // Only the last part of the path counts: "clip" has no extension, and a folder called
        // a.jpg does not lend it one.
        QTest::newRow("extension-like folder") << "https://ex.com/a.jpg/clip" << false;
        // The extension must match as a whole; "jpgx" merely begins like a listed one.
        QTest::newRow("longer extension") << "https://ex.com/a.jpgx" << false;
    }

    void isImage()
    {
        QFETCH(QString, url);
        QFETCH(bool, image);
        QCOMPARE(HTMLMediaScanner::isImage(QUrl(url)), image);
        // The same question for an address held as WebAddress must get the same answer as for a
        // QUrl.
        QCOMPARE(HTMLMediaScanner::isImage(WebAddress(url)), image);
        // No address may be both picture and media, so each row that is a picture is also checked
        // against classify().
        if (image)
            QVERIFY(!HTMLMediaScanner::classify(QUrl(url)));
    }

    void isImageType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("image");

        QTest::newRow("jpeg") << "image/jpeg" << true;
        // Blanks in front, capitals and parameters after the semicolon must not hide the type.
        QTest::newRow("capitals and parameters") << " Image/SVG+XML; charset=utf-8" << true;
        QTest::newRow("video") << "video/mp4" << false;
        QTest::newRow("playlist") << "application/vnd.apple.mpegurl" << false;
        QTest::newRow("empty") << "" << false;
        // "image" has to be the main type, before the slash; here it is only the subtype.
        QTest::newRow("image only later") << "text/image" << false;
    }

    void isImageType()
    {
        QFETCH(QString, type);
        QFETCH(bool, image);
        QCOMPARE(HTMLMediaScanner::isImageType(type), image);
    }

    // Covers three formats: WebVTT by its signature, TTML by its root element and SubRip by a
    // number followed by a time line. The input is just the beginning of a file, so it may break
    // off anywhere.
    void isTextTrackData_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("textTrack");

        QTest::newRow("WebVTT") << QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nCiao") << true;
        QTest::newRow("WebVTT with a header text") << QByteArray("WEBVTT - Italiano\r\n") << true;
        // The three bytes EF BB BF are the UTF-8 byte-order mark and are skipped. The escape ends
        // there by itself because "W" is no hex digit.
        QTest::newRow("WebVTT after a byte-order mark") << QByteArray("\xEF\xBB\xBFWEBVTT\n") << true;
        QTest::newRow("WebVTT alone") << QByteArray("WEBVTT") << true;
        // The signature must be followed by white space or by the end of the data; an "X" makes it
        // a different word.
        QTest::newRow("signature run on") << QByteArray("WEBVTTX\n") << false;
        QTest::newRow("signature in small letters") << QByteArray("webvtt\n") << false;
        QTest::newRow("TTML") << QByteArray("<tt xmlns=\"http://www.w3.org/ns/ttml\">") << true;
        // Before the root element come a byte-order mark, the XML declaration, a comment, a
        // DOCTYPE and blanks, and all are skipped. The "--" inside the comment must not be taken
        // for its end.
        QTest::newRow("TTML after the prolog")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a -- b -->\n<!DOCTYPE tt>\n  <tt>") << true;
        // The prefix before the colon is ignored, so tt:tt counts as tt.
        QTest::newRow("TTML with a prefix") << QByteArray("<?xml version=\"1.0\"?><tt:tt xmlns:tt=\"x\">") << true;
        QTest::newRow("other root element") << QByteArray("<?xml version=\"1.0\"?><MPD xmlns=\"x\">") << false;
        QTest::newRow("root element named alike") << QByteArray("<ttx>") << false;
        QTest::newRow("prolog cut short") << QByteArray("<?xml version=\"1.0\"") << false;
        // After "<tt" the next character is needed to tell tt from a longer name such as ttx
        // above, so a cut at this point counts as no.
        QTest::newRow("root element cut short") << QByteArray("<?xml version=\"1.0\"?><tt") << false;
        QTest::newRow("page") << QByteArray("<!doctype html><html><head>") << false;
        QTest::newRow("SubRip") << QByteArray("1\r\n00:00:00,000 --> 00:00:01,500\r\nCiao") << true;
        // The time line is read loosely: one digit for the hour, a dot instead of a comma, a
        // single decimal and nothing after the arrow are accepted.
        QTest::newRow("SubRip after blank lines") << QByteArray("\n\n12\n0:00:05.5 -->") << true;
        // A time line alone is not SubRip; the number above it is required, and, as the next row
        // shows, numbers alone do not do either.
        QTest::newRow("SubRip without its number") << QByteArray("00:00:00,000 --> 00:00:01,500\n") << false;
        QTest::newRow("numbers only") << QByteArray("1\n2\n3\n") << false;
        QTest::newRow("playlist") << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n") << false;
        // The explicit length keeps the zero bytes at the start, where the constructor would
        // otherwise end the data.
        QTest::newRow("MP4") << QByteArray("\x00\x00\x00\x20" "ftypisom", 12) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void isTextTrackData()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, textTrack);
        QCOMPARE(HTMLMediaScanner::isTextTrackData(start), textTrack);
    }

    // Labels are free text as a site writes them. The rows show which number in them is a height
    // and when a name such as 4K stands for one.
    void statedHeight_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("height"); // 0: none

        QTest::newRow("height") << "720" << 720;
        QTest::newRow("with p and more") << "720p HD" << 720;
        // The number before the "p" is the height; the 60 after it is the frame rate and is
        // ignored.
        QTest::newRow("frame rate") << "1080p60" << 1080;
        QTest::newRow("words first") << "HD 720" << 720;
        // Of a size the second number counts: 1280x720 gives 720, not 1280.
        QTest::newRow("size") << "1280x720" << 720;
        QTest::newRow("size with a multiplication sign") << "1920 \u00D7 1080" << 1080;
        // Here the "K" belongs to a known name and gives 2160, while the "k" of 1500k further down
        // marks a bit rate and gives nothing.
        QTest::newRow("4K") << "4K" << 2160;
        QTest::newRow("Ultra HD") << "UHD" << 2160;
        QTest::newRow("Full HD") << "Full HD" << 1080;
        QTest::newRow("HD alone") << "hd" << 720;
        QTest::newRow("bit rate") << "1500k" << 0;
        QTest::newRow("bit rate with unit") << "2500 kbps" << 0;
        // A bare number has to be plausible as a height: 100 and 9999 are both refused.
        QTest::newRow("too small") << "100p" << 0;
        QTest::newRow("too large") << "9999" << 0;
        QTest::newRow("word") << "Alta" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void statedHeight()
    {
        QFETCH(QString, label);
        QFETCH(int, height);
        // value_or(0) turns "no height" into the 0 of the table.
        QCOMPARE(HTMLMediaScanner::statedHeight(label).value_or(0), height);
    }

    void kindOfType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind"); // null: none

        QTest::newRow("HLS") << "application/x-mpegURL" << "hls";
        QTest::newRow("Apple's HLS") << "application/vnd.apple.mpegurl" << "hls";
        QTest::newRow("DASH") << "application/dash+xml" << "dash";
        // The parameters after the semicolon are cut off before the type is compared.
        QTest::newRow("MP4 with codecs") << "video/mp4; codecs=\"avc1.42E01E\"" << "direct";
        QTest::newRow("WebM") << "VIDEO/WEBM" << "direct";
        QTest::newRow("audio") << "audio/mpeg" << "direct";
        // A type that begins with "video/" is not enough: this one names a site's player and not a
        // file format, so it has no kind.
        QTest::newRow("a site's player") << "video/youtube" << none;
        QTest::newRow("picture") << "image/jpeg" << none;
        QTest::newRow("none") << "" << none;
    }

    void kindOfType()
    {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        QCOMPARE(kindName(HTMLMediaScanner::kindOfType(type)), kind);
    }

    void decodeEntities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no ampersand") << "a b; c" << "a b; c";
        QTest::newRow("ampersand in an address") << "x.mp4?a=1&amp;b=2" << "x.mp4?a=1&b=2";
        // Ten entities give ten characters, in this order: the ampersand, the double quote, three
        // spellings of the apostrophe, the two angle brackets, two spellings of the slash, and a
        // blank.
        QTest::newRow("all ten") << "&amp;&quot;&#39;&#x27;&apos;&lt;&gt;&#x2F;&#47;&nbsp;"
                                 << "&\"'''<>// ";
        // The result is an ordinary space, not the no-break character that the entity stands for
        // in HTML.
        QTest::newRow("nbsp is a plain space") << "a&nbsp;b" << "a b";
        // Entities are matched letter by letter, so &#x2f; stays as it is while &#x2F; above
        // becomes a slash.
        QTest::newRow("exact case") << "&AMP;&#x2f;" << "&AMP;&#x2f;";
        // Numeric entities are not decoded in general: &#38; is an ampersand too, but it is not
        // one of the ten.
        QTest::newRow("other entities stay") << "&eacute;&#38;&copy;" << "&eacute;&#38;&copy;";
        QTest::newRow("lone ampersand") << "Tom & Jerry" << "Tom & Jerry";
    }

    void decodeEntities()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(HTMLMediaScanner::decodeEntities(text), expected);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected"); // null: none

        // The file name matters: a relative address replaces page.html and keeps /dir/, while a
        // query on its own keeps page.html as well.
        const QString page = QStringLiteral("https://ex.com/dir/page.html");
        QTest::newRow("absolute") << "https://cdn.ex.com/a.mp4" << page << "https://cdn.ex.com/a.mp4";
        QTest::newRow("relative file") << "clip.mp4" << page << "https://ex.com/dir/clip.mp4";
        QTest::newRow("root-relative") << "/v/clip.mp4" << page << "https://ex.com/v/clip.mp4";
        QTest::newRow("parent folder") << "../v/clip.mp4" << page << "https://ex.com/v/clip.mp4";
        QTest::newRow("query only") << "?page=2" << page << "https://ex.com/dir/page.html?page=2";
        // An address that starts with "//" takes its scheme from the page. The three rows cover
        // https, http and a base without any scheme, where https is used.
        QTest::newRow("protocol-relative, https page") << "//cdn.ex.com/a.m3u8" << page
                                                       << "https://cdn.ex.com/a.m3u8";
        QTest::newRow("protocol-relative, http page") << "//cdn.ex.com/a.m3u8" << "http://ex.com/"
                                                      << "http://cdn.ex.com/a.m3u8";
        QTest::newRow("protocol-relative, base without scheme") << "//cdn.ex.com/a.m3u8" << "ex.com/page"
                                                                << "https://cdn.ex.com/a.m3u8";
        // The entity is decoded before the address is parsed; otherwise the second parameter would
        // be called "amp;y".
        QTest::newRow("escaped ampersand") << "https://cdn.ex.com/a.mp4?x=1&amp;y=2" << page
                                           << "https://cdn.ex.com/a.mp4?x=1&y=2";
        QTest::newRow("nbsp trimmed") << "&nbsp;https://ex.com/v.mp4&nbsp;" << page << "https://ex.com/v.mp4";
        QTest::newRow("white space and line breaks trimmed") << "\n\t clip.mp4 \r\n" << page
                                                             << "https://ex.com/dir/clip.mp4";
        QTest::newRow("space escaped") << "my clip.mp4" << page << "https://ex.com/dir/my%20clip.mp4";
        // A percent sign that starts no valid escape is itself escaped, as %25, so the address
        // stays valid.
        QTest::newRow("stray percent escaped") << "100%.mp4" << page << "https://ex.com/dir/100%25.mp4";
        // Letters outside ASCII are written as their UTF-8 bytes: the accented e becomes %C3%A9.
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("vid\u00e9o.mp4") << page
                                           << "https://ex.com/dir/vid%C3%A9o.mp4";
        QTest::newRow("empty") << "" << page << none;
        QTest::newRow("white space only") << " \n\t " << page << none;
        QTest::newRow("blob") << "blob:https://ex.com/0a1b" << page << none;
        QTest::newRow("data") << "data:video/mp4;base64,AAAA" << page << none;
        QTest::newRow("javascript") << "javascript:void(0)" << page << none;
        // Only web addresses leave the page, whatever the case of the scheme.
        QTest::newRow("javascript in capitals") << "JavaScript:alert('x.mp4')" << page << none;
        QTest::newRow("data in capitals") << "DATA:video/mp4,AAAA" << page << none;
        QTest::newRow("file") << "file:///etc/passwd" << page << none;
        QTest::newRow("ftp") << "ftp://ex.com/a.mp4" << page << none;
        QTest::newRow("mailto") << "mailto:a@ex.com" << page << none;
        // The text itself is harmless, but joined to a file page it would give a file address, so
        // the scheme must be checked on the result and not only on the input.
        QTest::newRow("relative against a file page") << "clip.mp4" << "file:///tmp/page.html" << none;
        QTest::newRow("relative against no base") << "clip.mp4" << "" << none;
    }

    void resolve()
    {
        QFETCH(QString, raw);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const std::optional<WebAddress> url = HTMLMediaScanner::resolve(raw, QUrl(base));
        // Compared as optionals so that "no address" cannot be mixed up with an address whose text
        // is empty.
        QCOMPARE(url ? std::optional(url->text()) : std::nullopt, optionalText(expected));
    }

    // Nothing that resolution gives can be turned into media unless it is a web address.
    void resolvedScriptAddressIsNeverMediaNorPlayer()
    {
        const QUrl page(QStringLiteral("https://ex.com/"));
        // Apart from the scheme, these look like a known player, an embed path with a video and a
        // player path with a playlist. Any check that forgot the scheme would accept at least one
        // of them.
        for (const QString raw : {"Javascript://www.youtube.com/embed/x%0Aalert(1)", "file://host/embed/a.mp4",
                                  "Data://cdn/player/a.m3u8"}) {
            const std::optional<WebAddress> url = HTMLMediaScanner::resolve(raw, page);
            // The message names the address, as a plain failure inside a loop would not tell which
            // one it was.
            QVERIFY2(!url, qPrintable(raw));
            QVERIFY2(!HTMLMediaScanner::isPlayerHost(QUrl(raw)), qPrintable(raw));
            QVERIFY2(!HTMLMediaScanner::classify(QUrl(raw)), qPrintable(raw));
        }
    }

    void canonicalID_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // null: none

        QTest::newRow("watch") << "https://www.youtube.com/watch?v=abc123&t=10" << "youtube:abc123";
        QTest::newRow("watch, v not first") << "https://m.youtube.com/watch?feature=share&v=abc" << "youtube:abc";
        // The first v that has an equals sign wins, even with an empty value, so "def" is not used
        // and the identifier ends after the colon.
        QTest::newRow("watch, first v with a value, empty") << "https://www.youtube.com/watch?v=&v=def" << "youtube:";
        // A v without an equals sign counts as having no value and is passed over, so the second
        // one is taken.
        QTest::newRow("watch, bare v has no value") << "https://www.youtube.com/watch?v&v=def" << "youtube:def";
        QTest::newRow("watch, repeated v") << "https://www.youtube.com/watch?v=abc&v=def" << "youtube:abc";
        QTest::newRow("watch, v decoded") << "https://www.youtube.com/watch?v=a%2Db" << "youtube:a-b";
        QTest::newRow("watch, host in capitals") << "https://WWW.YouTube.COM/watch?v=AbC" << "youtube:AbC";
        QTest::newRow("watch without v") << "https://www.youtube.com/watch?list=PL1" << none;
        QTest::newRow("watch with empty v") << "https://www.youtube.com/watch?v=" << "youtube:";
        QTest::newRow("watch with bare v") << "https://www.youtube.com/watch?v" << none;
        // When a watch address has no usable v, the path is not searched for an identifier
        // instead.
        QTest::newRow("watch with bare v, id in the path") << "https://www.youtube.com/watch/xyz?v" << none;
        QTest::newRow("embed") << "https://www.youtube.com/embed/abc?start=3" << "youtube:abc";
        QTest::newRow("no-cookie embed") << "https://www.youtube-nocookie.com/embed/abc" << "youtube:abc";
        QTest::newRow("shorts") << "https://youtube.com/shorts/abc" << "youtube:abc";
        QTest::newRow("live") << "https://www.youtube.com/live/abc?si=x" << "youtube:abc";
        QTest::newRow("v") << "https://www.youtube.com/v/abc" << "youtube:abc";
        QTest::newRow("embed without id") << "https://www.youtube.com/embed/" << none;
        QTest::newRow("channel") << "https://www.youtube.com/channel/UC123" << none;
        QTest::newRow("main page") << "https://www.youtube.com/" << none;
        QTest::newRow("short link") << "https://youtu.be/abc?t=1" << "youtube:abc";
        QTest::newRow("short link without path") << "https://youtu.be/" << none;
        QTest::newRow("short link subdomain") << "https://www.youtu.be/abc" << none;
        QTest::newRow("vimeo") << "https://vimeo.com/123456" << "vimeo:123456";
        QTest::newRow("vimeo player") << "https://player.vimeo.com/video/76979871?h=f" << "vimeo:76979871";
        QTest::newRow("vimeo channel") << "https://vimeo.com/channels/staffpicks/987654" << "vimeo:987654";
        // Of the parts of the path the last one that is a number is taken: a1b2c3 is none, so
        // 987654 stays.
        QTest::newRow("vimeo number before a hash") << "https://vimeo.com/987654/a1b2c3" << "vimeo:987654";
        QTest::newRow("vimeo last number wins") << "https://vimeo.com/111/222/x" << "vimeo:222";
        // "+042" passes as a number but is kept as written. It is not turned into 42, so the two
        // spellings give different identifiers.
        QTest::newRow("vimeo signed number as written") << "https://vimeo.com/+042" << "vimeo:+042";
        QTest::newRow("vimeo without number") << "https://vimeo.com/channels/staffpicks" << none;
        // Twenty nines do not fit into 64 bits, so this part does not count as a number.
        QTest::newRow("vimeo number too large") << "https://vimeo.com/99999999999999999999" << none;
        QTest::newRow("other site watch") << "https://example.com/watch?v=abc" << none;
        QTest::newRow("other video site") << "https://www.dailymotion.com/video/x7abc" << none;
        QTest::newRow("no host") << "file:///watch" << none;
    }

    void canonicalID()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(HTMLMediaScanner::canonicalID(WebAddress(url)), optionalText(expected));
        // A parsed address reads its query items alike.
        QCOMPARE(HTMLMediaScanner::canonicalID(QUrl(url)), optionalText(expected));
    }

    void mediaKey_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");

        QTest::newRow("scheme, port, fragment and www ignored")
            << "https://www.Example.com:8080/Path/Clip.MP4?A=1#frag" << "example.com/Path/Clip.MP4?A=1";
        QTest::newRow("http form shares the key") << "http://example.com/Path/Clip.MP4?A=1"
                                                  << "example.com/Path/Clip.MP4?A=1";
        QTest::newRow("every www. removed") << "https://cdn.www.example.com/a" << "cdn.example.com/a";
        QTest::newRow("no query") << "https://example.com/a.mp4" << "example.com/a.mp4";
        // An empty query is not the same as none: the question mark stays and makes a different
        // key from the row above.
        QTest::newRow("empty query kept") << "https://example.com/a.mp4?" << "example.com/a.mp4?";
        QTest::newRow("path decoded, query as written") << "https://example.com/a%20b.mp4?q=a%20b"
                                                        << "example.com/a b.mp4?q=a%20b";
        // The query is not decoded, so x=%41 and x=A are two keys although they mean the same. In
        // the path, %41 does become A, as two rows further down.
        QTest::newRow("query escapes as written") << "https://example.com/a.mp4?x=%41" << "example.com/a.mp4?x=%41";
        QTest::newRow("query letters as written") << "https://example.com/a.mp4?x=A" << "example.com/a.mp4?x=A";
        QTest::newRow("path escapes decoded") << "https://EXAMPLE.com/%41.mp4" << "example.com/A.mp4";
        // An address with a canonical identifier uses that as its key, so the short link and the
        // embed of one video share "youtube:abc".
        QTest::newRow("canonical identifier") << "https://youtu.be/abc" << "youtube:abc";
        QTest::newRow("canonical identifier of an embed") << "https://www.youtube-nocookie.com/embed/abc?x=1"
                                                          << "youtube:abc";
    }

    void mediaKey()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(HTMLMediaScanner::mediaKey(WebAddress(url)), expected);
    }

    void isAdOrTracker_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ad server host") << "https://ad.doubleclick.net/v.mp4" << true;
        QTest::newRow("syndication host") << "https://tpc.googlesyndication.com/a.mp4" << true;
        QTest::newRow("exchange host") << "https://ib.adnxs.com/vid.mp4" << true;
        QTest::newRow("ads folder") << "https://ex.com/ads/x.mp4" << true;
        QTest::newRow("adserver") << "https://adserver.ex.com/x.mp4" << true;
        QTest::newRow("vast") << "https://ex.com/vast/preroll.mp4" << true;
        QTest::newRow("pixel") << "https://pixel.ex.com/p.gif" << true;
        // The query is searched as well, and without regard to case.
        QTest::newRow("tracking in the query, any case") << "https://ex.com/a.mp4?src=TRACKING" << true;
        // "uploads" ends in "ads" but is not a folder of that name; matching the bare letters
        // would drop many ordinary videos.
        QTest::newRow("uploads is not ads") << "https://ex.com/uploads/clip.mp4" << false;
        QTest::newRow("ordinary video") << "https://cdn.ex.com/video/clip.m3u8" << false;
    }

    void isAdOrTracker()
    {
        QFETCH(QString, url);
        QFETCH(bool, expected);
        QCOMPARE(HTMLMediaScanner::isAdOrTracker(QUrl(url)), expected);
    }

    // The answer is the listed domain and not the host of the address, so every subdomain of a
    // file host gives the same text.
    void fileHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("domain") << "https://mega.nz/file/x#key" << "mega.nz";
        QTest::newRow("www") << "https://www.mediafire.com/file/x/y.mp4" << "mediafire.com";
        QTest::newRow("deep subdomain") << "https://dl3.cdn.rapidgator.net/x" << "rapidgator.net";
        QTest::newRow("capitals") << "https://MEGA.NZ/x" << "mega.nz";
        // A subdomain must be set off by a dot. "notmega.nz" ends in the same letters but is
        // another site.
        QTest::newRow("suffix without a dot") << "https://notmega.nz/x" << none;
        QTest::newRow("ordinary site") << "https://example.com/a.mp4" << none;
        // With three slashes the host is empty and mega.nz is part of the path, which is not
        // looked at.
        QTest::newRow("no host") << "file:///mega.nz" << none;
    }

    void fileHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(HTMLMediaScanner::fileHost(QUrl(url)), optionalText(expected));
    }

    void isPlayerHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("expected");
        QTest::newRow("youtube") << "https://www.youtube.com/watch?v=a" << true;
        QTest::newRow("no-cookie") << "https://www.youtube-nocookie.com/embed/a" << true;
        QTest::newRow("short link") << "https://youtu.be/a" << true;
        QTest::newRow("vimeo subdomain") << "https://player.vimeo.com/video/1" << true;
        QTest::newRow("suffix without a dot") << "https://notvimeo.com/1" << false;
        QTest::newRow("dailymotion") << "https://www.dailymotion.com/video/x" << true;
        QTest::newRow("archive") << "https://archive.org/details/x" << true;
        QTest::newRow("player. host") << "https://player.example.com/x" << true;
        // "player." counts only at the beginning of the host, in contrast to "peertube", which the
        // two rows below find anywhere in it.
        QTest::newRow("player. only at the start") << "https://cdn.player.example.com/x" << false;
        QTest::newRow("peertube instance") << "https://peertube.example.org/w/1" << true;
        QTest::newRow("peertube anywhere in the host") << "https://video.mypeertube.net/w/1" << true;
        // On an unlisted host the path can decide: a folder called embed or player is enough, in
        // capitals too.
        QTest::newRow("embed path of any site") << "https://example.com/embed/1" << true;
        QTest::newRow("player path of any site") << "https://example.com/videos/Player/1" << true;
        QTest::newRow("ordinary page") << "https://example.com/video/1" << false;
        // With a single slash the address has a path but no host, so even the embed folder does
        // not make it a player.
        QTest::newRow("no host") << "https:/embed/1" << false;
        // The scheme comes before everything else: here both the host and the path would match.
        QTest::newRow("not a web address") << "ftp://www.youtube.com/embed/a" << false;
    }

    void isPlayerHost()
    {
        QFETCH(QString, url);
        QFETCH(bool, expected);
        QCOMPARE(HTMLMediaScanner::isPlayerHost(QUrl(url)), expected);
    }

    void isUsefulEmbedTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("expected");
        QTest::newRow("YouTube's iframe title") << "YouTube video player" << false;
        // The title is trimmed before it is compared, so blanks around a bare site name do not
        // make it useful.
        QTest::newRow("bare word with spaces") << "  vimeo \n" << false;
        QTest::newRow("bare word in capitals") << "Dailymotion" << false;
        QTest::newRow("two letters") << "ab" << false;
        // Each letter here is an "e" followed by a combining accent, so the text has four
        // characters but two visible letters. Counting characters would let it pass the minimum of
        // three.
        QTest::newRow("two decomposed letters") << QString::fromUtf8("e\u0301e\u0301") << false;
        // A generic phrase spoils the title even when more text follows it. A site's name does so
        // only when it is the whole title, which the last row shows with "Vimeo showcase of
        // spring".
        QTest::newRow("Italian generic phrase") << "Lettore video - Lezione 1" << false;
        QTest::newRow("embedded content") << "Embedded content from X" << false;
        QTest::newRow("three letters") << "abc" << true;
        QTest::newRow("sentence") << "How to bake bread at home" << true;
        QTest::newRow("bare word inside a title") << "Vimeo showcase of spring" << true;
    }

    void isUsefulEmbedTitle()
    {
        QFETCH(QString, title);
        QFETCH(bool, expected);
        QCOMPARE(HTMLMediaScanner::isUsefulEmbedTitle(title), expected);
    }
};

MIVELO_TEST_MAIN(TestMediaAddressRules)
#include "tst_MediaAddressRules.moc"
