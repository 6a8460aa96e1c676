/*
 * Checks a store of site logins by driving it through its public calls and then looking at both
 * places it writes to. Passwords go to an in-memory secret store under a user@site key, while the
 * list of sites and user names goes to a JSON file in a temporary folder. The tests share one
 * fixture that is rebuilt before each of them, so none depends on what another saved. Switches on
 * the fake store make writes, reads or removals fail, and its counters show whether it was touched
 * at all.
 */
#include "browser/SavedLogins.h"
#include "support/Await.h"
#include "support/FakeSecretStore.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using TestSupport::FakeSecretStore;
using Login = SavedLogins::Login;

// The saved-logins store over a secret store in memory: site keys, saving
// and replacing, the password check, listing from the private index, and
// what failures of the secret store leave behind.
class TestSavedLogins : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_logins, which works on this very object: members are destroyed in reverse
    // order, so the store outlives its user.
    FakeSecretStore m_secrets;
    std::unique_ptr<SavedLogins> m_logins;

    // The one path shared by the store, through the callback given in init(), and by the tests
    // that read or overwrite the file directly.
    QString indexPath() const { return m_dir.filePath(QStringLiteral("Logins.json")); }

private slots:
    // Qt Test runs this before each test function and each data row. The folder lives as long as
    // the test object, so the index left by the previous test has to be deleted by hand; on the
    // first run there is none and the failed removal is ignored.
    void init()
    {
        m_secrets = FakeSecretStore();
        QFile::remove(indexPath());
        m_logins = std::make_unique<SavedLogins>(m_secrets, [this] { return indexPath(); });
    }

    void siteKey_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "example.com" << "example.com";
        QTest::newRow("www and capitals") << "WWW.Example.COM" << "example.com";
        QTest::newRow("only one www") << "www.www.example.com" << "www.example.com";
        QTest::newRow("www without dot") << "wwwexample.com" << "wwwexample.com";
        QTest::newRow("inner www") << "login.www.example.com" << "login.www.example.com";
    }
    void siteKey()
    {
        QFETCH(QString, host);
        QFETCH(QString, key);
        QCOMPARE(SavedLogins::siteKey(host), key);
    }

    void sameSite_data()
    {
        QTest::addColumn<QString>("frameHost");
        QTest::addColumn<bool>("mainFrame");
        // Optional, so that a page without a host (no value) and one with an empty host can be
        // told apart as input; a subframe is refused for both.
        QTest::addColumn<std::optional<QString>>("pageHost");
        QTest::addColumn<bool>("same");
        QTest::newRow("main frame, any page") << "a.example" << true << std::optional<QString>() << true;
        QTest::newRow("frame of the same host") << "a.example" << false << std::optional<QString>("a.example") << true;
        QTest::newRow("frame with www") << "www.a.example" << false << std::optional<QString>("A.example") << true;
        QTest::newRow("frame of another site") << "b.example" << false << std::optional<QString>("a.example") << false;
        QTest::newRow("subdomain is another site") << "login.a.example" << false << std::optional<QString>("a.example")
                                                   << false;
        QTest::newRow("page without host") << "a.example" << false << std::optional<QString>() << false;
        QTest::newRow("page with empty host") << "a.example" << false << std::optional<QString>("") << false;
    }
    void sameSite()
    {
        QFETCH(QString, frameHost);
        QFETCH(bool, mainFrame);
        QFETCH(std::optional<QString>, pageHost);
        QFETCH(bool, same);
        QCOMPARE(SavedLogins::sameSite(frameHost, mainFrame, pageHost), same);
    }

    void savingAgainReplacesThePassword()
    {
        QVERIFY(await(m_logins->save(QStringLiteral("www.Example.com"), QStringLiteral("anna"), QStringLiteral("uno"))));
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("due"))));
        // Both spellings of the host come down to the key example.com, so the second save
        // overwrites the first instead of adding an entry.
        QCOMPARE(m_secrets.secrets.size(), 1);
        QCOMPARE(m_secrets.secrets.value(QStringLiteral("anna@example.com")), QStringLiteral("due"));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m_logins->logins(), (QList<Login>{{"example.com", "anna"}}));
        // The answer has three states: true for the same password, false for a different one, no
        // value when no such login is saved.
        QCOMPARE(await(m_logins->compare(QStringLiteral("uno"), QStringLiteral("EXAMPLE.com"), QStringLiteral("anna"))),
                 std::optional<bool>(false));
        QCOMPARE(await(m_logins->compare(QStringLiteral("due"), QStringLiteral("www.example.com"),
                                         QStringLiteral("anna"))),
                 std::optional<bool>(true));
        QCOMPARE(await(m_logins->password(QStringLiteral("WWW.EXAMPLE.COM"), QStringLiteral("anna"))),
                 std::optional<QString>(QStringLiteral("due")));
        // User names are kept as written: another case is another login.
        QCOMPARE(await(m_logins->compare(QStringLiteral("due"), QStringLiteral("example.com"), QStringLiteral("Anna"))),
                 std::optional<bool>());
    }

    void passwordsKeepEveryCharacter()
    {
        // Quotes, a backslash, a line break, a closing tag, a non-ASCII letter and a character
        // that takes two UTF-16 units: whatever escaping or conversion lies on the way must give
        // them back unchanged.
        const QString password = QStringLiteral("p\"a'ss\\w\u00F6rd \U0001F511\n</script>");
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), password)));
        QCOMPARE(await(m_logins->password(QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<QString>(password));
        QCOMPARE(await(m_logins->compare(password, QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<bool>(true));
        // One character less must already differ, so a matching beginning is not enough.
        QCOMPARE(await(m_logins->compare(password.chopped(1), QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<bool>(false));
    }

    void listsAreSortedByHostThenUser()
    {
        for (const auto &[host, user] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"b.example", "zeta"}, {"a.example", "mario"}, {"b.example", "Zeta"}, {"b.example", "alfa"}}) {
            QVERIFY(await(m_logins->save(QString::fromUtf8(host), QString::fromUtf8(user), QStringLiteral("x"))));
        }
        // User names sort by character code, not alphabetically: "Zeta" comes before "alfa"
        // because capital Z (0x5A) is lower than small a (0x61).
        QCOMPARE(m_logins->logins(), (QList<Login>{{"a.example", "mario"},
                                                   {"b.example", "Zeta"},
                                                   {"b.example", "alfa"},
                                                   {"b.example", "zeta"}}));
        QCOMPARE(m_logins->logins(QStringLiteral("WWW.B.example")),
                 (QList<Login>{{"b.example", "Zeta"}, {"b.example", "alfa"}, {"b.example", "zeta"}}));
        QCOMPARE(m_logins->logins(QStringLiteral("c.example")), QList<Login>());
    }

    void aFailedUpdateKeepsTheOldPassword()
    {
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("vecchia"))));
        m_secrets.failWrites = true;
        QVERIFY(!await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("nuova"))));
        // An update that removed the old secret before writing the new one would lose both when
        // the write fails.
        QCOMPARE(m_secrets.removes, 0);
        QCOMPARE(await(m_logins->password(QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<QString>(QStringLiteral("vecchia")));
        QCOMPARE(m_logins->logins(), (QList<Login>{{"example.com", "anna"}}));
        // A first save that fails lists nothing.
        QVERIFY(!await(m_logins->save(QStringLiteral("other.example"), QStringLiteral("bruno"), QStringLiteral("x"))));
        QCOMPARE(m_logins->logins(QStringLiteral("other.example")), QList<Login>());
    }

    void comparingAnUnsavedSiteReadsNoSecret()
    {
        QCOMPARE(await(m_logins->compare(QStringLiteral("x"), QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<bool>());
        // The login is not in the index, and that alone settles the answer without asking the
        // secret store.
        QCOMPARE(m_secrets.reads, 0);
        // A secret store that cannot be read counts as nothing saved.
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"))));
        // The login stays listed in the index here, so the missing answers below come from the
        // failed read.
        m_secrets.failReads = true;
        QCOMPARE(await(m_logins->compare(QStringLiteral("x"), QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<bool>());
        QCOMPARE(await(m_logins->password(QStringLiteral("example.com"), QStringLiteral("anna"))),
                 std::optional<QString>());
    }

    void removingForgetsTheLoginOnlyWhenTheSecretIsGone()
    {
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"))));
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("bruno"), QStringLiteral("y"))));
        m_secrets.failRemoves = true;
        QVERIFY(!await(m_logins->remove(QStringLiteral("example.com"), QStringLiteral("anna"))));
        // With the secret still stored, dropping the entry would leave a password that no list
        // shows.
        QCOMPARE(m_logins->logins().size(), 2);
        m_secrets.failRemoves = false;
        QVERIFY(await(m_logins->remove(QStringLiteral("www.example.com"), QStringLiteral("anna"))));
        QCOMPARE(m_logins->logins(), (QList<Login>{{"example.com", "bruno"}}));
        QVERIFY(!m_secrets.secrets.contains(QStringLiteral("anna@example.com")));
        // A secret removed elsewhere still leaves the list.
        m_secrets.secrets.clear();
        // A secret that is already missing counts as removed, unlike the failed removal above;
        // otherwise the entry could never be cleared.
        QVERIFY(await(m_logins->remove(QStringLiteral("example.com"), QStringLiteral("bruno"))));
        QCOMPARE(m_logins->logins(), QList<Login>());
    }

    void theIndexIsPrivateAndHoldsNoPassword()
    {
        QVERIFY(await(m_logins->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("segreta"))));
        // An exact match, so one extra bit for group or others fails the test. Qt reports the
        // file's owner and the current user separately, hence both pairs.
        QCOMPARE(QFile::permissions(indexPath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        const QByteArray index = TestSupport::readFile(indexPath());
        // Finding the user name shows that the index holds readable text, which gives the search
        // for the password below its meaning.
        QVERIFY(index.contains("anna"));
        QVERIFY(!index.contains("segreta"));
    }

    void aDamagedIndexListsWhatItCan()
    {
        TestSupport::writeFile(indexPath(), "{not json");
        QCOMPARE(m_logins->logins(), QList<Login>());
        // Of the five elements, one has a number as host, one is a bare string, one has an empty
        // host and one repeats the first, which leaves a single login. The same store object
        // listed nothing a moment ago, so the list has to follow the file as it changes.
        TestSupport::writeFile(indexPath(), R"([{"host":"a.example","username":"x"},{"host":3},"y",)"
                                            R"({"host":"","username":"z"},{"host":"a.example","username":"x"}])");
        QCOMPARE(m_logins->logins(), (QList<Login>{{"a.example", "x"}}));
    }

    void aHostThatCannotBeASiteIsNotSaved()
    {
        QVERIFY(!await(m_logins->save(QString(), QStringLiteral("anna"), QStringLiteral("x"))));
        QVERIFY(!await(m_logins->save(QStringLiteral("a@b.example"), QStringLiteral("anna"), QStringLiteral("x"))));
        // The refusal comes before the secret store is written to, so no orphaned password is left
        // there.
        QCOMPARE(m_secrets.writes, 0);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated meta-object code has to be included
// after the class definition.
MIVELO_TEST_MAIN(TestSavedLogins)
#include "tst_SavedLogins.moc"
