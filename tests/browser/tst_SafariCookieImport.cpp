// test-options: web timeout=300
#include "analysis/WebProfile.h"
#include "base/StoredJson.h"
#include "browser/BrowserCookieExporter.h"
#include "browser/BrowserCookieStore.h"
#include "browser/SafariCookieFixture.h"
#include "browser/SafariCookies.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

using namespace SafariCookieTest;
using namespace std::chrono_literals;

namespace {

// A Safari cookie file of 64 MiB, all of it cookies of one site: 721
// pages of 1,000 records of 89 bytes, made once and kept in the test cache.
constexpr int largePages = 721;
constexpr int largePageRecords = 1000;

QByteArray largePage(int number, double expiry)
{
    QList<QByteArray> records;
    records.reserve(largePageRecords);
    for (int r = 0; r < largePageRecords; ++r) {
        const int index = number * largePageRecords + r;
        records.append(record(make(".example.test", QString::asprintf("c%06d", index), QString::asprintf("v%07d", index)),
                              index % 3 == 0 ? 1 : 0, expiry));
    }
    return page(records);
}

QString largeCookieFile()
{
    const QString path = QDir(TestSupport::testCacheDirectory()).filePath("safari-cookies-64mib.binarycookies");
    const double expiry = StoredJson::secondsSinceReferenceDate(QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC));
    // Every page has the same size.
    const qsizetype pageSize = largePage(0, expiry).size();
    const qint64 size = 8 + 4 * qint64(largePages) + largePages * qint64(pageSize);
    if (QFileInfo(path).size() == size)
        return path;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path + ".part");
    if (!out.open(QIODevice::WriteOnly))
        return {};
    QByteArray header("cook");
    appendBE32(header, largePages);
    for (int p = 0; p < largePages; ++p)
        appendBE32(header, quint32(pageSize));
    out.write(header);
    for (int p = 0; p < largePages; ++p)
        out.write(largePage(p, expiry));
    out.close();
    QFile::remove(path);
    if (out.size() != size || !out.rename(path))
        return {};
    return path;
}

// The process's peak of resident memory so far, in bytes (Linux).
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

// How long the main thread stops at a stretch, between the ticks of a timer
// that wants to run every 5 ms: the longest stretch of the thread's own work
// (the processor time it used between two ticks, a clock that runs only
// while the thread does), and the longest stop in all less the time the
// thread stood ready to run while other processes held the processors (the
// kernel's run delay), which also counts whatever the thread waited for. A
// machine busy with other work lengthens neither much: the second only by
// what the thread waits for from threads that themselves wait for a
// processor.
class PauseMeter
{
public:
    PauseMeter() : m_schedule(QStringLiteral("/proc/thread-self/schedstat"))
    {
        // Without the kernel's figures the plain gaps count for both.
        (void)m_schedule.open(QIODevice::ReadOnly);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5ms);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_last = threadTimes();
        m_sinceTick.start();
        m_timer.start();
    }

    // In milliseconds.
    qint64 longestWork()
    {
        tick();
        return m_longestWork / 1'000'000;
    }
    qint64 longestPause()
    {
        tick();
        return m_longestPause / 1'000'000;
    }
    qint64 longestWallGap()
    {
        tick();
        return m_longestWall / 1'000'000;
    }

private:
    // The thread's time on a processor and its time waiting for one so
    // far, in nanoseconds.
    struct ThreadTimes
    {
        qint64 running = 0;
        qint64 waiting = 0;
    };

    void tick()
    {
        const qint64 gap = m_sinceTick.nsecsElapsed();
        m_sinceTick.start();
        const ThreadTimes now = threadTimes();
        const qint64 worked = m_schedule.isOpen() ? now.running - m_last.running : gap;
        m_longestWall = std::max(m_longestWall, gap);
        m_longestWork = std::max(m_longestWork, worked);
        m_longestPause = std::max(m_longestPause, gap - (now.waiting - m_last.waiting));
        m_last = now;
    }

    ThreadTimes threadTimes()
    {
        if (!m_schedule.isOpen() || !m_schedule.seek(0))
            return {};
        const QList<QByteArray> fields = m_schedule.readAll().simplified().split(' ');
        return fields.size() >= 2 ? ThreadTimes{fields.at(0).toLongLong(), fields.at(1).toLongLong()} : ThreadTimes{};
    }

    QFile m_schedule;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    ThreadTimes m_last;
    qint64 m_longestWork = 0;
    qint64 m_longestPause = 0;
    qint64 m_longestWall = 0;
};

} // namespace

// Cookies imported from a Safari cookie file into the real web profile's
// store, and from there into the cookie file the download engine reads.
class TestSafariCookieImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<QWebEnginePage> m_page;
    BrowserCookieStore *m_store = nullptr;
    std::unique_ptr<BrowserCookieExporter> m_exporter;

    QPointer<QWebEngineCookieStore> cookieStore() { return WebProfile::shared()->cookieStore(); }

    QList<QNetworkCookie> storedFor(const QString &domain) const
    {
        QList<QNetworkCookie> found;
        for (const QNetworkCookie &cookie : m_store->cookies()) {
            if (cookie.domain() == domain)
                found.append(cookie);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.conf"));
        m_defaults->registerDefaults({{QString(SettingsKey::useBrowserCookies), true}});
        // The profile's store serves once a page of the profile exists.
        m_page = std::make_unique<QWebEnginePage>(WebProfile::shared());
        QSignalSpy loaded(m_page.get(), &QWebEnginePage::loadFinished);
        m_page->load(QUrl("about:blank"));
        QVERIFY(loaded.wait(10000));
        m_store = BrowserCookieStore::of(WebProfile::shared());
        m_store->setTiming({50ms, 2000ms});
        m_exporter = std::make_unique<BrowserCookieExporter>([this] { return m_store; }, *m_defaults,
                                                             m_dir.filePath("Cookies"));
    }

    void cleanupTestCase()
    {
        m_exporter.reset();
        m_page.reset();
    }

    // A Safari record of "web.example" (no leading dot) is the host's alone:
    // the engine's cookie file says so ("FALSE"), and one of ".web.example"
    // goes to the subdomains too.
    void aHostOnlyCookieStaysHostOnlyForTheEngine()
    {
        const QString path = m_dir.filePath("Cookies.binarycookies");
        writeBytes(path, file({page({record(make("web.example", "solo", "1"), 0, 0),
                                     record(make(".web.example", "tutti", "2"), 0, 0),
                                     record(make("shop.web.example", "altro", "3"), 0, 0)})}));
        QCOMPARE(TestSupport::await(SafariCookies::importCookies(path, "web.example", cookieStore())), 2);
        QTRY_COMPARE_WITH_TIMEOUT(storedFor("web.example").size() + storedFor(".web.example").size(), qsizetype(2),
                                  10000);
        QCOMPARE(storedFor("web.example").first().name(), QByteArray("solo"));
        QCOMPARE(storedFor(".web.example").first().name(), QByteArray("tutti"));

        const std::optional<QUrl> exported = TestSupport::await(m_exporter->exportCookies(QUrl("https://web.example/")));
        QVERIFY(exported);
        const QByteArray text = TestSupport::readFile(exported->toLocalFile());
        QFile::remove(exported->toLocalFile());
        QVERIFY2(text.contains("\nweb.example\tFALSE\t/\tFALSE\t0\tsolo\t1\n"), text.constData());
        QVERIFY2(text.contains("\n.web.example\tTRUE\t/\tFALSE\t0\ttutti\t2\n"), text.constData());
        QVERIFY(!text.contains(".web.example\tTRUE\t/\tFALSE\t0\tsolo"));
        QVERIFY(!text.contains("altro"));
    }

    // A valid file of 64 MiB whose 721,000 cookies are all the site's: the
    // file is read and sifted on a worker thread, which keeps no more of
    // them than the store holds for a site (its last ones); they go to the
    // store in slices, the main thread never works for more than 100 ms at a
    // stretch nor waits for the worker, and memory grows by a small multiple
    // of the file at most.
    void aLargeFileKeepsTheInterfaceResponsive()
    {
        const QString path = largeCookieFile();
        QVERIFY(!path.isEmpty());
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 63 * 1024 * 1024);
        QVERIFY(size <= SafariCookies::maxFileBytes);

        const qint64 peakBefore = peakResidentBytes();
        PauseMeter meter;
        QElapsedTimer took;
        took.start();
        const int count = TestSupport::await(SafariCookies::importCookies(path, "web.example.test", cookieStore()));
        const qint64 work = meter.longestWork();
        const qint64 pause = meter.longestPause();
        const qint64 peakGrowth = peakResidentBytes() - peakBefore;
        qInfo("imported %d cookies in %lld ms; the main thread worked %lld ms at a stretch at most, stopped %lld ms "
              "(%lld ms with the machine's other work); peak memory grew by %lld MiB",
              count, took.elapsed(), work, pause, meter.longestWallGap(), peakGrowth / (1024 * 1024));
        QCOMPARE(count, int(SafariCookies::maximumCookiesPerSite));
        QVERIFY2(work < 100, qPrintable(QString::number(work)));
        // Reading the file takes the worker seconds: a main thread waiting
        // for it stops that long. A thread it waits for a moment (a lock)
        // may itself wait for a processor on a busy machine, hence the room.
        QVERIFY2(pause < 500, qPrintable(QString::number(pause)));
        QVERIFY2(peakGrowth < 3 * size, qPrintable(QString::number(peakGrowth)));

        // The store holds the file's last cookies of the site, and none of
        // the ones before them.
        const auto names = [this] {
            QSet<QByteArray> found;
            for (const QNetworkCookie &cookie : storedFor(".example.test"))
                found.insert(cookie.name());
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(names().contains("c720999") && names().contains("c720820"), 10000);
        QVERIFY(!names().contains("c720819"));
        QVERIFY(!names().contains("c000000"));
        const QList<QNetworkCookie> kept = storedFor(".example.test");
        QVERIFY(std::any_of(kept.begin(), kept.end(), [](const QNetworkCookie &cookie) {
            return cookie.name() == "c720999" && cookie.value() == "v0720999" && cookie.isSecure();
        }));
    }
};

MIVELO_WEB_TEST_MAIN(TestSafariCookieImport)
#include "tst_SafariCookieImport.moc"
