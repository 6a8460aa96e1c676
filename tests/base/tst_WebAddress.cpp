/*
 * Checks the functions that judge, decode, resolve and take apart web addresses, and how they
 * relate to QUrl. WebAddress works on the text as written, while QUrl normalises it, so the tables
 * compare exact texts wherever escapes or capitals must survive. Where both should agree, on the
 * decoded host and path and on whether a text parses at all, QUrl serves as the reference. The
 * last test does this with random texts instead of a table.
 */
#include "base/WebAddress.h"
#include "support/TestMain.h"

#include <QRandomGenerator>

class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    // Only the scheme counts, in any case; a web address without a host
    // still has a web scheme (isWebAddress asks for more).
    void webScheme_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("webAddress");
        QTest::newRow("http") << "http://example.org/v" << true << true;
        QTest::newRow("https in capitals") << "HTTPS://example.org/v" << true << true;
        QTest::newRow("http without a host") << "http:///v" << true << false;
        QTest::newRow("ftp") << "ftp://example.org/v" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        // The whole scheme is compared; a test for a leading "http" would let this one through.
        QTest::newRow("httpx") << "httpx://example.org/" << false << false;
        QTest::newRow("relative") << "/v.mp4" << false << false;
        QTest::newRow("script") << "javascript:alert(1)" << false << false;
    }

    void webScheme()
    {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QFETCH(bool, webAddress);
        const QUrl url(address);
        QCOMPARE(hasWebScheme(url), web);
        QCOMPARE(isWebAddress(url), webAddress);
    }

    void percentDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        // A plus stays a plus: this is percent decoding, not the decoding of form data, where it
        // would mean a space.
        QTest::newRow("no escape") << "v=abc+d" << "v=abc+d";
        QTest::newRow("escaped separators") << "http%3A%2F%2Fexample.org%2Fv%3Fa%3D1"
                                            << "http://example.org/v?a=1";
        // Two escapes make one character, so the bytes C3 A0 must be put together before they are
        // read as UTF-8.
        QTest::newRow("UTF-8") << "citt%C3%A0" << "città";
        QTest::newRow("lower-case hex") << "%c3%a0" << "à";
        QTest::newRow("escaped percent") << "100%25" << "100%";
        // The byte FF cannot occur in UTF-8, so it becomes the replacement character and the text
        // around it is kept.
        QTest::newRow("not UTF-8") << "a%FFb" << "a�b";
        // A percent sign without two hex digits after it is no escape and stays as it is.
        QTest::newRow("a lone percent") << "50%" << "50%";
        QTest::newRow("text outside ASCII, no escape") << "à %41" << "à A";
    }

    void percentDecoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(percentDecoded(text), decoded);
    }

    // The examples of RFC 3986 (5.4.1 and 5.4.2), then references whose
    // escapes and capitals must come through as written.
    void resolved_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");

        const QString rfc = QStringLiteral("http://a/b/c/d;p?q");
        // Surplus ".." steps stop at the root, as in "../../../../g". Dot segments are removed
        // from the path only: "g?y/../x" keeps them in its query. "http:g" has a scheme, so it
        // stands on its own although the base has the same one.
        const char *const examples[][2] = {
            {"g:h", "g:h"},
            {"g", "http://a/b/c/g"},
            {"./g", "http://a/b/c/g"},
            {"g/", "http://a/b/c/g/"},
            {"/g", "http://a/g"},
            {"//g", "http://g"},
            {"?y", "http://a/b/c/d;p?y"},
            {"g?y", "http://a/b/c/g?y"},
            {"#s", "http://a/b/c/d;p?q#s"},
            {"g#s", "http://a/b/c/g#s"},
            {"g?y#s", "http://a/b/c/g?y#s"},
            {";x", "http://a/b/c/;x"},
            {"g;x", "http://a/b/c/g;x"},
            {"g;x?y#s", "http://a/b/c/g;x?y#s"},
            {"", "http://a/b/c/d;p?q"},
            {".", "http://a/b/c/"},
            {"./", "http://a/b/c/"},
            {"..", "http://a/b/"},
            {"../", "http://a/b/"},
            {"../g", "http://a/b/g"},
            {"../..", "http://a/"},
            {"../../", "http://a/"},
            {"../../g", "http://a/g"},
            {"../../../g", "http://a/g"},
            {"../../../../g", "http://a/g"},
            {"/./g", "http://a/g"},
            {"/../g", "http://a/g"},
            {"g.", "http://a/b/c/g."},
            {".g", "http://a/b/c/.g"},
            {"g..", "http://a/b/c/g.."},
            {"..g", "http://a/b/c/..g"},
            {"./../g", "http://a/b/g"},
            {"./g/.", "http://a/b/c/g/"},
            {"g/./h", "http://a/b/c/g/h"},
            {"g/../h", "http://a/b/c/h"},
            {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
            {"g;x=1/../y", "http://a/b/c/y"},
            {"g?y/./x", "http://a/b/c/g?y/./x"},
            {"g?y/../x", "http://a/b/c/g?y/../x"},
            {"g#s/./x", "http://a/b/c/g#s/./x"},
            {"g#s/../x", "http://a/b/c/g#s/../x"},
            {"http:g", "http:g"},
        };
        // The quotes in the row name keep the empty reference visible.
        for (const auto &[reference, expected] : examples)
            QTest::addRow("rfc \"%s\"", reference) << rfc << reference << expected;

        // QUrl would turn %41 into A, so resolving must join the texts and not go through the
        // parser.
        QTest::newRow("escapes of letters kept") << "https://ex.com/dir/page.html" << "B%41.mp4?x=%41#%41"
                                                 << "https://ex.com/dir/B%41.mp4?x=%41#%41";
        QTest::newRow("capitals of the base kept") << "HTTPS://Ex.COM/Dir/page" << "clip.MP4"
                                                   << "HTTPS://Ex.COM/Dir/clip.MP4";
        QTest::newRow("host without path") << "https://ex.com" << "clip.mp4" << "https://ex.com/clip.mp4";
        QTest::newRow("no base") << "" << "clip.mp4" << "clip.mp4";
    }

    void resolved()
    {
        QFETCH(QString, base);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        // Texts are compared, since two QUrl objects would be equal even if an escape had been
        // decoded on the way.
        QCOMPARE(WebAddress::resolved(WebAddress(base), reference).text(), expected);
    }

    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        // A null string stands for an address without "?", an empty one for a "?" with nothing
        // after it.
        QTest::addColumn<QString>("query"); // null: none

        // Host and path come decoded, the query as written: %2F turns into a slash in the path
        // while %41 stays in the query. The port and the fragment belong to none of the three.
        QTest::newRow("plain") << "https://Ex.COM:8080/A%2Fb/c?x=%41&y#f" << "ex.com" << "/A/b/c" << "x=%41&y";
        QTest::newRow("user information") << "http://me:pw@Host.example/p" << "host.example" << "/p" << QString();
        QTest::newRow("empty query") << "http://h/p?" << "h" << "/p" << "";
        // The question mark ends the host even when no slash comes before it.
        QTest::newRow("query without path") << "http://h?q=1" << "h" << "" << "q=1";
        QTest::newRow("encoded host") << "https://xn--bcher-kva.ch/b" << QString::fromUtf8("bücher.ch")
                                      << "/b" << QString();
        // Lower-casing has to cover letters outside ASCII too: "Ü" becomes "ü".
        QTest::newRow("international host") << QString::fromUtf8("https://BÜCHER.ch/b")
                                            << QString::fromUtf8("bücher.ch") << "/b" << QString();
        // The brackets are left out, and the colons inside them must not be taken for the start of
        // a port.
        QTest::newRow("IPv6 host") << "http://[::1]:80/x" << "::1" << "/x" << QString();
        // The path mixes an escaped and a plain "é"; both must come out the same.
        QTest::newRow("international host and path") << QString::fromUtf8("https://BÜCHER.ch/vid%C3%A9o/é?q")
                                                     << QString::fromUtf8("bücher.ch")
                                                     << QString::fromUtf8("/vidéo/é") << "q";
        QTest::newRow("no authority") << "mailto:a@b" << "" << "a@b" << QString();
    }

    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, query);
        const WebAddress address(text);
        QCOMPARE(address.decodedHost(), host);
        QCOMPARE(address.decodedPath(), path);
        // Declared before the parts so that they outlive them, as the parts may refer to text held
        // in these strings.
        QString hostStorage;
        QString pathStorage;
        const WebAddress::DecodedParts parts = address.decodedParts(hostStorage, pathStorage);
        QCOMPARE(parts.host.toString(), host);
        QCOMPARE(parts.path.toString(), path);
        const auto written = address.query();
        // Comparing optionals keeps "no query" apart from "empty query"; comparing strings would
        // treat null and empty as equal.
        QCOMPARE(written ? std::optional(written->toString()) : std::nullopt,
                 query.isNull() ? std::nullopt : std::optional(query));
        // The parser agrees on what the pieces mean.
        const QUrl url(text);
        QCOMPARE(address.decodedHost(), url.host(QUrl::FullyDecoded).toLower());
        QCOMPARE(address.decodedPath(), url.path(QUrl::FullyDecoded));
    }

    // The parser sees both addresses as equal, since it lower-cases the host and decodes %41.
    // WebAddress compares what was written, so they differ.
    void keepsWhatTheParserNormalises()
    {
        const WebAddress escaped(QStringLiteral("https://Example.COM/a.mp4?x=%41"));
        const WebAddress plain(QStringLiteral("https://example.com/a.mp4?x=A"));
        QVERIFY(escaped.toUrl() == plain.toUrl());
        QVERIFY(escaped != plain);
        QCOMPARE(escaped.text(), QStringLiteral("https://Example.COM/a.mp4?x=%41"));
        QVERIFY(escaped.isWeb());
        QVERIFY(!WebAddress(QStringLiteral("ftp://ex.com/a")).isWeb());
        // Text made from a QUrl is in its encoded form: the space comes out as %20.
        QCOMPARE(WebAddress::fromUrl(QUrl(QStringLiteral("https://ex.com/a b"))).text(),
                 QStringLiteral("https://ex.com/a%20b"));
    }

    // Plain addresses are judged without the parser; the judgement must be
    // the parser's own, for plain texts and for everything near them.
    void parsesAsTheParserDoes()
    {
        // Good and bad parts are mixed on purpose, such as a port above 65535, a scheme that
        // starts with a digit and broken escapes. New cases also arise where pieces meet: "%4"
        // followed by "a" is a valid escape.
        const QString pieces[] = {
            "http://", "https://", "//", "HTTP://", "h2o:", "1a:", "a.b+c-d:", "ex.com", "Ex.COM", "a..b", "-a.com",
            "a-.com", "xn--bcher-kva.ch", "[::1]", "user@", ":80", ":", ":99999", ":8a", "/", "/p", "./", "../",
            "?", "?q=%41", "#", "#f", "%", "%4", "%zz", "%2F", " ", "é", "\\", "\"", "<", "|", "{", "^", "`", "[",
            "]", "@", "!$&'()*+,;=", "~_.-", "a", "Z9", "mp4", ".",
        };
        // A fixed seed gives the same texts in every run, so a failure can be repeated.
        QRandomGenerator random(1312);
        int checked = 0;
        for (int round = 0; round < 20000; ++round) {
            QString text;
            // The upper bound is exclusive: one to six pieces.
            const int count = int(random.bounded(1, 7));
            for (int i = 0; i < count; ++i)
                text += pieces[random.bounded(int(std::size(pieces)))];
            // StrictMode matters: the default mode repairs some mistakes, such as a stray percent
            // sign, and would accept more texts.
            const bool parser = QUrl(text, QUrl::StrictMode).isValid();
            // QFAIL leaves the slot, so the first text judged differently ends the test.
            if (WebAddress::parses(text) != parser)
                QFAIL(qPrintable(QStringLiteral("\"%1\": the parser says %2").arg(text).arg(parser)));
            ++checked;
        }
        QCOMPARE(checked, 20000);
    }
};

MIVELO_TEST_MAIN(TestWebAddress)
#include "tst_WebAddress.moc"
