#include "download/TransferThrottle.h"
#include "support/TestMain.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// At a time after the start (microseconds of the throttle's clock): the
// allowance expected, the bytes then read, and the wait expected after the
// read for a whole burst.
struct Step
{
    qint64 microseconds;
    qint64 allowance;
    qint64 read;
    qint64 waitMilliseconds;
};

TransferThrottle::Clock::time_point at(qint64 microseconds)
{
    return TransferThrottle::Clock::time_point{} + std::chrono::microseconds(microseconds);
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestTransferThrottle : public QObject
{
    Q_OBJECT

private slots:
    // The bucket: full (a quarter of a second of the rate) at the start,
    // filled at the rate and never beyond full, emptied by what is read,
    // below zero by what is read beyond it.
    void theBucket_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("burst");
        QTest::addColumn<QList<Step>>("steps");

        QTest::newRow("full at the start, then the rate")
            << qint64(4000) << qint64(1000)
            << QList<Step>{{0, 1000, 1000, 250},
                           {100'000, 400, 400, 250},
                           {350'000, 1000, 0, 0},
                           {2'000'000, 1000, 1000, 250},
                           {2'125'000, 500, 100, 150}};
        QTest::newRow("a read beyond the allowance is owed")
            << qint64(4000) << qint64(1000)
            << QList<Step>{{0, 1000, 1500, 375}, {100'000, 0, 0, 275}, {375'000, 1000, 0, 0}};
        QTest::newRow("parts of a millisecond add up")
            << qint64(1000) << qint64(250)
            << QList<Step>{{0, 250, 250, 250}, {500, 0, 0, 250}, {1'000, 1, 0, 249}, {1'700, 1, 0, 249},
                           {2'100, 2, 2, 250}};
        QTest::newRow("one byte a second")
            << qint64(1) << qint64(1)
            << QList<Step>{{0, 1, 1, 1000}, {999'000, 0, 0, 1}, {1'000'000, 1, 0, 0}};
        QTest::newRow("the highest limit, after an hour")
            << qint64(1'024'000'000'000'000) << qint64(256'000'000'000'000)
            << QList<Step>{{0, 256'000'000'000'000, 256'000'000'000'000, 250},
                           {3'600'000'000, 256'000'000'000'000, 0, 0}};
        QTest::newRow("no rate counts as one byte a second")
            << qint64(0) << qint64(1) << QList<Step>{{0, 1, 1, 1000}};
    }

    void theBucket()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, burst);
        QFETCH(QList<Step>, steps);
        TransferThrottle throttle(rate, at(0));
        QCOMPARE(throttle.burst(), burst);
        qint64 read = 0;
        for (const Step &step : steps) {
            const QByteArray where = QByteArray::number(step.microseconds) + " µs";
            QVERIFY2(throttle.allowance(at(step.microseconds)) == step.allowance,
                     where + ": allowance " + QByteArray::number(throttle.allowance(at(step.microseconds))));
            throttle.take(step.read);
            read += step.read;
            QCOMPARE(throttle.taken(), read);
            const std::chrono::milliseconds wait = throttle.waitFor(burst, at(step.microseconds));
            QVERIFY2(wait.count() == step.waitMilliseconds, where + ": wait " + QByteArray::number(wait.count()));
        }
    }

    // A reader that reads all it may from the start and then at uneven
    // moments, for ten seconds:
    // by every moment it has read no more than a burst and the rate's
    // share of the time since the start, and, asking at least every 200 ms,
    // nothing less (no byte of the limit is lost).
    void aGreedyReaderKeepsToTheLimit_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::newRow("1K") << qint64(1024);
        QTest::newRow("64K") << qint64(64 * 1024);
        QTest::newRow("3 MB/s") << qint64(3 * 1024 * 1024);
        QTest::newRow("an odd rate") << qint64(1'000'003);
    }

    void aGreedyReaderKeepsToTheLimit()
    {
        QFETCH(qint64, rate);
        TransferThrottle throttle(rate, at(0));
        throttle.take(throttle.allowance(at(0))); // the burst, at once
        quint32 seed = quint32(rate);
        qint64 now = 0;
        while (now < 10'000'000) {
            seed = seed * 1664525u + 1013904223u;
            now += qint64(seed % 200'000); // up to 200 ms, to the microsecond
            const qint64 allowed = throttle.allowance(at(now));
            // Read in pieces of at most 64 KiB, as the downloader does.
            for (qint64 left = allowed; left > 0; left -= std::min<qint64>(left, 64 << 10))
                throttle.take(std::min<qint64>(left, 64 << 10));
            const qint64 most = throttle.burst() + rate * now / 1'000'000;
            const qint64 least = throttle.burst() + rate * (now / 1000 * 1000) / 1'000'000 - 1;
            QVERIFY2(throttle.taken() <= most, QByteArray::number(throttle.taken()) + " > " + QByteArray::number(most));
            QVERIFY2(throttle.taken() >= least,
                     QByteArray::number(throttle.taken()) + " < " + QByteArray::number(least));
            QCOMPARE(throttle.allowance(at(now)), 0);
        }
    }

    // The wait that waitFor() gives is enough: at its end the bytes asked
    // for are allowed, a millisecond before it they are not.
    void theWaitIsExact_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("wanted");
        QTest::newRow("a burst at 64K") << qint64(64 * 1024) << qint64(16 * 1024);
        QTest::newRow("a piece of it") << qint64(64 * 1024) << qint64(1000);
        QTest::newRow("more than a burst counts as one") << qint64(4000) << qint64(5000);
        QTest::newRow("an odd rate") << qint64(777) << qint64(100);
    }

    void theWaitIsExact()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, wanted);
        TransferThrottle throttle(rate, at(0));
        throttle.take(throttle.allowance(at(0)));
        const qint64 start = 300; // within the first millisecond
        const std::chrono::milliseconds wait = throttle.waitFor(wanted, at(start));
        QVERIFY(wait > 0ms);
        const qint64 bytes = std::min(wanted, throttle.burst());
        TransferThrottle probe = throttle;
        QVERIFY(probe.allowance(at(start + wait.count() * 1000)) >= bytes);
        TransferThrottle early = throttle;
        QVERIFY(early.allowance(at(start + (wait.count() - 1) * 1000)) < bytes);
    }
};

MIVELO_TEST_MAIN(TestTransferThrottle)
#include "tst_TransferThrottle.moc"
