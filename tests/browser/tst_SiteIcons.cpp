/*
 * Checks how a browser library finds, downloads, names and prunes site icons, against a local HTTP
 * server and a temporary folder. The table tests call the HTML parsing and file naming with fixed
 * input, while the others drive a real library object and then look at the stored file, the icon
 * version counter and the requests the server recorded. One server with fixed routes lives for the
 * whole run; library, preferences and folder are made anew for each test, and the request log is
 * emptied. Refreshes run in the background, so tests poll for their end before they count requests
 * or change files.
 */
#include "browser/BrowserLibrary.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// Gives the same bytes for the same colour, so a test can compare a stored file with a second
// call. Green and blue then tell which of two routes an icon came from.
QByteArray pngIcon(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Turns addresses into text so that a failed comparison prints readable lists.
QStringList texts(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result.append(url.toString());
    return result;
}

} // namespace

// Site icons of the browser library: the links read from a page, the
// downloads (size, status and image checks), freshness and pruning.
class TestSiteIcons : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // Members are destroyed in reverse order of declaration, so the library goes before the
    // preferences it was built with, and the folder goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;

private slots:
    void initTestCase()
    {
        // One byte more than two million, and just the letter x, so it is not an image despite its
        // content type.
        m_server.route("/big.png", HttpResponse::bytes(QByteArray(2'000'001, 'x'), "image/png"));
        m_server.route("/missing.png", HttpResponse::error(404));
        // An HTML page under an image's name, for the check that looks at the content.
        m_server.route("/error.png", HttpResponse::html("<html><body>errore</body></html>"));
        m_server.route("/good.png", HttpResponse::bytes(pngIcon(Qt::green), "image/png"));
        m_server.route("/favicon.ico", HttpResponse::bytes(pngIcon(Qt::blue), "image/png"));
        // The ordinary icon is green; the mask icon points to the big file, so a request for that
        // file would show that mask icons are followed.
        m_server.route("/home.html", HttpResponse::html("<html><head><link rel='shortcut icon' href='/good.png'>"
                                                        "<link rel='mask-icon' href='/big.png'></head></html>"));
    }

    // Qt Test runs this before each test function and each data row. The server outlives them, so
    // its request log must be cleared or the counts would add up across tests.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.conf"));
        m_library = std::make_unique<BrowserLibrary>(m_dir->path(), *m_defaults, QString());
        m_server.clearRequests();
    }

    void cleanup()
    {
        // The library is released first because it was given the preferences and the folder; the
        // folder is deleted from disk last.
        m_library.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    void extractIconLinks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("expected");
        const QString base = QStringLiteral("https://site.example/dir/page.html");
        Q_UNUSED(base);
        // The touch icon wins although it comes second and states no size. Its relative address
        // resolves against /dir/, the other one against the root, and tag and attribute names in
        // capitals are accepted.
        QTest::newRow("apple-touch without sizes before 32 pixels")
            << "<link rel=\"icon\" sizes=\"32x32\" href=\"/i32.png\"><LINK REL='apple-touch-icon' HREF='touch.png'>"
            << QStringList{"https://site.example/dir/touch.png", "https://site.example/i32.png"};
        QTest::newRow("mask-icon never")
            << "<link rel=\"mask-icon\" href=\"/m.svg\"><link rel=icon href=/i.png>"
            << QStringList{"https://site.example/i.png"};
        // An address starting with two slashes takes the page's scheme, here https, and the entity
        // is decoded before the address is built.
        QTest::newRow("protocol-relative and &amp;")
            << "<link rel='icon' href='//cdn.example/i.png?a=1&amp;b=2'>"
            << QStringList{"https://cdn.example/i.png?a=1&b=2"};
        QTest::newRow("other schemes never")
            << "<link rel='icon' href='data:image/png;base64,AAAA'><link rel='icon' href='javascript:x()'>"
            << QStringList{};
        // Repeats are dropped before the limit counts: six links hold five addresses, and the
        // first four remain. Were the repeat counted, 4.png would be missing.
        QTest::newRow("same address once, at most four")
            << "<link rel='icon' href='/1.png'><link rel='icon' href='/1.png'><link rel='icon' href='/2.png'>"
               "<link rel='icon' href='/3.png'><link rel='icon' href='/4.png'><link rel='icon' href='/5.png'>"
            << QStringList{"https://site.example/1.png", "https://site.example/2.png", "https://site.example/3.png",
                           "https://site.example/4.png"};
        // The 64 pixel icon moves ahead of the one written before it. A stylesheet link and a link
        // without rel give nothing.
        QTest::newRow("bigger first, X is no separator")
            << "<link rel='icon' sizes='16X16' href='/a.png'><link rel='icon' sizes='64x64' href='/b.png'>"
               "<link rel='stylesheet' href='/s.css'><link href='/c.png'>"
            << QStringList{"https://site.example/b.png", "https://site.example/a.png"};
    }

    void extractIconLinks()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(BrowserLibrary::extractIconLinks(html, QUrl("https://site.example/dir/page.html"))), expected);
    }

    void attributeValue_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value"); // null: none
        // Attribute names match in any case, spaces around the equals sign are allowed, and a
        // quoted value keeps its inner space.
        QTest::newRow("double quotes") << "<link REL = \"icon x\">" << "icon x";
        QTest::newRow("single quotes") << "<link rel='icon'>" << "icon";
        QTest::newRow("unquoted") << "<link rel=icon>" << "icon";
        QTest::newRow("missing") << "<link href='x'>" << QString();
        // The name sought is the end of another attribute's name, which must not count as a match.
        QTest::newRow("not a word boundary") << "<link prel='x'>" << QString();
    }

    void attributeValue()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        const std::optional<QString> found = BrowserLibrary::attributeValue("rel", tag);
        // A null string in the table stands for no attribute, so it must match an empty optional;
        // the value is compared just when there is one.
        QCOMPARE(found.has_value(), !value.isNull());
        if (found)
            QCOMPARE(*found, value);
    }

    void refusedIconsLeadToTheNextCandidate()
    {
        // The host in the test server's addresses, which serves as the site's key.
        const QString file = m_library->iconFilePath("127.0.0.1");
        // Four reasons to refuse: the big body, a 404 answer, a page instead of an image, and a
        // scheme other than HTTP.
        const QList<QUrl> refused{m_server.url("/big.png"), m_server.url("/missing.png"), m_server.url("/error.png"),
                                  QUrl("file:///etc/hostname")};
        // When no candidate is accepted the result is false, no file is left behind and the
        // version stays at 0.
        QVERIFY(!TestSupport::await(m_library->downloadFirstIcon(refused, m_server.url("/"), file)));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(m_library->iconsVersion(), 0);

        // The same four refusals come first, then two good icons. The green one is stored and ends
        // the search, so the blue one is not requested, and the version goes from 0 to 1.
        QVERIFY(TestSupport::await(
            m_library->downloadFirstIcon(refused + QList<QUrl>{m_server.url("/good.png"), m_server.url("/favicon.ico")},
                                         m_server.url("/page.html"), file)));
        QCOMPARE(TestSupport::readFile(file), pngIcon(Qt::green));
        QCOMPARE(m_library->iconsVersion(), 1);
        QCOMPARE(m_server.requestsFor("/favicon.ico").size(), 0);
        QCOMPARE(m_server.requestsFor("/good.png").last().header("referer"), m_server.url("/page.html").toString().toUtf8());
        QVERIFY(m_server.requestsFor("/good.png").last().header("user-agent").contains("Safari"));
        // The lookup goes by site: a path that was not downloaded from finds the icon too.
        QVERIFY(!m_library->icon(m_server.url("/x")).isNull());
    }

    void freshIconIsNotFetchedAgain()
    {
        const QList<QUrl> candidates{m_server.url("/good.png")};
        m_library->refreshIcon(candidates, "127.0.0.1", m_server.url("/"));
        const QString file = m_library->iconFilePath("127.0.0.1");
        QTRY_VERIFY(QFile::exists(file));
        // The first download must be over, so that the next call is decided by the stored file's
        // age.
        QTRY_COMPARE(m_library->runningIconDownloads(), 0);
        m_library->refreshIcon(candidates, "127.0.0.1", m_server.url("/"));
        // Leaves time for an unwanted request to arrive; counting at once could pass before it was
        // sent.
        QTest::qWait(200);
        QCOMPARE(m_server.requestsFor("/good.png").size(), 1);

        // Eight days later it is fetched again.
        QFile icon(file);
        // Qt needs an open file to set its time, and this mode does not empty the file as
        // write-only would.
        QVERIFY(icon.open(QIODevice::ReadWrite));
        QVERIFY(icon.setFileTime(QDateTime::currentDateTimeUtc().addDays(-8), QFileDevice::FileModificationTime));
        icon.close();
        m_library->refreshIcon(candidates, "127.0.0.1", m_server.url("/"));
        QTRY_COMPARE(m_server.requestsFor("/good.png").size(), 2);
        // Waits for the download to end before cleanup() deletes the folder under it.
        QTRY_COMPARE(m_library->runningIconDownloads(), 0);
    }

    void favouritesRoadReadsThePageOncePerRun()
    {
        m_library->toggleFavorite(m_server.url("/home.html"), "Casa");
        m_library->loadMissingIcons();
        const QString file = m_library->iconFilePath("127.0.0.1");
        QTRY_VERIFY(QFile::exists(file));
        QTRY_COMPARE(m_library->runningIconDownloads(), 0);
        QCOMPARE(TestSupport::readFile(file), pngIcon(Qt::green));
        QCOMPARE(m_server.requestsFor("/big.png").size(), 0);
        // With the file gone the icon is missing again, yet the second call must not read the page
        // anew: its count stays at 1.
        QFile::remove(file);
        m_library->loadMissingIcons();
        QTest::qWait(200);
        QCOMPARE(m_server.requestsFor("/home.html").size(), 1);
    }

    void siteKeysAndFileNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("www removed") << "https://www.Example.com/a" << "example.com.icon";
        QTest::newRow("every www") << "https://a.www.example.com/" << "a.example.com.icon";
        QTest::newRow("empty after cleaning") << "https://www./" << "site.icon";
        // Without a host the whole address is the key, with its colon turned into a space in the
        // file name.
        QTest::newRow("no host") << "mailto:x@example.com" << "mailto x@example.com.icon";
    }

    void siteKeysAndFileNames()
    {
        QFETCH(QString, address);
        QFETCH(QString, fileName);
        QCOMPARE(m_library->iconFileName(QUrl(address)), fileName);
    }

    void pruningKeepsIconsOfListedSites()
    {
        const QString folder = m_library->iconsDirectory();
        // Empty files are enough here, as pruning goes by name: a site that stays, a site that
        // will be removed, and a file without the icon ending.
        for (const char *name : {"example.com.icon", "gone.example.icon", "stray.png"}) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The favourite's key is example.com once www is dropped, the same as that of the first
        // visit.
        m_library->toggleFavorite(QUrl("https://www.example.com/"), "E");
        m_library->recordVisit(QUrl("https://example.com/page"), "P");
        m_library->recordVisit(QUrl("https://gone.example/"), "G");
        // The newest visit comes first, so this removes gone.example. No list holds that site any
        // more, and its icon goes together with the stray file.
        m_library->removeRecent(m_library->recents().first());
        QCOMPARE(TestSupport::filesIn(folder), QStringList{"example.com.icon"});
        // With the visits gone, the favourite alone keeps the remaining icon.
        m_library->clearRecents();
        QCOMPARE(TestSupport::filesIn(folder), QStringList{"example.com.icon"});
        QVERIFY(m_library->iconsVersion() >= 2);
    }
};

MIVELO_TEST_MAIN(TestSiteIcons)
#include "tst_SiteIcons.moc"
