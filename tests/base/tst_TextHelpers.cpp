/*
 * Checks the free functions that classify characters, make outside text fit for logs, file names
 * and titles, and format durations, speeds, remaining times and percentages. Most tests are a
 * table plus a slot that compares one result per row, with a null expected text meaning no result
 * where the column says so. The file name tests also work on real files in a temporary directory
 * of their own. safeFileName and uniqueFileURL belong together: the first leaves enough bytes free
 * for the counter that the second may add. Calls to functions that share a slot's name need the
 * leading ::, because the slot hides the global name inside the class.
 */
#include "base/TextHelpers.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using TestSupport::optionalText;
using TestSupport::repeated;

namespace {

// Creates an empty file, which the QFile destructor closes. Callers check the result, so a row
// cannot pass merely because the file it needs as taken was not made.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    // The ASCII classes take a code point, a UTF-16 unit or a byte; nothing
    // outside ASCII belongs to them (a byte above 0x7F is not a letter, even
    // where char is signed).
    void asciiClasses_data()
    {
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("letter");
        QTest::addColumn<bool>("digit");
        QTest::addColumn<bool>("hexDigit");
        // "a" and "F" cover hexadecimal digits in both cases, and "g" is the first letter past
        // them.
        QTest::newRow("a") << uint('a') << true << false << true;
        QTest::newRow("F") << uint('F') << true << false << true;
        QTest::newRow("g") << uint('g') << true << false << false;
        QTest::newRow("Z") << uint('Z') << true << false << false;
        QTest::newRow("0") << uint('0') << false << true << true;
        QTest::newRow("9") << uint('9') << false << true << true;
        // These six characters sit directly beside the ranges 0-9, A-Z and a-z, so a bound that is
        // off by one shows up here.
        QTest::newRow("@ (before A)") << uint('@') << false << false << false;
        QTest::newRow("[ (after Z)") << uint('[') << false << false << false;
        QTest::newRow("` (before a)") << uint('`') << false << false << false;
        QTest::newRow("{ (after z)") << uint('{') << false << false << false;
        QTest::newRow("/ (before 0)") << uint('/') << false << false << false;
        QTest::newRow(": (after 9)") << uint(':') << false << false << false;
        QTest::newRow("é") << 0x00E9u << false << false << false;
        QTest::newRow("fullwidth A") << 0xFF21u << false << false << false;
        QTest::newRow("Arabic-Indic digit one") << 0x0661u << false << false << false;
        // Its low 16 bits are 0x0061, the letter "a". A class that narrowed its argument to 16
        // bits would take it for a letter.
        QTest::newRow("a plus 0x10000") << 0x10061u << false << false << false;
    }

    void asciiClasses()
    {
        QFETCH(uint, character);
        QFETCH(bool, letter);
        QFETCH(bool, digit);
        QFETCH(bool, hexDigit);
        const char32_t c = character;
        QCOMPARE(isAsciiLetter(c), letter);
        QCOMPARE(isAsciiDigit(c), digit);
        QCOMPARE(isAsciiHexDigit(c), hexDigit);
        // Larger code points do not fit in one UTF-16 unit: 0x10061 would become "a" in the cast
        // and rightly count as a letter.
        if (c <= 0xFFFF)
            QCOMPARE(isAsciiLetter(char16_t(c)), letter);
        if (c >= 0x80 && c <= 0xFF) {
            // Of the rows, only é (0xE9) gets here. Where char is signed this byte is -23, which
            // must not land in a range when it is widened.
            const char byte = char(uchar(c));
            QVERIFY(!isAsciiLetter(byte) && !isAsciiDigit(byte) && !isAsciiHexDigit(byte));
        }
    }

    void forbiddenCharacters_data()
    {
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("forbidden");
        // Going through QByteArray leaves out the literal's closing zero, which a loop over the
        // literal itself would include. The rows are named by number because some of these
        // characters cannot be printed.
        for (char c : QByteArray("/:\\?%*|\"<>\n\r\t"))
            QTest::addRow("ascii %d", int(c)) << uint(uchar(c)) << true;
        QTest::newRow("control U+0001") << 0x0001u << true;
        QTest::newRow("control U+007F") << 0x007Fu << true;
        QTest::newRow("format U+200B") << 0x200Bu << true;
        QTest::newRow("format U+FEFF") << 0xFEFFu << true;
        // In UTF-16 this character is a surrogate pair, so it can be recognised only as a whole
        // code point.
        QTest::newRow("format U+E0001 (outside the basic plane)") << 0xE0001u << true;
        QTest::newRow("letter") << uint('a') << false;
        QTest::newRow("space") << uint(' ') << false;
        QTest::newRow("dot") << uint('.') << false;
        // Allowed by this check, yet safeFileName still turns it into a plain space when it
        // collapses white space.
        QTest::newRow("no-break space") << 0x00A0u << false;
        QTest::newRow("emoji") << 0x1F600u << false;
    }

    void forbiddenCharacters()
    {
        QFETCH(uint, character);
        QFETCH(bool, forbidden);
        QCOMPARE(isForbiddenFileNameCharacter(char32_t(character)), forbidden);
    }

    void controlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::newRow("plain") << QStringLiteral("/opt/mivelo/mivelo-share") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("accents and space") << QStringLiteral("Scarica con Mivelo è") << false;
        // Only ASCII controls count here. withVisibleControls goes further and escapes U+0085 as
        // well.
        QTest::newRow("C1 control is not ASCII") << QStringLiteral("a\u0085b") << false;
        QTest::newRow("line feed") << QStringLiteral("a\nb") << true;
        QTest::newRow("tab") << QStringLiteral("a\tb") << true;
        QTest::newRow("nul") << QString(QChar(0)) << true;
        QTest::newRow("unit separator") << QStringLiteral("a\x1f") << true;
        QTest::newRow("delete at the end") << QStringLiteral("ab\x7f") << true;
    }

    void controlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(bool, holds);
        QCOMPARE(holdsControlCharacter(text), holds);
    }

    // Outside text bound for a log: nothing in it reaches a terminal as a
    // command, and it stays on one line.
    void visibleControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Pagina caricata: è tutto") << QStringLiteral("Pagina caricata: è tutto");
        QTest::newRow("empty") << QString() << QString();
        // The expected texts are raw literals, so their backslashes are real characters. Controls
        // without a short form such as \n become \x and two hexadecimal digits.
        QTest::newRow("title and colour of the terminal")
            << QStringLiteral("\x1b]0;Titolo\x07\x1b[31mrosso\x1b[0m")
            << QStringLiteral(R"(\x1b]0;Titolo\x07\x1b[31mrosso\x1b[0m)");
        QTest::newRow("a line that looks like the program's")
            << QStringLiteral("fine\nMivelo: download completato\r\n")
            << QStringLiteral(R"(fine\nMivelo: download completato\r\n)");
        QTest::newRow("tab, nul, delete") << QString(QStringLiteral("a\tb") + QChar(0) + QStringLiteral("\x7f"))
                                           << QStringLiteral(R"(a\tb\x00\x7f)");
        // The text's own backslash is doubled. Otherwise a text that merely spells \x1b would look
        // the same in the log as an escaped control character.
        QTest::newRow("a backslash of the text") << QStringLiteral(R"(\x1b è testo)") << QStringLiteral(R"(\\x1b è testo)");
        QTest::newRow("C1 control sequence introducer") << QStringLiteral("a\u009b31mb") << QStringLiteral(R"(a\u{009b}31mb)");
        QTest::newRow("next line") << QStringLiteral("a\u0085b") << QStringLiteral(R"(a\u{0085}b)");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c") << QStringLiteral(R"(a\u{2028}b\u{2029}c)");
        // Shown raw, the override would reverse what follows, and the name would read
        // "fileexe.jpg" although it ends in ".exe".
        QTest::newRow("right-to-left override") << QStringLiteral("file\u202Egpj.exe")
                                                << QStringLiteral(R"(file\u{202e}gpj.exe)");
        // Half a surrogate pair is not a character and has no valid UTF-8 form, so it is escaped.
        // Complete pairs, as in the next row, pass unchanged.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QStringLiteral(R"(\u{d800})");
        QTest::newRow("emoji and letters beyond the first plane")
            << QStringLiteral("ok \U0001F600 \U00020000") << QStringLiteral("ok \U0001F600 \U00020000");
    }

    void visibleControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(withVisibleControls(text), shown);
        // The escapes are themselves printable ASCII, so for each row the result must hold no
        // control character at all.
        QVERIFY(!holdsControlCharacter(withVisibleControls(text)));
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");

        const QString a180(180, QLatin1Char('a'));
        // Each forbidden character is replaced by a space, and the one left at the end by "?" is
        // then trimmed.
        QTest::newRow("forbidden characters become spaces") << "a/b:c?" << "x" << "a b c";
        QTest::newRow("only forbidden, spaces and dots") << " /:. .*? " << "Video" << "Video";
        QTest::newRow("empty text") << "" << "Video" << "Video";
        QTest::newRow("dots and spaces at both ends") << "  ..Title..  " << "x" << "Title";
        QTest::newRow("inner full stop stays") << "Title. Part 2" << "x" << "Title. Part 2";
        // The ideographic space and the no-break space count as white space, and a mixed run still
        // gives a single space.
        QTest::newRow("white space collapses") << "a\t b\n\n c\u3000\u00A0d" << "x" << "a b c d";
        // The literal is split after \x01 because a \x escape takes all the hexadecimal digits
        // that follow: unsplit, "\x01b" would be the single character 0x1B. \U takes exactly eight
        // digits, so the "d" after it is safe from this.
        QTest::newRow("control and format characters")
            << QString::fromUtf8("a\x01" "b\u200Bc") + QString::fromUcs4(U"\U000E0001d") << "x" << "a b c d";
        QTest::newRow("emoji stays") << QString::fromUcs4(U"Party \U0001F389") << "x"
                                     << QString::fromUcs4(U"Party \U0001F389");
        QTest::newRow("180 characters kept whole") << a180 << "x" << a180;
        QTest::newRow("181 characters cut to 180") << a180 + "b" << "x" << a180;
        // The ends are trimmed before the cut, not after it, so a space that happens to be the
        // 180th character stays.
        QTest::newRow("cut may end with a space")
            << QString(179, QLatin1Char('a')) + " bcd" << "x" << QString(179, QLatin1Char('a')) + " ";
        // This is 181 UTF-16 units but 180 characters, so nothing is cut.
        QTest::newRow("combining accent counts as one character")
            << QString(179, QLatin1Char('a')) + QString::fromUtf8("e\u0301") << "x"
            << QString(179, QLatin1Char('a')) + QString::fromUtf8("e\u0301");
        // Here the byte limit decides, not the 180 characters: each letter with its accent takes 3
        // bytes, and 237 / 3 = 79.
        QTest::newRow("decomposed letters cut between characters")
            << repeated(QString::fromUtf8("e\u0301"), 100) << "x" << repeated(QString::fromUtf8("e\u0301"), 79);
        // The fallback is not cleaned, so its slash, dots and spaces come back as given. Callers
        // must pass one that already suits a file name; only its length is limited, as the next
        // row shows.
        QTest::newRow("fallback taken unaltered") << "..." << " .fall/back. " << " .fall/back. ";
        QTest::newRow("fallback cut too") << "" << QString(200, QLatin1Char('f')) << QString(180, QLatin1Char('f'));
    }

    void safeFileName()
    {
        QFETCH(QString, text);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(::safeFileName(text, fallback), expected);
    }

    // A name cut to 180 characters may still be longer than the 255 bytes a
    // Linux file name may have; the name is cut further on a character
    // boundary so that a counter and an extension still fit.
    void safeFileNameFitsLinuxByteLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedCharacters");

        // 237 bytes are left for the name: 79 characters of three bytes each.
        QTest::newRow("CJK") << repeated(QString::fromUtf8("\u6f22"), 180) << 79;
        // A thumbs-up with a skin tone is one character of eight bytes: 29 fit.
        QTest::newRow("emoji with modifier") << repeated(QString::fromUcs4(U"\U0001F44D\U0001F3FD"), 100) << 29;
        // 237 / 2 leaves one byte over, which cannot hold half a letter, so 118 fit.
        QTest::newRow("accented letters of two bytes") << repeated(QString::fromUtf8("\u00e9"), 180) << 118;
        // The limit of 180 characters applies first and leaves only ASCII letters. At 180 bytes
        // they are below the byte limit, so nothing more is cut.
        QTest::newRow("mixed, ASCII first")
            << QString(200, QLatin1Char('a')) + repeated(QString::fromUtf8("\u6f22"), 10) << 180;
    }

    void safeFileNameFitsLinuxByteLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, expectedCharacters);

        const QString name = ::safeFileName(text, QStringLiteral("x"));
        QCOMPARE(graphemeCount(name), expectedCharacters);
        // The name may only be a shortened form of the text, with nothing replaced or added.
        QVERIFY(text.startsWith(name));
        QVERIFY(name.toUtf8().size() <= safeFileNameMaxBytes);

        // The longest name placement can make must be accepted by the file system.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The ending takes 18 bytes, 7 for " (9999)" and 11 for the dot and ten letters. With 237
        // for the name that makes exactly 255.
        QVERIFY(touch(dir.filePath(name + QStringLiteral(" (9999).abcdefghij"))));
    }

    void safeFileNameKeepsPartOfAnOverlongCharacter()
    {
        // One base letter with 300 combining marks is one character of 601
        // bytes; rather than giving an empty name it is cut between code points.
        const QString text = QStringLiteral("a") + QString(300, QChar(0x0301));
        const QString name = ::safeFileName(text, QStringLiteral("x"));
        // Cutting only between whole characters would leave nothing here, since the single
        // character is already too long.
        QVERIFY(!name.isEmpty());
        QVERIFY(text.startsWith(name));
        // There is room for the letter and at most 118 marks: 1 + 118 × 2 = 237.
        QVERIFY(name.toUtf8().size() <= safeFileNameMaxBytes);
    }

    void uniqueFileURL_data()
    {
        QTest::addColumn<QStringList>("takenFiles");
        QTest::addColumn<QStringList>("takenFolders");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList{} << QStringList{} << "clip.mp4" << "clip.mp4";
        // Counting starts at 2, as the file already there is the first, and the number goes before
        // the extension.
        QTest::newRow("taken") << QStringList{"clip.mp4"} << QStringList{} << "clip.mp4" << "clip (2).mp4";
        QTest::newRow("first two taken") << QStringList{"clip.mp4", "clip (2).mp4"} << QStringList{} << "clip.mp4"
                                         << "clip (3).mp4";
        // A number already in the name is not read or raised; it is treated as part of the name.
        QTest::newRow("numbered name gets a second number")
            << QStringList{"clip (2).mp4"} << QStringList{} << "clip (2).mp4" << "clip (2) (2).mp4";
        QTest::newRow("no extension") << QStringList{"clip"} << QStringList{} << "clip" << "clip (2)";
        QTest::newRow("a folder counts as taken") << QStringList{} << QStringList{"clip.mp4"} << "clip.mp4"
                                                  << "clip (2).mp4";
        // The numbered candidates are checked like the plain name, so a folder blocks them too.
        QTest::newRow("a numbered folder counts as taken")
            << QStringList{"clip.mp4"} << QStringList{"clip (2).mp4"} << "clip.mp4" << "clip (3).mp4";
        QTest::newRow("only the last extension") << QStringList{"a.tar.gz"} << QStringList{} << "a.tar.gz"
                                                 << "a.tar (2).gz";
        // The leading dot does not start an extension. Otherwise the name would be empty and the
        // counter would come before ".hidden".
        QTest::newRow("hidden file without extension") << QStringList{".hidden"} << QStringList{} << ".hidden"
                                                       << ".hidden (2)";
        QTest::newRow("spaces and non-ASCII letters")
            << QStringList{QString::fromUtf8("my cl\u00edp #1.mp4")} << QStringList{}
            << QString::fromUtf8("my cl\u00edp #1.mp4") << QString::fromUtf8("my cl\u00edp #1 (2).mp4");
    }

    void uniqueFileURL()
    {
        QFETCH(QStringList, takenFiles);
        QFETCH(QStringList, takenFolders);
        QFETCH(QString, name);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &file : takenFiles)
            QVERIFY(touch(dir.filePath(file)));
        for (const QString &folder : takenFolders)
            QVERIFY(QDir(dir.path()).mkdir(folder));

        // fromLocalFile encodes the path, so the "#" in one of the names is not read as the start
        // of a URL fragment.
        const QUrl url = QUrl::fromLocalFile(dir.filePath(name));
        const QUrl result = ::uniqueFileURL(url);
        QVERIFY(result.isLocalFile());
        QCOMPARE(result.toLocalFile(), dir.filePath(expected));
        // The address comes back unchanged exactly when the row's name was free.
        QCOMPARE(result == url, name == expected);
    }

    void uniqueFileURLCountsADanglingLinkAsTaken()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The link points to gone.mp4, which is not created. QFile::exists follows links and would
        // call the name free, so the link itself has to be noticed.
        QVERIFY(QFile::link(dir.filePath("gone.mp4"), dir.filePath("clip.mp4")));
        const QUrl result = ::uniqueFileURL(QUrl::fromLocalFile(dir.filePath("clip.mp4")));
        QCOMPARE(result.toLocalFile(), dir.filePath("clip (2).mp4"));
    }

    void uniqueFileURLWithEveryNameTakenGivesTheAddressBack()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(touch(dir.filePath("c.mp4")));
        // Together with c.mp4 this takes every name up to "c (9998).mp4", which leaves 9999, the
        // last counter tried.
        for (int n = 2; n <= 9998; ++n)
            QVERIFY(touch(dir.filePath(QStringLiteral("c (%1).mp4").arg(n))));
        const QUrl url = QUrl::fromLocalFile(dir.filePath("c.mp4"));
        QCOMPARE(::uniqueFileURL(url).toLocalFile(), dir.filePath("c (9999).mp4"));

        QVERIFY(touch(dir.filePath("c (9999).mp4")));
        // Once the counters run out the given address is returned although it is taken. A caller
        // therefore cannot conclude from an unchanged address that the name is free.
        QCOMPARE(::uniqueFileURL(url), url);
    }

    void cleanedPageTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("host"); // null: no host
        QTest::addColumn<QString>("expected"); // null: nothing

        const QString none;
        // The counter, the hashtag and the part matching site.com go, which leaves "my video"; its
        // first letter is then raised.
        QTest::newRow("counter, hashtag and site name go") << "(3) my video #fun | Site" << "site.com" << "My video";
        QTest::newRow("counter with plus") << "(99+) Inbox news" << none << "Inbox news";
        // Digits of other scripts count too, here the Arabic-Indic three.
        QTest::newRow("counter in other digits") << QString::fromUtf8("(\u0663) clip") << none << "Clip";
        QTest::newRow("counter only at the start") << "Top (3) list" << none << "Top (3) list";
        // A hashtag runs on over accented letters and underscores. It has to go before underscores
        // become spaces, or "bella" would stay behind.
        QTest::newRow("hashtag with accented letters") << QString::fromUtf8("Trip #citt\u00e0_bella end") << none
                                                       << "Trip end";
        QTest::newRow("underscores") << "cats_and_dogs" << none << "Cats and dogs";
        QTest::newRow("colon and white space") << "Title: Sub" << none << "Title - Sub";
        // The colon becomes " - " wherever it stands, so a time of day is changed as well.
        QTest::newRow("colon without white space after it") << "12:30" << none << "12 - 30";
        QTest::newRow("capitals calmed") << "MY GREAT VIDEO" << none << "My Great Video";
        QTest::newRow("underscores only") << "___" << none << none;
        QTest::newRow("separators only") << "|||" << none << none;
        QTest::newRow("empty") << "" << none << none;
        // Unlike StreamContext::cleanLabel, which gives nothing for a lone site name, a page title
        // keeps it when there is nothing else.
        QTest::newRow("only the site's name is kept") << "Site" << "www.site.com" << "Site";
        // The colon is turned into a separator first, which makes "Video" a part of its own that
        // can be dropped. The parts left are joined with an em dash.
        QTest::newRow("generic word and slash separator") << "Video: Foo / Bar" << none
                                                          << QString::fromUtf8("Foo \u2014 Bar");
        // The spaces left by the emoji and the signs collapse with those around them, and the last
        // ones are trimmed.
        QTest::newRow("other symbols become spaces")
            << QString::fromUcs4(U"Fun \U0001F389 time\u2122 \u00a9") << none << "Fun time";
        QTest::newRow("kept punctuation") << QString::fromUtf8("Rock & roll (live) [HD] it\u2019s great!? +1") << none
                                          << QString::fromUtf8("Rock & roll (live) [HD] it\u2019s great!? +1");
        QTest::newRow("edges trimmed") << QString::fromUtf8("..- \u2014Title,- ..") << none << "Title";
        QTest::newRow("lower-case first letter") << QString::fromUtf8("\u00e9lan vital") << none
                                                 << QString::fromUtf8("\u00c9lan vital");
        // The upper case of ß is the two letters "SS", so raising the first letter can make the
        // title longer.
        QTest::newRow("first letter upper-cased to two letters") << QString::fromUtf8("\u00dfig") << none << "SSig";
        QTest::newRow("digits only") << "2024" << none << "2024";
        QTest::newRow("bullets and guillemets as separators")
            << QString::fromUtf8("News \u2022 World \u00bb Site") << "site.org"
            << QString::fromUtf8("News \u2014 World");
    }

    void cleanedPageTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(::cleanedPageTitle(title, optionalText(host)), optionalText(expected));
    }

    void formatDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("half a second rounds up") << 0.5 << "0:01";
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("754") << 754.0 << "12:34";
        // Rounding comes before the split into minutes and seconds: 59.5 becomes 60 and then 1:00,
        // never "0:60". In the same way 3599.5 moves on to a full hour.
        QTest::newRow("59.5") << 59.5 << "1:00";
        QTest::newRow("3599.4") << 3599.4 << "59:59";
        QTest::newRow("3599.5") << 3599.5 << "1:00:00";
        // Rounded to 3725, this is one hour (3600), two minutes (120) and 5 seconds. Minutes get
        // two digits only when hours stand before them.
        QTest::newRow("3725.4") << 3725.4 << "1:02:05";
        QTest::newRow("99:59:59") << 359999.0 << "99:59:59";
        // Hours are not carried over into days and may grow past two digits.
        QTest::newRow("100 hours") << 360000.0 << "100:00:00";
    }

    void formatDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(::formatDuration(seconds), expected);
    }

    void formatDurationOfNonFiniteNumbersDoesNotCrash()
    {
        QCOMPARE(::formatDuration(std::nan("")), QStringLiteral("0:00"));
        // Infinity and 1e30 are beyond any integer type used for seconds, and converting such a
        // double directly is undefined in C++. Only some text is required, not a particular one.
        QVERIFY(!::formatDuration(std::numeric_limits<double>::infinity()).isEmpty());
        QVERIFY(!::formatDuration(1e30).isEmpty());
    }

    void formatSpeed_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "en_US" << 0.0 << "0 bytes/s";
        // Bytes are cut, not rounded, so 999.9 stays below the step to kilobytes.
        QTest::newRow("whole part only") << "en_US" << 999.9 << "999 bytes/s";
        // Units step by 1000, not 1024: 1500 / 1000 = 1.5.
        QTest::newRow("decimal kilobytes") << "en_US" << 1500.0 << "1.5 kB/s";
        QTest::newRow("decimal megabytes") << "en_US" << 2'500'000.0 << "2.5 MB/s";
        QTest::newRow("decimal gigabytes") << "en_US" << 3'200'000'000.0 << "3.2 GB/s";
        QTest::newRow("Italian decimal comma") << "it_IT" << 1'500'000.0 << "1,5 MB/s";
    }

    void formatSpeed()
    {
        QFETCH(QString, locale);
        QFETCH(double, bytesPerSecond);
        QFETCH(QString, expected);
        // A default-constructed QLocale is a copy of the current default, kept so that it can be
        // put back.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const QString text = ::formatSpeed(bytesPerSecond);
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and the row's locale would leak into later tests.
        QLocale::setDefault(previous);
        QCOMPARE(text, expected);
    }

    void formatETA_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected"); // null: nothing
        const QString none;
        QTest::newRow("negative") << -1.0 << none;
        // Negative zero is not less than zero, so a plain comparison accepts it, while a check of
        // the sign bit would not.
        QTest::newRow("negative zero counts as zero") << -0.0 << "0 s";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << none;
        QTest::newRow("not a number") << std::nan("") << none;
        QTest::newRow("zero") << 0.0 << "0 s";
        // A remaining time is cut, whereas formatDuration would round 59.9 up to a minute.
        QTest::newRow("59.9 truncated") << 59.9 << "59 s";
        // From 60 seconds on, the text takes the form of formatDuration, without a unit.
        QTest::newRow("one minute") << 60.0 << "1:00";
        QTest::newRow("hours") << 3725.0 << "1:02:05";
    }

    void formatETA()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(::formatETA(seconds), optionalText(expected));
    }

    // The Italian form: the whole percentage, a space, the sign.
    void formatPercent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("truncated") << 0.426 << "42 %";
        // Cutting keeps "100 %" for work that is really complete: 99.9 gives 99.
        QTest::newRow("just under the whole") << 0.999 << "99 %";
        QTest::newRow("whole") << 1.0 << "100 %";
        QTest::newRow("zero") << 0.0 << "0 %";
        // -0.4 is cut towards zero. Rounding down would show "-1 %".
        QTest::newRow("a little below zero") << -0.004 << "0 %";
        QTest::newRow("not a number") << std::nan("") << "0 %";
    }

    void formatPercent()
    {
        QFETCH(double, fraction);
        QFETCH(QString, expected);
        QCOMPARE(::formatPercent(fraction), expected);
        // Ties the text to wholePercent, so that a number shown elsewhere from that function
        // cannot differ from this one.
        QCOMPARE(::formatPercent(fraction), QString::number(::wholePercent(fraction)) + QStringLiteral(" %"));
    }
};

MIVELO_TEST_MAIN(TestTextHelpers)
#include "tst_TextHelpers.moc"
