#include "base/StoredJson.h"
#include "browser/SafariCookies.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>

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

    void importsFromAFileTheUserPicked()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Cookies.binarycookies");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(fixture());
        out.close();
        QVERIFY(SafariCookies::canRead(path));
        QCOMPARE(SafariCookies::importCookies(path, "accounts.example.test", nullptr), std::optional<int>(0));
        QCOMPARE(SafariCookies::importCookies(dir.filePath("missing"), "accounts.example.test", nullptr), std::nullopt);
        QVERIFY(!SafariCookies::canRead(dir.filePath("missing")));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        const QByteArray good = fixture();
        QTest::newRow("7 bytes") << good.left(7) << 0;
        QTest::newRow("other magic") << QByteArray("kooc") + good.mid(4) << 0;
        QByteArray threePages("cook");
        appendBE32(threePages, 3);
        appendBE32(threePages, 100);
        appendBE32(threePages, 100);
        threePages.append("\0\0", 2);
        QTest::newRow("page sizes cut off") << threePages << 0;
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
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QCOMPARE(SafariCookies::parse(bytes).size(), count);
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
            parsed += int(SafariCookies::parse(bytes).size());
        }
        QVERIFY(parsed > 0);
    }
};

MIVELO_TEST_MAIN(TestSafariCookies)
#include "tst_SafariCookies.moc"
