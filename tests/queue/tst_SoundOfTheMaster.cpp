// test-options: integration timeout=1200

#include "download/SoundCheck.h"
#include "support/CodecsMasters.h"
#include "support/SoundQueue.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

// The sound of a variant of an HLS master that declares its CODECS, as its
// audio group plays it for the user's languages, through the queue as a
// user reaches it: typed (the engine reads the master as a video of its
// own) or found in a page's code (the application reads the master), and
// downloaded by the engine or, without it, copied by FFmpeg. Both ways give
// the same picture and sound. The sounds are told apart by their channels.
// The rules of the choice within a language and at the automatic quality
// are tested beside it (tst_SoundChoiceRules).
class TestSoundOfTheMaster : public QObject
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

    void theSoundItsGroupPlays_data()
    {
        using namespace CodecsMasterRows;
        using M = CodecsMaster;
        addColumns();
        // The default English, a rendition apart listed first, and French.
        row("English before French, typed", M::englishBeforeFrench, true, "de", "typed", false, "",
            {english(), high()});
        row("English before French, found in a page", M::englishBeforeFrench, true, "de", "page", false, "",
            {english(), high()});
        row("English before French, copied", M::englishBeforeFrench, true, "de", "page", true, "",
            {english(), high()});
        // A German rendition before the variants' own English default.
        row("German before the own English, typed", M::germanBeforeOwnEnglish, true, "de", "typed", false, "",
            {english(), high()});
        row("German before the own English, found in a page", M::germanBeforeOwnEnglish, true, "de", "page", false,
            "", {english(), high()});
        row("German before the own English, copied", M::germanBeforeOwnEnglish, true, "de", "page", true, "",
            {english(), high()});
        row("German before the own English, German preferred, typed", M::germanBeforeOwnEnglish, true, "de", "typed",
            false, "de", {german(), high()});
        // Each variant's own group.
        row("a group per variant, typed", M::groupPerVariant, true, "de", "typed", false, "", {english(), high()});
        row("a group per variant, found in a page", M::groupPerVariant, true, "de", "page", false, "",
            {english(), high()});
        row("a group per variant, copied", M::groupPerVariant, true, "de", "page", true, "", {english(), high()});
        row("a group per variant, the shorter picked", M::groupPerVariant, true, "de", "picked", false, "",
            {german(), low()});
        // German preferred beside the variants' own English default.
        row("the own English, typed", M::ownEnglishAndGerman, true, "de", "typed", false, "", {english(), high()});
        row("German preferred over the own English, typed", M::ownEnglishAndGerman, true, "de", "typed", false, "de",
            {german(), high()});
        row("German preferred over the own English, found in a page", M::ownEnglishAndGerman, true, "de", "page",
            false, "de", {german(), high()});
        row("German preferred over the own English, copied", M::ownEnglishAndGerman, true, "de", "page", true, "de",
            {german(), high()});
    }

    void theSoundItsGroupPlays() { CodecsMasterRows::check(m_server, *m_dir); }

    // A master that answers only with the page's cookie: the application's
    // own read of it carries the cookie the engine is given, and the sound
    // is the one its group plays, whichever way it reached the queue.
    void aMasterBehindACookieKeepsItsSound_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("typed") << QStringLiteral("typed");
        QTest::newRow("queued unread") << QStringLiteral("unread");
    }

    void aMasterBehindACookieKeepsItsSound()
    {
        QFETCH(QString, way);
        const CodecsMasterRoute routed = routeCodecsMaster(m_server, CodecsMaster::englishBeforeFrench);
        QVERIFY(!routed.text.isEmpty());
        const QByteArray text = routed.text;
        m_server.route(routed.address.path(), [text](const HttpRequest &request) {
            if (!request.header("Cookie").contains("pass=Lasciapassare"))
                return HttpResponse::error(403);
            return HttpResponse::bytes(text, "application/vnd.apple.mpegurl");
        });
        GivenCookies cookies(m_dir->path(), routed.address.host().toUtf8(), "pass", "Lasciapassare");
        RealQueue real(*m_dir, cookies);
        DownloadItem *item = addedAs(real, way, routed.address, m_server.url(QStringLiteral("/page")),
                                     TestMedia::HlsVariants[1].height);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), soundDownloadTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile(), QStringLiteral("codec_type,channels,height")),
                 (QStringList{QStringLiteral("audio,2"),
                              QStringLiteral("video,%1").arg(TestMedia::HlsVariants[0].height)}));
    }

    // Where the application cannot read the master the engine read, no
    // rendition is joined to the variant by its place in the master: the
    // variant goes alone, and a picture without its sound fails rather than
    // complete, leaving nothing in the download folder.
    void aMasterThatCannotBeReadJoinsNoSoundByGuess()
    {
        const CodecsMasterRoute routed = routeCodecsMaster(m_server, CodecsMaster::englishBeforeFrench);
        QVERIFY(!routed.text.isEmpty());
        const QByteArray text = routed.text;
        // The application's requests name the browser; the engine's own
        // reading of a typed address does not.
        m_server.route(routed.address.path(), [text](const HttpRequest &request) {
            if (request.header("User-Agent").contains("Safari/605"))
                return HttpResponse::error(503);
            return HttpResponse::bytes(text, "application/vnd.apple.mpegurl");
        });
        RealQueue real(*m_dir);
        DownloadItem *item = addedAs(real, QStringLiteral("typed"), routed.address, m_server.url(QStringLiteral("/page")),
                                     TestMedia::HlsVariants[1].height);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), soundDownloadTimeout);
        QVERIFY(item->state().is(DownloadState::failed));
        QCOMPARE(item->state().failureMessage(), SoundCheck::lostSoundMessage());
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("downloads"))).entryList(QDir::Files), QStringList());
    }
};

MIVELO_TEST_MAIN(TestSoundOfTheMaster)
#include "tst_SoundOfTheMaster.moc"
