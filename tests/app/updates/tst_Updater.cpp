/*
 * Follows an update from a signed feed to the replaced program file, using keys made during the
 * run and a local HTTPS server. serveFeed() publishes three things that belong together: the
 * program file, a feed that carries the file's signature, and a separate signature over the bytes
 * of the feed. A test then configures an Updater, as build 33 unless it changes that, and watches
 * its signals, opened addresses and notifications as well as the server's log. init() renews the
 * folder, the store and the server before each test, while the certificate is installed once.
 */
#include "app/updates/Updater.h"
#include "base/Ed25519Signature.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/RecordingNotifications.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <openssl/evp.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// A key pair made for the test run.
class SigningKey
{
public:
    // The key returned by OpenSSL belongs to the caller, so the unique_ptr takes it together with
    // its matching free function. Each object makes a new pair, so a temporary SigningKey() serves
    // as a key that doesn't match m_key.
    SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QByteArray publicKey() const
    {
        // A raw Ed25519 public key has 32 bytes. size goes in as the room in the buffer and comes
        // back as the number of bytes written.
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }

    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL refuses
        // a separate digest for it.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        QByteArray signature(64, '\0');
        size_t size = 64;
        // Ed25519 signs in a single call and has no update step in OpenSSL, so the whole message
        // is passed at once. The signature is 64 bytes long, which the buffer has to hold.
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

QByteArray flipped(QByteArray bytes, qsizetype at)
{
    // Toggling the lowest bit changes the byte whatever its value and keeps the length. bytes is
    // the function's own copy, so the caller's data stays as it was; at has to lie inside it.
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

QByteArray appcastItem(qint64 build, const QString &version, const QString &artefact, const QByteArray &signature,
                       qint64 length, const QString &link = {})
{
    // Markers are filled by number, not by position: %5 is the link behind the title and %6 the
    // length. The three texts go in with one call, so percent signs in one can't be taken for the
    // marker of another. An empty link leaves out the whole element.
    return QStringLiteral("<item><title>Mivelo %1</title>%5\n"
"<sparkle:version>%2</sparkle:version><sparkle:shortVersionString>%1</sparkle:shortVersionString>\n"
"<description>Novità &amp; correzioni</description>\n"
"<enclosure url=\"%3\" length=\"%6\" type=\"application/octet-stream\" sparkle:edSignature=\"%4\"/></item>")
        .arg(version)
        .arg(build)
        .arg(artefact, QString::fromLatin1(signature.toBase64()),
             link.isEmpty() ? QString() : QStringLiteral("<link>%1</link>").arg(link))
        .arg(length)
        .toUtf8();
}

QByteArray appcast(const QByteArray &items)
{
    // The items use the sparkle prefix, so it has to be declared on an element around them; XML
    // readers that handle namespaces reject an undeclared one.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
"<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Mivelo</title>"
           + items + "</channel></rss>";
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

    TestSupport::TestCertificate m_certificate;
    SigningKey m_key;
    // 26 bytes repeated 100 times give 2600, so offset 300, which artefactInstall() flips, lies
    // inside.
    QByteArray m_artefact = QByteArray("#!/bin/sh\necho new mivelo\n").repeated(100);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<TestHttpServer> m_server;
    // Collects what the openURL callback is handed, so a test can compare addresses without
    // opening a browser.
    QList<QUrl> m_opened;

    // installedFile selects the way of updating: empty means a build managed by packages, which
    // opens the release page, and a path means a file to be replaced. The store is passed as a
    // bare pointer and stays owned by the fixture, so the updaters, which are local to the tests,
    // must be gone before init() replaces it.
    Updater::Configuration configuration(const QString &installedFile = {})
    {
        Updater::Configuration configuration;
        configuration.feedAddress = m_server->urlText(QStringLiteral("/app/feed.xml"));
        configuration.publicKey = QString::fromLatin1(m_key.publicKey().toBase64());
        configuration.build = 33;
        configuration.installedFile = installedFile;
        configuration.releasePage = QStringLiteral("https://example.org/releases");
        configuration.defaults = m_defaults.get();
        configuration.openURL = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        // Reports the program as inactive, the state in which backgroundChecks() expects a
        // notification.
        configuration.isActive = [] { return false; };
        return configuration;
    }

    // Serves a feed (signed unless told otherwise) offering build 34.
    QByteArray serveFeed(const QByteArray &artefact, const QByteArray &artefactSignature, bool signFeed = true)
    {
        m_server->route(QStringLiteral("/files/Mivelo-1.2.AppImage"), HttpResponse::bytes(artefact));
        // The length comes from m_artefact, not from the bytes served. A flipped copy has the same
        // size, so it differs from the feed's entry in its content alone.
        const QByteArray feed = appcast(appcastItem(34, QStringLiteral("1.2"),
                                                    m_server->urlText(QStringLiteral("/files/Mivelo-1.2.AppImage")),
                                                    artefactSignature, m_artefact.size()));
        m_server->route(QStringLiteral("/app/feed.xml"), HttpResponse::bytes(feed, "application/rss+xml"));
        // The signature covers the exact bytes served and travels as base64. Without signFeed, 64
        // letters take its place: the right length, but no signature of this feed.
        m_server->route(QStringLiteral("/app/feed.xml.sig"),
                        HttpResponse::text(QString::fromLatin1((signFeed ? m_key.sign(feed) : QByteArray(64, 'x')).toBase64())));
        return feed;
    }

private slots:
    void initTestCase()
    {
        m_certificate = TestSupport::TestCertificate::make();
        m_certificate.trustInThisProcess();
    }

    void init()
    {
        // The store's file lies in this folder, so the folder is made first. Replacing the old
        // QTemporaryDir also deletes the previous test's files.
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")));
        m_server = std::make_unique<TestHttpServer>(m_certificate.serverConfiguration());
        m_opened.clear();
    }

    void signatures()
    {
        const QByteArray message = "mivelo";
        const QByteArray signature = m_key.sign(message);
        QVERIFY(Ed25519Signature::verify(m_key.publicKey(), message, signature));
        QVERIFY(!Ed25519Signature::verify(m_key.publicKey(), "mivelO", signature));
        QVERIFY(!Ed25519Signature::verify(m_key.publicKey(), message, flipped(signature, 10)));
        QVERIFY(!Ed25519Signature::verify(SigningKey().publicKey(), message, signature));
        // Inputs one byte short, 31 of 32 for the key here and 63 of 64 for the signature below,
        // have to be refused by their length.
        QVERIFY(!Ed25519Signature::verify(m_key.publicKey().left(31), message, signature));
        QVERIFY(!Ed25519Signature::verify(m_key.publicKey(), message, signature.left(63)));
        // White space around the text is tolerated, as in a signature file that ends with a line
        // break. 64 is the decoded length expected, and a failure comes back as an empty array.
        QCOMPARE(Ed25519Signature::decodeBase64(" " + signature.toBase64() + "\n", 64), signature);
        QVERIFY(Ed25519Signature::decodeBase64("not base64!", 64).isEmpty());
    }

    // The controller exists only for an https feed with a valid key.
    void controller_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("validKey");
        QTest::addColumn<bool>("controller");
        QTest::newRow("https with key") << "https://example.org/feed.xml" << true << true;
        QTest::newRow("http") << "http://example.org/feed.xml" << true << false;
        QTest::newRow("no feed") << "" << true << false;
        QTest::newRow("no key") << "https://example.org/feed.xml" << false << false;
    }
    void controller()
    {
        QFETCH(QString, feed);
        QFETCH(bool, validKey);
        QFETCH(bool, controller);
        Updater updater;
        // this-> is required: the new variable has the method's name and hides it from its own
        // declaration on.
        Updater::Configuration configuration = this->configuration();
        configuration.feedAddress = feed;
        if (!validKey)
            configuration.publicKey = QStringLiteral("AAAA");
        updater.configure(configuration);
        QCOMPARE(updater.controller() != nullptr, controller);
        if (!controller) {
            // Without a controller nothing starts and nothing is asked.
            updater.start();
            updater.checkNow();
            QVERIFY(!updater.isStarted());
            QVERIFY(m_server->requests().isEmpty());
        }
    }

    void controllerSettings()
    {
        Updater updater;
        updater.configure(configuration());
        Updater::Controller *controller = updater.controller();
        QVERIFY(controller);
        // The store is new, so these are the defaults: automatic checks on, automatic downloads
        // off and no check recorded.
        QVERIFY(controller->automaticallyChecksForUpdates());
        QVERIFY(!controller->automaticallyDownloadsUpdates());
        QVERIFY(!controller->lastUpdateCheckDate());
        // Both calls set the opposite of the default, so a setter without effect would show.
        controller->setAutomaticallyChecksForUpdates(false);
        controller->setAutomaticallyDownloadsUpdates(true);
        QVERIFY(!controller->automaticallyChecksForUpdates());
        QVERIFY(controller->automaticallyDownloadsUpdates());
    }

    void parseFeed()
    {
        // Any signature of 64 bytes will do. Parsing looks at its form alone, since the file it
        // belongs to hasn't been downloaded yet.
        const QByteArray signature = m_key.sign("x");
        // Builds 35 and 36 are dropped one by one without spoiling the feed. 34 and 37 remain, so
        // the second result below is build 37.
        const QByteArray feed = appcast(appcastItem(34, "1.2", "https://example.org/a", signature, 10, "https://example.org/notes")
                                        + appcastItem(35, "1.3", "http://example.org/b", signature, 10)       // not https
                                        + appcastItem(36, "1.4", "https://example.org/c", "short", 10)        // bad signature
                                        + appcastItem(37, "1.5.37", "https://example.org/d", signature, 10, "javascript:x"));
        const std::optional<QList<Updater::Item>> items = Updater::parseFeed(feed);
        QVERIFY(items);
        QCOMPARE(items->size(), 2);
        QCOMPARE(items->at(0).build, 34);
        QCOMPARE(items->at(0).version, QStringLiteral("1.2"));
        QCOMPARE(items->at(0).versionText(), QStringLiteral("1.2 (34)"));
        QCOMPARE(items->at(0).notes, QStringLiteral("Novità & correzioni"));
        QCOMPARE(items->at(0).signature, signature);
        QCOMPARE(items->at(0).releasePage, QUrl(QStringLiteral("https://example.org/notes")));
        // The build isn't added in brackets here, because 1.5.37 already ends with it; 1.2 above
        // needs its (34).
        QCOMPARE(items->at(1).versionText(), QStringLiteral("1.5.37"));
        // An unusable link costs the item its release page, not its place in the list.
        QVERIFY(!items->at(1).releasePage);
        QVERIFY(!Updater::parseFeed("not xml"));
        QVERIFY(!Updater::parseFeed("<rss><channel><item>"));
    }

    // A signed feed offers the update; the package-managed build opens the
    // release page and replaces nothing.
    void signedFeedOffersUpdate()
    {
        serveFeed(m_artefact, m_key.sign(m_artefact));
        Updater updater;
        updater.configure(configuration());
        QSignalSpy found(&updater, &Updater::updateFound);
        updater.checkNow();
        QVERIFY(found.wait());
        const Updater::Item item = found.first().at(0).value<Updater::Item>();
        QCOMPARE(item.build, 34);
        // The second argument tells whether the user asked for the check: true after checkNow(),
        // false in backgroundChecks().
        QCOMPARE(found.first().at(1).toBool(), true);
        QVERIFY(updater.controller()->lastUpdateCheckDate());
        QVERIFY(!updater.hasPendingReminder()); // asked for by the user

        TestSupport::await(updater.install(item));
        QCOMPARE(m_opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/releases"))}));
        QVERIFY(m_server->requestsFor("/files/Mivelo-1.2.AppImage").isEmpty());
    }

    void noNewerBuild()
    {
        serveFeed(m_artefact, m_key.sign(m_artefact));
        Updater updater;
        Updater::Configuration configuration = this->configuration();
        // Equal to the build in the feed, so only a higher number counts as an update.
        configuration.build = 34;
        updater.configure(configuration);
        QSignalSpy upToDate(&updater, &Updater::upToDate);
        updater.checkNow();
        QVERIFY(upToDate.wait());
    }

    // One flipped byte of the feed (or a signature by another key) refuses it.
    void tamperedFeedRefused_data()
    {
        QTest::addColumn<int>("tamper");
        QTest::newRow("feed byte flipped") << 0;
        QTest::newRow("signature byte flipped") << 1;
        QTest::newRow("other key") << 2;
    }
    void tamperedFeedRefused()
    {
        QFETCH(int, tamper);
        const QByteArray feed = serveFeed(m_artefact, m_key.sign(m_artefact));
        const QByteArray signature = m_key.sign(feed);
        if (tamper == 0) {
            // The first "1.2" stands in the item's title, and the offset picks its last digit:
            // flipping the lowest bit turns 2 into 3. The feed stays well-formed XML, so the
            // signature has to be what refuses it.
            m_server->route(QStringLiteral("/app/feed.xml"), HttpResponse::bytes(flipped(feed, feed.indexOf("1.2") + 2)));
        } else if (tamper == 1) {
            // The byte is flipped before the base64 encoding, so the text still decodes to 64
            // bytes and fails in the verification itself.
            m_server->route(QStringLiteral("/app/feed.xml.sig"), HttpResponse::text(QString::fromLatin1(flipped(signature, 5).toBase64())));
        } else {
            // A genuine signature over the same bytes, but from a pair whose public half isn't the
            // configured one.
            m_server->route(QStringLiteral("/app/feed.xml.sig"),
                            HttpResponse::text(QString::fromLatin1(SigningKey().sign(feed).toBase64())));
        }
        Updater updater;
        updater.configure(configuration());
        QSignalSpy found(&updater, &Updater::updateFound);
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkNow();
        QVERIFY(failed.wait());
        // The messages are Italian, and "firma" means signature. The word tells this failure from
        // one of the network or the parser.
        QVERIFY(failed.first().at(0).toString().contains(QStringLiteral("firma")));
        QVERIFY(found.isEmpty());
    }

    // A self-contained build replaces its file only with a verified artefact.
    void artefactInstall_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::newRow("verified") << false;
        QTest::newRow("one byte flipped") << true;
    }
    void artefactInstall()
    {
        QFETCH(bool, flip);
        // The signature is made over the intact file and the feed is signed correctly in both
        // rows, so the flipped byte can be noticed only by verifying the download.
        const QByteArray served = flip ? flipped(m_artefact, 300) : m_artefact;
        serveFeed(served, m_key.sign(m_artefact));
        const QString installed = m_dir->filePath(QStringLiteral("Mivelo.AppImage"));
        {
            // The block ends the file's lifetime, which flushes and closes it before the updater
            // replaces it.
            QFile file(installed);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old build");
        }
        Updater updater;
        updater.configure(configuration(installed));
        const std::optional<Updater::Item> item = TestSupport::await(updater.findUpdate());
        QVERIFY(item);
        QString failure;
        // await() passes on what install() throws. The message is kept so that both rows can check
        // the file first opened below.
        try {
            TestSupport::await(updater.install(*item));
        } catch (const Updater::UpdateError &error) {
            failure = error.description();
        }
        QFile file(installed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (flip) {
            QVERIFY(failure.contains(QStringLiteral("firma")));
            // After a refusal the old content must be whole, so install() may not write to the
            // installed file before the signature has passed.
            QCOMPARE(file.readAll(), QByteArray("old build"));
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(file.readAll(), m_artefact);
            // The file made above was created without permission to run, and a download carries
            // none, so install() has to set it.
            QVERIFY(QFileInfo(installed).isExecutable());
        }
        QVERIFY(m_opened.isEmpty());
    }

    // Background checks: remembered before the start, one check for many
    // requests; a found update in the background posts a reminder.
    void backgroundChecks()
    {
        serveFeed(m_artefact, m_key.sign(m_artefact));
        // Declared before the updater, which gets its address, so that it is destroyed after it.
        TestSupport::RecordingNotifications notifications;
        Updater updater;
        Updater::Configuration configuration = this->configuration();
        configuration.notifications = &notifications;
        updater.configure(configuration);
        QSignalSpy found(&updater, &Updater::updateFound);
        updater.checkInBackground();
        updater.checkInBackground();
        QVERIFY(updater.hasPendingCheck());
        // Leaves time for a request sent too early to appear in the log.
        QTest::qWait(100);
        QVERIFY(m_server->requests().isEmpty());
        updater.start();
        // start() takes up the remembered check at once, so the mark is gone before any answer
        // arrives.
        QVERIFY(!updater.hasPendingCheck());
        QVERIFY(found.wait());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().at(1).toBool(), false);
        QVERIFY(updater.hasPendingReminder());
        QCOMPARE(notifications.posted.size(), 1);
        QCOMPARE(notifications.posted.first().identifier, QStringLiteral("mivelo-update-available"));
        QCOMPARE(notifications.posted.first().title, QStringLiteral("È disponibile Mivelo 1.2 (34)"));
        // Two requests before the start led to a single download of the feed.
        QCOMPARE(m_server->requestsFor("/app/feed.xml").size(), 1);

        // Automatic checks off: a background check does nothing.
        updater.controller()->setAutomaticallyChecksForUpdates(false);
        // The log still holds the first check's requests, so it is emptied before looking for new
        // ones.
        m_server->clearRequests();
        updater.checkInBackground();
        QTest::qWait(200);
        QVERIFY(m_server->requests().isEmpty());
    }
};

MIVELO_TEST_MAIN(TestUpdater)
#include "tst_Updater.moc"
