// test-options: integration timeout=300
#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "app/add_sheet/AddSheetFixture.h"
#include "app/add_sheet/SingleVideoOptions.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "support/TrackPages.h"
#include "tools/EngineManager.h"

#include <QTest>

using namespace AddSheetTest;
using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

// The add sheet on the real analysis (Debian's yt-dlp, then the page's own
// code): what the engine knows of a video (its audio tracks, its subtitles,
// its title) reaches the sheet's form, also when the page's code names the
// same video.
class TestAddSheetAnalysis : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<ExtractionService> m_extraction;
    std::unique_ptr<Model> m;
    std::unique_ptr<AddURLSheet> sheet;
    std::unique_ptr<SingleVideoOptions> form;

    // The sheet with `path` analysed, and the form of its one video shown.
    void show(const QString &path)
    {
        AddURLSheet::Services services = m->analysis.services(&m->folders, &m->files);
        services.analyze = [this](QUrl url, bool deep, ExtractionService::Progress progress, CancellationToken token) {
            return m_extraction->analyze(url, deep, std::move(progress), std::move(token));
        };
        Model::open(*m->model, m_server.url(path).toString());
        sheet = std::make_unique<AddURLSheet>(*m->model, *m->q.defaults, services);
        sheet->appear();
        using Kind = AddURLSheet::Phase::Kind;
        QTRY_VERIFY_WITH_TIMEOUT(sheet->phase().kind == Kind::done || sheet->phase().kind == Kind::failed, 120000);
        QVERIFY2(sheet->phase().kind == Kind::done, qPrintable(sheet->phase().message));
        QVERIFY(sheet->singleCandidate());
        form = std::make_unique<SingleVideoOptions>(*sheet, *sheet->singleCandidate());
        form->appear();
    }

private slots:
    void initTestCase()
    {
        const QString clip = TestMedia::h264Mp4();
        QVERIFY(!clip.isEmpty());
        const QString hls = TestMedia::hlsSeparateAudioDirectory();
        QVERIFY(!hls.isEmpty());
        m_server.route(QStringLiteral("/clip.mp4"), HttpResponse::file(clip, "video/mp4"));
        m_server.routeDirectory(QStringLiteral("/hls/"), hls);
        QVERIFY(TestSupport::TrackPages::route(m_server, hls));

        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
        m_engine = std::make_unique<EngineManager>(*m_defaults, EngineManager::Configuration::standard());
        await(m_engine->refresh());
        QVERIFY(m_engine->ytdlpURL());
        m_extraction = std::make_unique<ExtractionService>(*m_engine, FallbackStages::standard(*m_engine),
                                                           CookieExporter::standard());
    }

    void init()
    {
        m = std::make_unique<Model>();
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        Settings::applyAppLanguage(AppLanguage::it, *m->q.defaults);
    }

    void cleanup()
    {
        form.reset();
        sheet.reset();
        m.reset();
    }

    // A master playlist with its sound in two languages, given directly or
    // played by a page: the form offers both tracks, under the engine's
    // title (never the name of a rendition's playlist).
    void aMasterOfTwoLanguagesOffersBoth_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("given directly") << "/lingue/master.m3u8" << "master";
        QTest::newRow("played by a page") << "/lingue.html" << "Due lingue";
    }

    void aMasterOfTwoLanguagesOffersBoth()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        show(path);
        QCOMPARE(sheet->singleCandidate()->title, title);
        QVERIFY(form->showsAudioRow());
        QStringList values;
        for (const SingleVideoOptions::Entry &entry : form->audioEntries()) {
            if (!entry.divider && !entry.value.isEmpty())
                values << entry.value;
        }
        values.sort();
        QCOMPARE(values, (QStringList{QStringLiteral("en"), QStringLiteral("it")}));
    }

    // The page's file and the engine's reading of its page are one video,
    // which keeps the subtitle the engine found.
    void aVideoOffersItsSubtitle()
    {
        show(QStringLiteral("/track.html"));
        QCOMPARE(sheet->singleCandidate()->title, QStringLiteral("Sottotitoli"));
        QVERIFY(form->showsSubtitles());
        const QList<SubtitleTrack> tracks = sheet->singleCandidate()->subtitles.value_or(QList<SubtitleTrack>());
        QCOMPARE(tracks.size(), 1);
        QCOMPARE(tracks.first().code, QStringLiteral("it"));
    }
};

MIVELO_TEST_MAIN(TestAddSheetAnalysis)
#include "tst_AddSheetAnalysis.moc"
