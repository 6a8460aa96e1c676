#include "download/SpeedMeter.h"
#include "support/TestMain.h"

#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// One byte count taken at a time after the start, and the speed the meter
// gives then (not a number: none).
struct Sample
{
    int milliseconds;
    qint64 bytes;
    double expected;
};

constexpr double none = std::numeric_limits<double>::quiet_NaN();

} // namespace

Q_DECLARE_METATYPE(QList<Sample>)

class TestSpeedMeter : public QObject
{
    Q_OBJECT

private slots:
    // The speed over the samples of the last window: bytes between the
    // oldest and the newest sample in it, over the time between them.
    void speedOverTheWindow_data()
    {
        QTest::addColumn<int>("window"); // milliseconds
        QTest::addColumn<QList<Sample>>("samples");
        QTest::newRow("one sample gives none") << 5000 << QList<Sample>{{0, 100, none}};
        QTest::newRow("one time stamp gives none") << 5000 << QList<Sample>{{0, 0, none}, {0, 500, none}};
        QTest::newRow("steady") << 5000
                                << QList<Sample>{{0, 100, none}, {1000, 1100, 1000.0}, {2000, 3100, 1500.0}};
        QTest::newRow("samples older than the window go")
            << 5000
            << QList<Sample>{{0, 0, none}, {1000, 1000, 1000.0}, {5000, 5000, 1000.0}, {7000, 7000, 1000.0},
                             {7500, 6000, 400.0}};
        QTest::newRow("the window's edge stays") << 5000 << QList<Sample>{{0, 100, none}, {5000, 5100, 1000.0}};
        QTest::newRow("a short window")
            << 100 << QList<Sample>{{0, 0, none}, {50, 1000, 20000.0}, {200, 3000, none}};
        QTest::newRow("a lower count gives a negative speed") << 5000
                                                              << QList<Sample>{{0, 1000, none}, {500, 10, -1980.0}};
    }

    void speedOverTheWindow()
    {
        QFETCH(int, window);
        QFETCH(QList<Sample>, samples);
        SpeedMeter meter{std::chrono::milliseconds(window)};
        QCOMPARE(meter.window(), std::chrono::milliseconds(window));
        const SpeedMeter::Clock::time_point start{};
        for (const Sample &sample : samples) {
            const std::optional<double> speed =
                meter.record(sample.bytes, start + std::chrono::milliseconds(sample.milliseconds));
            if (std::isnan(sample.expected))
                QCOMPARE(speed, std::nullopt);
            else
                QCOMPARE(speed, std::optional<double>(sample.expected));
        }
    }

    void resetForgetsEverySample()
    {
        SpeedMeter meter;
        QCOMPARE(meter.window(), SpeedMeter::defaultWindow);
        const SpeedMeter::Clock::time_point start{};
        meter.record(100, start);
        QCOMPARE(meter.record(1100, start + 1s), std::optional<double>(1000.0));
        QVERIFY(!meter.isEmpty());
        meter.reset();
        QVERIFY(meter.isEmpty());
        QCOMPARE(meter.record(5, start + 2s), std::nullopt);
    }
};

MIVELO_TEST_MAIN(TestSpeedMeter)
#include "tst_SpeedMeter.moc"
