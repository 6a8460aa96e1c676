/*
 * Checks how a stream gets a readable label out of the texts found around it on a page. The
 * cleanLabel tables fix how one text is split into parts, stripped of site names and generic
 * words, recased and shortened. The fromDictionary tests cover how loosely typed values become a
 * StreamContext, and the bestLabel tables build on both: a context is made from a map, its texts
 * are tried in an order that depends on the number of players, and the first one that survives
 * cleaning wins.
 */
#include "base/StreamContext.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QSet>

using TestSupport::optionalText;
using TestSupport::repeated;

namespace {

// Stands for an absent value in the tables. Label columns pass through optionalText before the
// call or the comparison, so a row can tell "nothing" from a text.
const QString none;
const QString emDash = QStringLiteral(" \u2014 ");

} // namespace

class TestStreamContext : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: cleanLabel_data fills the rows that cleanLabel
    // then fetches, so the two must be renamed together.
    void cleanLabel_data()
    {
        QTest::addColumn<QString>("label");    // null: no label
        QTest::addColumn<QString>("siteName"); // null: none
        QTest::addColumn<QString>("host");     // null: none
        QTest::addColumn<QString>("expected"); // null: nothing

        QTest::newRow("no label") << none << none << none << none;
        QTest::newRow("white space only") << " \n\t " << none << none << none;
        // The line separator U+2028 counts as white space too, and each run shrinks to one space.
        QTest::newRow("white space collapsed") << "  Intro\n\t video\u2028part  " << none << none
                                               << "Intro video part";

        QTest::newRow("site name dropped") << "Lesson 3: Variables \u2014 My Course \u2014 Academy Name"
                                           << "Academy Name" << none
                                           << "Lesson 3: Variables \u2014 My Course";
        QTest::newRow("generic word dropped") << "Intro | YouTube" << none << none << "Intro";
        QTest::newRow("generic word dropped whatever the site") << "Intro | YouTube" << "Other" << "other.com"
                                                                << "Intro";
        // The match ignores case and the trailing ellipsis, so "LOADING…" counts as a generic
        // word.
        QTest::newRow("generic word in capitals") << "Clip \u00b7 LOADING\u2026" << none << none << "Clip";

        QTest::newRow("on Vimeo") << "Sunrise on Vimeo" << none << none << "Sunrise";
        // The ending goes together with the channel name before it, not just the words "on Vimeo".
        QTest::newRow("from channel on Vimeo") << "Alps timelapse from Channel Name on Vimeo" << none << none
                                               << "Alps timelapse";
        QTest::newRow("on Vimeo in capitals") << "Alps timelapse from Channel Name ON VIMEO" << none << none
                                              << "Alps timelapse";
        QTest::newRow("on Vimeo only at the end") << "Sunrise on Vimeo today" << none << none
                                                  << "Sunrise on Vimeo today";

        QTest::newRow("host's site word") << "Episode 4 - Name" << none << "www.news.name.it" << "Episode 4";
        QTest::newRow("host's section word stays") << "Episode 4 - News" << none << "www.news.name.it"
                                                   << "Episode 4 - News";
        QTest::newRow("host without www") << "Episode 4 - news.name.it" << none << "www.news.name.it"
                                          << "Episode 4";
        QTest::newRow("host in capitals") << "Clip | Example" << none << "WWW.EXAMPLE.COM" << "Clip";

        QTest::newRow("every part generic") << "Video Player" << none << none << none;
        QTest::newRow("loading in Italian") << "Caricamento\u2026" << none << none << none;
        QTest::newRow("two generic parts") << "Home | Watch" << none << none << none;
        // A label made of nothing but the site's name says nothing about the stream, so there is
        // no result rather than the name.
        QTest::newRow("only the site") << "Example" << none << "example.com" << none;
        QTest::newRow("one character") << "A" << none << none << none;
        QTest::newRow("no letter or digit") << "\u2014 | \u2014" << none << none << none;

        QTest::newRow("capitals calmed") << "BREAKING NEWS TONIGHT" << none << none << "Breaking News Tonight";
        // Recasing starts at four capitals: "NASA" becomes "Nasa", while "ABC" below stays. One
        // lower-case letter anywhere, as in "BBC Two", also leaves the label alone.
        QTest::newRow("four capitals") << "NASA" << none << none << "Nasa";
        QTest::newRow("not all capitals") << "BBC Two" << none << none << "BBC Two";
        QTest::newRow("three capitals") << "ABC" << none << none << "ABC";
        QTest::newRow("accented capitals") << QString::fromUtf8("\u00c9COLE NORMALE") << none << none
                                           << QString::fromUtf8("\u00c9cole Normale");
        // The capital kept is the word's first letter, not its first character, hence "(Live)". In
        // "4K" the letter after the digit stays a capital.
        QTest::newRow("word starting with a sign") << "NEWS (LIVE) 4K" << none << none << "News (Live) 4K";

        // With no part dropped, the label keeps its own separators. The next row loses "Video", so
        // what remains is joined again with em dashes.
        QTest::newRow("all parts kept keep their separators") << "Part 1 | Part 2" << none << none
                                                              << "Part 1 | Part 2";
        QTest::newRow("kept parts joined with an em dash") << "Part 1 | Part 2 - Video \u2022 Part 3" << none
                                                           << none << "Part 1" + emDash + "Part 2" + emDash
                                                                          + "Part 3";
        // Eight different separators stand between a1 and a9. The generic "menu" at the end is
        // there to be dropped: that forces the parts to be joined again, which shows that each
        // separator did split the label.
        QTest::newRow("every separator") << "a1 \u2014 a2 \u2013 a3 | a4 - a5 \u00b7 a6 :: a7 \u00bb a8 \u2022 a9 | menu"
                                         << none << none
                                         << QStringList{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}.join(
                                                emDash);

        // 119 letters and the space make 120 characters. The cut falls after the space, which is
        // removed before the ellipsis is added, so the result holds 119 letters and "…".
        const QString longWord = QString(119, QLatin1Char('a'));
        QTest::newRow("long label cut") << longWord + " " + QString(180, QLatin1Char('b')) << none << none
                                        << longWord + QStringLiteral("\u2026");
        QTest::newRow("120 characters kept") << QString(120, QLatin1Char('c')) << none << none
                                             << QString(120, QLatin1Char('c'));
        // Each letter with its accent is two UTF-16 units but one character. The limit of 120
        // counts characters, so 240 units stay and no accent is parted from its letter.
        QTest::newRow("cut between user-perceived characters") << repeated(QString::fromUtf8("e\u0301"), 130)
                                                               << none << none
                                                               << repeated(QString::fromUtf8("e\u0301"), 120)
                                                                      + QStringLiteral("\u2026");
    }

    void cleanLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, siteName);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(StreamContext::cleanLabel(optionalText(label), optionalText(siteName), optionalText(host)),
                 optionalText(expected));
    }

    void fromDictionary()
    {
        // An empty text and a value of the wrong type both count as absent: "active" is empty and
        // "player" is a number. The keys "player", "page" and "site" fill playerTitle, pageTitle
        // and siteName.
        const StreamContext context = StreamContext::fromDictionary({
            {"near", "Lesson 2"},
            {"heading", "Course"},
            {"active", ""},
            {"player", 42},
            {"page", "Page"},
            {"site", "Academy"},
            {"players", 2.7},
        });
        QCOMPARE(context.near, std::optional<QString>("Lesson 2"));
        QCOMPARE(context.heading, std::optional<QString>("Course"));
        QCOMPARE(context.active, std::nullopt);
        QCOMPARE(context.playerTitle, std::nullopt);
        QCOMPARE(context.pageTitle, std::optional<QString>("Page"));
        QCOMPARE(context.siteName, std::optional<QString>("Academy"));
        QCOMPARE(context.players, 2);
    }

    void playersValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        // One player is assumed when there is no usable number. Text is not parsed, so "3" gives 1
        // as well, whereas a real 0 is kept.
        QTest::newRow("missing") << QVariant() << 1;
        QTest::newRow("fraction cut") << QVariant(2.7) << 2;
        QTest::newRow("integer") << QVariant(3) << 3;
        QTest::newRow("zero") << QVariant(0.0) << 0;
        QTest::newRow("text") << QVariant("3") << 1;
        QTest::newRow("Boolean") << QVariant(true) << 1;
    }

    void playersValue()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        QVariantMap values;
        // The row without a value must leave the key out, so that the map really lacks it instead
        // of holding an invalid value.
        if (value.isValid())
            values.insert("players", value);
        QCOMPARE(StreamContext::fromDictionary(values).players, expected);
    }

    void equalityAndHash()
    {
        StreamContext a;
        a.heading = "Course";
        StreamContext b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Equal contexts need equal hashes, or the set would keep both and its size would be 2.
        QSet<StreamContext> set{a, b};
        QCOMPARE(set.size(), 1);

        // The set holds its own copies, so changing b here does not disturb the element already in
        // it.
        b.players = 2;
        QVERIFY(!(a == b));
        StreamContext c;
        // Set directly, because fromDictionary turns an empty text into an absent one.
        c.heading = QString(); // present but empty differs from absent
        QVERIFY(!(c == StreamContext()));
        set.insert(b);
        set.insert(c);
        QCOMPARE(set.size(), 3);
    }

    void bestLabel_data()
    {
        QTest::addColumn<QVariantMap>("context");
        QTest::addColumn<QString>("hint"); // null: none
        QTest::addColumn<QString>("host"); // null: none
        QTest::addColumn<QString>("expected"); // null: nothing

        // There is no "players" entry, so this counts as one player and the heading comes first.
        // With the 2 inserted below, the player's own title overtakes it, since one heading may
        // cover several players.
        const QVariantMap both{{"heading", "Heading"}, {"player", "Player title"}};
        QTest::newRow("one player: heading first") << both << none << none << "Heading";
        QVariantMap two = both;
        two.insert("players", 2);
        QTest::newRow("two players: player title first") << two << none << none << "Player title";
        QVariantMap twoNear = two;
        twoNear.insert("near", "Near");
        QTest::newRow("near beats all") << twoNear << "Hint" << none << "Near";
        QTest::newRow("hint before page title, one player") << QVariantMap{{"page", "Page"}} << "Hint" << none
                                                            << "Hint";
        // The number of players also decides here: with two the hint beats the active text, with
        // one, in the next row, the active text beats the hint.
        QTest::newRow("hint before active, two players")
            << QVariantMap{{"active", "Active"}, {"players", 2}} << "Hint" << none << "Hint";
        QTest::newRow("active before hint, one player") << QVariantMap{{"active", "Active"}} << "Hint" << none
                                                        << "Active";
        // Each candidate is cleaned before it is chosen. "Video Player" and "Caricamento…" clean
        // to nothing, so the search goes on to the page title.
        QTest::newRow("unusable labels skipped")
            << QVariantMap{{"near", "Video Player"}, {"heading", "Caricamento\u2026"}, {"page", "Real title"}}
            << none << none << "Real title";
        QTest::newRow("site name and host used")
            << QVariantMap{{"heading", "Academy | Example"}, {"site", "Academy"}, {"page", "Lesson - Academy"}}
            << none << "www.example.com" << "Lesson";
        QTest::newRow("nothing at all") << QVariantMap{} << none << none << none;
    }

    void bestLabel()
    {
        QFETCH(QVariantMap, context);
        QFETCH(QString, hint);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(StreamContext::fromDictionary(context).bestLabel(optionalText(hint), optionalText(host)),
                 optionalText(expected));
    }
};

MIVELO_TEST_MAIN(TestStreamContext)
#include "tst_StreamContext.moc"
