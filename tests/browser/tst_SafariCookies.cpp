#include "base/StoredJson.h"
#include "browser/SafariCookies.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>

#include <cstring>
#include <functional>

using Cookie = SafariCookies::Cookie;

namespace {

void putLE32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

void appendBE32(QByteArray &bytes, quint32 value)
{
    for (int i = 3; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// One record as Safari writes it.
QByteArray record(const Cookie &cookie, quint32 flags, double expiry)
{
    QByteArray bytes(56, '\0');
    putLE32(bytes, 8, flags);
    QList<QByteArray> texts{cookie.domain.toUtf8(), cookie.name.toUtf8(), cookie.path.toUtf8(),
                            cookie.value.toUtf8()};
    for (int i = 0; i < 4; ++i) {
        putLE32(bytes, 16 + 4 * i, quint32(bytes.size()));
        bytes.append(texts[i]);
        bytes.append('\0');
    }
    quint64 bits = 0;
    std::memcpy(&bits, &expiry, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[40 + i] = char((bits >> (8 * i)) & 0xff);
    putLE32(bytes, 0, quint32(bytes.size()));
    return bytes;
}

QByteArray page(const QList<QByteArray> &records)
{
    QByteArray bytes(8 + 4 * records.size(), '\0');
    putLE32(bytes, 0, 0x00000100);
    putLE32(bytes, 4, quint32(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        putLE32(bytes, 8 + 4 * i, quint32(bytes.size()));
        bytes.append(records[i]);
    }
    return bytes;
}

QByteArray file(const QList<QByteArray> &pages)
{
    QByteArray bytes("cook");
    appendBE32(bytes, quint32(pages.size()));
    for (const QByteArray &p : pages)
        appendBE32(bytes, quint32(p.size()));
    for (const QByteArray &p : pages)
        bytes.append(p);
    return bytes;
}

Cookie make(const QString &domain, const QString &name, const QString &value, const QString &path = "/")
{
    Cookie cookie;
    cookie.domain = domain;
    cookie.name = name;
    cookie.value = value;
    cookie.path = path;
    return cookie;
}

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
