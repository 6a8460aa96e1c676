/*
 * Checks the reading of HLS playlists from text alone, without a server or an engine. Tables of
 * named rows feed a text to the parser, and the describe() helpers flatten the result into lines,
 * so a failure shows both sides in readable form. Attribute lists come first, since the tags for
 * variants, subtitles and audio are made of them. The last part chooses the sound that goes with a
 * variant among the renditions parsed from a master.
 */
#include "analysis/HLSPlaylist.h"
#include "support/TestMain.h"

#include <algorithm>

namespace {

// A missing number becomes "-", so it cannot be confused with a real 0.
QString number(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// One variant as "address bandwidth widthxheight [codecs] average".
QString describe(const HLSPlaylist::Variant &variant)
{
    // A variant with nothing but an address and a bandwidth of 1 reads "… 1 -x- [-] -". All values
    // go into a single arg() call, so a percent sign inside an address is not taken for another
    // place to fill.
    return QStringLiteral("%1 %2 %3x%4 [%5] %6")
        .arg(variant.url.toString(), number(variant.bandwidth), number(variant.width), number(variant.height),
             variant.codecs.value_or(QStringLiteral("-")), number(variant.averageBandwidth));
}

// The lines keep the order of the list and are not sorted, because the order of the variants is
// part of what is tested.
QStringList describe(const QList<HLSPlaylist::Variant> &variants)
{
    QStringList lines;
    for (const auto &variant : variants)
        lines.append(describe(variant));
    return lines;
}

// The attribute map as sorted "name=value" lines.
QStringList describe(const QHash<QString, QString> &attributes)
{
    QStringList lines;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        lines.append(it.key() + QLatin1Char('=') + it.value());
    // A QHash has no fixed order, so the lines are sorted to be comparable. The sort goes by
    // character code, capitals first, and the expected lists have to be written in that order:
    // "A=2" before "a=1".
    lines.sort();
    return lines;
}

// The query is there on purpose: resolving a relative address must drop it, so no expected address
// carries "token=1".
const QUrl master(QStringLiteral("https://cdn.example.com/show/master.m3u8?token=1"));

} // namespace

// Tests with a _data function run once for each of its rows, and the row's name appears in the
// report. The others hold a single text and its checks.
class TestHLSPlaylist : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("plain") << "BANDWIDTH=1280000,RESOLUTION=1280x720"
                               << QStringList{"BANDWIDTH=1280000", "RESOLUTION=1280x720"};
        // A comma ends an attribute only outside quotes. The quotes themselves are not part of the
        // value.
        QTest::newRow("quoted comma") << "CODECS=\"avc1.4d401f,mp4a.40.2\",BANDWIDTH=5"
                                      << QStringList{"BANDWIDTH=5", "CODECS=avc1.4d401f,mp4a.40.2"};
        QTest::newRow("equals inside quotes") << "URI=\"a.m3u8?x=1\",TYPE=AUDIO"
                                              << QStringList{"TYPE=AUDIO", "URI=a.m3u8?x=1"};
        // Values are taken as they stand, names are trimmed. The space has an effect later on:
        // among the variants below, "BANDWIDTH= 9" does not read as a number.
        QTest::newRow("space after equals stays") << "BANDWIDTH= 5" << QStringList{"BANDWIDTH= 5"};
        QTest::newRow("spaces around a name go") << " \tBANDWIDTH =5, NAME\t=x"
                                                 << QStringList{"BANDWIDTH=5", "NAME=x"};
        // Up to the equals sign everything belongs to the name. The comma is skipped without
        // ending it, and "AB" and "CD" grow together.
        QTest::newRow("comma inside a name is dropped") << "AB,CD=1" << QStringList{"ABCD=1"};
        // Without a closing quote the value runs to the end of the list, so Y and Z do not become
        // attributes of their own.
        QTest::newRow("unbalanced quote") << "NAME=\"x,Y=2,Z=3" << QStringList{"NAME=x,Y=2,Z=3"};
        // A name left over when the list ends is kept with an empty value. This holds at the end
        // only: followed by a comma and more text it would join the next name, as in the row
        // "comma inside a name".
        QTest::newRow("name without value at the end") << "A=1,FORCED" << QStringList{"A=1", "FORCED="};
        QTest::newRow("later value wins") << "A=1,A=2" << QStringList{"A=2"};
        QTest::newRow("names are case-sensitive") << "a=1,A=2" << QStringList{"A=2", "a=1"};
        // A quote has its meaning only in a value. In a name it is an ordinary character and does
        // not hide the equals sign.
        QTest::newRow("quote in a name") << "\"A=1" << QStringList{"\"A=1"};
        QTest::newRow("empty quoted value") << "NAME=\"\"" << QStringList{"NAME="};
        QTest::newRow("empty list") << "" << QStringList{};
        // Commas alone leave no name behind, and without a name no entry is made.
        QTest::newRow("only commas") << ",,," << QStringList{};
    }

    void attributes()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(HLSPlaylist::attributes(list)), expected);
    }

    void variants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // The folder of the master's address, which is what relative addresses are resolved
        // against.
        const QString base = QStringLiteral("https://cdn.example.com/show/");
        // Has the three kinds of address: a full one is kept, "/abs/720p.m3u8" replaces the whole
        // path, and "480p/index.m3u8" goes into the master's folder. The result is ordered by
        // height and not as listed, and the EXT-X-MEDIA lines give no variants even though they
        // have addresses.
        QTest::newRow("master with audio groups and subtitles")
            << "#EXTM3U\n"
               "#EXT-X-VERSION:6\n"
               "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"it\",NAME=\"Italiano\",URI=\"audio/it.m3u8\"\n"
               "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"en\",URI=\"subs/en.m3u8\"\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=854x480,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aac\"\n"
               "480p/index.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=5000000,AVERAGE-BANDWIDTH=4500000,RESOLUTION=1920x1080,"
               "CODECS=\"avc1.640028,mp4a.40.2\",AUDIO=\"aac\",SUBTITLES=\"subs\"\n"
               "https://other.example.net/1080p.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720\n"
               "/abs/720p.m3u8\n"
            << QStringList{
                   "https://other.example.net/1080p.m3u8 5000000 1920x1080 [avc1.640028,mp4a.40.2] 4500000",
                   "https://cdn.example.com/abs/720p.m3u8 2500000 1280x720 [-] -",
                   base + "480p/index.m3u8 800000 854x480 [avc1.4d401e,mp4a.40.2] -",
               };
        // Segments follow #EXTINF and not #EXT-X-STREAM-INF, so their addresses are not variants.
        QTest::newRow("media playlist")
            << "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nseg0.ts\n#EXTINF:6.0,\nseg1.ts\n#EXT-X-ENDLIST\n"
            << QStringList{};
        // Without #EXTM3U nothing is read at all. The next row shows that the header need not be
        // the first line.
        QTest::newRow("no header") << "#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n" << QStringList{};
        QTest::newRow("header further down")
            << "# made by a tool\n#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8"
            << QStringList{base + "a.m3u8 1 -x- [-] -"};
        // A stream tag waits for the next address, and comments or unknown tags in between do not
        // cancel it.
        QTest::newRow("comment and tag before the address")
            << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n# note\n#EXT-X-FOO:1\na.m3u8\n"
            << QStringList{base + "a.m3u8 1 -x- [-] -"};
        // Only one tag can be waiting. The second takes the place of the first, and no variant is
        // made for bandwidth 1.
        QTest::newRow("two tags in a row lose the first")
            << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\na.m3u8\n"
            << QStringList{base + "a.m3u8 2 -x- [-] -"};
        // An address uses up the waiting tag, so "b.m3u8" has none left and is passed over just
        // like the stray one before the first tag.
        QTest::newRow("address before any tag")
            << "#EXTM3U\nstray.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\nb.m3u8\n"
            << QStringList{base + "a.m3u8 1 -x- [-] -"};
        // A capital X does not separate, so neither number is read. Without a width the height is
        // not taken either, but "1280xwide" keeps its width. The last one has a readable height
        // and comes first. The others have none and follow by bandwidth: 3, 2, 1.
        QTest::newRow("resolutions that do not read")
            << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=3,RESOLUTION=1280X720\na.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=x720\nb.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1280xwide\nc.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH= 9,RESOLUTION=\"640x360\"\nd.m3u8\n"
            << QStringList{base + "d.m3u8 - 640x360 [-] -", base + "a.m3u8 3 -x- [-] -",
                           base + "b.m3u8 2 -x- [-] -", base + "c.m3u8 1 1280x- [-] -"};
        // Both spellings are accepted. When a tag has both, the one with the hyphen wins, even
        // though it stands second here.
        QTest::newRow("average bandwidth spellings")
            << "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE_BANDWIDTH=7,AVERAGE-BANDWIDTH=8\na.m3u8\n"
               "#EXT-X-STREAM-INF:AVERAGE_BANDWIDTH=6\nb.m3u8\n"
            << QStringList{base + "a.m3u8 - -x- [-] 8", base + "b.m3u8 - -x- [-] 6"};
        // Both 720 variants have the same bandwidth and stay as listed. At 360, low-c comes after
        // low-b although it is listed earlier, because a missing bandwidth ranks below any given
        // one. The variant without a height is last in spite of having the highest bandwidth of
        // all.
        QTest::newRow("order: height, bandwidth, playlist order")
            << "#EXTM3U\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=9000000\nnone.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=640x360\nlow-a.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=3000,RESOLUTION=1280x720\nhd-b.m3u8\n"
               "#EXT-X-STREAM-INF:RESOLUTION=640x360\nlow-c.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=3000,RESOLUTION=1280x720\nhd-c.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=640x360\nlow-b.m3u8\n"
            << QStringList{base + "hd-b.m3u8 3000 1280x720 [-] -", base + "hd-c.m3u8 3000 1280x720 [-] -",
                           base + "low-a.m3u8 1000 640x360 [-] -", base + "low-b.m3u8 1000 640x360 [-] -",
                           base + "low-c.m3u8 - 640x360 [-] -", base + "none.m3u8 9000000 -x- [-] -"};
        // Only web addresses become variants.
        QTest::newRow("other schemes are dropped")
            << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=2\ndata:application/x-mpegurl;base64,I0VYVE0zVQ==\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=3\njavascript:alert(1)\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=4\nftp://ex.com/a.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=5\nHTTP://ex.com/ok.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=6\n//ex.net/relative-scheme.m3u8\n"
            << QStringList{"https://ex.net/relative-scheme.m3u8 6 -x- [-] -", "http://ex.com/ok.m3u8 5 -x- [-] -"};

        // Line ends of every kind.
        const QString body = QStringLiteral(
            "#EXTM3U|#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=1280x720,CODECS=\"a,b\"|hd.m3u8|"
            "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=640x360|sd.m3u8");
        const QStringList expected{base + "hd.m3u8 2 1280x720 [a,b] -", base + "sd.m3u8 1 640x360 [-] -"};
        // Every kind must lead to the same two variants. A carriage return followed by a line feed
        // may be split in two, since empty lines have no effect, and spaces at the start of a line
        // are ignored.
        const QList<std::pair<const char *, QString>> breaks = {
            {"LF", QStringLiteral("\n")},          {"CRLF", QStringLiteral("\r\n")},
            {"CR", QStringLiteral("\r")},          {"blank lines", QStringLiteral("\n\r\n\n")},
            {"vertical tab", QStringLiteral("\v")}, {"form feed", QStringLiteral("\f")},
            {"next line", QStringLiteral("\u0085")}, {"line separator", QStringLiteral("\u2028")},
            {"paragraph separator", QStringLiteral("\u2029")},
            {"indented", QStringLiteral("\n \t")},
        };
        // The replacement changes the string in place, so each row works on its own copy of the
        // body.
        for (const auto &[name, lineBreak] : breaks)
            QTest::newRow(name) << QString(body).replace(QLatin1Char('|'), lineBreak) << expected;
        // The mark at the start would otherwise be part of the first line and keep #EXTM3U from
        // being recognised. The tabs must go as well, or they would end up in the addresses. The
        // last address counts even without a break after it.
        QTest::newRow("BOM, CRLF, trailing tabs, no final line end")
            << QStringLiteral("\uFEFF") + QString(body).replace(QLatin1Char('|'), QStringLiteral("\t\r\n"))
            << expected;
    }

    void variants()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(HLSPlaylist::variants(text, master)), expected);
    }

    void variantsAgainstAnAddressThatIsNoWebAddress()
    {
        const QString text = QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n"
                                            "#EXT-X-STREAM-INF:BANDWIDTH=2\nhttps://ex.com/b.m3u8\n");
        QCOMPARE(describe(HLSPlaylist::variants(text, QUrl(QStringLiteral("file:///tmp/master.m3u8")))),
                 QStringList{"https://ex.com/b.m3u8 2 -x- [-] -"});
    }

    void variantEquality()
    {
        const QString text = QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"x\"\na.m3u8\n"
                                            "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"x\"\na.m3u8\n"
                                            "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"y\"\na.m3u8\n");
        const auto found = HLSPlaylist::variants(text, master);
        // The parser does not remove duplicates: equal variants come out as often as they are
        // listed.
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(0), found.at(1));
        QCOMPARE(qHash(found.at(0)), qHash(found.at(1)));
        QVERIFY(found.at(0) != found.at(2));
        // A QSet looks at the hash before it compares, so equal variants with different hashes
        // would be kept twice. The pair that differs only in its codecs must stay apart, which
        // leaves two of three.
        QCOMPARE(QSet<HLSPlaylist::Variant>(found.cbegin(), found.cend()).size(), 2);
    }

    void subtitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        const auto media = [](const QString &attributes) { return QStringLiteral("#EXT-X-MEDIA:") + attributes; };
        // Each entry gives the first part of its language code in capitals: "en-US" becomes EN.
        // Both Portuguese ones give PT, which is listed once, at its first place. Without a
        // LANGUAGE the name is used, and the empty part before the hyphen in "-it" is skipped.
        QTest::newRow("languages") << QStringList{
            "#EXTM3U",
            media("TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"en-US\",NAME=\"English\""),
            media("TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"pt-BR\""),
            media("TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"pt-PT\""),
            media("TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Deutsch\""),
            media("TYPE=SUBTITLES,LANGUAGE=\"-it\""),
        }.join(QLatin1Char('\n')) << QStringList{"EN", "PT", "DEUTSCH", "IT"};
        // The name stands in only for a LANGUAGE that is absent. One that is present but empty
        // counts as given and yields nothing.
        QTest::newRow("empty language does not fall back to the name")
            << media("TYPE=SUBTITLES,LANGUAGE=\"\",NAME=\"Français\"") << QStringList{};
        // Splitting at the hyphens leaves no part to take, so the code is kept whole.
        QTest::newRow("only separators in the language") << media("TYPE=SUBTITLES,LANGUAGE=\"--\"")
                                                         << QStringList{"--"};
        QTest::newRow("neither language nor name") << media("TYPE=SUBTITLES") << QStringList{};
        // The value of TYPE is compared with its case, so "subtitles" in small letters is not
        // accepted.
        QTest::newRow("other types") << QStringList{media("TYPE=AUDIO,LANGUAGE=\"en\""),
                                                    media("TYPE=subtitles,LANGUAGE=\"fr\""),
                                                    media("TYPE=CLOSED-CAPTIONS,LANGUAGE=\"de\"")}
                                            .join(QLatin1Char('\n'))
                                     << QStringList{};
        // Subtitles are read without #EXTM3U, unlike variants. "es" and "ES-mx" both come to ES
        // and are listed once.
        QTest::newRow("no header needed, CRLF and indentation")
            << QStringLiteral("\t") + media("TYPE=SUBTITLES,LANGUAGE=\"es\"") + QStringLiteral(" \r\n")
                   + media("TYPE=SUBTITLES,LANGUAGE=\"ES-mx\"")
            << QStringList{"ES"};
        QTest::newRow("the tag is case-sensitive") << QStringLiteral("#ext-x-media:TYPE=SUBTITLES,LANGUAGE=en")
                                                   << QStringList{};
    }

    void subtitles()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(HLSPlaylist::subtitles(text), expected);
    }

    // Every audio rendition, with a playlist of its own or inside the
    // variants of its group (no URI); one whose URI is no web address is
    // left out.
    void audioRenditions()
    {
        // "Locale" must disappear altogether. Were only its address dropped, it would look like
        // "English", whose missing URI means that its sound is inside the variant. The subtitle
        // entry has a group and an address too, but is of another type.
        const QString text = QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"a/de.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Locale\",URI=\"file:///etc/passwd\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"sub\",NAME=\"English\",URI=\"s/en.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=500000,AUDIO=\"aud\"\nv.m3u8\n");
        QStringList found;
        for (const HLSPlaylist::AudioRendition &rendition : HLSPlaylist::audioRenditions(text, master)) {
            // The "-" for the address marks a rendition inside the variant. Without a DEFAULT
            // attribute a rendition is not the default, as "Deutsch" shows.
            found << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(rendition.group, rendition.url ? rendition.url->toString() : QStringLiteral("-"),
                              rendition.language.value_or(QStringLiteral("-")), rendition.name.value_or(QStringLiteral("-")),
                              rendition.isDefault ? QStringLiteral("default") : QStringLiteral("-"));
        }
        QCOMPARE(found, (QStringList{QStringLiteral("aud - en English default"),
                                     QStringLiteral("aud https://cdn.example.com/show/a/de.m3u8 de Deutsch -")}));
    }

    // The rendition that plays with a variant: of its group, the one in the
    // first language asked for that the group has (among several in that
    // language the default, then one a player takes by itself, then the
    // first; a language however its code is written), else the default,
    // else the group's first. Inside the variant when it has no URL.
    void groupSound_data()
    {
        QTest::addColumn<QString>("group"); // the variant's AUDIO; empty: none
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("sound"); // the rendition's NAME; empty: none

        // "Deutsch" is listed first in this group, so "English" can only be chosen for being the
        // default.
        QTest::newRow("the default, inside the variant") << "aud" << QStringList() << "English";
        QTest::newRow("another language asked for") << "aud" << QStringList{QStringLiteral("de")} << "Deutsch";
        QTest::newRow("the default's language asked for") << "aud" << QStringList{QStringLiteral("en")} << "English";
        // The order of the languages asked for decides. French is not in the group, Italian is,
        // and so the German one is not considered although it is listed earlier.
        QTest::newRow("the first language the group has")
            << "aud" << QStringList{QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("de")} << "Italiano";
        // The code in the master is "pt-BR": a request without a region also finds a rendition
        // that has one.
        QTest::newRow("a language of the group's region") << "aud" << QStringList{QStringLiteral("pt")} << "Português";
        QTest::newRow("a language no rendition has") << "aud" << QStringList{QStringLiteral("fr")} << "English";
        // German exists in the other groups, but a rendition from those does not play with this
        // variant. The group has no default either, so its first one is taken.
        QTest::newRow("a language only another group has") << "low" << QStringList{QStringLiteral("de")} << "Basso";
        QTest::newRow("no default: the group's first") << "low" << QStringList() << "Basso";
        QTest::newRow("a group the master does not list") << "altro" << QStringList() << "";
        // Two renditions are German and neither is the default. "Beschreibung" stands first but
        // has AUTOSELECT=NO, so it gives way to "Deutsch".
        QTest::newRow("a description listed first: the one a player takes")
            << "desc" << QStringList{QStringLiteral("de")} << "Deutsch";
        // The description is English as well and stands at the top of the group. The default comes
        // before it.
        QTest::newRow("the default among those of the language")
            << "desc" << QStringList{QStringLiteral("en")} << "English";
        // The master says "fra" and the request "fr": both are codes of the same language, so they
        // have to match. The next rows test the opposite direction.
        QTest::newRow("three letters in the master, two asked for")
            << "desc" << QStringList{QStringLiteral("fr")} << "Français";
        QTest::newRow("two letters in the master, three asked for")
            << "aud" << QStringList{QStringLiteral("deu")} << "Deutsch";
        // German has two codes of three letters, "deu" and "ger", and both must find the "de" of
        // the master.
        QTest::newRow("the older three letters asked for") << "aud" << QStringList{QStringLiteral("ger")} << "Deutsch";
        QTest::newRow("no group") << "" << QStringList() << "";
    }

    void groupSound()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, languages);
        QFETCH(QString, sound);
        // Each group is laid out so that position alone gives the wrong answer: "aud" lists its
        // default second and "desc" puts the descriptions before the plain renditions. Only "low"
        // has no default, for the rows that fall back to the first.
        const QString text = QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"low\",NAME=\"Basso\",LANGUAGE=\"it\",URI=\"low/it.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"low\",NAME=\"Basso inglese\",LANGUAGE=\"en\",URI=\"low/en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"a/de.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Italiano\",LANGUAGE=\"it\",URI=\"a/it.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Português\",LANGUAGE=\"pt-BR\",URI=\"a/pt.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"desc\",NAME=\"English description\",LANGUAGE=\"en\","
            "AUTOSELECT=NO,URI=\"d/en-ad.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"desc\",NAME=\"Beschreibung\",LANGUAGE=\"de\",AUTOSELECT=NO,"
            "CHARACTERISTICS=\"public.accessibility.describes-video\",URI=\"d/de-ad.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"desc\",NAME=\"Deutsch\",LANGUAGE=\"de\",AUTOSELECT=YES,URI=\"d/de.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"desc\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,"
            "URI=\"d/en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"desc\",NAME=\"Français\",LANGUAGE=\"fra\",URI=\"d/fr.m3u8\"\n");
        // Built by hand, since choosing the sound needs only the variant's group. An empty column
        // leaves the group unset, which is different from naming a group that the master does not
        // have.
        HLSPlaylist::Variant variant;
        variant.url = QUrl(QStringLiteral("https://cdn.example.com/show/v.m3u8"));
        if (!group.isEmpty())
            variant.audioGroup = group;
        const std::optional<HLSPlaylist::AudioRendition> found =
            HLSPlaylist::groupSound(variant, HLSPlaylist::audioRenditions(text, master), languages);
        // No rendition and one without a name both read as an empty text. No rendition in this
        // master lacks a name, so here empty means that none was found.
        QCOMPARE(found ? found->name.value_or(QString()) : QString(), sound);
        // Only the default inside the variant has no playlist of its own.
        if (found)
            QCOMPARE(!found->url, sound == u"English" && group == u"aud");
    }
};

MIVELO_TEST_MAIN(TestHLSPlaylist)
#include "tst_HLSPlaylist.moc"
