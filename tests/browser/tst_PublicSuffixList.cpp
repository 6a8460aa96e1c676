/*
 * Checks where PublicSuffixList draws the line between sites, with a table of host pairs run
 * through sameSite() and direct calls to site() and isPublicSuffix().
 */
#include "browser/PublicSuffixList.h"
#include "support/TestMain.h"

// Where a site ends, for the passkey reports of frames and the cookies of
// the engine.
class TestPublicSuffixList : public QObject
{
    Q_OBJECT

private slots:
    void sameSite_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("subdomain") << "login.example.com" << "www.example.com" << true;
        QTest::newRow("case") << "WWW.Example.COM" << "example.com" << true;
        QTest::newRow("two-label suffix") << "shop.example.co.uk" << "example.co.uk" << true;
        // The last two labels agree, but co.uk is itself a suffix, so the label before it decides.
        QTest::newRow("siblings under a suffix") << "example.co.uk" << "other.co.uk" << false;
        QTest::newRow("hosted pages") << "alice.github.io" << "bob.github.io" << false;
        QTest::newRow("other site") << "example.com" << "example.org" << false;
        QTest::newRow("same address") << "127.0.0.1" << "127.0.0.1" << true;
        QTest::newRow("addresses") << "127.0.0.1" << "127.0.0.2" << false;
        QTest::newRow("name and address") << "localhost" << "127.0.0.1" << false;
        // Equal strings are not enough: without a host there is no site to share.
        QTest::newRow("empty") << "" << "" << false;
    }

    void sameSite()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(PublicSuffixList::sameSite(a, b), same);
        // Swapped, because the answer must not depend on which host comes first.
        QCOMPARE(PublicSuffixList::sameSite(b, a), same);
    }

    void sites()
    {
        QCOMPARE(PublicSuffixList::site("a.b.example.co.uk"), QString("example.co.uk"));
        // A bare suffix has no label before it to add, so it comes back unchanged, not empty.
        QCOMPARE(PublicSuffixList::site("co.uk"), QString("co.uk"));
        QCOMPARE(PublicSuffixList::site("192.168.1.10"), QString("192.168.1.10"));
        QVERIFY(PublicSuffixList::isPublicSuffix("github.io"));
        QVERIFY(!PublicSuffixList::isPublicSuffix("example.com"));
    }
};

MIVELO_TEST_MAIN(TestPublicSuffixList)
#include "tst_PublicSuffixList.moc"
