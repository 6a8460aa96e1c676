// test-options: integration timeout=1200

#include "support/CodecsMasters.h"
#include "support/SoundQueue.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

// The rules by which the sound of an HLS master's variant is chosen, where
// the application chooses it itself, through the queue as a user reaches
// it, on the engine's way and on FFmpeg's copy (tst_SoundOfTheMaster):
// within a language, the group's default, then the rendition a player takes
// by itself, not an audio description listed first; a language however its
// code is written; at the automatic quality, no picture without any sound
// over one with sound. The sounds are told apart by their channels.
class TestSoundChoiceRules : public QObject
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

    void theRulesOfTheChoice_data()
    {
        using namespace CodecsMasterRows;
        using M = CodecsMaster;
        addColumns();
        // Three letters for two, and the reverse.
        row("\"deu\" in the master, \"de\" preferred, typed", M::ownEnglishAndGerman, true, "deu", "typed", false,
            "de", {german(), high()});
        row("\"deu\" in the master, \"de\" preferred, copied", M::ownEnglishAndGerman, true, "deu", "page", true,
            "de", {german(), high()});
        row("\"de\" in the master, \"ger\" preferred, found in a page", M::ownEnglishAndGerman, true, "de", "page",
            false, "ger", {german(), high()});
        row("\"ger\" in the master without CODECS, \"de\" preferred, found in a page", M::ownEnglishAndGerman, false,
            "ger", "page", false, "de", {german(), high()});
        // Within the language, the sound a player takes by itself.
        row("a German description first, German preferred, typed", M::describedGermanFirst, true, "de", "typed",
            false, "de", {third(), high()});
        row("a German description first, German preferred, copied", M::describedGermanFirst, true, "de", "page",
            true, "de", {third(), high()});
        row("a German description first without CODECS, German preferred, found in a page",
            M::describedGermanFirst, false, "de", "page", false, "de", {third(), high()});
        // No picture without sound over one with sound.
        row("the tallest silent, typed", M::silentTallest, true, "de", "typed", false, "", {english(), low()});
        row("the tallest silent, found in a page", M::silentTallest, true, "de", "page", false, "",
            {english(), low()});
        row("the tallest silent, copied", M::silentTallest, true, "de", "page", true, "", {english(), low()});
    }

    void theRulesOfTheChoice() { CodecsMasterRows::check(m_server, *m_dir); }
};

MIVELO_TEST_MAIN(TestSoundChoiceRules)
#include "tst_SoundChoiceRules.moc"
