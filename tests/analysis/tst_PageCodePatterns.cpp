/*
 * Checks the scanners of PageCodePatterns against the regular expressions they stand in for, and
 * against results written out by hand. A random test builds a text from pieces, gives it to a
 * scanner and to HTMLMediaScanner::matches, and compares the two lists once texts has copied the
 * views into strings. Agreement alone would not show that both are right, so row tables fix the
 * outcome of edge cases. The hostile pages then run the scanners on texts of about a million
 * characters, with the expressions applied to a short form.
 */
#include "analysis/HTMLMediaScanner.h"
#include "analysis/PageCodePatterns.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QRegularExpression>

// The hand-written finders must give what their expressions give. Both are run
// over many small texts made of the pieces that matter to the expressions.
namespace {

// The views point into the scanned text, so that text must still be alive here. The returned
// strings are copies and can be compared with the lists the expressions give.
QStringList texts(const QList<QStringView> &views)
{
    QStringList list;
    for (const QStringView view : views)
        list.append(view.toString());
    return list;
}

// Pieces of texts, one list per kind of finder, so that matches are frequent.
const QStringList tagPieces = {
    "<", ">", "<title", "<TITLE ", "</title>", "</TiTlE>", "<titles>", "<meta", "<META ", "<metax", "<meta-",
    "<video", "<Audio ", "<source", "<sources", "<\u017Fource", "<a", "<A ", "<abbr", "<a_", "<a\u00E9",
    "<a\U0001F600", "<iframe", "<IFRAME\n", "<iframe1", "<track", "<TRACK ", "<tracks", "\"", " ", "\n", "=", "x",
    "\u00A0",
};
// U+017F is the long s, which Unicode case folding equates with s. A finder that compares letters
// in ASCII alone can therefore differ from a case-insensitive expression on this spelling of src.
const QStringList memberPieces = {
    "\"", "'", " ", "\n", "\t", "\u00A0", ":", " : ", "url", "\"url\"", "\"URL\"", "\"src\"", "\"\u017Frc\"",
    "\"file\"", "\"hls_url\"", "\"contentUrl\"", "\"embedUrl\"", "\"embedurl\"", "\"\"", "a", "x", ",", "\\",
};
const QStringList addressPieces = {
    "http:", "https:", "HTTP:", "hTtP\u017F:", "ttp:", "//", "\\/", "\\\\/", "/", "\\", "a", "ex.com", ".", ".mp4",
    ".MP4", ".m3u8", ".mpd", ".mp4v", ".webm", ".m\u212Av", ".ogg", "?", "?x=1", ",", "(", ")", "{", "}",
    "[", "]", "\"", "'", " ", "\n", "<", ">", "#", "\u2028", "\u00A0",
};
// The name data-src ends in src, so a search for src also meets it inside a longer name. U+00A0
// and U+2028 are white space by Unicode's rules but not by ASCII's.
const QStringList attributePieces = {
    "<a", " ", "  ", "\n", "\t", "\u00A0", "\u2028", "=", " = ", "\"", "'", ">", "src", "SRC", "\u017Frc",
    "data-src", "href", "content", "title", "x", "a.mp4",
};

// Joins 1 to 24 pieces, since bounded(24) gives 0 to 23. The list must not be empty, because at()
// needs a valid index.
QString randomText(QRandomGenerator &random, const QStringList &pieces)
{
    QString text;
    const int count = 1 + int(random.bounded(24));
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    return text;
}

// The first match's value of the attribute expression, as its three groups give it.
std::optional<QString> attributeByExpression(const QString &name, const QString &tag)
{
    // Compiled expressions are kept between calls. The random test asks for five names on 4000
    // texts, which makes five compilations instead of 20,000.
    static QHash<QString, QRegularExpression> expressions;
    auto found = expressions.find(name);
    if (found == expressions.end()) {
        found = expressions.insert(name, QRegularExpression(PageCodePatterns::attributeExpression(name),
                                                            QRegularExpression::CaseInsensitiveOption
                                                                | QRegularExpression::UseUnicodePropertiesOption));
    }
    const QRegularExpressionMatch match = found->match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match has start -1, while one that matched empty text has a
    // real position. Testing the start keeps an empty value, as in src="", apart from a missing
    // attribute.
    for (int group = 1; group <= 3; ++group) {
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    }
    return std::nullopt;
}

// Texts per random test. Bare addresses get twice as many, 8000, because a scheme, slashes and an
// extension must fall in the right order before anything matches.
constexpr int rounds = 4000;

} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data fills a table first, and the
// slot of the same name without the suffix then runs once per row.
class TestPageCodePatterns : public QObject
{
    Q_OBJECT

private slots:
    void tagsMatchTheirExpressions()
    {
        // The seed is fixed, so a text that fails once comes back in the next run.
        QRandomGenerator random(6);
        for (int round = 0; round < rounds; ++round) {
            const QString text = randomText(random, tagPieces);
            const PageCodePatterns::Tags tags = PageCodePatterns::tags(text);
            const QStringList titles = HTMLMediaScanner::matches(PageCodePatterns::titleExpression, text, 1);
            // Presence is compared before content, which makes the dereference below valid. The
            // title is compared by group 1, its content, while the other finders return whole tags
            // and are compared by group 0.
            QCOMPARE(tags.title.has_value(), !titles.isEmpty());
            if (tags.title)
                QCOMPARE(tags.title->toString(), titles.constFirst());
            QCOMPARE(texts(tags.meta), HTMLMediaScanner::matches(PageCodePatterns::metaExpression, text, 0));
            QCOMPARE(texts(tags.mediaElements),
                     HTMLMediaScanner::matches(PageCodePatterns::mediaElementExpression, text, 0));
            QCOMPARE(texts(tags.anchors), HTMLMediaScanner::matches(PageCodePatterns::anchorExpression, text, 0));
            QCOMPARE(texts(tags.iframes), HTMLMediaScanner::matches(PageCodePatterns::iframeExpression, text, 0));
            QCOMPARE(texts(tags.tracks), HTMLMediaScanner::matches(PageCodePatterns::trackExpression, text, 0));
        }
    }

    void jsonMembersMatchTheirExpression()
    {
        // The key url stands in the first and the third list, so a combined search must report
        // such a member under both. The keys are in lower case although the pieces also spell them
        // "URL" and "contentUrl".
        const QList<QList<QLatin1StringView>> keyLists = {
            {QLatin1StringView("contenturl"), QLatin1StringView("file"), QLatin1StringView("src"),
             QLatin1StringView("url"), QLatin1StringView("hls_url")},
            {QLatin1StringView("embedurl")},
            {QLatin1StringView("url"), QLatin1StringView("src")},
        };
        QRandomGenerator random(7);
        for (int round = 0; round < rounds; ++round) {
            const QString text = randomText(random, memberPieces);
            // Each list of keys is searched on its own, also when several are searched at once.
            const auto together = PageCodePatterns::jsonMemberValues(text, keyLists);
            for (qsizetype i = 0; i < keyLists.size(); ++i) {
                const QStringList expected =
                    HTMLMediaScanner::matches(PageCodePatterns::jsonMemberExpression(keyLists.at(i)), text, 1);
                QCOMPARE(texts(PageCodePatterns::jsonMemberValues(text, keyLists.at(i))), expected);
                QCOMPARE(texts(together.at(i)), expected);
            }
        }
    }

    void bareAddressesMatchTheirExpression()
    {
        QRandomGenerator random(8);
        for (int round = 0; round < rounds * 2; ++round) {
            const QString text = randomText(random, addressPieces);
            QCOMPARE(texts(PageCodePatterns::bareMediaAddresses(text)),
                     HTMLMediaScanner::matches(PageCodePatterns::bareMediaAddressExpression(), text, 0));
        }
    }

    void bareAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("query up to a quote") << "'http://a.b/c.mp4?x=1&y=2'" << QStringList{"http://a.b/c.mp4?x=1&y=2"};
        // The query cannot run past the bracket and may not end there either, so the match goes
        // back to the last comma or backslash inside it. Here ?x=1,y=2( is cut to ?x=1; with
        // neither of them, as in ?x(, there is no match at all.
        QTest::newRow("query cut back to a comma") << "http://a.b/c.mp4?x=1,y=2(z"
                                                   << QStringList{"http://a.b/c.mp4?x=1"};
        QTest::newRow("query cut back to the last comma") << "http://a.b/c.mp4?x,y,z[" << QStringList{"http://a.b/c.mp4?x,y"};
        QTest::newRow("query cut back to a backslash") << "http://a.b/c.mp4?x\\y{" << QStringList{"http://a.b/c.mp4?x"};
        QTest::newRow("query without a place to end") << "http://a.b/c.mp4?x(" << QStringList{};
        QTest::newRow("empty query before a comma") << "http://a.b/c.mp4?,(" << QStringList{"http://a.b/c.mp4?"};
        // The first .mp4 is followed by x and does not end the address. The search has to go on to
        // later dots in the same run, where .m3u8 before the quote succeeds.
        QTest::newRow("later dot after a failed one") << "http://a.mp4x/b.m3u8\"" << QStringList{"http://a.mp4x/b.m3u8"};
        QTest::newRow("extension followed by a letter") << "http://a/b.mp4x http://a/b.mp4x#t" << QStringList{};
        QTest::newRow("fragment after the extension") << "'http://a/b.mp4#t=10' http://a/c.webm?x=1#t"
                                                      << QStringList{"http://a/b.mp4#t=10", "http://a/c.webm?x=1#t"};
        // Without a query the comma ends the first address, and the next one starts directly
        // behind it.
        QTest::newRow("two in one run") << "http://a/b.mp4,http://a/c.mp4" << QStringList{"http://a/b.mp4", "http://a/c.mp4"};
        // The address is returned as it stands in the text, backslashes included. Undoing the
        // escapes is the work of jsonUnescaped.
        QTest::newRow("escaped slashes") << "\"https:\\/\\/a\\/b.mp4\"" << QStringList{"https:\\/\\/a\\/b.mp4"};
        QTest::newRow("slashes escaped twice") << "\\\"https:\\\\/\\\\/a\\\\/b.mp4\\\""
                                               << QStringList{"https:\\\\/\\\\/a\\\\/b.mp4"};
        QTest::newRow("at the end") << "see http://a/b.webm" << QStringList{"http://a/b.webm"};
    }

    void bareAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The expression is held to the table as well, so a mistake made alike in expression and
        // finder does not pass as agreement.
        QCOMPARE(HTMLMediaScanner::matches(PageCodePatterns::bareMediaAddressExpression(), text, 0), expected);
        QCOMPARE(texts(PageCodePatterns::bareMediaAddresses(text)), expected);
    }

    void attributesMatchTheirExpression()
    {
        QRandomGenerator random(9);
        for (int round = 0; round < rounds; ++round) {
            const QString text = randomText(random, attributePieces);
            for (const QString name : {"src", "data-src", "href", "content", "title"}) {
                const auto value = PageCodePatterns::attribute(name, text);
                const auto expected = attributeByExpression(name, text);
                QCOMPARE(value.has_value(), expected.has_value());
                if (value)
                    QCOMPARE(value->toString(), *expected);
            }
        }
    }

    // Pages that make a backtracking engine take quadratic time; the result
    // is what the expressions give on a short form of the same page.
    void hostilePages_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("bareAddresses");
        QTest::addColumn<int>("tags");

        QTest::newRow("addresses without delimiter") << "http://a.a.a." << 0 << 0;
        QTest::newRow("escaped addresses without delimiter") << "https:\\/\\/a.mp4x" << 0 << 0;
        QTest::newRow("addresses that end in a bracket") << "http://a.mp4?a(" << 0 << 0;
        QTest::newRow("tags without a closing bracket") << "<meta <a <iframe <video <title <track " << 0 << 0;
        // Repeated, this piece puts the next member's opening quote right behind the quote that
        // opens the value. The values are thus empty, and an empty value is not reported.
        QTest::newRow("members without a value") << "\"url\": \"" << 0 << 0;
        // Unlike a bare path, a query may hold commas. The query of the first address therefore
        // runs on over the addresses behind it, and the long page gives one result instead of
        // 100,000.
        QTest::newRow("addresses with a comma") << "http://a.mp4?q," << 1 << 0;
    }

    void hostilePages()
    {
        QFETCH(QString, piece);
        QFETCH(int, bareAddresses);
        QFETCH(int, tags);
        // The short form is compared with the expressions, the long one must agree.
        const QString shortPage = piece.repeated(40);
        // In the first row 13 characters times 100,000 make 1.3 million. No time is measured: work
        // that grew with the square of the length would show as a test that hardly ends.
        const QString longPage = piece.repeated(100000);
        const QStringList expected = HTMLMediaScanner::matches(PageCodePatterns::bareMediaAddressExpression(),
                                                               shortPage, 0);
        QCOMPARE(texts(PageCodePatterns::bareMediaAddresses(shortPage)), expected);
        QCOMPARE(PageCodePatterns::bareMediaAddresses(longPage).size(), qsizetype(bareAddresses));
        const auto found = PageCodePatterns::tags(longPage);
        QCOMPARE(found.meta.size() + found.anchors.size() + found.iframes.size() + found.mediaElements.size()
                     + found.tracks.size(),
                 qsizetype(tags));
        QVERIFY(!found.title);
        QVERIFY(PageCodePatterns::jsonMemberValues(longPage, {QLatin1StringView("url")}).isEmpty());
        // None of the rows contains src, so the attribute has to be absent in all of them. The
        // second condition matters just for a row that does contain it.
        QVERIFY(!PageCodePatterns::attribute(u"src", longPage) || piece.contains(QLatin1String("src")));
        // The result is dropped; the call makes the complete scan go through the long page too.
        HTMLMediaScanner::scan(longPage, QUrl(QStringLiteral("https://ex.com/")));
    }

    void jsonUnescaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("expected");

        QTest::newRow("slashes") << "https:\\/\\/ex.com\\/a.mp4" << true << "https://ex.com/a.mp4";
        QTest::newRow("ampersand") << "a.mp4?x=1\\u0026y=2" << true << "a.mp4?x=1&y=2";
        QTest::newRow("capital hex digits") << "\\u002F\\u002f" << true << "//";
        // The two halves form one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        QTest::newRow("surrogate pair") << "a\\uD83D\\uDE00b" << true << "a\U0001F600b";
        QTest::newRow("JSON inside a script's string") << "https:\\\\/\\\\/ex.com\\\\/a.mp4?x=1\\\\u0026y=2"
                                                       << true << "https://ex.com/a.mp4?x=1&y=2";
        QTest::newRow("escaped backslash before slash") << "\\\\/" << true << "/";
        QTest::newRow("escaped quotes") << "a\\\"b\\'c" << true << "a\"b'c";
        QTest::newRow("no escapes") << "plain" << true << "plain";
        // Half a surrogate pair is no character. The whole text is then refused with no value,
        // rather than returned with a damaged spot in it.
        QTest::newRow("lone high surrogate") << "a\\uD83Db.mp4" << false << QString();
        QTest::newRow("lone low surrogate") << "a\\uDE00b.mp4" << false << QString();
        QTest::newRow("surrogates in the wrong order") << "a\\uDE00\\uD83Db" << false << QString();
        QTest::newRow("capital U is no escape") << "\\U0026" << false << QString();
        QTest::newRow("short escape") << "\\u26" << false << QString();
        QTest::newRow("line break escape") << "a\\nb.mp4" << false << QString();
    }

    void jsonUnescaping()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(QString, expected);
        const std::optional<QString> unescaped = PageCodePatterns::jsonUnescaped(text);
        QCOMPARE(unescaped.has_value(), readable);
        if (readable)
            QCOMPARE(*unescaped, expected);
    }

    // A source belongs to the video or audio element it stands in.
    void mediaElementOwners()
    {
        // Counted from 0, the elements are source a, video b, sources c and d, source e, audio,
        // source f, two videos and source g. Closing tags are not listed but end ownership,
        // whatever their case, so e has owner -1.
        const QString page = QStringLiteral(
            "<source src=a><video src=b><source src=c><SOURCE src=d></VIDEO><source src=e>"
            "<audio><source src=f></audio><video><video><source src=g>");
        const PageCodePatterns::Tags tags = PageCodePatterns::tags(page);
        QCOMPARE(tags.mediaElements.size(), 10);
        // An owner is an index into mediaElements, and a video or audio element owns itself. The
        // second open video takes over from the unclosed one before it, so g belongs to 8 and not
        // to 7. The parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(tags.mediaOwners, (QList<qsizetype>{-1, 1, 1, 1, -1, 5, 5, 7, 8, 8}));
    }

    void playerSourceLists_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected"); // one line per list: its entries, as describe() writes them

        QTest::newRow("JW Player")
            << "jwplayer(\"p\").setup({playlist:[{title:\"Uno\",sources:[{file:\"a720.mp4\",label:\"720p HD\"},"
               "{file:'a360.mp4',label:'360p',\"default\":true}]}]});"
            << QStringList{"a720.mp4 () [720p HD] {720p HD} ; a360.mp4 () [360p] {360p}"};
        QTest::newRow("Plyr")
            << "player.source = {type: 'video', sources: [ { src: '/v/576.mp4', type: 'video/mp4', size: 576 }, "
               "{ src: '/v/720.mp4', type: 'video/mp4', size: 720 } ]};"
            << QStringList{"/v/576.mp4 (video/mp4) [] {576} ; /v/720.mp4 (video/mp4) [] {720}"};
        // Height texts hold the res number before the label, hence {1080|HD}. The stream has
        // neither and gets an empty list.
        QTest::newRow("Video.js with a stream and a file")
            << "videojs('v', {\"sources\": [{\"src\": \"https:\\/\\/cdn\\/m.m3u8\", \"type\": \"application/x-mpegURL\"}, "
               "{\"src\": \"https:\\/\\/cdn\\/f.mp4\", \"type\": \"video/mp4\", \"res\": 1080, \"label\": \"HD\"}]});"
            << QStringList{"https:\\/\\/cdn\\/m.m3u8 (application/x-mpegURL) [] {} ; "
                           "https:\\/\\/cdn\\/f.mp4 (video/mp4) [HD] {1080|HD}"};
        QTest::newRow("JSON inside a script's string")
            << "var data = \"{\\\"sources\\\":[{\\\"file\\\":\\\"https:\\\\/\\\\/cdn\\\\/a.mp4\\\",\\\"label\\\":\\\"480p\\\"}]}\";"
            << QStringList{"https:\\\\/\\\\/cdn\\\\/a.mp4 () [480p] {480p}"};
        QTest::newRow("addresses alone, two players")
            << "a.sources = [\"x.webm\", \"x.mp4\"]; b = {qualities: [{url: \"y.mp4\", quality: \"1080\"}]};"
            << QStringList{"x.webm () [] {} ; x.mp4 () [] {}", "y.mp4 () [1080] {1080}"};
        // The file of the nested track must not become an entry or replace a.mp4, and the brace
        // inside the string "}" must not close the object.
        QTest::newRow("nested values are passed over")
            << "{sources: [{file: \"a.mp4\", tracks: [{file: \"a.vtt\"}], meta: {\"x\": \"}\"}}]}"
            << QStringList{"a.mp4 () [] {}"};
        // Near misses: a number instead of a list, names that merely end or begin with sources,
        // and a list whose content is neither an object nor a string.
        QTest::newRow("not a list of sources")
            << "var sources = 3; resources: [\"a.mp4\"]; sourcesList: [\"b.mp4\"]; sources: [function(){}]"
            << QStringList{};
        // The first entry is complete, yet it is dropped with its list, because the closing
        // bracket never comes.
        QTest::newRow("a list without end") << "sources: [{file: \"a.mp4\"}, {file: \"b.mp4\"" << QStringList{};
    }

    void playerSourceLists()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QStringList lists;
        for (const QList<PageCodePatterns::PlayerSource> &list : PageCodePatterns::playerSourceLists(script)) {
            QStringList entries;
            for (const PageCodePatterns::PlayerSource &entry : list) {
                // This form of arg() fills the four places in one pass, so a percent sign in an
                // address is not taken for another place.
                entries << QStringLiteral("%1 (%2) [%3] {%4}").arg(entry.address, entry.type, entry.label,
                                                                  entry.heightTexts.join(u'|'));
            }
            lists << entries.join(QStringLiteral(" ; "));
        }
        QCOMPARE(lists, expected);
    }

    // A page full of lists that never end is read in linear time.
    void hostilePlayerLists()
    {
        // Each list opens inside the one before it and none is closed. A reader that ran to the
        // end of the page from every start would do so 40,000 times.
        const QString page = QStringLiteral("sources: [{file: \"a.mp4\", x: [[[[").repeated(40000);
        QVERIFY(PageCodePatterns::playerSourceLists(page).isEmpty());
    }

    void mediaExtensionsAreSorted()
    {
        // The joined text fixes order and content together, so a new extension must also be
        // entered here, at its alphabetical place.
        QCOMPARE(PageCodePatterns::mediaExtensions().join(QLatin1Char('|')),
                 QStringLiteral("aac|flac|flv|m3u8|m4a|m4v|mkv|mov|mp3|mp4|mpd|ogg|ogv|opus|wav|webm"));
    }
};

MIVELO_TEST_MAIN(TestPageCodePatterns)
#include "tst_PageCodePatterns.moc"
