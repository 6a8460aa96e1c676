/*
 * Fixes how release notes in a small Markdown dialect are cut into typed lines: headings, list
 * items and plain text. A table pairs each input with its expected lines, and one test compares
 * the whole list, so a wrong kind, text, order or number of lines fails. Blank lines leave no
 * entry.
 */
#include "app/updates/ReleaseNotes.h"
#include "support/TestMain.h"

#include <QTest>

using Line = ReleaseNotes::Line;
using Kind = ReleaseNotes::Line::Kind;
Q_DECLARE_METATYPE(QList<ReleaseNotes::Line>)

class TestReleaseNotes : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QList<Line>>("lines");
        QTest::newRow("heading") << "# Novità" << QList<Line>{{Kind::heading, "Novità"}};
        QTest::newRow("deeper heading") << "##   Correzioni   " << QList<Line>{{Kind::heading, "Correzioni"}};
        QTest::newRow("only hashes") << "###" << QList<Line>{{Kind::heading, ""}};
        QTest::newRow("dash item") << "- Veloce" << QList<Line>{{Kind::item, "Veloce"}};
        QTest::newRow("star item") << "* Veloce" << QList<Line>{{Kind::item, "Veloce"}};
        // Only one space belongs to the marker: of the three after the dash, two stay in the text.
        QTest::newRow("item keeps inner spaces") << "-   Veloce" << QList<Line>{{Kind::item, "  Veloce"}};
        QTest::newRow("dash without space") << "-Veloce" << QList<Line>{{Kind::text, "-Veloce"}};
        QTest::newRow("blank lines") << "\n   \n\t\n" << QList<Line>{};
        QTest::newRow("indented text") << "    testo  " << QList<Line>{{Kind::text, "testo"}};
        // Seven breaks separate eight letters, with CR LF leaving no extra line. The literal is
        // split before "d" and "e" because a hex escape takes in every hex digit that follows it.
        QTest::newRow("every break")
            << QStringLiteral("a\r\nb\rc\x0b" "d\x0c" "e\u0085f\u2028g\u2029h")
            << QList<Line>{{Kind::text, "a"}, {Kind::text, "b"}, {Kind::text, "c"}, {Kind::text, "d"},
                           {Kind::text, "e"}, {Kind::text, "f"}, {Kind::text, "g"}, {Kind::text, "h"}};
        QTest::newRow("no-break space trimmed") << QStringLiteral("\u00a0testo\u2003") << QList<Line>{{Kind::text, "testo"}};
        QTest::newRow("empty") << "" << QList<Line>{};
    }
    void lines()
    {
        QFETCH(QString, notes);
        QFETCH(QList<Line>, lines);
        QCOMPARE(ReleaseNotes::lines(notes), lines);
    }
};

MIVELO_TEST_MAIN(TestReleaseNotes)
#include "tst_ReleaseNotes.moc"
