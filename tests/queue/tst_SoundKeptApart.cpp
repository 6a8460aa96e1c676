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
    // in the browser on a page. The file has its variant's picture and the
    // sound.
    void aMasterWithoutCodecsKeepsItsSound_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("height");
        QTest::newRow("typed, automatic quality") << QStringLiteral("typed") << TestMedia::HlsVariants[0].height;
        QTest::newRow("typed, quality picked") << QStringLiteral("picked") << TestMedia::HlsVariants[1].height;
        QTest::newRow("picked in the browser") << QStringLiteral("browser") << TestMedia::HlsVariants[1].height;
    }

    void aMasterWithoutCodecsKeepsItsSound()
    {
        QFETCH(QString, way);
        QFETCH(int, height);
        QVERIFY(!routeBareMaster(m_server).isEmpty());
        const QUrl master = m_server.url(QStringLiteral("/hls/bare.m3u8"));
        RealQueue real(*m_dir);
        const QString low = QStringLiteral("height:%1").arg(TestMedia::HlsVariants[1].height);
        if (way == u"typed") {
            real.manager->addURL(master);
        } else if (way == u"picked") {
            const ExtractionResult result = await(real.extraction->analyze(master, false));
            QCOMPARE(result.candidates.size(), 1);
            const MediaCandidate &candidate = result.candidates.first();
            real.manager->addCandidates({candidate}, DownloadOptions::current(*real.defaults), {{candidate.id, low}});
        } else {
            // As the browser hands a stream caught on a page to the sheet.
            MediaCandidate caught;
            caught.title = QStringLiteral("Diretta");
            caught.kind = MediaKind::hls;
            caught.origin = MediaOrigin::browser;
            caught.mediaURL = master;
            caught.pageURL = m_server.url(QStringLiteral("/page"));
            const MediaCandidate resolved = await(real.extraction->resolve(caught));
            real.manager->addCandidates({resolved}, DownloadOptions::current(*real.defaults), {{resolved.id, low}});
        }
        DownloadItem *item = real.manager->items().constFirst();
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        const ProcessResult streams = runProcess(
            QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=codec_type,height"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), item->fileURL()->toLocalFile()});
        QVERIFY2(streams.succeeded(), streams.standardError.constData());
        QStringList found = QString::fromUtf8(streams.standardOutput).split(u'\n', Qt::SkipEmptyParts);
        for (QString &stream : found) {
            stream = stream.trimmed();
            if (stream.endsWith(u','))
                stream.chop(1); // a stream without height
        }
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(height)}));
    }
};

MIVELO_TEST_MAIN(TestSoundKeptApart)
#include "tst_SoundKeptApart.moc"
