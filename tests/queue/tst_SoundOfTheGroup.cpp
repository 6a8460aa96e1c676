// test-options: integration timeout=1500

#include "support/BareMaster.h"
#include "support/SoundQueue.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

// The sound a variant of an HLS master without CODECS goes with, through
// the queue as a user reaches it: analysed with the real engine and
// downloaded with it, or copied by FFmpeg without it.
class TestSoundOfTheGroup : public QObject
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

    // The sound a variant goes with is the one its audio group plays: a
    // master whose default sound (English) is inside its variants, beside
    // a German rendition, keeps the variant's own sound unless the user
    // prefers German (in the settings, or chose it for the download), and
    // then has the German sound whichever way the master reached the queue
    // (typed, found in a page's code or by its web view, picked in the
    // browser, queued unread) and whichever way it is fetched (the engine,
    // or FFmpeg's copy without it); a language the master does not offer
    // keeps the default. A variant that names no group (a picture without
    // sound, beside one whose sound is apart) is saved as it is, without
    // failing. Analysed and downloaded as a user does, as above; the
    // English sound has two channels, the German one.
    void theSoundOfTheVariantsGroup_data()
    {
        QTest::addColumn<QString>("master"); // "muxed": the default inside; "mixed": a variant without group
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("copied");       // no engine: FFmpeg copies the stream
        QTest::addColumn<QString>("languages"); // the preferred audio languages; empty: the original
        QTest::addColumn<QString>("chosen");    // the audio language chosen for the download; empty: none
        QTest::addColumn<QStringList>("streams"); // the file's streams: kind, channels, height

        const QString high = QStringLiteral("video,%1").arg(TestMedia::HlsVariants[0].height);
        const QString low = QStringLiteral("video,%1").arg(TestMedia::HlsVariants[1].height);
        const QString english = QStringLiteral("audio,2");
        const QString german = QStringLiteral("audio,%1").arg(TestMedia::HlsAlternateSoundChannels);
        const QString italian = QStringLiteral("audio,2");
        const auto row = [](const char *name, const char *master, const char *way, bool copied,
                            const char *languages, const char *chosen, const QStringList &streams) {
            QTest::newRow(name) << QString::fromLatin1(master) << QString::fromLatin1(way) << copied
                                << QString::fromLatin1(languages) << QString::fromLatin1(chosen) << streams;
        };
        row("default inside, typed, automatic quality", "muxed", "typed", false, "", "", {english, high});
        row("default inside, typed, its language preferred", "muxed", "typed", false, "en", "", {english, high});
        row("default inside, typed, the other language preferred", "muxed", "typed", false, "fr,de", "",
            {german, high});
        row("default inside, quality picked, the other language preferred", "muxed", "picked", false, "de", "",
            {german, low});
        row("default inside, picked in the browser", "muxed", "browser", false, "", "", {english, low});
        row("default inside, picked in the browser, the other language preferred", "muxed", "browser", false, "de",
            "", {german, low});
        row("default inside, picked in the browser, the other language preferred, copied", "muxed", "browser", true,
            "de", "", {german, low});
        row("default inside, picked in the browser and queued at once, the other language preferred", "muxed",
            "browser, at once", false, "de", "", {german, low});
        row("default inside, found in a page", "muxed", "page", false, "", "", {english, high});
        row("default inside, found in a page, copied", "muxed", "page", true, "", "", {english, high});
        row("default inside, found in a page, a language it does not offer preferred", "muxed", "page", false, "fr",
            "", {english, high});
        row("default inside, found in a page, the other language preferred", "muxed", "page", false, "de", "",
            {german, high});
        row("default inside, found in a page, the other language preferred, copied", "muxed", "page", true, "de", "",
            {german, high});
        row("default inside, found in a page, the other language chosen for the download", "muxed", "page", false,
            "", "de", {german, high});
        row("default inside, found by the web view, the other language preferred, copied", "muxed", "web view", true,
            "de", "", {german, high});
        row("default inside, queued unread, the other language preferred", "muxed", "unread", false, "de", "",
            {german, high});
        row("default inside, queued unread, quality picked, the other language preferred, copied", "muxed",
            "unread, picked", true, "de", "", {german, low});
        row("a variant without group, typed, automatic quality", "mixed", "typed", false, "", "", {italian, high});
        row("a variant without group, picked", "mixed", "picked", false, "", "", {low});
        row("a variant without group, picked in the browser", "mixed", "browser", false, "", "", {low});
        row("a variant without group, queued unread, automatic quality", "mixed", "unread", false, "", "",
            {italian, high});
        row("a variant without group, queued unread, picked", "mixed", "unread, picked", false, "", "", {low});
    }

    void theSoundOfTheVariantsGroup()
    {
        QFETCH(QString, master);
        QFETCH(QString, way);
        QFETCH(bool, copied);
        QFETCH(QString, languages);
        QFETCH(QString, chosen);
        QFETCH(QStringList, streams);
        const RoutedMaster routed =
            routeSoundMaster(m_server, master == u"muxed" ? SoundMaster::muxedDefault : SoundMaster::mixed);
        QVERIFY(!routed.text.isEmpty());
        routeMasterPage(m_server, QStringLiteral("/page"), routed);
        RealQueue real(*m_dir);
        if (copied)
            QVERIFY(real.withoutEngine());
        if (!languages.isEmpty())
            real.preferLanguages(languages);
        DownloadItem *item = addedAs(real, way, routed.address, m_server.url(QStringLiteral("/page")),
                                   TestMedia::HlsVariants[1].height, chosen);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), soundDownloadTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile(), QStringLiteral("codec_type,channels,height")),
                 streams);
    }
};

MIVELO_TEST_MAIN(TestSoundOfTheGroup)
#include "tst_SoundOfTheGroup.moc"
