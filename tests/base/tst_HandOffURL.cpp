#include "app/AppModel.h"
#include "base/HandOffURL.h"
#include "support/TestMain.h"

class TestHandOffURL : public QObject
{
    Q_OBJECT

private slots:
    // Every page address comes back, in the application, exactly as written.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("query and ampersand") << QStringLiteral("http://127.0.0.1:8000/v.mp4?a=1&b=2");
        QTest::newRow("equals and hash") << QStringLiteral("https://example.test/p?x==y#frag=1&z");
        QTest::newRow("spaces") << QStringLiteral("https://example.test/a b/c d?q=e f");
        QTest::newRow("non-ASCII") << QStringLiteral("https://esempio.test/perché/città?q=über✓");
        QTest::newRow("IDN host") << QStringLiteral("https://bücher.example/x");
        QTest::newRow("escapes kept") << QStringLiteral("https://example.test/a%20b?q=%26%3D%25");
        QTest::newRow("escaped space is not a space") << QStringLiteral("https://example.test/%20");
        QTest::newRow("percent alone") << QStringLiteral("https://example.test/100%?x=5%");
        QTest::newRow("plus") << QStringLiteral("https://example.test/a+b?q=c+d");
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://Example.TEST/Path");
        QTest::newRow("user and port") << QStringLiteral("https://user:pass@example.test:8443/x");
        QTest::newRow("brackets and quotes") << QStringLiteral("https://example.test/p?a[0]='x'&b=\"y\"");
        QTest::newRow("nested link") << QStringLiteral("https://example.test/?next=mivelo://download?url=x");
        QTest::newRow("IPv6") << QStringLiteral("http://[::1]:8080/v");
        QTest::newRow("long") << (QStringLiteral("https://example.test/?q=") + QString(4000, u'x'));
    }

    void roundTrip()
    {
        QFETCH(QString, page);
        for (const HandOffURL::Host host : {HandOffURL::Host::download, HandOffURL::Host::browse}) {
            const std::optional<QString> link = HandOffURL::make(host, page);
            QVERIFY(link);
            QVERIFY(link->startsWith(host == HandOffURL::Host::browse ? QStringLiteral("mivelo://browse?url=")
                                                                      : QStringLiteral("mivelo://download?url=")));
            // One item only, nothing beyond it.
            QVERIFY(!link->contains(u'#'));
            QCOMPARE(link->count(u'&'), 0);
            QCOMPARE(AppModel::normalizedAddress(*link), std::optional<QString>(page));
            // The URL form holds the same text.
            const std::optional<QUrl> url = HandOffURL::makeURL(host, page);
            QVERIFY(url);
            QCOMPARE(AppModel::normalizedAddress(url->toString(QUrl::FullyEncoded)), std::optional<QString>(page));
        }
    }

    void onlyWebAddressesAreHandedOver_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("relative") << QStringLiteral("/watch?v=1");
        QTest::newRow("no host") << QStringLiteral("https:///x");
        QTest::newRow("mail") << QStringLiteral("mailto:a@b.test");
        QTest::newRow("ftp") << QStringLiteral("ftp://example.test/a");
        QTest::newRow("empty") << QString();
    }

    void onlyWebAddressesAreHandedOver()
    {
        QFETCH(QString, address);
        QVERIFY(!HandOffURL::make(HandOffURL::Host::download, address));
        QVERIFY(!HandOffURL::makeURL(HandOffURL::Host::browse, address));
    }

    void theDocumentedForm()
    {
        QCOMPARE(HandOffURL::make(HandOffURL::Host::download, QStringLiteral("http://127.0.0.1:8000/v.mp4?a=1&b=2")),
                 std::optional<QString>(
                     QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2")));
    }
};

MIVELO_TEST_MAIN(TestHandOffURL)
#include "tst_HandOffURL.moc"
