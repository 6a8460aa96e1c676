// test-options: integration timeout=900

#include "support/BareMaster.h"
#include "support/SoundQueue.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

// The sound an HLS master keeps apart from the pictures of its variants,
// through the queue as a user reaches it: analysed with the real engine and
// downloaded with it.
class TestSoundKeptApart : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        if (!soundToolsInstalled())
            QSKIP("yt-dlp or ffmpeg is not installed");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { m_dir.reset(); }

    // A master whose variants name the audio group of their sound but
    // declare no CODECS, analysed and downloaded as a user does: typed in
    // the sheet at the automatic quality or with a quality picked, or picked
    // in the browser on a page; or queued with its master unread, and
    // downloaded by the engine or, without it, copied by FFmpeg. The file
    // has its variant's picture and the sound.
    void aMasterWithoutCodecsKeepsItsSound_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("copied"); // no engine: FFmpeg copies the stream
        QTest::addColumn<int>("height");
        const int high = TestMedia::HlsVariants[0].height;
        const int low = TestMedia::HlsVariants[1].height;
        QTest::newRow("typed, automatic quality") << QStringLiteral("typed") << false << high;
        QTest::newRow("typed, quality picked") << QStringLiteral("picked") << false << low;
        QTest::newRow("picked in the browser") << QStringLiteral("browser") << false << low;
        QTest::newRow("queued unread, automatic quality") << QStringLiteral("unread") << false << high;
        QTest::newRow("queued unread, quality picked") << QStringLiteral("unread, picked") << false << low;
        QTest::newRow("queued unread, copied") << QStringLiteral("unread") << true << high;
        QTest::newRow("queued unread, quality picked, copied") << QStringLiteral("unread, picked") << true << low;
    }

    void aMasterWithoutCodecsKeepsItsSound()
    {
        QFETCH(QString, way);
        QFETCH(bool, copied);
        QFETCH(int, height);
        QVERIFY(!routeBareMaster(m_server).isEmpty());
        RealQueue real(*m_dir);
        if (copied)
            QVERIFY(real.withoutEngine());
        DownloadItem *item = addedAs(real, way, m_server.url(QStringLiteral("/hls/bare.m3u8")),
                                   m_server.url(QStringLiteral("/page")), TestMedia::HlsVariants[1].height);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), soundDownloadTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(height)}));
    }
};

MIVELO_TEST_MAIN(TestSoundKeptApart)
#include "tst_SoundKeptApart.moc"
