/*
 * Checks how the progress reports of a download reach the fields of its DownloadItem.
 * ItemProgress::apply() writes a report into the item at once, with a SpeedMeter that has to be
 * the same one from report to report, since a measured speed needs two samples.
 * ItemProgress::relay() returns a callback that leaves the report to the main thread's event loop,
 * so those tests must call processEvents() before they see a result.
 */
#include "QueueFixture.h"

#include "download/DownloadProgress.h"
#include "download/SpeedMeter.h"
#include "queue/ItemProgress.h"
#include "support/TestMain.h"

using QueueTest::Queue;
using namespace std::chrono_literals;

class TestItemProgress : public QObject
{
    Q_OBJECT

private slots:
    // One item and one meter go through all the reports, so each block builds on the values the
    // block before it left. The item starts in postprocessing to show that a report sets the state
    // as well.
    void applyDownloadingReports()
    {
        DownloadItem item(QUrl(QStringLiteral("https://example.test/")), Queue::candidate(QStringLiteral("t")),
                          DownloadOptions(), DownloadState::postprocessing);
        item.setEtaSeconds(42.0);
        SpeedMeter meter;

        DownloadProgress first;
        first.downloaded = 100;
        first.total = 1000;
        first.fraction = 0.1;
        first.detail = QStringLiteral("frammento 1");
        ItemProgress::apply(first, item, meter);
        QCOMPARE(item.state(), DownloadState(DownloadState::downloading));
        QCOMPARE(item.fraction(), 0.1);
        QCOMPARE(item.downloadedBytes(), 100);
        QCOMPARE(item.totalBytes(), 1000);
        // One sample gives no speed; the old remaining time stays.
        QCOMPARE(item.bytesPerSecond(), std::nullopt);
        QCOMPARE(item.etaSeconds(), 42.0);
        QCOMPARE(item.statusDetail(), QStringLiteral("frammento 1"));

        DownloadProgress withSpeed;
        // This report has no total and no fraction, so the item keeps 1000 and 0.1 from the first
        // one, and the remaining time is worked out from that kept total. A missing detail is
        // different: it clears the old text.
        withSpeed.downloaded = 400;
        withSpeed.speed = 100.0;
        ItemProgress::apply(withSpeed, item, meter);
        QCOMPARE(item.bytesPerSecond(), 100.0);
        QCOMPARE(item.etaSeconds(), 6.0); // (1000 - 400) / 100
        QCOMPARE(item.fraction(), 0.1);
        QCOMPARE(item.statusDetail(), std::nullopt);

        DownloadProgress withEta = withSpeed;
        // A remaining time given by the report wins over the computed one. Without it the sum is
        // (300 - 400) / 100 = -1, which is stored as it is and not raised to zero.
        withEta.eta = 3.0;
        withEta.total = 300; // below the bytes so far
        ItemProgress::apply(withEta, item, meter);
        QCOMPARE(item.etaSeconds(), 3.0);
        withEta.eta.reset();
        ItemProgress::apply(withEta, item, meter);
        QCOMPARE(item.etaSeconds(), -1.0);

        // The byte counts are left unset here, and the item keeps 400 and 300; only the values
        // that describe a running transfer are cleared.
        DownloadProgress post;
        post.phase = DownloadProgress::Phase::postprocessing;
        post.detail = QStringLiteral("Unione audio e video…");
        ItemProgress::apply(post, item, meter);
        QCOMPARE(item.state(), DownloadState(DownloadState::postprocessing));
        QCOMPARE(item.fraction(), std::nullopt);
        QCOMPARE(item.bytesPerSecond(), std::nullopt);
        QCOMPARE(item.etaSeconds(), std::nullopt);
        QCOMPARE(item.downloadedBytes(), 400);
        QCOMPARE(item.totalBytes(), 300);
        QCOMPARE(item.statusDetail(), QStringLiteral("Unione audio e video…"));
    }

    // The step's callback applies a report on the main thread only while
    // the item is still running: one that was sent while it downloaded but
    // arrives after it was paused, cancelled, finished or is converting
    // changes nothing; a report for an item that is gone is dropped.
    void theRelayDropsReportsOnceTheItemStopped_data()
    {
        QTest::addColumn<int>("stateThen");
        QTest::addColumn<bool>("applied");
        QTest::newRow("downloading") << int(DownloadState::downloading) << true;
        // The late report also sets the state, so this item goes back to downloading.
        QTest::newRow("postprocessing") << int(DownloadState::postprocessing) << true;
        QTest::newRow("paused") << int(DownloadState::paused) << false;
        QTest::newRow("cancelled") << int(DownloadState::cancelled) << false;
        QTest::newRow("completed") << int(DownloadState::completed) << false;
        QTest::newRow("failed") << int(DownloadState::failed) << false;
        QTest::newRow("converting") << int(DownloadState::converting) << false;
        QTest::newRow("queued") << int(DownloadState::queued) << false;
    }

    void theRelayDropsReportsOnceTheItemStopped()
    {
        QFETCH(int, stateThen);
        QFETCH(bool, applied);
        DownloadItem item(QUrl(QStringLiteral("https://example.test/")), Queue::candidate(QStringLiteral("t")),
                          DownloadOptions(), DownloadState::downloading);
        const ProgressCallback relay = ItemProgress::relay(&item, std::make_shared<SpeedMeter>());
        DownloadProgress report;
        report.downloaded = 500;
        report.total = 1000;
        report.fraction = 0.5;
        report.detail = QStringLiteral("frammento 5");
        relay(report);
        // Nothing happens before the main thread's next turn.
        QCOMPARE(item.downloadedBytes(), 0);

        // The state changes after the report was sent and before it is delivered, so the relay has
        // to look at the state on delivery. A failure carries a message and cannot be made from
        // the bare case number.
        const DownloadState then = stateThen == DownloadState::failed ? DownloadState::failure(QStringLiteral("x"))
                                                                      : DownloadState(DownloadState::Case(stateThen));
        item.setState(then);
        QCoreApplication::processEvents();
        QCOMPARE(item.downloadedBytes(), applied ? 500 : 0);
        QCOMPARE(item.fraction(), applied ? std::optional<double>(0.5) : std::nullopt);
        QCOMPARE(item.statusDetail(), applied ? std::optional<QString>(QStringLiteral("frammento 5")) : std::nullopt);
        QCOMPARE(item.state(), applied ? DownloadState(DownloadState::downloading) : then);
    }

    void theRelayOutlivesItsItem()
    {
        auto item = std::make_unique<DownloadItem>(QUrl(QStringLiteral("https://example.test/")),
                                                   Queue::candidate(QStringLiteral("t")), DownloadOptions(),
                                                   DownloadState::downloading);
        const ProgressCallback relay = ItemProgress::relay(item.get(), std::make_shared<SpeedMeter>());
        DownloadProgress first;
        first.downloaded = 100;
        relay(first);
        DownloadProgress second;
        second.downloaded = 200;
        relay(second);
        QCoreApplication::processEvents();
        // In order: the later report is the one that stays.
        QCOMPARE(item->downloadedBytes(), 200);
        // The report is already waiting when the item is destroyed, so the next turn of the event
        // loop must drop it without touching the item. No comparison follows: a use of the
        // destroyed item would show up as a crash at best.
        relay(first);
        item.reset();
        QCoreApplication::processEvents();
    }

    // A lower byte count (a download that starts over) gives a negative
    // speed and no remaining time; the window itself is tst_SpeedMeter's.
    void aLowerCountGivesNoRemainingTime()
    {
        DownloadItem item(QUrl(QStringLiteral("https://example.test/")), Queue::candidate(QStringLiteral("t")),
                          DownloadOptions(), DownloadState::downloading);
        SpeedMeter fresh;
        DownloadProgress report;
        report.downloaded = 1000;
        // The total is known, so a missing remaining time can only come from the speed.
        report.total = 2000;
        ItemProgress::apply(report, item, fresh);
        // Puts measurable time between the two samples.
        QTest::qWait(20);
        report.downloaded = 10;
        ItemProgress::apply(report, item, fresh);
        // The count falls by 990 bytes. Only the sign is checked, because the size of the speed
        // depends on how long the wait really took.
        QVERIFY(item.bytesPerSecond() && *item.bytesPerSecond() < 0);
        QCOMPARE(item.etaSeconds(), std::nullopt);
    }
};

MIVELO_TEST_MAIN(TestItemProgress)
#include "tst_ItemProgress.moc"
