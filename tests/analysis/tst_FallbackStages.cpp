/*
 * Serves small pages from a local HTTP server, runs whole analyses on them and compares the
 * candidates, notes, progress texts and requests that come out. The routes are registered once and
 * shared, while the settings, the engine and the service are built anew for each test inside a
 * temporary folder. The engine starts out as missing, so a test that wants players detailed calls
 * useFakeEngine() before it analyses. That installs a shell script which answers by address and
 * leaves its counts on disk, where runsUnderWay() reads them back.
 */
#include "analysis/CandidateAssembly.h"
#include "analysis/CandidateChecks.h"
#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "analysis/PageFetch.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::FakeTool;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// The variants stand as 480, 1080, 720, neither rising nor falling, so a result of 1080, 720, 480
// can only come from sorting. Their addresses are relative and have to be resolved against the
// master's own.
const QByteArray masterPlaylist = "#EXTM3U\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=854x480\n"
                                  "480/index.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080\n"
                                  "1080/index.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720\n"
                                  "720/index.m3u8\n";

QStringList titles(const QList<MediaCandidate> &candidates)
{
    QStringList list;
    for (const MediaCandidate &candidate : candidates)
        list << candidate.title;
    return list;
}

// Leaves out host and port, so the expected lists can be written without knowing the server's
// port. A test that cares about the host checks it separately.
QStringList paths(const QList<MediaCandidate> &candidates)
{
    QStringList list;
    for (const MediaCandidate &candidate : candidates)
        list << candidate.mediaURL.path();
    return list;
}

} // namespace

// Whole analyses of the pages of a local site, with no engine or a fake one,
// through the application's stages.
class TestFallbackStages : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters: the settings file lies in the folder, the engine is
    // built on the settings and the service on the engine. Each one is created after what it uses
    // and released before it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<ExtractionService> m_service;
    // Shared by all tests. Only its log of requests is emptied between them, so a route added
    // inside a test stays for the ones that follow.
    TestHttpServer m_server;
    // Filled by the progress callbacks in the order the texts arrive, and emptied in init(), so a
    // test can compare the whole sequence.
    QStringList m_progress;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Waits for the analysis to end before it returns, so m_progress and the server's log are
    // complete when the caller looks at them. A failed analysis comes out as an ExtractionError,
    // which failureNotes() turns into a list.
    ExtractionResult analyze(const QString &page)
    {
        return await(m_service->analyze(m_server.url(page), false,
                                        [this](const QString &text) { m_progress << text; }));
    }

    QStringList failureNotes(const QString &page)
    {
        try {
            analyze(page);
        } catch (const ExtractionService::ExtractionError &error) {
            return error.notes();
        }
        // An analysis that succeeds gives this marker instead of an empty list, which could be
        // mistaken for a failure without notes.
        return {QStringLiteral("<no failure>")};
    }

    // A ready engine that does not know the site's pages and details its
    // players: "…/embed/<n>" as "Dettaglio <n>" (after a short while, noting
    // how many runs are under way), "…/embed/private" as a private video and
    // "…/embed/list" as a playlist.
    void useFakeEngine()
    {
        const QString running = path(QStringLiteral("running"));
        const QString counts = path(QStringLiteral("counts"));
        const QString script =
            QStringList{
                QStringLiteral("for a in \"$@\"; do last=\"$a\"; done"),
                QStringLiteral("case \"$last\" in"),
                QStringLiteral("*/embed/private) echo \"ERROR: [fake] x: Private video. Sign in if you have been "
                               "granted access\" >&2; exit 1;;"),
                QStringLiteral("*/embed/list) echo '{\"_type\":\"playlist\",\"extractor_key\":\"Fake\",\"entries\":"
                               "[{\"url\":\"https://a.test/1\"},{\"url\":\"https://a.test/2\"}]}'; exit 0;;"),
                QStringLiteral("*/embed/*) mkdir -p %1; touch %1/$$; ls %1 | wc -l >> %2; sleep 0.15; rm -f %1/$$"),
                QStringLiteral("  n=${last##*/}"),
                QStringLiteral("  printf '{\"title\":\"Dettaglio %s\",\"duration\":12,\"extractor_key\":\"Fake\","
                               "\"webpage_url\":\"%s\",\"formats\":[{\"format_id\":\"1\",\"url\":\"%s\","
                               "\"height\":360,\"vcodec\":\"avc1\",\"acodec\":\"mp4a\",\"ext\":\"mp4\"}]}' "
                               "\"$n\" \"$last\" \"$last\""),
                QStringLiteral("  exit 0;;"),
                QStringLiteral("*) echo \"ERROR: Unsupported URL: $last\" >&2; exit 1;;"),
                QStringLiteral("esac"),
            }
                .join(QLatin1Char('\n'))
                .arg(FakeTool::quote(running), FakeTool::quote(counts));
        // Both placeholders are paths, quoted for the shell before they go in. The %s of printf
        // stay as they are, because arg() replaces only numbered places.
        const QString program = FakeTool(path(QStringLiteral("yt-dlp"))).shell(script).write();
        // The engine is handed its program and its status directly, so no search for a tool has to
        // succeed. Both are needed: init() leaves the status at missing, and players are listed
        // only with a ready engine.
        m_engine->setYtdlpURL(QUrl::fromLocalFile(program));
        m_engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
    }

    // Gives one number for each run that got as far as counting, so the size of the list is the
    // number of runs started and its maximum how many overlapped. Without a file no run was
    // started, and the list is empty.
    QList<int> runsUnderWay() const
    {
        QFile file(path(QStringLiteral("counts")));
        QList<int> counts;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                // The text ends with a line break, so the split leaves an empty piece at the end.
                // Some versions of wc pad the number with spaces, hence the trimming before it is
                // read.
                if (!line.trimmed().isEmpty())
                    counts << line.trimmed().toInt();
            }
        }
        return counts;
    }

private slots:
    void initTestCase()
    {
        // The address of the video is relative: from /hls.html it leads to /stream/master.m3u8,
        // the route below.
        m_server.route(QStringLiteral("/hls.html"),
                       HttpResponse::html(QStringLiteral("<title>Diretta</title><video src=\"stream/master.m3u8\"></video>")));
        m_server.route(QStringLiteral("/stream/master.m3u8"),
                       HttpResponse::bytes(masterPlaylist, "application/vnd.apple.mpegurl"));

        m_server.route(QStringLiteral("/files.html"),
                       HttpResponse::html(QStringLiteral("<title>File di prova</title>"
                                                         "<video><source src=\"/v/bravo.webm\"><source src=\"/v/bravo.mp4\"></video>"
                                                         "<video src=\"/v/alfa.mp4\"></video>"
                                                         "<video src=\"http://www.127.0.0.1:%1/v/alfa.mp4\"></video>"
                                                         "<a href=\"/finto.mp4\">non un video</a>")
                                              .arg(m_server.port())));
        for (const QString &file : {QStringLiteral("/v/alfa.mp4"), QStringLiteral("/v/bravo.mp4"), QStringLiteral("/v/bravo.webm")})
            m_server.route(file, HttpResponse::bytes(QByteArray(64, 'v')));
        m_server.route(QStringLiteral("/finto.mp4"),
                       HttpResponse::html(QStringLiteral("<html><body>Pagina non trovata</body></html>")).withStatus(404));

        // The frame points to a file host and the page holds no other media, so the analysis has
        // nothing to list and its notes can be read from the failure.
        m_server.route(QStringLiteral("/hosting.html"),
                       HttpResponse::html(QStringLiteral("<title>Archivio</title>"
                                                         "<iframe src=\"https://mega.nz/embed/abc\"></iframe>")));

        // Fifteen is three more than the twelve players that get details, so one page shows both
        // those that are asked for and those left over. Both %1 take the same number.
        QString players = QStringLiteral("<title>Lettori</title>");
        for (int i = 1; i <= 15; ++i)
            players += QStringLiteral("<iframe src=\"/embed/%1\" title=\"Concerto numero %1\"></iframe>").arg(i);
        m_server.route(QStringLiteral("/players.html"), HttpResponse::html(players));

        // The third frame has no title of its own, so a title on its candidate can only have come
        // from the engine.
        m_server.route(QStringLiteral("/special.html"),
                       HttpResponse::html(QStringLiteral("<iframe src=\"/embed/private\" title=\"Intervista privata\"></iframe>"
                                                         "<iframe src=\"/embed/list\" title=\"Raccolta di clip\"></iframe>"
                                                         "<iframe src=\"/embed/7\"></iframe>")));

        // 12 MB: a video before the 8,000,000th byte and one after it.
        QByteArray big = "<html><title>Lunga</title><video src=\"/early.mp4\"></video><!--";
        // The filler brings the page to 7,999,900 bytes and the end of the comment to 7,999,903.
        // The tag of /cut.mp4 takes 30 more and ends at 7,999,933, just inside the limit. After
        // 200 spaces the tag of /late.mp4 starts at 8,000,133, wholly beyond it.
        big += QByteArray(8'000'000 - big.size() - 100, 'x');
        big += "-->";
        const qsizetype cut = big.size();
        big += "<video src=\"/cut.mp4\"></video>" + QByteArray(200, ' ');
        big += "<video src=\"/late.mp4\"></video>";
        big += QByteArray(12'000'000 - big.size(), ' ');
        // Guards the arithmetic above: if the opening markup changes, the test must not go on with
        // a page whose videos lie on the wrong side of the limit.
        QVERIFY(cut < 8'000'000 && big.size() == 12'000'000);
        m_server.route(QStringLiteral("/big.html"), HttpResponse::bytes(big, "text/html"));
        for (const QString &file : {QStringLiteral("/early.mp4"), QStringLiteral("/cut.mp4"), QStringLiteral("/late.mp4")})
            m_server.route(file, HttpResponse::bytes(QByteArray(64, 'v')));
    }

    void init()
    {
        // The folder comes first because path() reads it, and everything below builds its paths
        // with path().
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(path(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
        // With the deep scan off, a page without media ends as a failure whose notes can be read.
        // The test of the web view turns it on again for itself.
        m_defaults->setBoolean(SettingsKey::deepScanWhenEmpty, false);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        // Points the search at a subfolder of the temporary folder that nothing here creates, so
        // an engine installed on the computer does not turn up through these directories.
        configuration.searchDirectories = {path(QStringLiteral("tools"))};
        m_engine = std::make_unique<EngineManager>(*m_defaults, configuration);
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        m_service = std::make_unique<ExtractionService>(*m_engine, FallbackStages::standard(*m_engine),
                                                        CookieExporter::standard());
        m_progress.clear();
        // Counts of requests, and checks that there were none, hold for one test only because the
        // log starts empty here.
        m_server.clearRequests();
    }

    void cleanup()
    {
        // Reverse order of init(): the service was built on the engine and the engine on the
        // settings, so neither may outlive what it refers to. The folder goes last, when nobody
        // uses its files any more.
        m_service.reset();
        m_engine.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    void hlsMasterGivesOneFormatPerVariant()
    {
        const ExtractionResult result = analyze(QStringLiteral("/hls.html"));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &stream = result.candidates.first();
        QCOMPARE(stream.kind, MediaKind::hls);
        QCOMPARE(stream.origin, MediaOrigin::html);
        QCOMPARE(stream.title, QStringLiteral("Diretta"));
        // The candidate takes its height from the tallest variant, not from the first one in the
        // playlist, which is 480.
        QCOMPARE(stream.height, 1080);
        QCOMPARE(stream.formats.size(), 3);
        // The label is the height and the bandwidth divided by a thousand: 5000000 becomes "5000
        // kbps".
        QCOMPARE(stream.formats[0].label, QStringLiteral("1080p · 5000 kbps"));
        QCOMPARE(stream.formats[1].label, QStringLiteral("720p · 2500 kbps"));
        QCOMPARE(stream.formats[2].label, QStringLiteral("480p · 800 kbps"));
        // The format is identified by its resolved address: "1080/index.m3u8" against
        // /stream/master.m3u8 gives /stream/1080/index.m3u8.
        QCOMPARE(stream.formats[0].id, m_server.urlText(QStringLiteral("/stream/1080/index.m3u8")));
        QCOMPARE(result.pageTitle, QStringLiteral("Diretta"));
        QCOMPARE(result.notes, QStringList{ExtractionService::engineMissingNote()});
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
        // The master was asked with the page as referrer.
        const auto asked = m_server.requestsFor("/stream/master.m3u8");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().header("referer"), m_server.url(QStringLiteral("/hls.html")).toString().toUtf8());
    }

    void filesAreCheckedMergedAndToldApart()
    {
        const ExtractionResult result = analyze(QStringLiteral("/files.html"));
        // The mp4 at the webm's place, the "www." copy merged, the link that
        // answers with a page dropped.
        QCOMPARE(paths(result.candidates), (QStringList{"/v/bravo.mp4", "/v/alfa.mp4"}));
        // Of the two copies of alfa.mp4 the one with the plain host stays, which the comparison of
        // paths above cannot show.
        QCOMPARE(result.candidates[1].mediaURL.host(), QStringLiteral("127.0.0.1"));
        // Two candidates would share the page's title, so each gets its file name added. The
        // single stream of /hls.html keeps the bare title.
        QCOMPARE(titles(result.candidates), (QStringList{"File di prova — bravo", "File di prova — alfa"}));
        // Shows that the link was dropped because of its answer and not passed over beforehand.
        QVERIFY(!m_server.requestsFor("/finto.mp4").isEmpty());
        QCOMPARE(m_progress, (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…"}));
    }

    void notesOfFileHostingAndMissingEngine()
    {
        // The order counts as well: the note about the engine comes before the one about the file
        // host.
        QCOMPARE(failureNotes(QStringLiteral("/hosting.html")),
                 (QStringList{ExtractionService::engineMissingNote(),
                              CandidateAssembly::fileHostingNote({QStringLiteral("mega.nz")})}));
    }

    void fifteenPlayersAreDetailedFourAtATime()
    {
        useFakeEngine();
        const ExtractionResult result = analyze(QStringLiteral("/players.html"));

        // Two fixed texts, then thirteen about the details: one before any run has ended, with 0,
        // and one after each of the twelve.
        QStringList expected{"Analisi della pagina…", "Analisi del codice della pagina…"};
        for (int k = 0; k <= 12; ++k)
            expected << CandidateChecks::detailsProgressText(k, 12);
        QCOMPARE(m_progress, expected);
        // The texts above come from the same function as the code under test, so this line pins
        // the wording itself.
        QCOMPARE(expected.last(), QStringLiteral("Recupero dei dettagli dei video (12 di 12)…"));

        // Twelve lines for fifteen players: the limit holds for the runs started, not only for the
        // number shown in the progress text.
        const QList<int> counts = runsUnderWay();
        QCOMPARE(counts.size(), 12);
        QVERIFY2(*std::max_element(counts.begin(), counts.end()) <= CandidateChecks::maxParallelDetails,
                 qPrintable(QStringLiteral("runs at once: %1").arg(*std::max_element(counts.begin(), counts.end()))));
        // An upper bound alone would also hold if the runs went one after another. The pause in
        // the script keeps them alive long enough to overlap.
        QVERIFY(*std::max_element(counts.begin(), counts.end()) >= 2);

        QCOMPARE(result.candidates.size(), 15);
        for (int i = 0; i < 12; ++i) {
            // The runs may end in any order, but the candidates keep the order of the page.
            QCOMPARE(result.candidates[i].title, QStringLiteral("Dettaglio %1").arg(i + 1));
            QCOMPARE(result.candidates[i].origin, MediaOrigin::ytdlp);
            // The engine reports the player's own address as the web page. The candidate still has
            // to name the page that was analysed.
            QCOMPARE(result.candidates[i].pageURL, m_server.url(QStringLiteral("/players.html")));
        }
        // The last three were not asked for: they take the page's titles.
        for (int i = 12; i < 15; ++i) {
            QCOMPARE(result.candidates[i].title, QStringLiteral("Concerto numero %1").arg(i + 1));
            QCOMPARE(result.candidates[i].kind, MediaKind::extractor);
            QCOMPARE(result.candidates[i].origin, MediaOrigin::html);
        }
    }

    void cancellationDuringTheDetailsEndsThemEarly()
    {
        // Stopped while the players are detailed: the runs left count as
        // failed and the analysis ends with what it has.
        useFakeEngine();
        // The token has to reach the service, which analyze() does not offer, so the call is
        // written out here with its own progress callback.
        CancellationToken token;
        const ExtractionResult result = await(m_service->analyze(
            m_server.url(QStringLiteral("/players.html")), false,
            [&](const QString &text) {
                m_progress << text;
                // Cancels from inside the callback, at the text that reports two of the twelve
                // runs as ended. This ties the moment to the progress and not to a clock.
                if (text == CandidateChecks::detailsProgressText(2, 12))
                    token.cancel();
            },
            token));
        QCOMPARE(result.candidates.size(), 15);
        qsizetype detailed = 0;
        for (const MediaCandidate &candidate : result.candidates)
            detailed += candidate.origin == MediaOrigin::ytdlp ? 1 : 0;
        // Two were finished when the token was cancelled, and runs already under way may or may
        // not still deliver. The exact number depends on timing, so only the range is checked.
        QVERIFY2(detailed >= 2 && detailed < 12, qPrintable(QString::number(detailed)));
        // Fewer lines than players to detail means that some runs were never started, not just
        // that their results were thrown away.
        QVERIFY(runsUnderWay().size() < 12);
        // The count still reaches its end, since the runs given up are counted too. Whoever shows
        // the progress is not left at a partial number.
        QCOMPARE(m_progress.last(), CandidateChecks::detailsProgressText(12, 12));
    }

    void playersTheEngineCannotDetail()
    {
        useFakeEngine();
        const ExtractionResult result = analyze(QStringLiteral("/special.html"));
        QCOMPARE(result.candidates.size(), 3);
        // Private: the engine's message, and the page's title.
        QCOMPARE(result.candidates[0].title, QStringLiteral("Intervista privata"));
        // The reason is optional: it must be present here and, on the next line, have a text. For
        // the playlist below it must be absent, because the engine did answer.
        QVERIFY(result.candidates[0].unavailableReason);
        QVERIFY(!result.candidates[0].unavailableReason->isEmpty());
        // A playlist gives no details.
        QCOMPARE(result.candidates[1].title, QStringLiteral("Raccolta di clip"));
        QVERIFY(!result.candidates[1].unavailableReason);
        QVERIFY(result.candidates[1].formats.isEmpty());
        QCOMPARE(result.candidates[2].title, QStringLiteral("Dettaglio 7"));
        // Index 2 is the first text after the two fixed ones. The total is the number of players
        // on the page when that is below the limit of twelve.
        QCOMPARE(m_progress.at(2), QStringLiteral("Recupero dei dettagli dei video (0 di 3)…"));
    }

    void playersNeedAReadyEngine()
    {
        // Without an engine nobody could download a player: none is listed.
        QVERIFY(failureNotes(QStringLiteral("/players.html")) == QStringList{ExtractionService::engineMissingNote()});
    }

    void largePageIsCut()
    {
        const ExtractionResult result = analyze(QStringLiteral("/big.html"));
        // A video whose tag ends before the limit is kept although the page goes on after it, so
        // the part that was read is still searched.
        QCOMPARE(paths(result.candidates), (QStringList{"/early.mp4", "/cut.mp4"}));
        QVERIFY(m_server.requestsFor("/late.mp4").isEmpty());
    }

    void webViewAfterAFetchThatTimesOut()
    {
        // The page never answers; the web view sees a protected stream and a
        // clip. Nothing is said about the time-out.
        m_server.route(QStringLiteral("/muta.html"), HttpResponse::html(QStringLiteral("<title>x</title>")).pausingAt(0));
        // Set on the class and not on an object, so it would hold for later tests too. It is put
        // back to the default after the analysis.
        PageFetch::setTimeout(std::chrono::milliseconds(300));
        m_defaults->setBoolean(SettingsKey::deepScanWhenEmpty, true);
        FallbackStages::DeepScanFindings findings;
        findings.title = QStringLiteral("Dalla vista");
        findings.thumbnailURL = QUrl(QStringLiteral("https://img.example.test/t.jpg"));
        findings.isProtected = true;
        findings.media << FallbackStages::DeepScanFindings::Medium{m_server.url(QStringLiteral("/stream/master.m3u8")),
                                                                   MediaKind::hls, QStringLiteral("proprio")};
        // Shared, because the function below is copied into the stages: the copy that runs and
        // this test must see the same address.
        auto seenURL = std::make_shared<QUrl>();
        // The service from init() was built without a scan function, so it is replaced by one
        // whose stages receive a stand-alone function that opens no browser.
        m_service = std::make_unique<ExtractionService>(
            *m_engine,
            FallbackStages::standard(*m_engine,
                                     [findings, seenURL](ExtractionService::Analysis state, ExtractionService::Progress,
                                                         CancellationToken) -> QCoro::Task<ExtractionService::Analysis> {
                                         *seenURL = state.url;
                                         co_return FallbackStages::applyDeepScan(std::move(state), findings);
                                     }),
            CookieExporter::standard());
        const ExtractionResult result = analyze(QStringLiteral("/muta.html"));
        PageFetch::setTimeout(PageFetch::defaultTimeout);
        // Lets go of the answer the server has been holding back since the request.
        m_server.releasePaused();

        QCOMPARE(*seenURL, m_server.url(QStringLiteral("/muta.html")));
        // The whole list is compared, so a note about the time-out would show up here. The
        // protected stream adds its own note after the one about the engine.
        QCOMPARE(result.notes, (QStringList{ExtractionService::engineMissingNote(), FallbackStages::drmNote()}));
        QCOMPARE(result.pageTitle, QStringLiteral("Dalla vista"));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &stream = result.candidates.first();
        QCOMPARE(stream.origin, MediaOrigin::webview);
        // The page's own "<title>" was never received, so the title found by the web view names
        // both the page and the stream.
        QCOMPARE(stream.title, QStringLiteral("Dalla vista"));
        QCOMPARE(stream.thumbnailURL, findings.thumbnailURL);
        // The finishing chain read its master.
        QCOMPARE(stream.formats.size(), 3);
        QCOMPARE(m_progress.last(), QStringLiteral("Apertura della pagina in un browser nascosto…"));
    }

    void playlistAddressWithoutEngine()
    {
        // An address that is a playlist by its name is not fetched as a
        // page: it is the one stream, read as a master.
        const ExtractionResult result = analyze(QStringLiteral("/stream/master.m3u8"));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &stream = result.candidates.first();
        QCOMPARE(stream.kind, MediaKind::hls);
        QCOMPARE(stream.origin, MediaOrigin::html);
        // There is no page to take a title from, so the file name without its extension serves as
        // one.
        QCOMPARE(stream.title, QStringLiteral("master"));
        QCOMPARE(stream.formats.size(), 3);
        QCOMPARE(stream.height, 1080);
        QCOMPARE(result.notes, QStringList{ExtractionService::engineMissingNote()});
        // Asked once, as a playlist.
        QCOMPARE(m_server.requestsFor("/stream/master.m3u8").size(), 1);
    }

    void aPublicPageCannotProbeThisComputer()
    {
        // A page elsewhere that names files and a playlist on this computer:
        // they are listed as found, but never asked for.
        ExtractionService::Analysis state;
        // The host ends in ".invalid", a domain reserved never to resolve, so the page could not
        // be fetched. The state is filled by hand and finish() is called directly.
        state.url = QUrl(QStringLiteral("https://nowhere.invalid/pagina"));
        state.candidates << CandidateAssembly::pageMediaCandidate(m_server.url(QStringLiteral("/finto.mp4")),
                                                                  MediaKind::direct, state.url)
                         << CandidateAssembly::pageMediaCandidate(m_server.url(QStringLiteral("/stream/master.m3u8")),
                                                                  MediaKind::hls, state.url);
        const QList<MediaCandidate> list = await(FallbackStages::finish(*m_engine, state, {}, CancellationToken::none()));
        // In /files.html the same /finto.mp4 is dropped after its answer has been seen. Here it
        // stays, because without a request nothing speaks against it.
        QCOMPARE(list.size(), 2);
        // The variants of a master are known only once it has been read, so an empty list means it
        // was left alone.
        QVERIFY(list[1].formats.isEmpty());
        QVERIFY(m_server.requests().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so the output of moc has to be included
// after it.
MIVELO_TEST_MAIN(TestFallbackStages)
#include "tst_FallbackStages.moc"
