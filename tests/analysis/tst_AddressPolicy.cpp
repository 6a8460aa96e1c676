/*
 * Pins down which addresses an analysis may contact. Tables of literal numbers go straight to the
 * local-address check, then whole URLs go to the policies built on it, first without a proxy and
 * then with one. A last test covers how the address of a page decides whether that page may name
 * local addresses. The URL verdicts and the policy for a page arrive asynchronously, so the tests
 * await them. The proxy setting is state shared through the user defaults, and has to be written
 * before a policy is asked and removed afterwards.
 */
#include "analysis/AddressPolicy.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QHostInfo>
#include <QScopeGuard>
#include <QTest>

using TestSupport::await;

// Qt Test finds the slots by name through the meta-object and runs a test once per row of the slot
// with the same name plus _data, so the two must be renamed together. With the class declared in a
// .cpp, the .moc include at the end supplies that meta-object code.
class TestAddressPolicy : public QObject
{
    Q_OBJECT

private slots:
    void localAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");

        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("loopback range") << "127.8.9.10" << true;
        QTest::newRow("unspecified") << "0.0.0.0" << true;
        QTest::newRow("10/8") << "10.1.2.3" << true;
        QTest::newRow("172.16/12 low") << "172.16.0.1" << true;
        QTest::newRow("172.16/12 high") << "172.31.255.254" << true;
        QTest::newRow("172.32 is public") << "172.32.0.1" << false;
        QTest::newRow("192.168/16") << "192.168.1.1" << true;
        QTest::newRow("link-local") << "169.254.169.254" << true;
        QTest::newRow("shared address space") << "100.64.0.1" << true;
        QTest::newRow("public") << "93.184.216.34" << false;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("IPv6 unspecified") << "::" << true;
        QTest::newRow("IPv6 link-local") << "fe80::1" << true;
        QTest::newRow("IPv6 unique local") << "fd12:3456::1" << true;
        QTest::newRow("IPv6 site local") << "fec0::1" << true;
        QTest::newRow("IPv4 mapped loopback") << "::ffff:127.0.0.1" << true;
        QTest::newRow("IPv4 mapped private") << "::ffff:192.168.0.10" << true;
        QTest::newRow("IPv4 mapped public") << "::ffff:93.184.216.34" << false;
        QTest::newRow("IPv4 compatible private") << "::10.0.0.1" << true;
        QTest::newRow("IPv6 public") << "2a00:1450:4001::1" << false;
    }

    void localAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        const QHostAddress host(address);
        // Text that does not parse gives a null address; stopping here keeps a mistyped row from
        // testing something other than what it names.
        QVERIFY(!host.isNull());
        QCOMPARE(AddressPolicy::isLocalAddress(host), local);
    }

    void permits_data()
    {
        QTest::addColumn<QString>("address");
        // QFETCH declares a variable with the column's name, and "public" is a keyword, hence the
        // underscore.
        QTest::addColumn<bool>("public_"); // publicOnly()
        QTest::addColumn<bool>("any");      // anyWebAddress()

        QTest::newRow("public number") << "https://93.184.216.34/a.mp4" << true << true;
        QTest::newRow("loopback number") << "http://127.0.0.1:8080/a.mp4" << false << true;
        QTest::newRow("router") << "http://192.168.1.1/" << false << true;
        QTest::newRow("cloud metadata") << "http://169.254.169.254/latest" << false << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:80/" << false << true;
        QTest::newRow("mapped loopback") << "http://[::ffff:127.0.0.1]/" << false << true;
        QTest::newRow("localhost") << "http://localhost:631/" << false << true;
        // Names under localhost count as local too, even with the trailing dot of a fully
        // qualified name.
        QTest::newRow("below localhost") << "http://printer.localhost./" << false << true;
        // Neither policy lets through a scheme other than http or https, whatever the host; a web
        // address with an empty host is refused by both as well.
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("ftp") << "ftp://93.184.216.34/a.mp4" << false << false;
        QTest::newRow("data") << "data:text/html,x" << false << false;
        QTest::newRow("no host") << "http:///a" << false << false;
        // Names that do not resolve are never reached from a public page.
        QTest::newRow("unresolvable name") << "https://nowhere.invalid/a.mp4" << false << true;
    }

    void permits()
    {
        QFETCH(QString, address);
        QFETCH(bool, public_);
        QFETCH(bool, any);
        const QUrl url(address);
        QCOMPARE(await(AddressPolicy::publicOnly().permits(url)), public_);
        QCOMPARE(await(AddressPolicy::anyWebAddress().permits(url)), any);
    }

    // With the analysis going through a proxy, a host name this computer
    // cannot resolve is the proxy's to resolve, and is not refused for it
    // (a name behind Tor, or of an office network). A name that resolves
    // here to a local number, numbers and local names are judged as
    // without a proxy.
    void namesUnderAProxy_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("public_"); // publicOnly()
        // The address is judged twice, as a target and as a page; in these rows a permitted target
        // is a page without local access, and the reverse.
        QTest::addColumn<bool>("localPage"); // forPage(): allows local addresses
        const QString http = QStringLiteral("http://127.0.0.1:3128");
        const QString socks = QStringLiteral("socks5h://127.0.0.1:9050");
        QTest::newRow("http, a name") << http << "https://nowhere.invalid/a.mp4" << true << false;
        QTest::newRow("socks5h, a name") << socks << "https://sito.onion/a.mp4" << true << false;
        QTest::newRow("socks5h, localhost") << socks << "http://localhost:631/" << false << true;
        QTest::newRow("socks5h, a router") << socks << "http://192.168.1.1/" << false << true;
        // The machine's own name resolves here to one of its numbers.
        const QString machine = QStringLiteral("http://%1/").arg(QHostInfo::localHostName());
        QTest::newRow("http, this computer's name") << http << machine << false << true;
        QTest::newRow("socks5h, a public number") << socks << "https://93.184.216.34/a.mp4" << true << false;
        QTest::newRow("refused, a name") << "https://127.0.0.1:3128" << "https://nowhere.invalid/a.mp4" << true
                                         << false;
    }

    void namesUnderAProxy()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, address);
        QFETCH(bool, public_);
        QFETCH(bool, localPage);
        const QUrl url(address);
        // QUrl lowercases the host, so the computer's name must be lowercased too or the two might
        // not match. The skip comes before the setting is written, leaving nothing to undo.
        if (url.host() == QHostInfo::localHostName().toLower()) {
            const QList<QHostAddress> numbers = QHostInfo::fromName(url.host()).addresses();
            if (numbers.isEmpty())
                QSKIP("this computer's name does not resolve here");
        }
        UserDefaults::standard().setString(SettingsKey::proxy, proxy);
        // A failing QCOMPARE returns at once, so the removal sits in a guard; otherwise the proxy
        // would leak into the next rows and into pagePolicy.
        const auto restore = qScopeGuard([] { UserDefaults::standard().remove(SettingsKey::proxy); });
        QCOMPARE(await(AddressPolicy::publicOnly().permits(url)), public_);
        QCOMPARE(await(AddressPolicy::forPage(url)).allowsLocalAddresses(), localPage);
    }

    void pagePolicy()
    {
        // A page on this computer may name anything on it; a page elsewhere may not.
        QVERIFY(await(AddressPolicy::forPage(QUrl(QStringLiteral("http://127.0.0.1:8000/p")))).allowsLocalAddresses());
        QVERIFY(await(AddressPolicy::forPage(QUrl(QStringLiteral("http://localhost/p")))).allowsLocalAddresses());
        // A page on another machine of a private network gets local access as well, not just one
        // on this computer.
        QVERIFY(await(AddressPolicy::forPage(QUrl(QStringLiteral("http://10.0.0.5/p")))).allowsLocalAddresses());
        QVERIFY(!await(AddressPolicy::forPage(QUrl(QStringLiteral("https://93.184.216.34/p")))).allowsLocalAddresses());
        // A page host that does not resolve is treated as being elsewhere, so a failed lookup
        // never grants local access.
        QVERIFY(!await(AddressPolicy::forPage(QUrl(QStringLiteral("https://nowhere.invalid/p")))).allowsLocalAddresses());
    }
};

MIVELO_TEST_MAIN(TestAddressPolicy)
#include "tst_AddressPolicy.moc"
