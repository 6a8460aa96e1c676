/*
 * Checks how QuickAdd turns typed or pasted text into an address to download, or into nothing:
 * links inside sentences, bare hosts, stray white space and the app's own mivelo scheme.
 */
#include "app/add_sheet/QuickAdd.h"
#include "support/TestMain.h"

#include <QTest>

class TestQuickAdd : public QObject
{
    Q_OBJECT

private slots:
    void resolvedURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none

        QTest::newRow("an address") << "https://example.test/v?id=1" << "https://example.test/v?id=1";
        QTest::newRow("the first link of a sentence")
            << "guarda https://a.test/1 e anche https://b.test/2" << "https://a.test/1";
        QTest::newRow("a host and a path") << "example.test/video/42" << "https://example.test/video/42";
        QTest::newRow("spaces around") << "  \n example.test/v \t" << "https://example.test/v";
        // The dot in "video.mp4" is not enough: once trimmed, the text still has spaces inside and
        // holds no link, so no host is read from it.
        QTest::newRow("words with a space and no link") << "il mio video.mp4 preferito" << "";
        QTest::newRow("no dot") << "localhost" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a mivelo link is unwrapped")
            << "mivelo://download?url=https%3A%2F%2Fexample.test%2Fv" << "https://example.test/v";
        QTest::newRow("a bare host") << "example.test" << "https://example.test";
    }

    void resolvedURL()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = QuickAdd::resolvedURL(text);
        // A null QString equals an empty one, so rows expecting "" match when no address is found.
        QCOMPARE(url ? url->toString() : QString(), expected);
    }
};

MIVELO_TEST_MAIN(TestQuickAdd)
#include "tst_QuickAdd.moc"
