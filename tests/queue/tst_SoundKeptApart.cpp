// test-options: integration timeout=900

#include "analysis/CandidateRefinement.h"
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

    // The tools as they are found, but no engine: the analysis reads the
    // page's code and FFmpeg copies streams. False without FFmpeg.
    bool withoutEngine()
    {
        await(engine->refresh());
        engine->setYtdlpStatus(EngineManager::Status::missing);
        engine->setYtdlpURL(std::nullopt);
        return engine->ffmpegURL().has_value();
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
// and shown in the sheet ("browser") or queued at once, the sheet being off
// ("browser, at once"). Or found in the code of the page at `page`, which
// the analysis reads ("page"), or by the web view of the page's deep scan
// ("web view"), its master read by the analysis, at the automatic quality.
// Or queued as nothing read its master: a stream found on a page whose
// master could not be read, or such an item restored from the list, at the
// automatic quality ("unread") or with that quality ("unread, picked").
// `chosen`: the audio language chosen for this download (none when
// empty), where the download is added with its options. Returns the item.
DownloadItem *added(RealQueue &real, const QString &way, const QUrl &master, const QUrl &page, int height,
                    const QString &chosen = QString())
{
    const QString picked = QStringLiteral("height:%1").arg(height);
    DownloadOptions options = DownloadOptions::current(*real.defaults);
    if (!chosen.isEmpty())
        options.audioLanguageValue = chosen;
    if (way.startsWith(u"unread")) {
        const MediaCandidate found = unreadStream(master, page, MediaOrigin::html);
        QHash<QUuid, QString> formats;
        if (way.endsWith(u"picked"))
            formats.insert(found.id, picked);
        real.manager->addCandidates({found}, options, formats);
    } else if (way == u"typed") {
        real.manager->addURL(master);
    } else if (way == u"picked") {
        const ExtractionResult result = await(real.extraction->analyze(master, false));
        if (result.candidates.size() != 1)
            return nullptr;
        const MediaCandidate &candidate = result.candidates.first();
        real.manager->addCandidates({candidate}, options, {{candidate.id, picked}});
    } else if (way == u"page") {
        const ExtractionResult result = await(real.extraction->analyze(page, false));
        if (result.candidates.size() != 1 || result.candidates.first().kind != MediaKind::hls
            || result.candidates.first().origin != MediaOrigin::html || result.candidates.first().formats.isEmpty())
            return nullptr;
        real.manager->addCandidates({result.candidates.first()}, options, {});
    } else if (way == u"web view") {
        // As the analysis' finishing reads a stream its web view caught.
        const MediaCandidate read =
            await(CandidateRefinement::refineHLSMaster(unreadStream(master, page, MediaOrigin::webview)));
        if (read.formats.isEmpty())
            return nullptr;
        real.manager->addCandidates({read}, options, {});
    } else if (way == u"browser, at once") {
        // As the browser hands a stream caught on a page to the queue.
        const MediaCandidate caught = unreadStream(master, page, MediaOrigin::browser);
        real.manager->addCandidates({caught}, options, {{caught.id, picked}});
    } else {
        // As the browser hands a stream caught on a page to the sheet.
        const MediaCandidate resolved =
            await(real.extraction->resolve(unreadStream(master, page, MediaOrigin::browser)));
        real.manager->addCandidates({resolved}, options, {{resolved.id, picked}});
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
        if (copied)
            QVERIFY(real.withoutEngine());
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
        if (!languages.isEmpty()) {
            real.defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("preferred"));
            real.defaults->setString(SettingsKey::audioLanguages, languages);
        }
        DownloadItem *item = added(real, way, routed.address, m_server.url(QStringLiteral("/page")),
                                   TestMedia::HlsVariants[1].height, chosen);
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
