#include "browser/BrowserModel.h"
#include "support/TestMain.h"

// What a browser window loads for what the user typed in its address field.
class TestAddressEntry : public QObject
{
    Q_OBJECT

private slots:
    void navigationAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // null: nothing is loaded

        QTest::newRow("empty") << "" << QString();
        QTest::newRow("spaces and line breaks") << "  \n\t " << QString();
        QTest::newRow("address trimmed") << "  http://127.0.0.1:8080/a.html\n" << "http://127.0.0.1:8080/a.html";
        QTest::newRow("host with path and query") << "example.com/a?b=1&c=%20" << "https://example.com/a?b=1&c=%20";
        QTest::newRow("other scheme as typed") << "ftp://example.com/x" << "ftp://example.com/x";
        QTest::newRow("word searches") << "gatti" << "https://duckduckgo.com/?q=gatti";
        // The plus must be escaped, or the search page would read it as a space.
        QTest::newRow("plus and space") << "a+b c" << "https://duckduckgo.com/?q=a%2Bb%20c";
        QTest::newRow("dot and space search") << "vai a example.com" << "https://duckduckgo.com/?q=vai%20a%20example.com";
        // Without a dot the name is not taken for a host, even with a port.
        QTest::newRow("local name with port searches") << "localhost:8080" << "https://duckduckgo.com/?q=localhost%3A8080";
        QTest::newRow("ampersand stays in the query") << "tom&jerry" << "https://duckduckgo.com/?q=tom%26jerry";
        QTest::newRow("accented word") << "città" << "https://duckduckgo.com/?q=citt%C3%A0";
        // The scheme marks it as an address, so it is refused and not searched for.
        QTest::newRow("address that does not parse") << "http://exa mple.com/" << QString();
    }

    void navigationAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        const std::optional<QUrl> url = BrowserModel::navigationAddress(typed);
        QCOMPARE(url.has_value(), !address.isNull());
        // Fully encoded, so that %20 and %2B are compared as they would be sent.
        if (url)
            QCOMPARE(url->toString(QUrl::FullyEncoded), address);
    }
};

MIVELO_TEST_MAIN(TestAddressEntry)
#include "tst_AddressEntry.moc"
