/*
 * Runs the page analysis against a fake engine program and against coroutines that take the place
 * of the page, web view and finish stages. A test first sets what the program prints and what the
 * stages add, then awaits an analysis and compares its result or error with the stage calls,
 * progress texts and command-line arguments recorded on the way. The fixture and the stage lambdas
 * share one script object, so a test can change it after the service was built. The fixture is
 * built anew for every test, and a switch to cookie files must come before the analysis because it
 * replaces the service.
 */
#include "analysis/ExtractionService.h"
#include "analysis/YTDLPExtractor.h"
#include "analysis/CookieExporter.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <signal.h>
#include <memory>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::FakeTool;

namespace {

using Analysis = ExtractionService::Analysis;
using Progress = ExtractionService::Progress;

// The query part matters: the argument checks compare the fully encoded address, so a lost or
// changed query would show.
const QUrl pageURL(QStringLiteral("https://www.example.test/pagina?v=1"));

// A document of one video from a site the engine knows.
QByteArray siteVideo(const char *extractorKey = "Example")
{
    QJsonObject document{{QStringLiteral("title"), QStringLiteral("Video del sito")},
                         {QStringLiteral("webpage_url"), QStringLiteral("https://www.example.test/video/1")}};
    // A null key leaves the field out of the document altogether, which is a case of its own in
    // pageMediaOfTheEngineGoOn.
    if (extractorKey)
        document.insert(QStringLiteral("extractor_key"), QString::fromLatin1(extractorKey));
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

MediaCandidate pageCandidate(const QString &title)
{
    MediaCandidate candidate;
    candidate.title = title;
    candidate.pageURL = pageURL;
    candidate.mediaURL = QUrl(QStringLiteral("https://cdn.example.test/") + title + QStringLiteral(".mp4"));
    candidate.kind = MediaKind::direct;
    candidate.origin = MediaOrigin::html;
    return candidate;
}

// Stages that record their calls and add what the test asks for.
struct StageScript
{
    // In order of running. The finish entry also holds the number of candidates it was handed, as
    // in "finish:2".
    QStringList calls;
    QList<MediaCandidate> pageFinds;
    QList<MediaCandidate> webViewFinds;
    QStringList pageNotes;
    // Reaches the analysis only if no title was set before the page stage.
    std::optional<QString> pageTitle;
    // A copy of the test's token. Cancelling it here must also cancel the one the analysis holds,
    // so the tests rely on copies sharing one state.
    CancellationToken cancelDuringPage;
    // Decides whether the token above is used at all; otherwise the stage leaves it alone.
    bool cancelsDuringPage = false;
    CancellationToken cancelDuringDeep;
    bool cancelsDuringDeep = false;
    // The progress texts reported so far, and what they were when each
    // stage began.
    const QStringList *progress = nullptr;
    // One copy of the progress list for the page stage and one for the deep stage; finish adds
    // none.
    QList<QStringList> progressAtStages;
};

// The arguments are taken by value so that they live in the coroutine's own frame, and the shared
// pointer keeps the script alive as long as the stage runs.
QCoro::Task<Analysis> pageStage(std::shared_ptr<StageScript> script, Analysis state, Progress, CancellationToken)
{
    script->calls << QStringLiteral("page");
    // Copies the list as it is now, since the list behind the pointer goes on growing.
    if (script->progress)
        script->progressAtStages << *script->progress;
    state.candidates += script->pageFinds;
    state.notes += script->pageNotes;
    // A title set earlier, such as the engine's, stays in place.
    if (!state.pageTitle)
        state.pageTitle = script->pageTitle;
    // Cancels only after the finds were added and still returns normally, so it is the service's
    // own check after the stage that must end the analysis.
    if (script->cancelsDuringPage)
        script->cancelDuringPage.cancel();
    co_return state;
}

// Unlike the page stage it adds neither notes nor a title, so those in a result come from the
// engine or the page.
QCoro::Task<Analysis> deepStage(std::shared_ptr<StageScript> script, Analysis state, Progress, CancellationToken)
{
    script->calls << QStringLiteral("deep");
    if (script->progress)
        script->progressAtStages << *script->progress;
    state.candidates += script->webViewFinds;
    // As in the page stage, the finds are already in the state when the token is cancelled, so a
    // test can show that they are dropped.
    if (script->cancelsDuringDeep)
        script->cancelDuringDeep.cancel();
    co_return state;
}

QCoro::Task<QList<MediaCandidate>> finishStage(std::shared_ptr<StageScript> script, Analysis state, Progress,
                                               CancellationToken)
{
    // The count tells how many candidates arrived here from the engine and both stages together.
    script->calls << QStringLiteral("finish:%1").arg(state.candidates.size());
    co_return state.candidates;
}

// The lambdas stand in the order of the members of Stages: page, deep, finish. They are not
// coroutines themselves but hand their captured script on as an argument, so a suspended stage
// never reads the captures of a lambda that may be gone.
ExtractionService::Stages recordingStages(const std::shared_ptr<StageScript> &script)
{
    return {
        [script](Analysis state, Progress progress, CancellationToken token) {
            return pageStage(script, std::move(state), std::move(progress), std::move(token));
        },
        [script](Analysis state, Progress progress, CancellationToken token) {
            return deepStage(script, std::move(state), std::move(progress), std::move(token));
        },
        [script](Analysis state, Progress progress, CancellationToken token) {
            return finishStage(script, std::move(state), std::move(progress), std::move(token));
        },
    };
}

// Writes a new cookie file in the folder for every page, and remembers them.
class FakeCookies final : public CookieExporter
{
public:
    explicit FakeCookies(QString folder) : m_folder(std::move(folder)) {}

    QCoro::Task<std::optional<QUrl>> exportCookies(QUrl) override
    {
        // The number is the count of files written so far: the first is cookies-0.txt, the next
        // cookies-1.txt.
        const QString file = m_folder + QStringLiteral("/cookies-%1.txt").arg(files.size());
        QFile out(file);
        // A file that can't be opened is not remembered and gives no address.
        if (!out.open(QIODevice::WriteOnly))
            co_return std::nullopt;
        out.write("# Netscape HTTP Cookie File\n");
        files << file;
        // The local QFile is closed when the body ends, before the awaiting caller resumes, so the
        // contents are on disk by the time the engine starts.
        co_return QUrl::fromLocalFile(file);
    }

    // Names stay listed after the files are deleted, which lets a test ask the disk whether they
    // are gone.
    QStringList files; // in order of writing

private:
    QString m_folder;
};

QStringList titles(const QList<MediaCandidate> &candidates)
{
    QStringList list;
    for (const MediaCandidate &candidate : candidates)
        list << candidate.title;
    return list;
}

} // namespace

class TestExtractionService : public QObject
{
    Q_OBJECT

private:
    // Holds the settings, the fake engine, its recorded arguments and the cookie files, so it has
    // to outlive the objects that use them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::shared_ptr<StageScript> m_script;
    std::unique_ptr<ExtractionService> m_service;
    // Filled by the callback that analyze() passes; it grows over several analyses in one test
    // unless cleared.
    QStringList m_progress;
    // Null until withCookies() is called.
    std::unique_ptr<FakeCookies> m_cookies;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The fake tool writes to this path and engineArguments() reads it back, so both must use the
    // same one.
    QString argumentsFile() const { return path(QStringLiteral("arguments")); }
    QStringList engineArguments() const { return FakeTool::recordedArguments(argumentsFile()); }

    // A ready engine that is the fake tool.
    void useEngine(const FakeTool &tool)
    {
        // The file has to exist before its address is set. Address and ready status are set by
        // hand, so no search for an engine is needed. A test may call this again to change what
        // the next run answers.
        const QString program = tool.write();
        m_engine->setYtdlpURL(QUrl::fromLocalFile(program));
        m_engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
    }

    FakeTool engine() const { return FakeTool(path(QStringLiteral("yt-dlp"))).recordArguments(argumentsFile()); }

    // The analyses get cookie files; m_cookies->files lists them.
    void withCookies()
    {
        // The exporter comes first because the service is built on this very object, whose list
        // the test reads afterwards. The new service keeps the same engine and stage script.
        m_cookies = std::make_unique<FakeCookies>(m_dir->path());
        m_service = std::make_unique<ExtractionService>(*m_engine, recordingStages(m_script), *m_cookies);
    }

    QCoro::Task<ExtractionResult> analyze(bool deep, CancellationToken token = CancellationToken::none())
    {
        // The callback captures the fixture, so the task must be finished before the test ends.
        return m_service->analyze(pageURL, deep, [this](const QString &text) { m_progress << text; }, token);
    }

    // The analysis's notes, whether it found something or not.
    QStringList notesOf(bool deep)
    {
        // Both endings carry notes, so the caller need not know which one to expect. A
        // cancellation is not caught and passes through.
        try {
            return await(analyze(deep)).notes;
        } catch (const ExtractionService::ExtractionError &error) {
            return error.notes();
        }
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so no row sees
    // the settings or calls of another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The settings file lies in the temporary folder, which keeps the user's own settings out
        // of the tests.
        m_defaults = std::make_unique<UserDefaults>(path(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        // Points the search at a folder of the test instead of the machine's, so an installed
        // engine is not picked up there.
        configuration.searchDirectories = {path(QStringLiteral("tools"))};
        m_engine = std::make_unique<EngineManager>(*m_defaults, configuration);
        m_script = std::make_shared<StageScript>();
        m_service = std::make_unique<ExtractionService>(*m_engine, recordingStages(m_script),
                                                        CookieExporter::standard());
        // The list is a plain member of the one test object and would otherwise keep the texts of
        // the test before.
        m_progress.clear();
    }

    void cleanup()
    {
        // The order is the reverse of use: the service works with the engine and the exporter, the
        // engine with the defaults, and the folder holds the files of them all.
        m_service.reset();
        m_cookies.reset();
        m_engine.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    // A key that names a site, in an analysis that is not deep, ends the work after the engine's
    // run.
    void siteResultReturnsAtOnce()
    {
        useEngine(engine().out(siteVideo()));
        const ExtractionResult result = await(analyze(false));

        // The engine's own result, playlist flag and key included.
        QCOMPARE(result.extractorKey, QStringLiteral("Example"));
        QCOMPARE(result.isPlaylist, false);
        QCOMPARE(result.pageURL, pageURL);
        QCOMPARE(titles(result.candidates), QStringList{QStringLiteral("Video del sito")});
        QCOMPARE(result.candidates.first().origin, MediaOrigin::ytdlp);
        // No stage ran, not even finish, so the candidates are exactly what the engine gave.
        QVERIFY(m_script->calls.isEmpty());
        QCOMPARE(m_progress, QStringList{QStringLiteral("Analisi della pagina…")});

        // The whole list is compared, order included. "--" ends the options, so the address can't
        // be read as one, and "--no-playlist" is there by the registered default;
        // singleVideoSettingOff covers its absence.
        QCOMPARE(engineArguments(),
                 (QStringList{"--no-color", "--ignore-config", "-J", "--flat-playlist", "--no-warnings",
                              "--no-playlist", "--", pageURL.toString(QUrl::FullyEncoded)}));
    }

    // The entries have only an address. Each becomes a candidate, and the playlist's title serves
    // both as page title and as the candidates' collection.
    void playlistResultReturnsAtOnce()
    {
        const QJsonObject playlist{
            {QStringLiteral("_type"), QStringLiteral("playlist")},
            {QStringLiteral("extractor_key"), QStringLiteral("ExampleTab")},
            {QStringLiteral("title"), QStringLiteral("Raccolta")},
            {QStringLiteral("entries"),
             QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://www.example.test/v/1")}},
                        QJsonObject{{QStringLiteral("url"), QStringLiteral("https://www.example.test/v/2")}}}}};
        useEngine(engine().out(QJsonDocument(playlist).toJson()));
        const ExtractionResult result = await(analyze(false));
        QCOMPARE(result.isPlaylist, true);
        QCOMPARE(result.pageTitle, QStringLiteral("Raccolta"));
        QCOMPARE(result.candidates.size(), 2);
        QCOMPARE(result.candidates[1].collection, QStringLiteral("Raccolta"));
        QVERIFY(m_script->calls.isEmpty());
    }

    // The engine's document is the one siteResultReturnsAtOnce uses, yet asking for a deep
    // analysis keeps it from returning early.
    void deepAnalysisRunsEveryStage()
    {
        useEngine(engine().out(siteVideo()));
        m_script->pageFinds = {pageCandidate(QStringLiteral("dalla-pagina"))};
        m_script->pageTitle = QStringLiteral("Titolo della pagina");
        const ExtractionResult result = await(analyze(true));

        // One candidate from the engine and one from the page make two; the web view was run but
        // had nothing to add.
        QCOMPARE(m_script->calls, (QStringList{"page", "deep", "finish:2"}));
        QCOMPARE(titles(result.candidates), (QStringList{"Video del sito", "dalla-pagina"}));
        // The site's key "Example" is not kept once the analysis goes past the engine.
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
        QCOMPARE(result.isPlaylist, false);
        // The engine's title came first.
        QCOMPARE(result.pageTitle, QStringLiteral("Video del sito"));
        QCOMPARE(result.pageURL, pageURL);
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(m_progress, (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…",
                                          "Apertura della pagina in un browser nascosto…"}));
    }

    void pageMediaOfTheEngineGoOn_data()
    {
        QTest::addColumn<QByteArray>("document");
        // These rows give a video without naming a site, either by a key for media found in a
        // plain page or by no key at all. The engine's answer then counts as a find but not as the
        // final result.
        QTest::newRow("Generic") << siteVideo("Generic");
        QTest::newRow("HTML5MediaEmbed") << siteVideo("HTML5MediaEmbed");
        QTest::newRow("no extractor key") << siteVideo(nullptr);
    }

    // The engine's video and title are kept while the page's code is searched for more.
    void pageMediaOfTheEngineGoOn()
    {
        QFETCH(QByteArray, document);
        useEngine(engine().out(document));
        const ExtractionResult result = await(analyze(false));

        // Something was found, so the web view is not needed.
        QCOMPARE(m_script->calls, (QStringList{"page", "finish:1"}));
        QCOMPARE(m_progress, (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…"}));
        QCOMPARE(titles(result.candidates), QStringList{QStringLiteral("Video del sito")});
        QCOMPARE(result.pageTitle, QStringLiteral("Video del sito"));
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
        QCOMPARE(result.isPlaylist, false);
    }

    // A playlist without entries counts as nothing found, so its title is dropped too and the web
    // view gets its turn.
    void emptyEngineResultGivesNoTitle()
    {
        const QJsonObject empty{{QStringLiteral("_type"), QStringLiteral("playlist")},
                                {QStringLiteral("extractor_key"), QStringLiteral("ExampleTab")},
                                {QStringLiteral("title"), QStringLiteral("Titolo del motore")},
                                {QStringLiteral("entries"), QJsonArray()}};
        useEngine(engine().out(QJsonDocument(empty).toJson()));
        m_script->webViewFinds = {pageCandidate(QStringLiteral("dalla-vista"))};
        const ExtractionResult result = await(analyze(false));
        QCOMPARE(m_script->calls, (QStringList{"page", "deep", "finish:1"}));
        // Neither "Titolo del motore" nor a title from the page stage, whose script has none, may
        // appear here.
        QVERIFY(!result.pageTitle);
        QCOMPARE(titles(result.candidates), QStringList{QStringLiteral("dalla-vista")});
    }

    void deepScanWhenEmptySetting()
    {
        // The engine fails without leaving a note, so the setting alone decides how far the two
        // analyses go.
        useEngine(engine().err("ERROR: Unsupported URL: x\n").exitWith(1));
        m_defaults->setBoolean(SettingsKey::deepScanWhenEmpty, false);
        QVERIFY_THROWS_EXCEPTION(ExtractionService::ExtractionError, await(analyze(false)));
        // Finish runs even with nothing to finish; the error comes after it.
        QCOMPARE(m_script->calls, (QStringList{"page", "finish:0"}));
        // The texts for the engine and for the page's code, and none for a web view.
        QCOMPARE(m_progress.size(), 2);

        // The recorded lists only ever grow, so they are emptied before the second analysis.
        m_script->calls.clear();
        m_progress.clear();
        m_defaults->setBoolean(SettingsKey::deepScanWhenEmpty, true);
        m_script->webViewFinds = {pageCandidate(QStringLiteral("dalla-vista"))};
        const ExtractionResult result = await(analyze(false));
        QCOMPARE(m_script->calls, (QStringList{"page", "deep", "finish:1"}));
        QCOMPARE(m_progress.last(), QStringLiteral("Apertura della pagina in un browser nascosto…"));
        QVERIFY(result.notes.isEmpty());
    }

    // The notes column holds what the engine's part alone adds; engineNotes() adds the page's note
    // on top.
    void engineNotes_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("notes");

        // The same text and exit code that the fake tool gives in the "failed" situation, so the
        // expected note is built by the same errorMessage() from the same input.
        const ProcessRunner::Output failed{1, {}, QStringLiteral("WARNING: x\nERROR: Unable to download webpage: HTTP Error 500\n")};
        QTest::newRow("engine missing") << "missing" << QStringList{ExtractionService::engineMissingNote()};
        // An address the engine doesn't know is an ordinary case, not a failure worth telling the
        // user about.
        QTest::newRow("unsupported address") << "unsupported" << QStringList{};
        QTest::newRow("other failure") << "failed" << QStringList{failed.errorMessage()};
        // This text lacks the line end that the tool prints, so the note must not depend on it.
        QTest::newRow("unavailable video") << "private"
                                           << QStringList{ProcessRunner::Output{1, {}, QStringLiteral("ERROR: Private video")}
                                                              .errorMessage()};
        QTest::newRow("output not JSON")
            << "garbage" << QStringList{QStringLiteral("Impossibile leggere i dati perché non sono nel formato corretto.")};
        QTest::newRow("JSON not an object")
            << "array" << QStringList{QStringLiteral("Risposta del motore di download non valida")};
        QTest::newRow("engine does not start")
            << "unstartable" << QStringList{QStringLiteral("Impossibile avviare «not-a-program»: il file non è eseguibile.")};
    }

    // Analyses the same page twice for each row: first with nothing to find, where the notes
    // travel in the error, then with a page candidate, where they travel in the result.
    void engineNotes()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, notes);

        if (situation == QLatin1String("unsupported"))
            useEngine(engine().err("ERROR: Unsupported URL: https://www.example.test/\n").exitWith(1));
        else if (situation == QLatin1String("failed"))
            useEngine(engine().err("WARNING: x\nERROR: Unable to download webpage: HTTP Error 500\n").exitWith(1));
        else if (situation == QLatin1String("private"))
            useEngine(engine().err("ERROR: Private video\n").exitWith(1));
        else if (situation == QLatin1String("garbage"))
            useEngine(engine().out("<html>not json</html>"));
        else if (situation == QLatin1String("array"))
            useEngine(engine().out("[{\"title\":\"x\"}]"));
        else if (situation == QLatin1String("unstartable")) {
            // QFile creates the file without the right to execute it, so starting it fails
            // although it exists and the engine is said to be ready.
            QFile plain(path(QStringLiteral("not-a-program")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.close();
            m_engine->setYtdlpURL(QUrl::fromLocalFile(plain.fileName()));
            m_engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("1")));
        } else {
            // The remaining situation, "missing".
            m_engine->setYtdlpStatus(EngineManager::Status::missing);
        }

        // Nothing found: the error carries the notes under its first line.
        try {
            await(analyze(false));
            QFAIL("nothing was found, the analysis must fail");
        } catch (const ExtractionService::ExtractionError &error) {
            QCOMPARE(error.kind(), ExtractionService::ExtractionError::Case::noMedia);
            QCOMPARE(error.notes(), notes);
            // One line for the error itself and one for each note. Without notes the join gives
            // the first line alone, with no line end after it.
            QCOMPARE(error.description(),
                     QStringList(QStringList{QStringLiteral("Nessun video trovato in questa pagina.")} + error.notes())
                         .join(QLatin1Char('\n')));
        }
        // No engine failure stops the analysis: all later stages ran, and finish was handed zero
        // candidates.
        QCOMPARE(m_script->calls, (QStringList{"page", "deep", "finish:0"}));

        // Something found elsewhere: the result carries them, the page's after
        // the engine's.
        m_script->pageFinds = {pageCandidate(QStringLiteral("dalla-pagina"))};
        m_script->pageNotes = {QStringLiteral("nota della pagina")};
        const QStringList all = notesOf(false);
        // For a missing engine that is 1 + 1 = 2 notes, for an unsupported address 0 + 1 = 1.
        QCOMPARE(all.size(), notes.size() + 1);
        QCOMPARE(all.last(), QStringLiteral("nota della pagina"));
    }

    // Pins the exact wording the user reads, where engineNotes compares with engineMissingNote()
    // and would follow any change of it.
    void missingEngineError()
    {
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        try {
            await(analyze(false));
            QFAIL("nothing was found");
        } catch (const ExtractionService::ExtractionError &error) {
            QCOMPARE(error.description(),
                     QStringLiteral("Nessun video trovato in questa pagina.\n"
                                    "Motore di download non installato: cerco i video solo nel codice della pagina."));
        }
        QCOMPARE(ExtractionService::ExtractionError::noMedia({}).description(),
                 QStringLiteral("Nessun video trovato in questa pagina."));
    }

    // The document is raw text because NaN and Infinity are not JSON and QJsonDocument could not
    // write them.
    void hostileDocumentsNeverFailTheAnalysis()
    {
        // Bare NaN words and numbers out of every range: the video is still read.
        useEngine(engine().out(R"({"extractor_key":"Example","title":"Numeri","duration":NaN,"formats":[)"
                               R"({"vcodec":"avc1","acodec":"none","height":1e300,"filesize":-1},)"
                               R"({"vcodec":"avc1","height":720,"fps":Infinity,"filesize":1e300}]})"));
        const ExtractionResult result = await(analyze(false));
        QCOMPARE(titles(result.candidates), QStringList{QStringLiteral("Numeri")});
        // 1e300 does not fit a height, so the first format gives none and 720 comes from the
        // second.
        QCOMPARE(result.candidates.first().height, 720);
        QVERIFY(!result.candidates.first().duration);
        // Neither format has a usable size: one is negative, the other far beyond a 64-bit
        // integer.
        QVERIFY(!result.candidates.first().filesize);
    }

    // With the setting off the option is left out, while "--" and the address still close the
    // list.
    void singleVideoSettingOff()
    {
        m_defaults->setBoolean(SettingsKey::singleVideoFromPlaylistLinks, false);
        useEngine(engine().out(siteVideo()));
        await(analyze(false));
        QVERIFY(!engineArguments().contains(QStringLiteral("--no-playlist")));
        QCOMPARE(engineArguments().mid(engineArguments().size() - 2),
                 (QStringList{"--", pageURL.toString(QUrl::FullyEncoded)}));
    }

    void cookieFileLivesOnlyDuringTheEngineRun()
    {
        withCookies();
        // The engine reports whether the cookie file exists while it runs.
        const QString seen = path(QStringLiteral("seen"));
        // The script walks through its arguments with shift. When $1 is --cookies, $2 is the
        // file's path, and only if that file exists does it write "present" to the other file.
        // This has to happen inside the engine's run, as the file is gone afterwards.
        useEngine(engine()
                      .shell(QStringLiteral("while [ $# -gt 0 ]; do if [ \"$1\" = --cookies ]; then "
                                            "test -f \"$2\" && echo present > %1; fi; shift; done")
                                 .arg(FakeTool::quote(seen)))
                      .out(siteVideo()));
        await(analyze(false));
        QCOMPARE(m_cookies->files.size(), 1);
        const QStringList arguments = engineArguments();
        const qsizetype at = arguments.indexOf(QStringLiteral("--cookies"));
        // indexOf gives -1 for a missing option, and 0 would put it before all the others.
        QVERIFY(at > 0);
        QCOMPARE(arguments.value(at + 1), m_cookies->files.first());
        // The option and its file come last before "--"; after it they would be taken for
        // addresses.
        QCOMPARE(arguments.mid(at + 2), (QStringList{"--", pageURL.toString(QUrl::FullyEncoded)}));
        QVERIFY(QFile::exists(seen));
        // Nothing in the test deletes the file, so the service must have done it.
        QVERIFY(!QFile::exists(m_cookies->files.first()));

        // Also after a failed run and a run that goes on to the page.
        useEngine(engine().err("ERROR: boom\n").exitWith(1));
        // The run finds nothing and throws; notesOf() takes the error so that the test can go on.
        notesOf(false);
        // Each analysis gets a file of its own, so last() is the one of the run just made.
        QCOMPARE(m_cookies->files.size(), 2);
        QVERIFY(!QFile::exists(m_cookies->files.last()));
        useEngine(engine().out(siteVideo("Generic")));
        await(analyze(false));
        QCOMPARE(m_cookies->files.size(), 3);
        QVERIFY(!QFile::exists(m_cookies->files.last()));
    }

    void cancellationStopsTheEngine()
    {
        // Static, so it holds for every process started from here on; the last line of the test
        // puts the default back.
        ProcessRunner::setTerminateDelay(200ms);
        withCookies();
        const QString pidFile = path(QStringLiteral("pid"));
        // The shell writes its own process number, then exec replaces it with sleep under the same
        // number. Without exec, sleep would be a child with another number and the check below
        // would watch the wrong process.
        useEngine(engine().shell(QStringLiteral("echo $$ > %1; exec sleep 30").arg(FakeTool::quote(pidFile))));

        CancellationToken token;
        // The task is kept instead of awaited: it already runs, and the test needs control back to
        // cancel it midway.
        QCoro::Task<ExtractionResult> task = analyze(false, token);
        // Waits for content too, since the shell creates the file before echo writes to it. The
        // wait also runs the event loop that the analysis needs.
        QTRY_VERIFY(QFile::exists(pidFile) && QFile(pidFile).size() > 0);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
        // Text that is no number gives 0, and kill() takes 0 or less to mean whole groups of
        // processes.
        QVERIFY(pid > 0);

        QElapsedTimer timer;
        timer.start();
        token.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(std::move(task)));
        // Well under the 30 seconds of the sleep, so the engine was stopped and did not end by
        // itself.
        QVERIFY(timer.elapsed() < 10000);
        // Signal 0 sends nothing and only asks whether the process exists. An ended process that
        // nobody has waited for still counts as existing, so this also shows that it was
        // collected.
        QVERIFY2(::kill(pid, 0) != 0, "the engine still runs");
        QVERIFY(m_script->calls.isEmpty());
        QCOMPARE(m_cookies->files.size(), 1);
        // Cancelling must remove the cookie file just as a normal end does.
        QVERIFY(!QFile::exists(m_cookies->files.first()));
        ProcessRunner::setTerminateDelay(ProcessRunner::defaultTerminateDelay);
    }

    void cancellationAtTheCheckpoints()
    {
        // Without an engine no process is involved, which leaves only the checks between the
        // stages to test.
        m_engine->setYtdlpStatus(EngineManager::Status::missing);

        // Cancelled before the start: the page is never fetched.
        CancellationToken before;
        before.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(analyze(false, before)));
        QVERIFY(m_script->calls.isEmpty());

        // Cancelled while the page's code is searched: no web view, no finish.
        CancellationToken during;
        m_script->cancelsDuringPage = true;
        m_script->cancelDuringPage = during;
        // A deep analysis would go on to the web view whatever the page gave, so its absence from
        // the calls is due to the cancellation alone.
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(analyze(true, during)));
        QCOMPARE(m_script->calls, QStringList{QStringLiteral("page")});
    }

    void progressComesBeforeEachStage()
    {
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        // Points at the live list, which the stages copy when they begin.
        m_script->progress = &m_progress;
        m_script->webViewFinds = {pageCandidate(QStringLiteral("dalla-vista"))};
        await(analyze(true));
        // The page's code is searched only after its text was reported, and
        // the web view opened only after its own.
        QCOMPARE(m_script->progressAtStages.size(), 2);
        QCOMPARE(m_script->progressAtStages[0],
                 (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…"}));
        QCOMPARE(m_script->progressAtStages[1], (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…",
                                                             "Apertura della pagina in un browser nascosto…"}));
    }

    void cancellationAfterTheDeepScan()
    {
        m_engine->setYtdlpStatus(EngineManager::Status::missing);
        // The web view found something, but the analysis was stopped meanwhile:
        // nothing is finished and nothing returned.
        CancellationToken token;
        m_script->webViewFinds = {pageCandidate(QStringLiteral("dalla-vista"))};
        // The cancellation comes from inside the last stage before finish, so only a check between
        // the two can notice it.
        m_script->cancelsDuringDeep = true;
        m_script->cancelDuringDeep = token;
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(analyze(true, token)));
        QCOMPARE(m_script->calls, (QStringList{"page", "deep"}));
    }

    void withoutStagesNothingMoreIsFound()
    {
        // Only the engine is given; the stages and the exporter are the constructor's defaults.
        m_service = std::make_unique<ExtractionService>(*m_engine);
        useEngine(engine().out(siteVideo("HTML5MediaEmbed")));
        // Both the deep flag and the key would send the analysis on to further stages. With none
        // to run, the engine's video comes through unchanged.
        const ExtractionResult result = await(analyze(true));
        QCOMPARE(titles(result.candidates), QStringList{QStringLiteral("Video del sito")});
        QCOMPARE(result.extractorKey, QStringLiteral("Generic"));
    }

    void bestCandidate_data()
    {
        // Four words separated by spaces, with "-" for a height or extension that is not set.
        QTest::addColumn<QStringList>("candidates"); // "origin kind height extension"
        QTest::addColumn<int>("best");               // index, -1: none

        QTest::newRow("empty") << QStringList{} << -1;
        QTest::newRow("one") << QStringList{"html direct - mp4"} << 0;
        // An audio file ranks below a stream even though it comes first and both come from the
        // page.
        QTest::newRow("audio file loses to a stream") << QStringList{"html direct - mp3", "html hls 720 -"} << 1;
        QTest::newRow("equal engine pages: the first") << QStringList{"ytdlp extractor 720 -", "ytdlp extractor 720 -"} << 0;
        // The origin weighs more than kind and height: the engine's page without a height beats a
        // 2160 stream from the page's code.
        QTest::newRow("engine before page code") << QStringList{"html hls 2160 -", "ytdlp extractor - -"} << 1;
        // Listed from worst to best, so neither taking the first nor keeping the order would pass.
        QTest::newRow("kinds: hls, dash, direct, page")
            << QStringList{"html extractor - -", "html direct - mp4", "html dash - -", "html hls - -"} << 3;
        QTest::newRow("taller wins within a kind") << QStringList{"webview hls 720 -", "webview hls 1080 -"} << 1;
        // The two audio files lose to a page address, which a direct video file would beat.
        QTest::newRow("audio extensions count only for files")
            << QStringList{"html direct - m4a", "html direct - opus", "html extractor - -"} << 2;
        // "MP3" in capitals is not taken for audio, so the file ranks as an ordinary direct one
        // and beats the page.
        QTest::newRow("extension compared exactly") << QStringList{"html extractor - -", "html direct - MP3"} << 1;
    }

    void bestCandidate()
    {
        QFETCH(QStringList, candidates);
        QFETCH(int, best);
        QList<MediaCandidate> list;
        for (const QString &line : candidates) {
            const QStringList parts = line.split(QLatin1Char(' '));
            MediaCandidate candidate;
            // The index makes titles unique: two equal lines end in 0 and 1, so the comparison at
            // the end tells which one was chosen.
            candidate.title = line + QString::number(list.size());
            // The words of a row must be raw values of the enums, as the optional is read without
            // a check.
            candidate.origin = *fromRawValue<MediaOrigin>(parts[0]);
            candidate.kind = *fromRawValue<MediaKind>(parts[1]);
            if (parts[2] != QLatin1String("-"))
                candidate.height = parts[2].toInt();
            if (parts[3] != QLatin1String("-"))
                candidate.fileExtension = parts[3];
            list << candidate;
        }
        const std::optional<MediaCandidate> chosen = ExtractionService::bestCandidate(list);
        if (best < 0)
            QVERIFY(!chosen);
        else
            QCOMPARE(chosen->title, list[best].title);
    }
};

MIVELO_TEST_MAIN(TestExtractionService)
#include "tst_ExtractionService.moc"
