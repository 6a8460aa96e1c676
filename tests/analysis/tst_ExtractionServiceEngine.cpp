// test-options: integration timeout=180
#include "analysis/ExtractionService.h"
#include "analysis/CookieExporter.h"
#include "analysis/FallbackStages.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "tools/EngineManager.h"

#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

namespace {

// Stages that only count the candidates they are handed.
struct Seen
{
    // Replaced at each call, so it shows what the latest page stage was handed.
    QList<MediaCandidate> candidates;
    int pageStages = 0;
};

// Notes what has arrived and returns the state unchanged, so whatever the result holds comes from
// the engine. The shared pointer is an argument, which keeps the counts alive as long as the
// coroutine.
QCoro::Task<ExtractionService::Analysis> countPage(std::shared_ptr<Seen> seen, ExtractionService::Analysis state)
{
    ++seen->pageStages;
    seen->candidates = state.candidates;
    co_return state;
}

} // namespace

// The analysis with Debian's yt-dlp (2023.03.04) against pages of a local server.
class TestExtractionServiceEngine : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests here; they only read the address and status that initTestCase() has it
    // find.
    std::unique_ptr<EngineManager> m_engine;
    TestHttpServer m_server;

private slots:
    // Qt Test runs this once before the first test, and a failed check in it keeps the tests from
    // running at all.
    void initTestCase()
    {
        // The address of the video is relative, so it leads to /clip.mp4 on the same server, which
        // the next route answers with a real file.
        m_server.route(QStringLiteral("/pagina.html"),
                       HttpResponse::html(QStringLiteral("<html><head><title>Pagina di prova</title></head><body>"
                                                         "<video src=\"clip.mp4\"></video></body></html>")));
        m_server.route(QStringLiteral("/clip.mp4"), HttpResponse::file(TestMedia::h264Mp4()));
        // The same clip, but only as a link: a page without any video element.
        m_server.route(QStringLiteral("/collegamento.html"),
                       HttpResponse::html(QStringLiteral("<html><head><title>Solo un collegamento</title></head><body>"
                                                         "<a href=\"clip.mp4\">Scarica il video</a></body></html>")));
        m_server.route(QStringLiteral("/vuota.html"), HttpResponse::html(QStringLiteral("<html><body></body></html>")));
        m_engine = std::make_unique<EngineManager>();
        // Looks for the installed engine. Until it has finished there is no address to check or to
        // run.
        await(m_engine->refresh());
        QVERIFY(m_engine->ytdlpURL());
    }

    // Shows what the engine alone makes of the page, as the page stage only counts and passes on.
    void pageWithOneVideo()
    {
        auto seen = std::make_shared<Seen>();
        // Starts from no stages and sets just the one for the page's code, so nothing else can add
        // to or reshape the candidates.
        ExtractionService::Stages stages = ExtractionService::Stages::none();
        stages.pageCode = [seen](ExtractionService::Analysis state, ExtractionService::Progress, CancellationToken) {
            return countPage(seen, std::move(state));
        };
        ExtractionService service(*m_engine, stages, CookieExporter::standard());
        QStringList progress;
        const QUrl page = m_server.url(QStringLiteral("/pagina.html"));
        const ExtractionResult result =
            await(service.analyze(page, false, [&](const QString &text) { progress << text; }));

        // The engine's answer names its HTML5 extractor, so the analysis went
        // on to the page's own code with the engine's one video.
        QCOMPARE(seen->pageStages, 1);
        QCOMPARE(seen->candidates.size(), 1);
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(video.origin, MediaOrigin::ytdlp);
        QCOMPARE(video.kind, MediaKind::extractor);
        QCOMPARE(video.pageURL, page);
        // The engine's candidate points to the page, not to the clip, and is of the extractor
        // kind. With the application's stages the next test gets the file itself.
        QCOMPARE(video.mediaURL, page);
        // Only the start is compared, which leaves open what the engine puts after the page's
        // title.
        QVERIFY2(video.title.startsWith(QStringLiteral("Pagina di prova")), qPrintable(video.title));
        QCOMPARE(result.pageTitle, video.title);
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
        QCOMPARE(result.isPlaylist, false);
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(progress, (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…"}));

        // The engine itself fetched the page.
        bool fetched = false;
        // One matching request is enough; others, such as those for the clip, are passed over.
        for (const TestSupport::HttpRequest &request : m_server.requests())
            fetched = fetched || request.path() == "/pagina.html";
        QVERIFY(fetched);
    }

    // The engine's candidate and the one from the page's code are the same clip and must end up as
    // one, not two.
    void genericPageWithTheApplicationsStages()
    {
        // The engine reads the page only as generic, and its video is the
        // file the page's own code names: one video, the engine's, which
        // knew nothing of the picture and so is fetched as that file.
        ExtractionService service(*m_engine, FallbackStages::standard(*m_engine), CookieExporter::standard());
        const QUrl page = m_server.url(QStringLiteral("/pagina.html"));
        const ExtractionResult result = await(service.analyze(page, false));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(video.title, QStringLiteral("Pagina di prova"));
        QCOMPARE(video.kind, MediaKind::direct);
        // The address is the clip's, where pageWithOneVideo sees the page's own for the same
        // video.
        QCOMPARE(video.mediaURL, m_server.url(QStringLiteral("/clip.mp4")));
        QCOMPARE(video.pageURL, page);
        QCOMPARE(result.pageTitle, QStringLiteral("Pagina di prova"));
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
        QVERIFY(result.notes.isEmpty());
    }

    // The engine's failure does not end the analysis, and the link in the page's code gives the
    // only candidate.
    void unreadablePageFallsBackToItsCode()
    {
        // The engine finds no video in a page that only links to one; the
        // page's code does.
        ExtractionService service(*m_engine, FallbackStages::standard(*m_engine), CookieExporter::standard());
        QStringList progress;
        const ExtractionResult result =
            await(service.analyze(m_server.url(QStringLiteral("/collegamento.html")), false,
                                  [&](const QString &text) { progress << text; }));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        // This origin shows that the page's code found the video and not the engine.
        QCOMPARE(video.origin, MediaOrigin::html);
        QCOMPARE(video.kind, MediaKind::direct);
        QCOMPARE(video.mediaURL, m_server.url(QStringLiteral("/clip.mp4")));
        QCOMPARE(video.title, QStringLiteral("Solo un collegamento"));
        QCOMPARE(result.pageTitle, QStringLiteral("Solo un collegamento"));
        // No text about a hidden browser: one candidate from the code is enough to leave the web
        // view closed.
        QCOMPARE(progress, (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…"}));
    }

    void emptyPage()
    {
        // Without stages the engine's answer is all there is, so the error shows its notes alone.
        ExtractionService service(*m_engine);
        try {
            await(service.analyze(m_server.url(QStringLiteral("/vuota.html")), false));
            QFAIL("an empty page has no video");
        } catch (const ExtractionService::ExtractionError &error) {
            // The engine does not know the address: no note.
            QCOMPARE(error.notes(), QStringList());
            QCOMPARE(error.description(), QStringLiteral("Nessun video trovato in questa pagina."));
        }
    }

    void missingPage()
    {
        // A failure that is not about an unknown site becomes a note.
        ExtractionService service(*m_engine);
        try {
            // No route was set up for this address, so the engine can't load the page.
            await(service.analyze(m_server.url(QStringLiteral("/manca.html")), false));
            QFAIL("a missing page has no video");
        } catch (const ExtractionService::ExtractionError &error) {
            QCOMPARE(error.notes().size(), 1);
            // The wording is the engine's own, so the test asks only for some text and then checks
            // that the description repeats it under the first line.
            QVERIFY(!error.notes().first().isEmpty());
            QCOMPARE(error.description(),
                     QStringLiteral("Nessun video trovato in questa pagina.\n") + error.notes().first());
        }
    }
};

MIVELO_TEST_MAIN(TestExtractionServiceEngine)
#include "tst_ExtractionServiceEngine.moc"
