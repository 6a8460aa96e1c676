#include "base/StoredJson.h"
#include "browser/BrowserLibrary.h"
#include "platform/UserDefaults.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using Site = BrowserLibrary::Site;

namespace {

QJsonObject siteJson(const QString &url, const QString &title, double date = 1000)
{
    return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("title"), title}, {QStringLiteral("date"), date}};
}

Site site(const QString &url, const QString &title = QString(), qint64 seconds = 0)
{
    return Site{QUrl(url), title, QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC)};
}

QStringList addresses(const QList<Site> &sites)
{
    QStringList texts;
    for (const Site &s : sites)
        texts.append(BrowserLibrary::addressText(s.url));
    return texts;
}

} // namespace

// The browser library's lists and their file: recording, de-duplication,
// limits, favourites, the Italian seed, and files that cannot be read whole.
class TestBrowserLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    std::unique_ptr<BrowserLibrary> open(const QString &region = QString())
    {
        return std::make_unique<BrowserLibrary>(m_dir->path(), *m_defaults, region);
    }

    QString libraryFile() const { return QDir(m_dir->path()).filePath(QStringLiteral("Browser.json")); }

    void writeFile(const QByteArray &bytes)
    {
        QFile file(libraryFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QJsonObject storedObject() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(libraryFile())).object();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")));
        // Most cases start after the first run.
        m_defaults->setBoolean(QStringLiteral("italianFavoritesChecked"), true);
    }

    void cleanup()
    {
        m_defaults.reset();
        m_dir.reset();
    }

    void newLibraryIsEmptyAndWritesNothing()
    {
        auto library = open();
        QVERIFY(library->favorites().isEmpty());
        QVERIFY(library->recents().isEmpty());
        QVERIFY(library->history().isEmpty());
        QVERIFY(!QFile::exists(libraryFile()));
    }

    void fileWithoutHistoryTakesRecentsAndSavesAllThreeKeys()
    {
        const QJsonObject store{{QStringLiteral("favorites"), QJsonArray{siteJson("https://fav.example/", "Fav")}},
                                {QStringLiteral("recents"), QJsonArray{siteJson("https://a.example/x", "A", 12.5),
                                                                       siteJson("https://b.example/", "B")}}};
        writeFile(QJsonDocument(store).toJson());
        auto library = open();
        QCOMPARE(addresses(library->recents()), QStringList({"https://a.example/x", "https://b.example/"}));
        QCOMPARE(library->history(), library->recents());
        QCOMPARE(library->recents().first().date, StoredJson::dateFromReferenceSeconds(12.5));
        library->save();
        const QJsonObject saved = storedObject();
        QCOMPARE(saved.value("history").toArray().size(), 2);
        QCOMPARE(saved.value("recents").toArray().size(), 2);
        QCOMPARE(saved.value("favorites").toArray().first().toObject().value("title").toString(), QString("Fav"));
        QCOMPARE(saved.value("recents").toArray().first().toObject().value("date").toDouble(), 12.5);
        // The file is the user's only and written without indentation.
        QCOMPARE(QFileInfo(libraryFile()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(!TestSupport::readFile(libraryFile()).contains('\n'));
    }

    void badEntryIsSkippedAndTheFileKeptAside()
    {
        const QJsonObject store{
            {QStringLiteral("favorites"), QJsonArray{siteJson("https://fav.example/", "Fav"),
                                                     siteJson("not an address at all", "Bad")}},
            {QStringLiteral("recents"), QJsonArray{siteJson("https://a.example/", "A"),
                                                   QJsonObject{{"url", "https://b.example/"}, {"title", "B"}}}},
            {QStringLiteral("history"), QJsonArray{siteJson("https://a.example/", "A")}}};
        const QByteArray original = QJsonDocument(store).toJson();
        writeFile(original);
        auto library = open();
        QCOMPARE(addresses(library->favorites()), QStringList{"https://fav.example/"});
        QCOMPARE(addresses(library->recents()), QStringList{"https://a.example/"});
        QCOMPARE(addresses(library->history()), QStringList{"https://a.example/"});

        library->recordVisit(QUrl("https://c.example/"), "C");
        const QStringList aside = QDir(m_dir->path()).entryList({"Browser-unreadable-*.json"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(TestSupport::readFile(m_dir->filePath(aside.first())), original);
        QCOMPARE(storedObject().value("recents").toArray().size(), 2);
    }

    void unreadableFileStartsEmptyAndIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"favorites\": [");
        QTest::newRow("an array") << QByteArray("[1, 2]");
        QTest::newRow("no recents") << QByteArray("{\"favorites\": []}");
        QTest::newRow("favorites not an array") << QByteArray("{\"favorites\": 3, \"recents\": []}");
    }

    void unreadableFileStartsEmptyAndIsNeverOverwritten()
    {
        QFETCH(QByteArray, bytes);
        writeFile(bytes);
        auto library = open();
        QVERIFY(library->favorites().isEmpty());
        QVERIFY(library->recents().isEmpty());
        library->toggleFavorite(QUrl("https://x.example/"), "X");
        library->toggleFavorite(QUrl("https://y.example/"), "Y");
        const QStringList aside = QDir(m_dir->path()).entryList({"Browser-unreadable-*.json"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(TestSupport::readFile(m_dir->filePath(aside.first())), bytes);
        QCOMPARE(storedObject().value("favorites").toArray().size(), 2);
    }

    void visitsOfOnePageLeaveOneEntry()
    {
        auto library = open();
        library->recordVisit(QUrl("https://Example.com/page/"), "Old");
        library->recordVisit(QUrl("https://other.example/"), "Other");
        library->recordVisit(QUrl("https://example.com/PAGE#part"), "New");
        QCOMPARE(addresses(library->recents()),
                 QStringList({"https://example.com/PAGE#part", "https://other.example/"}));
        QCOMPARE(library->recents().first().title, QString("New"));
        QCOMPARE(addresses(library->history()), addresses(library->recents()));

        // Reopened, the lists read back as they were.
        auto reopened = open();
        QCOMPARE(addresses(reopened->recents()), addresses(library->recents()));
        QCOMPARE(reopened->history().size(), 2);
    }

    // A user name and password written in a page's address never reach the
    // lists or their file; a file that holds them from before loses them.
    void credentialsInAnAddressAreNotKept()
    {
        {
            const QJsonObject store{{QStringLiteral("favorites"), QJsonArray()},
                                    {QStringLiteral("recents"),
                                     QJsonArray{siteJson("https://old:0ldPw@old.example/a", "Old")}}};
            writeFile(QJsonDocument(store).toJson());
        }
        auto library = open();
        library->recordVisit(QUrl("http://user:S3cretPw@127.0.0.1:8080/video"), "Riservata");
        library->toggleFavorite(QUrl("https://me:F4vPw@fav.example/"), "Preferito");
        QCOMPARE(addresses(library->recents()),
                 QStringList({"http://127.0.0.1:8080/video", "https://old.example/a"}));
        QCOMPARE(addresses(library->history()), addresses(library->recents()));
        QCOMPARE(addresses(library->favorites()), QStringList{"https://fav.example/"});
        QVERIFY(library->isFavorite(QUrl("https://me:F4vPw@fav.example/")));
        // The same page signed in again is the same entry.
        library->recordVisit(QUrl("http://other:S3cretPw@127.0.0.1:8080/video"), "Riservata di nuovo");
        QCOMPARE(library->recents().size(), 2);

        const QByteArray saved = TestSupport::readFile(libraryFile());
        for (const char *secret : {"S3cretPw", "F4vPw", "0ldPw", "user", "other"})
            QVERIFY2(!saved.contains(secret), saved.constData());
    }

    void sameNewestPageWithSameTitleChangesNothing()
    {
        auto library = open();
        library->recordVisit(QUrl("https://example.com/a"), "A");
        const QDateTime first = library->recents().first().date;
        QFile::remove(libraryFile());
        QSignalSpy recents(library.get(), &BrowserLibrary::recentsChanged);
        library->recordVisit(QUrl("https://example.com/a/"), "A");
        QCOMPARE(recents.count(), 0);
        QVERIFY(!QFile::exists(libraryFile())); // nothing saved
        QCOMPARE(library->recents().first().date, first);

        library->recordVisit(QUrl("https://example.com/a"), "A, renamed");
        QCOMPARE(recents.count(), 1);
        QCOMPARE(library->recents().size(), 1);
        QCOMPARE(library->recents().first().title, QString("A, renamed"));
        QVERIFY(QFile::exists(libraryFile()));
    }

    void onlyWebAddressesAreRecorded_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://example.com/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("about") << "about:blank" << false;
        QTest::newRow("data") << "data:text/html,hi" << false;
    }

    void onlyWebAddressesAreRecorded()
    {
        QFETCH(QString, address);
        QFETCH(bool, recorded);
        auto library = open();
        library->recordVisit(QUrl(address), "T");
        library->toggleFavorite(QUrl(address), "T");
        QCOMPARE(library->recents().size(), recorded ? 1 : 0);
        QCOMPARE(library->favorites().size(), recorded ? 1 : 0);
        QCOMPARE(QFile::exists(libraryFile()), recorded);
    }

    void recentsKeep24AndHistory500()
    {
        auto library = open();
        for (int i = 0; i < 510; ++i)
            library->recordVisit(QUrl(QStringLiteral("https://example.com/%1").arg(i)), QStringLiteral("P%1").arg(i));
        QCOMPARE(library->recents().size(), 24);
        QCOMPARE(library->history().size(), 500);
        QCOMPARE(BrowserLibrary::addressText(library->recents().first().url), QString("https://example.com/509"));
        QCOMPARE(BrowserLibrary::addressText(library->recents().last().url), QString("https://example.com/486"));
        QCOMPARE(BrowserLibrary::addressText(library->history().last().url), QString("https://example.com/10"));
        auto reopened = open();
        QCOMPARE(reopened->history().size(), 500);
    }

    void visitRenamesFavouriteOnlyWithATitle()
    {
        auto library = open();
        library->toggleFavorite(QUrl("https://example.com/show"), "Show");
        library->recordVisit(QUrl("https://example.com/show/"), "");
        QCOMPARE(library->favorites().first().title, QString("Show"));
        library->recordVisit(QUrl("https://EXAMPLE.com/show"), "Show, season 2");
        QCOMPARE(library->favorites().first().title, QString("Show, season 2"));
        QCOMPARE(BrowserLibrary::addressText(library->favorites().first().url), QString("https://example.com/show"));
    }

    void toggleFavouriteMatchesByKeyAndRemovesOnlyTheFirst()
    {
        auto library = open();
        library->toggleFavorite(QUrl("https://EXAMPLE.com/a"), "A");
        QVERIFY(library->isFavorite(QUrl("https://example.com/a/#top")));
        QVERIFY(!library->isFavorite(std::nullopt));
        library->toggleFavorite(QUrl("https://example.com/a/"), "again");
        QVERIFY(library->favorites().isEmpty());

        // Two favourites of one address (a hand-written file).
        const QJsonObject store{{"favorites", QJsonArray{siteJson("https://d.example/", "1"),
                                                         siteJson("https://e.example/", "E"),
                                                         siteJson("https://d.example/", "2")}},
                                {"recents", QJsonArray{}}};
        writeFile(QJsonDocument(store).toJson());
        auto twice = open();
        twice->toggleFavorite(QUrl("https://d.example"), "x");
        QCOMPARE(twice->favorites().size(), 2);
        QCOMPARE(twice->favorites().last().title, QString("2"));
        writeFile(QJsonDocument(store).toJson());
        auto both = open();
        both->removeFavorite(both->favorites().first());
        QCOMPARE(addresses(both->favorites()), QStringList{"https://e.example/"});
    }

    void moveFavourite_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QString>("order");
        QTest::newRow("first onto third") << 0 << 2 << "bacd";
        QTest::newRow("second onto fourth") << 1 << 3 << "acbd";
        QTest::newRow("last onto first") << 3 << 0 << "dabc";
        QTest::newRow("onto the next one") << 1 << 2 << "abcd";
        QTest::newRow("onto itself") << 1 << 1 << "abcd";
        QTest::newRow("not a favourite") << -1 << 0 << "abcd";
    }

    void moveFavourite()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(QString, order);
        auto library = open();
        for (const char *name : {"a", "b", "c", "d"})
            library->toggleFavorite(QUrl(QStringLiteral("https://%1.example/").arg(name)), name);
        const QList<Site> favorites = library->favorites();
        const Site moved = from < 0 ? site("https://z.example/") : favorites[from];
        QFile::remove(libraryFile());
        library->moveFavorite(moved, favorites[onto]);
        QString result;
        for (const Site &s : library->favorites())
            result += s.title;
        QCOMPARE(result, order);
        QCOMPARE(QFile::exists(libraryFile()), order != QLatin1String("abcd") || (from >= 0 && from != onto));
    }

    void removeRecentAndClear()
    {
        auto library = open();
        library->recordVisit(QUrl("https://a.example/x"), "A");
        library->recordVisit(QUrl("https://b.example/"), "B");
        library->recordVisit(QUrl("https://a.example/X/"), "A2");
        library->toggleFavorite(QUrl("https://f.example/"), "F");
        library->removeRecent(library->recents().first());
        QCOMPARE(addresses(library->recents()), QStringList{"https://b.example/"});
        QCOMPARE(addresses(library->history()), QStringList{"https://b.example/"});
        library->clearRecents();
        QVERIFY(library->recents().isEmpty());
        QVERIFY(library->history().isEmpty());
        QCOMPARE(library->favorites().size(), 1);
        QCOMPARE(storedObject().value("history").toArray().size(), 0);
    }

    void italianSeed_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("alreadyChecked");
        QTest::addColumn<bool>("hasFavourite");
        QTest::addColumn<int>("seeded");
        QTest::newRow("first run in Italy") << "IT" << false << false << 10;
        QTest::newRow("first run elsewhere") << "CH" << false << false << 0;
        QTest::newRow("no region") << "" << false << false << 0;
        QTest::newRow("already offered") << "IT" << true << false << 0;
        QTest::newRow("own favourites") << "IT" << false << true << 0;
    }

    void italianSeed()
    {
        QFETCH(QString, region);
        QFETCH(bool, alreadyChecked);
        QFETCH(bool, hasFavourite);
        QFETCH(int, seeded);
        m_defaults->setBoolean("italianFavoritesChecked", alreadyChecked);
        if (hasFavourite)
            writeFile(QJsonDocument(QJsonObject{{"favorites", QJsonArray{siteJson("https://mine.example/", "Mine")}},
                                                {"recents", QJsonArray{}}})
                          .toJson());
        auto library = open(region);
        QCOMPARE(library->favorites().size(), seeded + (hasFavourite ? 1 : 0));
        QVERIFY(m_defaults->boolean("italianFavoritesChecked"));
        if (seeded) {
            QCOMPARE(library->favorites().first().title, QString("Rai"));
            QCOMPARE(library->favorites().last().title, QString("YouTube"));
            for (const Site &s : library->favorites())
                QCOMPARE(s.url.scheme(), QString("https"));
            QCOMPARE(storedObject().value("favorites").toArray().size(), seeded);
        }
        // Emptied favourites never come back.
        while (!library->favorites().isEmpty())
            library->removeFavorite(library->favorites().first());
        library.reset();
        QVERIFY(open(region)->favorites().isEmpty());
    }

    void fallbackTitle_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::newRow("numeric last") << "https://tv.example/series/12" << "series/12";
        QTest::newRow("decoded") << "https://tv.example/my%20video" << "my video";
        QTest::newRow("one numeric component") << "https://tv.example/12" << "12";
        QTest::newRow("root with www") << "https://www.tv.example/" << "tv.example";
        QTest::newRow("no host") << "mailto:someone@example.com" << "someone@example.com";
        QTest::newRow("trailing slash") << "https://tv.example/shows/" << "shows";
    }

    void fallbackTitle()
    {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QCOMPARE(site(address).fallbackTitle(), title);
    }

    void normalizedKey_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::newRow("fragment and slashes") << "https://Example.com/A//#x/" << "https://example.com/a";
        QTest::newRow("root") << "https://example.com/" << "https://example.com";
        QTest::newRow("query kept") << "http://example.com/?q=A" << "http://example.com/?q=a";
    }

    void normalizedKey()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(BrowserLibrary::normalizedKey(QUrl(address)), key);
    }
};

MIVELO_TEST_MAIN(TestBrowserLibrary)
#include "tst_BrowserLibrary.moc"
