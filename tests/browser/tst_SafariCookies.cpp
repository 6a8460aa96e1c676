#include "base/StoredJson.h"
#include "browser/SafariCookieFixture.h"
#include "browser/SafariCookies.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>

#include <cstring>
#include <functional>

using namespace SafariCookieTest;

namespace {

// The three cookies of the fixture: one of the host's site, one of a
// sibling, one of the site that has expired.
QByteArray fixture()
{
    const double future = StoredJson::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc().addYears(1));
    return file({page({record(make(".example.test", "sessione", "ok"), 5, future),
                       record(make("shop.example.test", "carrello", "3"), 0, 0)}),
                 page({record(make("accounts.example.test", "vecchio", "x"), 1, 86400.0)})});
}

// A table of records that names the same record `entries` times, then
// that record: a page as an attacker would write it.
QByteArray pageNamingOneRecord(quint32 entries)
{
    const QByteArray shared = record(make("a.test", "n", "v"), 0, 0);
    QByteArray bytes(8 + 4 * qsizetype(entries), '\0');
    putLE32(bytes, 4, entries);
    for (quint32 j = 0; j < entries; ++j)
        putLE32(bytes, 8 + 4 * qsizetype(j), quint32(bytes.size()));
    bytes.append(shared);
    return bytes;
}

// A file of `size` bytes whose table of pages fills half of it, every page
// announced with the size 0, followed by one page naming one record again
// and again: each page would read that same table again.
QByteArray pagesOfSizeZero(int size)
{
    const quint32 pages = quint32(size / 2 / 4 - 2);
    QByteArray bytes("cook");
    appendBE32(bytes, pages);
    for (quint32 i = 0; i < pages; ++i)
        appendBE32(bytes, 0);
    bytes.append(pageNamingOneRecord(quint32((size - bytes.size() - 8 - 80) / 4)));
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

qsizetype textBytes(const QList<Cookie> &cookies)
{
    qsizetype total = 0;
    for (const Cookie &cookie : cookies)
        total += cookie.domain.toUtf8().size() + cookie.name.toUtf8().size() + cookie.path.toUtf8().size()
            + cookie.value.toUtf8().size();
    return total;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// The description of the ReadError the work throws; empty when it throws none.
QString refusal(const std::function<void()> &work)
{
    try {
        work();
    } catch (const SafariCookies::ReadError &error) {
        return error.description();
    }
    return {};
}

} // namespace

// Safari's cookie file taken apart, the cookies a host gets from it, and
// damaged files.
class TestSafariCookies : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryRecord()
    {
        const QList<Cookie> cookies = SafariCookies::parse(fixture());
        QCOMPARE(cookies.size(), 3);
        QCOMPARE(cookies[0].domain, QString(".example.test"));
        QCOMPARE(cookies[0].name, QString("sessione"));
        QCOMPARE(cookies[0].value, QString("ok"));
        QVERIFY(cookies[0].secure);
        QVERIFY(cookies[0].httpOnly);
        QVERIFY(cookies[0].expires);
        QVERIFY(!cookies[1].secure && !cookies[1].httpOnly);
        QCOMPARE(cookies[1].expires, std::nullopt);
        QCOMPARE(cookies[2].expires, std::optional<QDateTime>(QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)));
        QVERIFY(cookies[2].secure && !cookies[2].httpOnly);
    }

    void hostGetsItsSiteOnlyAndNothingExpired()
    {
        const QList<Cookie> kept = SafariCookies::cookiesForHost(SafariCookies::parse(fixture()),
                                                                 "Accounts.Example.TEST", QDateTime::currentDateTimeUtc());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().name, QString("sessione"));
        const QNetworkCookie made = SafariCookies::networkCookie(kept.first());
        QVERIFY(made.isSecure() && made.isHttpOnly());
        QCOMPARE(made.path(), QString("/"));

        Cookie onlyDot = make(".", "x", "y");
        QVERIFY(SafariCookies::cookiesForHost({onlyDot}, "example.test", QDateTime::currentDateTimeUtc()).isEmpty());
        Cookie noPath = make("example.test", "x", "y", "");
        QCOMPARE(SafariCookies::networkCookie(noPath).path(), QString("/"));
    }

    // A cookie of a host alone stays with that host in the browser's store:
    // it goes without a domain, set for its host's address; a cookie of a
    // domain keeps its leading dot and is set for the domain's address.
    void hostOnlyCookiesStayHostOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("origin");
        QTest::newRow("host alone") << "web.example" << "" << "https://web.example/";
        QTest::newRow("host alone, capitals") << "Web.Example" << "" << "https://web.example/";
        QTest::newRow("domain and subdomains") << ".web.example" << ".web.example" << "https://web.example/";
        QTest::newRow("parent domain") << ".example" << ".example" << "https://example/";
        QTest::newRow("address") << "192.168.1.10" << "" << "https://192.168.1.10/";
    }
    void hostOnlyCookiesStayHostOnly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, domain);
        QFETCH(QString, origin);
        const Cookie cookie = make(stored, "sessione", "ok");
        const QNetworkCookie made = SafariCookies::networkCookie(cookie);
        QCOMPARE(made.domain(), domain);
        QCOMPARE(SafariCookies::origin(cookie), QUrl(origin));
        // The raw form the store parses names no domain for a host alone.
        QCOMPARE(made.toRawForm().contains("domain="), !domain.isEmpty());
    }

    // What the store would refuse is not handed over (nor counted).
    void cookiesTheStoreRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("plain") << "a" << "1" << ".example.test" << "/" << false << true;
        QTest::newRow("no path") << "a" << "1" << "example.test" << "" << false << true;
        QTest::newRow("no name") << "" << "1" << "example.test" << "/" << false << false;
        QTest::newRow("equals sign in the name") << "a=b" << "1" << "example.test" << "/" << false << false;
        QTest::newRow("attribute in the value") << "a" << "1; domain=other.test" << "example.test" << "/" << false
                                                << false;
        QTest::newRow("line break in the value") << "a" << "1\nb" << "example.test" << "/" << false << false;
        QTest::newRow("value of 4 KB") << "a" << QString(4096, u'v') << "example.test" << "/" << false << false;
        QTest::newRow("__Secure- without secure") << "__Secure-a" << "1" << "example.test" << "/" << false << false;
        QTest::newRow("__Secure- secure") << "__Secure-a" << "1" << "example.test" << "/" << true << true;
        QTest::newRow("__Host- of a domain") << "__Host-a" << "1" << ".example.test" << "/" << true << false;
        QTest::newRow("__Host- with a path") << "__Host-a" << "1" << "example.test" << "/x" << true << false;
        QTest::newRow("__Host- of its host") << "__Host-a" << "1" << "example.test" << "/" << true << true;
        QTest::newRow("only dots") << "a" << "1" << ".." << "/" << false << false;
    }
    void cookiesTheStoreRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, domain);
        QFETCH(QString, path);
        QFETCH(bool, secure);
        QFETCH(bool, acceptable);
        Cookie cookie = make(domain, name, value, path);
        cookie.secure = secure;
        QCOMPARE(SafariCookies::isAcceptable(cookie), acceptable);
    }

    // The reading thread keeps only where the host's cookies lie in the
    // file: the same cookies, in the same order, as sifting them all.
    void selectionKeepsTheHostsRecords()
    {
        const double future = StoredJson::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc().addYears(1));
        const QByteArray bytes =
            file({page({record(make(".example.test", "uno", "1"), 0, future), record(make("shop.example.test", "x", "2"), 0, 0),
                        record(make("accounts.example.test", "due", "3"), 1, 0)}),
                  page({record(make("example.test", "tre", "4"), 0, 0), record(make("example.org", "y", "5"), 0, 0),
                        record(make(".example.test", "vecchio", "6"), 0, 86400.0)})});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const SafariCookies::Selection selection = SafariCookies::select(bytes, "Accounts.Example.test", now);
        QCOMPARE(selection.bytes, bytes);
        QStringList names;
        for (const SafariCookies::Record &kept : selection.records)
            names << SafariCookies::cookieAt(selection.bytes, kept).name;
        QCOMPARE(names, QStringList({"uno", "due", "tre"}));
        QList<Cookie> sifted = SafariCookies::cookiesForHost(SafariCookies::parse(bytes), "accounts.example.test", now);
        QCOMPARE(sifted.size(), 3);
        for (qsizetype i = 0; i < sifted.size(); ++i)
            QCOMPARE(SafariCookies::cookieAt(selection.bytes, selection.records.at(i)), sifted.at(i));
        // A record that lies outside the bytes gives an empty cookie.
        QCOMPARE(SafariCookies::cookieAt(bytes, {bytes.size() - 10, bytes.size() + 100}), Cookie());
    }

    // No more cookies of a site than the store keeps for one: the file's
    // last ones, of those the store can take.
    void selectionKeepsNoMoreThanTheStoreHolds()
    {
        QList<QByteArray> records;
        const int total = int(SafariCookies::maximumCookiesPerSite) + 25;
        for (int i = 0; i < total; ++i)
            records.append(record(make(".example.test", QString::asprintf("c%03d", i), "v"), 0, 0));
        // One the store would refuse, among the last ones.
        records.insert(total - 3, record(make(".example.test", "rotto", "a;b"), 0, 0));
        const QByteArray bytes = file({page(records)});
        const SafariCookies::Selection selection =
            SafariCookies::select(bytes, "web.example.test", QDateTime::currentDateTimeUtc());
        QCOMPARE(selection.records.size(), SafariCookies::maximumCookiesPerSite);
        QCOMPARE(SafariCookies::cookieAt(bytes, selection.records.first()).name, QString::asprintf("c%03d", 25));
        QCOMPARE(SafariCookies::cookieAt(bytes, selection.records.last()).name, QString::asprintf("c%03d", total - 1));
        for (const SafariCookies::Record &kept : selection.records)
            QVERIFY(SafariCookies::cookieAt(bytes, kept).name != QStringLiteral("rotto"));
    }

    // The file is read off the main thread; a file that cannot be read or
    // is no cookie file gives a clear error.
    void importsFromAFileTheUserPicked()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Cookies.binarycookies");
        writeBytes(path, fixture());
        QVERIFY(SafariCookies::canRead(path));
        QCOMPARE(TestSupport::await(SafariCookies::importCookies(path, "accounts.example.test", nullptr)), 1);
        QCOMPARE(TestSupport::await(SafariCookies::read(path)).size(), 3);
        QVERIFY(refusal([&] { TestSupport::await(SafariCookies::read(dir.filePath("missing"))); })
                    .startsWith(QString("Impossibile leggere il file dei cookie: ")));
        QVERIFY(!SafariCookies::canRead(dir.filePath("missing")));
        writeBytes(path, QByteArray("<html>not cookies</html>"));
        QCOMPARE(refusal([&] { TestSupport::await(SafariCookies::importCookies(path, "example.test", nullptr)); }),
                 QString("Il file scelto non è un file di cookie di Safari."));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count"); // -1: refused
        const QByteArray good = fixture();
        QTest::newRow("7 bytes") << good.left(7) << -1;
        QTest::newRow("other magic") << QByteArray("kooc") + good.mid(4) << -1;
        QByteArray threePages("cook");
        appendBE32(threePages, 3);
        appendBE32(threePages, 100);
        appendBE32(threePages, 100);
        threePages.append("\0\0", 2);
        QTest::newRow("page sizes cut off") << threePages << -1;
        QTest::newRow("cut inside the second page") << good.left(good.size() - 20) << 2;
        QByteArray tooShort = file({page({record(make("a.test", "n", "v"), 0, 0)})});
        putLE32(tooShort, 8 + 4 + 8 + 4, 55);
        QTest::newRow("record of 55 bytes") << tooShort << 0;
        QByteArray outside = file({page({QByteArray(56, '\0')})});
        putLE32(outside, 8 + 4 + 8 + 4, 56);
        for (int i = 0; i < 4; ++i)
            putLE32(outside, 8 + 4 + 8 + 4 + 16 + 4 * i, 1000);
        QTest::newRow("strings outside the record") << outside << 1;
        QByteArray offsets = file({page({record(make("a.test", "n", "v"), 0, 0)}), page({record(make("b.test", "n", "v"), 0, 0)})});
        QTest::newRow("whole file") << offsets << 2;
        QByteArray bigTable = file({page({record(make("a.test", "n", "v"), 0, 0)})});
        putLE32(bigTable, 8 + 4 + 4, 1000);
        QTest::newRow("record table larger than its page") << bigTable << -1;
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        if (count < 0)
            QVERIFY(!refusal([&] { SafariCookies::parse(bytes); }).isEmpty());
        else
            QCOMPARE(SafariCookies::parse(bytes).size(), count);
    }

    // A hostile file: every page announced with the size 0, so that each one
    // would read the same table of records again. It is refused before any
    // record is looked at, whatever its size; read from disk, the error is
    // the same.
    void pagesOfSizeZeroAreRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("32 KB") << 32 * 1024;
        QTest::newRow("64 KB") << 64 * 1024;
    }
    void pagesOfSizeZeroAreRefused()
    {
        QFETCH(int, size);
        const QByteArray bytes = pagesOfSizeZero(size);
        QCOMPARE(bytes.size(), size);
        SafariCookies::Work work;
        QCOMPARE(refusal([&] { SafariCookies::parse(bytes, &work); }),
                 QString("Il file dei cookie di Safari è danneggiato: la sua struttura non torna con la sua dimensione, "
                         "e non è stato importato."));
        QCOMPARE(work.recordsExamined, qint64(0));

        QTemporaryDir dir;
        const QString path = dir.filePath("Cookies.binarycookies");
        writeBytes(path, bytes);
        QVERIFY(refusal([&] { TestSupport::await(SafariCookies::importCookies(path, "example.test", nullptr)); })
                    .startsWith(QStringLiteral("Il file dei cookie di Safari è danneggiato")));
    }

    // A page of honest size whose every record offset names the same
    // record: each table entry is looked at once, and the record gives one
    // cookie, not one per entry. Work and the texts read stay within the
    // size of the file.
    void oneRecordNamedManyTimesGivesOneCookie()
    {
        const QByteArray bytes = file({pageNamingOneRecord(16000)});
        QVERIFY(bytes.size() > 64000);
        SafariCookies::Work work;
        const QList<Cookie> cookies = SafariCookies::parse(bytes, &work);
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies.first().name, QString("n"));
        QVERIFY(work.recordsExamined <= bytes.size() / 4);
        QVERIFY(textBytes(cookies) <= bytes.size());
    }

    void valueWithoutNulReadsToTheRecordEnd()
    {
        QByteArray bytes = file({page({record(make("a.test", "n", "valore"), 0, 0)})});
        bytes.chop(1); // the value's NUL
        // The record (and page) sizes still announce the NUL: shorten them too.
        const qsizetype recordStart = 8 + 4 + 8 + 4;
        putLE32(bytes, recordStart, quint32(bytes.size() - recordStart));
        const QList<Cookie> cookies = SafariCookies::parse(bytes);
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies.first().value, QString("valore"));
    }

    void fuzzedFilesCrashNothing()
    {
        const QByteArray good = fixture();
        QRandomGenerator random(20261216);
        int parsed = 0;
        int refused = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes = good;
            const int changes = 1 + int(random.bounded(8));
            for (int c = 0; c < changes; ++c) {
                const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
                switch (random.bounded(4)) {
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    bytes[at] = char(0xff);
                    break;
                case 2:
                    bytes.truncate(at);
                    break;
                default:
                    bytes.insert(at, char(random.bounded(256)));
                }
                if (bytes.size() < 4)
                    bytes = good;
            }
            try {
                SafariCookies::Work work;
                const QList<Cookie> cookies = SafariCookies::parse(bytes, &work);
                // Bounded by the file, however it was damaged.
                QVERIFY(work.recordsExamined <= bytes.size() / 4);
                QVERIFY(textBytes(cookies) <= bytes.size());
                parsed += int(cookies.size());
            } catch (const SafariCookies::ReadError &error) {
                QVERIFY(!error.description().isEmpty());
                ++refused;
            }
        }
        QVERIFY(parsed > 0);
        QVERIFY(refused > 0);
    }
};

MIVELO_TEST_MAIN(TestSafariCookies)
#include "tst_SafariCookies.moc"
