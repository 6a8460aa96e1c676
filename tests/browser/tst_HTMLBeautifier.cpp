/*
 * Checks what HTMLBeautifier::format makes of HTML text: the re-indented text and the spans that
 * mark tags, attributes, values, comments and declarations in it. Qt Test runs layout and spans
 * once for each row of the _data slot of the same name; layout compares the text, spans a readable
 * rendering of the result's spans. Both expectations describe the output, so a span's location
 * counts from the start of the formatted text. The two remaining tests build their input in code,
 * since they need nesting deeper than maxIndentLevel.
 */
#include "browser/HTMLBeautifier.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QStringList>

using TestSupport::repeated;
using Token = HTMLBeautifier::Token;

namespace {

QString lines(const QStringList &list)
{
    return list.join(u'\n');
}

QString tokenName(Token token)
{
    switch (token) {
    case Token::tag:
        return QStringLiteral("tag");
    case Token::attribute:
        return QStringLiteral("attribute");
    case Token::value:
        return QStringLiteral("value");
    case Token::comment:
        return QStringLiteral("comment");
    case Token::doctype:
        return QStringLiteral("doctype");
    }
    return {};
}

// The spans as "token:location+length" words, the text each covers after "=".
QString described(const HTMLBeautifier::Result &result)
{
    QStringList words;
    // The covered text is filled in last: arg() replaces the lowest place marker still in the
    // string, so a "%1" inside the text can no longer be mistaken for one.
    for (const HTMLBeautifier::Span &span : result.spans)
        words << QStringLiteral("%1:%2+%3=%4")
                     .arg(tokenName(span.token))
                     .arg(span.location)
                     .arg(span.length)
                     .arg(result.text.mid(span.location, span.length));
    return words.join(u' ');
}

} // namespace

class TestHTMLBeautifier : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nested elements, one per line")
            << "<html><body><p>Hello</p></body></html>"
            << lines({"<html>", "  <body>", "    <p>Hello</p>", "  </body>", "</html>"});
        QTest::newRow("empty element") << "<div></div>" << "<div></div>";
        QTest::newRow("element holding blanks only") << "<div> \n\t </div>" << "<div></div>";
        // This row and the next fix the limit from both sides: 80 units fit between the tags, the
        // 81st moves the text to a line of its own.
        QTest::newRow("text of 80 units stays inline")
            << "<p>" + repeated("x", 80) + "</p>" << "<p>" + repeated("x", 80) + "</p>";
        QTest::newRow("text of 81 units gets its own line")
            << "<p>" + repeated("x", 81) + "</p>" << lines({"<p>", "  " + repeated("x", 81), "</p>"});
        QTest::newRow("text collapses its white space")
            << "<p>  a \n\n  b\u00a0 c </p>" << "<p>a b c</p>";
        // br and img have no end tag, so "text" stays at the two blanks of the div's children
        // instead of moving in under img.
        QTest::newRow("void elements are not opened")
            << "<div><br><img src=a>text</div>" << lines({"<div>", "  <br>", "  <img src=a>", "  text", "</div>"});
        QTest::newRow("self-closing void element") << "<br/>" << "<br />";
        QTest::newRow("self-closing element is not opened")
            << "<div/><p>x</p>" << lines({"<div />", "<p>x</p>"});
        QTest::newRow("attributes: blanks collapse, case and quotes kept")
            << "<A HREF = 'x' >link</a>" << "<A HREF='x'>link</a>";
        QTest::newRow("attributes: several, with a slash inside an unquoted value")
            << "<a  href=/x/y   class=\"b c\"\n id='z'>q</a>" << "<a href=/x/y class=\"b c\" id='z'>q</a>";
        QTest::newRow("bare attribute") << "<input disabled>" << "<input disabled>";
        // With the closing bracket right behind it the equals sign stays; in the next row only
        // blanks follow, up to the end of the input, and it goes.
        QTest::newRow("equals sign directly before the end") << "<a href=>x</a>" << "<a href=>x</a>";
        QTest::newRow("equals sign followed by blanks to the end") << "<a href=   " << "<a href>";
        QTest::newRow("stray slash in a tag is dropped") << "<a / b>x</a>" << "<a b>x</a>";
        // A second li does not end the first, it nests in it, hence "b" at six blanks. The end tag
        // of the list then closes both without an end tag being written for either.
        QTest::newRow("unclosed list items close with their list")
            << "<ul><li>a<li>b</ul><p>x</p>"
            << lines({"<ul>", "  <li>", "    a", "    <li>", "      b", "</ul>", "<p>x</p>"});
        // The first closing div matches the inner div although span is still open, so span goes
        // too and "x" lands one level deep, beside the inner div.
        QTest::newRow("closing an outer element closes the inner ones")
            << "<div><div><span></div>x</div>y"
            << lines({"<div>", "  <div>", "    <span>", "  </div>", "  x", "</div>", "y"});
        QTest::newRow("end tag of an element that is not open")
            << "<div></span>x</div>" << lines({"<div>", "  </span>", "  x", "</div>"});
        QTest::newRow("stray less-than sign is text") << "a < b" << lines({"a", "< b"});
        QTest::newRow("less-than sign before a digit or slash and blank is text")
            << "<1> and </ x>" << lines({"<1> and", "</ x>"});
        QTest::newRow("comment keeps its line breaks")
            << "<div><!-- a\n  b --></div>" << lines({"<div>", "  <!-- a", "  b -->", "</div>"});
        QTest::newRow("unclosed comment takes the rest")
            << "<p>x</p><!-- never <b>closed" << lines({"<p>x</p>", "<!-- never <b>closed"});
        QTest::newRow("declaration on its own line")
            << "<!DOCTYPE html><html></html>" << lines({"<!DOCTYPE html>", "<html></html>"});
        QTest::newRow("processing instruction and CDATA")
            << "<?xml version=\"1.0\"?><a><![CDATA[x]]></a>"
            << lines({"<?xml version=\"1.0\"?>", "<a>", "  <![CDATA[x]]>", "</a>"});
        QTest::newRow("pre keeps its content exactly")
            << "<div><pre>  a\n   b  </pre></div>" << lines({"<div>", "  <pre>  a", "   b  </pre>", "</div>"});
        QTest::newRow("textarea keeps its content and markup inside")
            << "<textarea> <b>x</b> </textarea>" << "<textarea> <b>x</b> </textarea>";
        QTest::newRow("title collapses white space")
            << "<title>  Hello \n  World  </title>" << "<title>Hello World</title>";
        // The lines come in with 8 and 10 blanks. The content sits at level 2, so 4 blanks replace
        // the first 8 and the second line keeps its extra 2: 10 - 8 + 4 = 6.
        QTest::newRow("script content is re-indented one level deeper")
            << "<body><script>\n        var a = 1;\n          b();\n</script></body>"
            << lines({"<body>", "  <script>", "    var a = 1;", "      b();", "  </script>", "</body>"});
        QTest::newRow("script with a source and no content stays on one line")
            << "<script src=\"x.js\"></script>" << "<script src=\"x.js\"></script>";
        QTest::newRow("script with CR LF line ends")
            << "<script>a();\r\nb();\r\n</script>" << lines({"<script>", "  a();", "", "  b();", "</script>"});
        QTest::newRow("script end tag takes the start tag's letter case")
            << "<SCRIPT>x()</script>" << lines({"<SCRIPT>", "  x()", "</SCRIPT>"});
        QTest::newRow("script tags inside script content are not tags")
            << "<style>a{}\n<b>\n</style>" << lines({"<style>", "  a{}", "  <b>", "</style>"});
        QTest::newRow("unclosed script takes the rest") << "<script>\n  x()\n" << lines({"<script>", "  x()"});
        QTest::newRow("end tag with attributes drops them") << "<p>x</p class=y>" << "<p>x</p>";
        QTest::newRow("unclosed elements at the end") << "<a><b>" << lines({"<a>", "  <b>"});
        QTest::newRow("truncated start tag") << "<div class=\"ab" << "<div class=\"ab>";
        QTest::newRow("empty input") << "" << "";
        QTest::newRow("text only") << "  just \n text  " << "just text";
        QTest::newRow("lone surrogate is replaced") << QString::fromUtf16(u"<p>a\xd800</p>") << QString::fromUtf16(u"<p>a\xfffd</p>");
    }

    void layout()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        // Every row also has to pass the general checks below. A blank before a line break fails
        // them even inside pre, so a new row must not have one there.
        const HTMLBeautifier::Result result = HTMLBeautifier::format(html);
        QCOMPARE(result.text, expected);
        // No line ends with a space, and the text ends with neither a space nor a line break.
        for (const QString &line : result.text.split(u'\n'))
            QVERIFY2(!line.endsWith(u' '), qPrintable(line));
        QVERIFY(!result.text.endsWith(u'\n'));
        for (const HTMLBeautifier::Span &span : result.spans)
            QVERIFY(span.location >= 0 && span.length > 0 && span.location + span.length <= result.text.size());
    }

    void spans_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");

        // Counted in the output, where the blanks around the equals sign are gone: HREF covers 3
        // to 6, the equals sign is 7, and the value starts at 8 with its quotes included.
        QTest::newRow("tag, attribute and quoted value")
            << "<A HREF = 'x' >link</a>" << "tag:1+1=A attribute:3+4=HREF value:8+3='x' tag:18+1=a";
        QTest::newRow("no value span for an empty value") << "<a href=>" << "tag:1+1=a attribute:3+4=href";
        QTest::newRow("declaration and comment")
            << "<!doctype html><!-- c -->" << "doctype:0+15=<!doctype html> comment:16+10=<!-- c -->";
        QTest::newRow("raw-text end tag") << "<title>t</TITLE>" << "tag:1+5=title tag:10+5=title";
        // The emoji takes two UTF-16 units, 0 and 1; the line break is 2 and the bracket 3, so b
        // is at 4. A letter takes one unit, which gives 3.
        QTest::newRow("after an emoji, one unit later than after a letter")
            << QString::fromUtf16(u"\U0001F600<b>") << "tag:4+1=b";
        QTest::newRow("after a letter") << "x<b>" << "tag:3+1=b";
    }

    void spans()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(described(HTMLBeautifier::format(html)), expected);
    }

    // Deep nesting is indented up to a bound, so that the output stays
    // proportional to the input; closing still follows every level.
    void deepNestingIndentsUpToTheBound()
    {
        const int depth = HTMLBeautifier::maxIndentLevel + 50;
        const QString html = repeated("<div>", depth) + "<br>" + repeated("</div>", depth) + "<p>after</p>";
        const QStringList result = HTMLBeautifier::format(html).text.split(u'\n');
        QCOMPARE(result.size(), 2 * depth + 2);
        QCOMPARE(result[10], QString(20, u' ') + "<div>");
        QCOMPARE(result[depth], QString(2 * HTMLBeautifier::maxIndentLevel, u' ') + "<br>");
        // The first end tag is at level depth - 1, which is still past the bound. Had counting
        // stopped at the bound, this line would be two blanks shorter.
        QCOMPARE(result[depth + 1], QString(2 * HTMLBeautifier::maxIndentLevel, u' ') + "</div>");
        QCOMPARE(result[2 * depth], "</div>");
        QCOMPARE(result.last(), "<p>after</p>");
    }

    // Many end tags of elements that are not open, under many open ones,
    // leave the open elements as they are.
    void unmatchedEndTagsUnderDeepNesting()
    {
        const QString html = repeated("<div>", 2000) + repeated("</span>", 2000) + "</div>x";
        const QStringList result = HTMLBeautifier::format(html).text.split(u'\n');
        const QString indent(2 * HTMLBeautifier::maxIndentLevel, u' ');
        QCOMPARE(result[2000], indent + "</span>");
        QCOMPARE(result[3999], indent + "</span>");
        QCOMPARE(result[4000], indent + "</div>");
        QCOMPARE(result.last(), indent + "x");
    }
};

// Q_OBJECT in a source file needs the moc output included below, after the class is complete.
MIVELO_TEST_MAIN(TestHTMLBeautifier)
#include "tst_HTMLBeautifier.moc"
