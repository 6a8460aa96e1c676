// test-options: integration timeout=300
#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "app/add_sheet/AddURLSheet.h"
#include "app/shell/AppModelFixture.h"
#include "browser/CaughtMedia.h"
#include "support/Await.h"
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

// The title written in a media file, as ffprobe reads it.
QString embeddedTitle(const QString &file)
{
    const TestSupport::ProcessResult probe = TestSupport::runProcess(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                    QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!probe.succeeded())
        return QStringLiteral("<ffprobe failed: %1>").arg(QString::fromUtf8(probe.standardError));
    return QJsonDocument::fromJson(probe.standardOutput)
        .object()
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("tags"))
        .toObject()
        .value(QStringLiteral("title"))
        .toString(QStringLiteral("<no title>"));
}

} // namespace

// A video the built-in browser caught, picked in its panel, shown by the add
// sheet (which asks the real engine for its details) and downloaded by the
// real tools: the file and the title inside it are the title of its row,
// never the name of the playlist it was read from.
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

        // The queue on the real tools, and the application model on it.
        QueueTest::Queue q;
        auto engine = std::make_unique<EngineManager>(*q.defaults, EngineManager::Configuration::standard());
        await(engine->refresh());
        if (!engine->ytdlpURL() || !engine->ffmpegURL())
            QSKIP("yt-dlp or ffmpeg is not installed");
        q.extraction = std::make_unique<ExtractionService>(*engine, FallbackStages::standard(*engine),
                                                           CookieExporter::standard());
        q.engine = std::move(engine);
        q.make();
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        TestSupport::RecordingWindows windows;
        AppModel model(AppTest::collaborators(q, upkeep, gate, windows));
        QVERIFY(q.defaults->boolean(SettingsKey::analyzeBeforeDownload));

        // What the panel shows of the page's stream.
        const QUrl page = m_server.url(QStringLiteral("/corso.html"));
        SniffedMedia played;
        played.url = m_server.url(caught);
        played.kind = MediaKind::hls;
        played.how = QStringLiteral("fetch");
        played.frameURL = page;
        played.title = pageTitle;
        played.pageURL = page;
        CaughtMedia panel;
        QCOMPARE(panel.add(played.url.toString(), played), CaughtMedia::Admission::media);
        panel.startProbe(played, page);
        QTRY_VERIFY_WITH_TIMEOUT(panel.details().contains(played.url) && panel.runningProbes() == 0, 20000);
        if (!label.isEmpty())
            panel.storeLabel(label, played);
        panel.regroup();
        QCOMPARE(panel.groups().size(), 1);
        if (!rename.isEmpty())
            panel.rename(panel.groups().constFirst(), rename);
        const MediaGroup group = panel.groups().constFirst();
        const auto picked = std::find_if(group.formats.cbegin(), group.formats.cend(),
                                         [kind](const VideoFormat &format) { return format.kind == kind; });
        QVERIFY(picked != group.formats.cend());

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
        QCOMPARE(embeddedTitle(item->fileURL()->toLocalFile()), title);
    }
};

MIVELO_TEST_MAIN(TestPickedVideoDownload)
#include "tst_PickedVideoDownload.moc"
