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
        withSpeed.downloaded = 400;
        withSpeed.speed = 100.0;
        ItemProgress::apply(withSpeed, item, meter);
        QCOMPARE(item.bytesPerSecond(), 100.0);
        QCOMPARE(item.etaSeconds(), 6.0); // (1000 - 400) / 100
        QCOMPARE(item.fraction(), 0.1);
        QCOMPARE(item.statusDetail(), std::nullopt);

        DownloadProgress withEta = withSpeed;
        withEta.eta = 3.0;
        withEta.total = 300; // below the bytes so far
        ItemProgress::apply(withEta, item, meter);
        QCOMPARE(item.etaSeconds(), 3.0);
        withEta.eta.reset();
        ItemProgress::apply(withEta, item, meter);
        QCOMPARE(item.etaSeconds(), -1.0);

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

    // A lower byte count (a download that starts over) gives a negative
    // speed and no remaining time; the window itself is tst_SpeedMeter's.
    void aLowerCountGivesNoRemainingTime()
    {
        DownloadItem item(QUrl(QStringLiteral("https://example.test/")), Queue::candidate(QStringLiteral("t")),
                          DownloadOptions(), DownloadState::downloading);
        SpeedMeter fresh;
        DownloadProgress report;
        report.downloaded = 1000;
        report.total = 2000;
        ItemProgress::apply(report, item, fresh);
        QTest::qWait(20);
        report.downloaded = 10;
        ItemProgress::apply(report, item, fresh);
        QVERIFY(item.bytesPerSecond() && *item.bytesPerSecond() < 0);
        QCOMPARE(item.etaSeconds(), std::nullopt);
    }
};

MIVELO_TEST_MAIN(TestItemProgress)
#include "tst_ItemProgress.moc"
