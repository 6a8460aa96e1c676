// test-options: integration timeout=300
#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "app/add_sheet/AddURLSheet.h"
#include "app/shell/AppModelFixture.h"
#include "browser/CaughtMedia.h"
#include "support/Await.h"
#include "support/BareMaster.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "support/WebPages.h"
#include "tools/EngineManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

Q_DECLARE_METATYPE(VideoFormat::Kind)

namespace {

constexpr int toolTimeout = 120'000;
const QString pageTitle = QStringLiteral("Corso di matematica");

// The queue on the real tools, and the application model on it. Made by
// make(), which is false when a tool is not installed.
struct RealModel
{
    QueueTest::Queue q;
    TestSupport::QuietUpkeep upkeep;
    UpdateGate gate;
    TestSupport::RecordingWindows windows;
    std::unique_ptr<AppModel> model;

    bool make()
    {
        auto engine = std::make_unique<EngineManager>(*q.defaults, EngineManager::Configuration::standard());
        await(engine->refresh());
        if (!engine->ytdlpURL() || !engine->ffmpegURL())
            return false;
        q.extraction = std::make_unique<ExtractionService>(*engine, FallbackStages::standard(*engine),
                                                           CookieExporter::standard());
        q.engine = std::move(engine);
        q.make();
        model = std::make_unique<AppModel>(AppTest::collaborators(q, upkeep, gate, windows));
        return true;
    }
};

// Plays the stream at `caught` as the page at `page` does, in a panel that
// probes it; `label`, when not empty, is the name the page gave its player.
// False when the panel did not take it or its probe did not end.
bool play(CaughtMedia &panel, const QUrl &caught, const QUrl &page, const QString &label)
{
    SniffedMedia stream;
    stream.url = caught;
    stream.kind = MediaKind::hls;
    stream.how = QStringLiteral("fetch");
    stream.frameURL = page;
    stream.title = pageTitle;
    stream.pageURL = page;
    if (panel.add(stream.url.toString(), stream) != CaughtMedia::Admission::media)
        return false;
    panel.startProbe(stream, page);
    if (!QTest::qWaitFor([&] { return panel.details().contains(stream.url) && panel.runningProbes() == 0; }, 20000))
        return false;
    if (!label.isEmpty())
        panel.storeLabel(label, stream);
    panel.regroup();
    return true;
}

// The format of `kind` the panel's one video offers; none when it offers none.
std::optional<VideoFormat> offered(const CaughtMedia &panel, VideoFormat::Kind kind)
{
    if (panel.groups().size() != 1)
        return std::nullopt;
    const MediaGroup &group = panel.groups().constFirst();
    const auto picked = std::find_if(group.formats.cbegin(), group.formats.cend(),
                                     [kind](const VideoFormat &format) { return format.kind == kind; });
    return picked == group.formats.cend() ? std::nullopt : std::optional<VideoFormat>(*picked);
}

} // namespace

// A video the built-in browser caught, picked in its panel, shown by the add
// sheet (which asks the real engine for its details) and downloaded by the
// real tools: the file and the title inside it are the title of its row,
// never the name of the playlist it was read from. With the sheet turned
// off the pick is queued at once, as the panel hands it over.
class TestPickedVideoDownload : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        const QString hls = TestMedia::hlsMasterDirectory();
        QVERIFY(!hls.isEmpty());
        m_server.routeDirectory(QStringLiteral("/hls/"), hls);
        m_server.route(QStringLiteral("/corso.html"),
                       HttpResponse::html(TestSupport::htmlPage(pageTitle, QStringLiteral("<video></video>"))));
    }

    void theFileAndItsTitleAreTheRows_data()
    {
        QTest::addColumn<QString>("caught");         // the stream the page played
        QTest::addColumn<QString>("label");          // the name the page gave its player
        QTest::addColumn<QString>("rename");         // the user's name in the panel
        QTest::addColumn<QString>("named");          // the user's name in the sheet
        QTest::addColumn<VideoFormat::Kind>("kind"); // the format picked
        QTest::addColumn<QString>("title");          // the row's
        QTest::addColumn<QString>("file");

        QTest::newRow("a quality of a master, named by its player")
            << QStringLiteral("/hls/master.m3u8") << QStringLiteral("Lezione 3: le frazioni") << QString() << QString()
            << VideoFormat::Kind::quality << QStringLiteral("Lezione 3: le frazioni")
            << QStringLiteral("Lezione 3 le frazioni.mp4");
        QTest::newRow("a master at its best, renamed in the panel")
            << QStringLiteral("/hls/master.m3u8") << QStringLiteral("Lezione 3") << QStringLiteral("Il 100% \\1 mio")
            << QString() << VideoFormat::Kind::best << QStringLiteral("Il 100% \\1 mio") << QStringLiteral("Il 100 1 mio.mp4");
        QTest::newRow("a variant played alone, named by its page")
            << QStringLiteral("/hls/v1/index.m3u8") << QString() << QString() << QString() << VideoFormat::Kind::stream
            << pageTitle << pageTitle + QStringLiteral(".mp4");
        QTest::newRow("a quality of a master, named in the sheet")
            << QStringLiteral("/hls/master.m3u8") << QStringLiteral("Lezione 3") << QString()
            << QStringLiteral("Ripasso: lezione 3") << VideoFormat::Kind::quality << QStringLiteral("Ripasso: lezione 3")
            << QStringLiteral("Ripasso lezione 3.mp4");
    }

    void theFileAndItsTitleAreTheRows()
    {
        QFETCH(QString, caught);
        QFETCH(QString, label);
        QFETCH(QString, rename);
        QFETCH(QString, named);
        QFETCH(VideoFormat::Kind, kind);
        QFETCH(QString, title);
        QFETCH(QString, file);

        RealModel real;
        if (!real.make())
            QSKIP("yt-dlp or ffmpeg is not installed");
        QueueTest::Queue &q = real.q;
        AppModel &model = *real.model;
        QVERIFY(q.defaults->boolean(SettingsKey::analyzeBeforeDownload));

        // What the panel shows of the page's stream.
        const QUrl page = m_server.url(QStringLiteral("/corso.html"));
        CaughtMedia panel;
        QVERIFY(play(panel, m_server.url(caught), page, label));
        QCOMPARE(panel.groups().size(), 1);
        if (!rename.isEmpty())
            panel.rename(panel.groups().constFirst(), rename);
        const MediaGroup group = panel.groups().constFirst();
        const std::optional<VideoFormat> picked = offered(panel, kind);
        QVERIFY(picked);

        // Picked in the panel: the sheet shows it with the engine's details.
        AddURLSheet sheet(model, *q.defaults, {});
        sheet.appear();
        const CaughtMedia::Download download = panel.download(group, *picked, pageTitle, page);
        model.downloadFromBrowser(download.candidate, download.formatID, pageTitle);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.phase().is(AddURLSheet::Phase::Kind::done), toolTimeout);
        QVERIFY(sheet.singleCandidate());
        QCOMPARE(sheet.singleCandidate()->origin, MediaOrigin::browser);
        if (!named.isEmpty())
            sheet.setName(sheet.singleCandidate()->id, named);
        sheet.startDownloads();

        QCOMPARE(q.manager->items().size(), 1);
        DownloadItem *item = q.manager->items().constFirst();
        QCOMPARE(item->title(), title);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        QCOMPARE(item->fileURL()->toLocalFile(), q.downloads() + u'/' + file);
        QCOMPARE(TestSupport::TestMedia::formatTag(item->fileURL()->toLocalFile(), QStringLiteral("title")), title);
    }

    // A master whose variants name the audio group of their sound but
    // declare no CODECS, picked in the panel with the sheet turned off: the
    // queue takes the stream at once as the panel hands it over, its master
    // unread. The file has its variant's picture and the sound.
    void aBareMasterQueuedAtOnceKeepsItsSound_data()
    {
        QTest::addColumn<VideoFormat::Kind>("kind");
        QTest::addColumn<int>("height");
        QTest::newRow("the master at its best") << VideoFormat::Kind::best << TestMedia::HlsVariants[0].height;
        QTest::newRow("a quality of the master") << VideoFormat::Kind::quality << TestMedia::HlsVariants[1].height;
    }

    void aBareMasterQueuedAtOnceKeepsItsSound()
    {
        QFETCH(VideoFormat::Kind, kind);
        QFETCH(int, height);
        TestHttpServer server;
        QVERIFY(!TestSupport::routeBareMaster(server).isEmpty());
        server.route(QStringLiteral("/diretta.html"),
                     HttpResponse::html(TestSupport::htmlPage(pageTitle, QStringLiteral("<video></video>"))));
        RealModel real;
        if (!real.make())
            QSKIP("yt-dlp or ffmpeg is not installed");
        real.q.defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);

        const QUrl page = server.url(QStringLiteral("/diretta.html"));
        CaughtMedia panel;
        QVERIFY(play(panel, server.url(QStringLiteral("/hls/bare.m3u8")), page, QString()));
        const std::optional<VideoFormat> picked = offered(panel, kind);
        QVERIFY(picked);
        QCOMPARE(picked->height, height);
        const CaughtMedia::Download download = panel.download(panel.groups().constFirst(), *picked, pageTitle, page);
        real.model->downloadFromBrowser(download.candidate, download.formatID, pageTitle);

        QCOMPARE(real.q.manager->items().size(), 1);
        DownloadItem *item = real.q.manager->items().constFirst();
        QVERIFY(item->candidate() && item->candidate()->formats.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(height)}));
    }
};

MIVELO_TEST_MAIN(TestPickedVideoDownload)
#include "tst_PickedVideoDownload.moc"
