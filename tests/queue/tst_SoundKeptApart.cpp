// test-options: integration timeout=300

#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "support/Await.h"
#include "support/BareMaster.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "tools/EngineManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

namespace {

constexpr int toolTimeout = 60'000;

// The real tools, a queue and the application's analysis (the engine, then
// the page's code), on folders of a temporary folder.
struct RealQueue
{
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> manager;

    explicit RealQueue(const QTemporaryDir &dir)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*defaults);
        defaults->setString(SettingsKey::destinationPath, dir.filePath(QStringLiteral("downloads")));
        engine = std::make_unique<EngineManager>(*defaults, EngineManager::Configuration::standard());
        extraction = std::make_unique<ExtractionService>(*engine, FallbackStages::standard(*engine),
                                                        CookieExporter::standard());
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, CookieExporter::standard(),
                                                    dir.filePath(QStringLiteral("support")));
    }
};

// The HLS stream at `master`, found on `page` by `origin`, with its master
// unread.
MediaCandidate unreadStream(const QUrl &master, const QUrl &page, MediaOrigin origin)
{
    MediaCandidate stream;
    stream.title = QStringLiteral("Diretta");
    stream.kind = MediaKind::hls;
    stream.origin = origin;
    stream.mediaURL = master;
    stream.pageURL = page;
    return stream;
}

// Adds the stream at `master` to the queue as a user does: typed in the
// sheet at the automatic quality ("typed") or with the quality `height`
// picked ("picked"), or picked in the browser on a page with that quality
// ("browser"). Or queued as nothing read its master: a stream found on a
// page whose master could not be read, or one the browser hands to the
// queue at once, or such an item restored from the list, at the automatic
// quality ("unread") or with that quality ("unread, picked"). Returns the
// item.
DownloadItem *added(RealQueue &real, const QString &way, const QUrl &master, const QUrl &page, int height)
{
    const QString picked = QStringLiteral("height:%1").arg(height);
    if (way.startsWith(u"unread")) {
        const MediaCandidate found = unreadStream(master, page, MediaOrigin::html);
        QHash<QUuid, QString> formats;
        if (way.endsWith(u"picked"))
            formats.insert(found.id, picked);
        real.manager->addCandidates({found}, DownloadOptions::current(*real.defaults), formats);
    } else if (way == u"typed") {
        real.manager->addURL(master);
    } else if (way == u"picked") {
        const ExtractionResult result = await(real.extraction->analyze(master, false));
        if (result.candidates.size() != 1)
            return nullptr;
        const MediaCandidate &candidate = result.candidates.first();
        real.manager->addCandidates({candidate}, DownloadOptions::current(*real.defaults), {{candidate.id, picked}});
    } else {
        // As the browser hands a stream caught on a page to the sheet.
        const MediaCandidate resolved =
            await(real.extraction->resolve(unreadStream(master, page, MediaOrigin::browser)));
        real.manager->addCandidates({resolved}, DownloadOptions::current(*real.defaults), {{resolved.id, picked}});
    }
    return real.manager->items().isEmpty() ? nullptr : real.manager->items().constFirst();
}

} // namespace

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
        if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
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
        if (copied) {
            await(real.engine->refresh());
            QVERIFY(real.engine->ffmpegURL());
            real.engine->setYtdlpStatus(EngineManager::Status::missing);
        }
        DownloadItem *item = added(real, way, m_server.url(QStringLiteral("/hls/bare.m3u8")),
                                   m_server.url(QStringLiteral("/page")), TestMedia::HlsVariants[1].height);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(height)}));
    }

    // The sound a variant goes with is the one its audio group plays: a
    // master whose default sound (English) is inside its variants, beside
    // a German rendition, keeps the variant's own sound unless the user
    // prefers German; a variant that names no group (a picture without
    // sound, beside one whose sound is apart) is saved as it is, without
    // failing. Analysed and downloaded as a user does, as above; the
    // English sound has two channels, the German one.
    void theSoundOfTheVariantsGroup_data()
    {
        QTest::addColumn<QString>("master"); // "muxed": the default inside; "mixed": a variant without group
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("languages"); // the preferred audio languages; empty: the original
        QTest::addColumn<QStringList>("streams"); // the file's streams: kind, channels, height

        const QString high = QStringLiteral("video,%1").arg(TestMedia::HlsVariants[0].height);
        const QString low = QStringLiteral("video,%1").arg(TestMedia::HlsVariants[1].height);
        const QString english = QStringLiteral("audio,2");
        const QString german = QStringLiteral("audio,%1").arg(TestMedia::HlsAlternateSoundChannels);
        const QString italian = QStringLiteral("audio,2");
        const auto row = [](const char *name, const char *master, const char *way, const char *languages,
                            const QStringList &streams) {
            QTest::newRow(name) << QString::fromLatin1(master) << QString::fromLatin1(way)
                                << QString::fromLatin1(languages) << streams;
        };
        row("default inside, typed, automatic quality", "muxed", "typed", "", {english, high});
        row("default inside, typed, its language preferred", "muxed", "typed", "en", {english, high});
        row("default inside, typed, the other language preferred", "muxed", "typed", "fr,de", {german, high});
        row("default inside, quality picked, the other language preferred", "muxed", "picked", "de", {german, low});
        row("default inside, picked in the browser", "muxed", "browser", "", {english, low});
        row("a variant without group, typed, automatic quality", "mixed", "typed", "", {italian, high});
        row("a variant without group, picked", "mixed", "picked", "", {low});
        row("a variant without group, picked in the browser", "mixed", "browser", "", {low});
        row("a variant without group, queued unread, automatic quality", "mixed", "unread", "", {italian, high});
        row("a variant without group, queued unread, picked", "mixed", "unread, picked", "", {low});
    }

    void theSoundOfTheVariantsGroup()
    {
        QFETCH(QString, master);
        QFETCH(QString, way);
        QFETCH(QString, languages);
        QFETCH(QStringList, streams);
        const RoutedMaster routed =
            routeSoundMaster(m_server, master == u"muxed" ? SoundMaster::muxedDefault : SoundMaster::mixed);
        QVERIFY(!routed.text.isEmpty());
        RealQueue real(*m_dir);
        if (!languages.isEmpty()) {
            real.defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("preferred"));
            real.defaults->setString(SettingsKey::audioLanguages, languages);
        }
        DownloadItem *item = added(real, way, routed.address, m_server.url(QStringLiteral("/page")),
                                   TestMedia::HlsVariants[1].height);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile(), QStringLiteral("codec_type,channels,height")),
                 streams);
    }
};

MIVELO_TEST_MAIN(TestSoundKeptApart)
#include "tst_SoundKeptApart.moc"
