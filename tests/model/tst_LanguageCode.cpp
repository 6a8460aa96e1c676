#include "model/LanguageCode.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QTest>

// Language codes as streams and settings write them, compared as one.
class TestLanguageCode : public QObject
{
    Q_OBJECT

private slots:
    // The tag FFmpeg writes: ISO 639-2/T, as the engine writes it.
    void isoTag_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tag"); // null: none
        QTest::newRow("two letters") << QStringLiteral("it") << QStringLiteral("ita");
        QTest::newRow("with a region") << QStringLiteral("it-IT") << QStringLiteral("ita");
        QTest::newRow("with an underscore") << QStringLiteral("pt_BR") << QStringLiteral("por");
        QTest::newRow("upper case") << QStringLiteral(" EN ") << QStringLiteral("eng");
        QTest::newRow("German, terminology code") << QStringLiteral("de") << QStringLiteral("deu");
        QTest::newRow("bibliographic code") << QStringLiteral("ger") << QStringLiteral("deu");
        QTest::newRow("three letters") << QStringLiteral("ita") << QStringLiteral("ita");
        QTest::newRow("three letters the locale does not know") << QStringLiteral("qaa") << QStringLiteral("qaa");
        QTest::newRow("an old code") << QStringLiteral("iw") << QStringLiteral("heb");
        QTest::newRow("two letters of no language") << QStringLiteral("qq") << QString();
        QTest::newRow("a name") << QStringLiteral("Italiano") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("not letters") << QStringLiteral("i1") << QString();
        QTest::newRow("an argument") << QStringLiteral("-y") << QString();
        QTest::newRow("a second tag") << QStringLiteral("it title=x") << QString();
    }

    void isoTag()
    {
        QFETCH(QString, code);
        QFETCH(QString, tag);
        QCOMPARE(LanguageCode::isoTag(code), TestSupport::optionalText(tag));
    }

    void matches_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("matches");
        const auto row = [](const char *name, const char *stream, const char *wanted, bool matches) {
            QTest::newRow(name) << QString::fromUtf8(stream) << QString::fromUtf8(wanted) << matches;
        };
        row("the same two letters", "de", "de", true);
        row("letter case", "DE", "de", true);
        row("three letters in the stream", "deu", "de", true);
        row("the bibliographic code in the stream", "ger", "de", true);
        row("three letters asked for", "de", "deu", true);
        row("the bibliographic code asked for", "de-AT", "ger", true);
        row("both three letters, of two kinds", "ger", "deu", true);
        row("any region of a language asked without one", "de-AT", "de", true);
        row("an underscore for the region", "pt_BR", "pt", true);
        row("the region asked for", "de-AT", "de-AT", true);
        row("the region asked for, three letters in the stream", "deu-AT", "de-at", true);
        row("a longer tag of the region asked for", "de-AT-1996", "de-AT", true);
        row("another region", "de-DE", "de-AT", false);
        row("no region where one is asked for", "de", "de-AT", false);
        row("another language", "en", "de", false);
        row("a language whose code begins alike", "den", "de", false);
        row("three unknown letters, the same", "qaa", "qaa", true);
        row("two unknown letters, the same", "qq", "qq", true);
        row("no language in the stream", "", "de", false);
        row("nothing asked for", "de", "", false);
    }

    void matches()
    {
        QFETCH(QString, stream);
        QFETCH(QString, wanted);
        QFETCH(bool, matches);
        QCOMPARE(LanguageCode::matches(stream, wanted), matches);
    }

    void spellings_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("spellings");
        QTest::newRow("two letters") << QStringLiteral("de")
                                     << QStringList{QStringLiteral("de"), QStringLiteral("deu"), QStringLiteral("ger")};
        QTest::newRow("the older three letters")
            << QStringLiteral("ger") << QStringList{QStringLiteral("ger"), QStringLiteral("deu"), QStringLiteral("de")};
        QTest::newRow("one three-letter code only")
            << QStringLiteral("it") << QStringList{QStringLiteral("it"), QStringLiteral("ita")};
        QTest::newRow("with a region") << QStringLiteral("pt-BR")
                                       << QStringList{QStringLiteral("pt-BR"), QStringLiteral("por-BR")};
        QTest::newRow("upper case, kept first")
            << QStringLiteral("EN") << QStringList{QStringLiteral("EN"), QStringLiteral("eng")};
        QTest::newRow("three letters the locale does not know")
            << QStringLiteral("qaa") << QStringList{QStringLiteral("qaa")};
        QTest::newRow("no language") << QStringLiteral("xx") << QStringList{QStringLiteral("xx")};
    }

    void spellings()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, spellings);
        QCOMPARE(LanguageCode::spellings(code), spellings);
    }
};

MIVELO_TEST_MAIN(TestLanguageCode)
#include "tst_LanguageCode.moc"
