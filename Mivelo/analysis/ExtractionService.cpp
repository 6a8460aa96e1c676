/*
 * Runs each analysis as a chain of coroutines that pass a working state by value from stage to
 * stage. The engine comes first: a conclusive answer ends the analysis, anything else goes on
 * through the page code, the optional deep scan and the finishing stage. The engine's output is
 * parsed on a worker thread. The service may be destroyed while a coroutine is suspended, so its
 * members are read only before a suspension or after a check that it still exists.
 */
#include "analysis/ExtractionService.h"

#include "analysis/CandidateAssembly.h"
#include "analysis/CandidateRefinement.h"
#include "analysis/YTDLPExtractor.h"
#include "analysis/CookieExporter.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

namespace {

QCoro::Task<ExtractionService::Analysis> unchanged(ExtractionService::Analysis state, ExtractionService::Progress,
                                                   CancellationToken)
{
    co_return state;
}

QCoro::Task<QList<MediaCandidate>> candidatesAsFound(ExtractionService::Analysis state, ExtractionService::Progress,
                                                     CancellationToken)
{
    co_return state.candidates;
}

void report(const ExtractionService::Progress &progress, const QString &text)
{
    // analyze() has an empty function as its default progress, and calling an empty std::function
    // throws std::bad_function_call.
    if (progress)
        progress(text);
}

// The document read and parsed on a worker thread; what it threw travels back.
struct ParsedOutput
{
    // Exactly one of the two is set, because parsing either returns or throws. runEngine() relies
    // on this when it dereferences the result after finding no failure.
    std::optional<ExtractionResult> result;
    std::exception_ptr failure;
};

ParsedOutput parseOutput(const QByteArray &output, const QUrl &pageURL)
{
    ParsedOutput parsed;
    try {
        parsed.result = YTDLPExtractor::parse(YTDLPExtractor::readDocument(output), pageURL);
    } catch (...) {
        // Carried as data, the exception keeps its own type across the threads; QtConcurrent would
        // replace one not derived from QException with QUnhandledException, and engineStage()
        // could no longer tell the failures apart.
        parsed.failure = std::current_exception();
    }
    return parsed;
}

int kindOrder(MediaKind kind)
{
    switch (kind) {
    case MediaKind::extractor:
        return 0;
    case MediaKind::direct:
        return 1000;
    case MediaKind::dash:
        return 2000;
    case MediaKind::hls:
        return 3000;
    }
    return 0;
}

// The weights add up. An engine candidate of kind hls and height 720 scores 10000 + 3000 + 720 =
// 13720, while a direct m4a from the page without a height scores 1000 - 2000 = -1000.
qint64 score(const MediaCandidate &candidate)
{
    static const QStringList audioExtensions = {QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("aac"),
                                                QStringLiteral("ogg"), QStringLiteral("opus")};
    qint64 value = candidate.origin == MediaOrigin::ytdlp ? 10000 : 0;
    value += kindOrder(candidate.kind);
    value += candidate.height.value_or(0);
    if (candidate.kind == MediaKind::direct && audioExtensions.contains(candidate.fileExtension.value_or(QString())))
        value -= 2000;
    return value;
}

// A stopped analysis whose service went away ends like a cancelled one.
void ensureAlive(const QPointer<ExtractionService> &service)
{
    if (!service)
        throw CancellationError();
}

} // namespace

// --- Errors and texts ------------------------------------------------------------

QString ExtractionService::ExtractionError::description() const
{
    QString text = ExtractionService::tr("Nessun video trovato in questa pagina.");
    if (!m_notes.isEmpty())
        text += QLatin1Char('\n') + m_notes.join(QLatin1Char('\n'));
    return text;
}

QString ExtractionService::startProgressText()
{
    return tr("Analisi della pagina…");
}

QString ExtractionService::pageCodeProgressText()
{
    return tr("Analisi del codice della pagina…");
}

QString ExtractionService::deepScanProgressText()
{
    return tr("Apertura della pagina in un browser nascosto…");
}

QString ExtractionService::engineMissingNote()
{
    return tr("Motore di download non installato: cerco i video solo nel codice della pagina.");
}

QStringList ExtractionService::jsonArguments()
{
    // With -J a playlist also comes as one document, and --flat-playlist lists its entries without
    // extracting each of them.
    return {QStringLiteral("-J"), QStringLiteral("--flat-playlist"), QStringLiteral("--no-warnings")};
}

// --- The service ---------------------------------------------------------------------

ExtractionService::Stages ExtractionService::Stages::none()
{
    // With these stages an analysis ends with the engine's own candidates, or with noMedia when it
    // gave none.
    return Stages{&unchanged, &unchanged, &candidatesAsFound};
}

// The application's exporter is looked up once, here, so a later setStandard() does not reach a
// service that already exists.
ExtractionService::ExtractionService(EngineManager &engine, QObject *parent)
    : ExtractionService(engine, Stages::none(), CookieExporter::standard(), parent)
{
}

ExtractionService::ExtractionService(EngineManager &engine, Stages stages, CookieExporter &cookies, QObject *parent)
    : QObject(parent), m_engine(engine), m_stages(std::move(stages)), m_cookies(cookies)
{
}

ExtractionService::~ExtractionService() = default;

QCoro::Task<MediaCandidate> ExtractionService::resolve(MediaCandidate candidate, CancellationToken token)
{
    return CandidateRefinement::resolve(m_engine, std::move(candidate), std::move(token));
}

std::optional<int> ExtractionService::heightHint(const QString &text)
{
    return CandidateAssembly::heightHint(text);
}

void ExtractionService::removeCookieFile(Analysis &state)
{
    if (!state.cookieFile)
        return;
    QFile::remove(state.cookieFile->toLocalFile());
    // The reset makes a second call do nothing and keeps a later stage from seeing the path of a
    // deleted file.
    state.cookieFile.reset();
}

std::optional<MediaCandidate> ExtractionService::bestCandidate(const QList<MediaCandidate> &candidates)
{
    const MediaCandidate *best = nullptr;
    qint64 bestScore = 0;
    for (const MediaCandidate &candidate : candidates) {
        const qint64 value = score(candidate);
        // The strict comparison keeps the first of equal candidates. Testing for a null best lets
        // a lone audio file win although its score of -1000 is below the initial 0.
        if (!best || value > bestScore) {
            best = &candidate;
            bestScore = value;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

QCoro::Task<ExtractionResult> ExtractionService::runEngine(QString executable, QStringList arguments, QUrl pageURL,
                                                           CancellationToken token)
{
    // Tasks and futures are made in statements of their own: temporaries
    // inside a co_await expression are not safe with every compiler.
    QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(executable, arguments, true, {}, token);
    const ProcessRunner::Output output = co_await std::move(running);
    // Asked before the exit status, so that a run ended by a cancellation is reported as cancelled
    // and not as a failure of the engine.
    token.throwIfCancelled();
    if (output.status != 0) {
        throw YTDLPExtractor::Failure(output.errorMessage(), YTDLPExtractor::isUnsupported(output.stderr),
                                      YTDLPExtractor::isUnavailable(output.stderr));
    }
    // QtConcurrent::run copies its arguments, so the worker does not depend on this coroutine's
    // frame.
    QFuture<ParsedOutput> parsing = QtConcurrent::run(&parseOutput, output.stdout, pageURL);
    const ParsedOutput parsed = co_await parsing;
    if (parsed.failure)
        std::rethrow_exception(parsed.failure);
    co_return *parsed.result;
}

// An engine that is missing or fails does not end the analysis: the state goes on with a note at
// most, and the later stages search without it. The cookie file serves this one run, so each catch
// clause below deletes it before leaving.
QCoro::Task<std::variant<ExtractionResult, ExtractionService::Analysis>>
ExtractionService::engineStage(Analysis state, CancellationToken token)
{
    // The pointer turns null when the service is destroyed, whereas the coroutine's own "this"
    // would dangle. Test it after a suspension before touching a member again.
    QPointer<ExtractionService> self(this);
    QCoro::Task<void> idle = m_engine.waitUntilIdle(token);
    co_await std::move(idle);
    ensureAlive(self);

    const std::optional<QUrl> engine = m_engine.ytdlpURL();
    if (!engine) {
        state.notes = {engineMissingNote()};
        co_return state;
    }

    QCoro::Task<std::optional<QUrl>> exporting = m_cookies.exportCookies(state.url);
    state.cookieFile = co_await std::move(exporting);
    // Written out instead of calling ensureAlive(), which would throw before the new cookie file
    // is deleted.
    if (!self) {
        removeCookieFile(state);
        throw CancellationError();
    }

    QStringList arguments = m_engine.commonArguments();
    arguments << jsonArguments();
    // This matters for an address that names both a video and the playlist it belongs to.
    if (m_engine.defaults().boolean(SettingsKey::singleVideoFromPlaylistLinks))
        arguments << QStringLiteral("--no-playlist");
    if (state.cookieFile)
        arguments << QStringLiteral("--cookies") << state.cookieFile->toLocalFile();
    // After "--" the address is never read as an option.
    arguments << QStringLiteral("--") << state.url.toString(QUrl::FullyEncoded);

    std::optional<ExtractionResult> result;
    try {
        QCoro::Task<ExtractionResult> running = runEngine(engine->toLocalFile(), arguments, state.url, token);
        result = co_await std::move(running);
    } catch (const CancellationError &) {
        removeCookieFile(state);
        throw;
    } catch (const YTDLPExtractor::Failure &failure) {
        removeCookieFile(state);
        // A site the engine does not support leaves no note; other failures pass their message to
        // the user.
        state.notes = failure.isUnsupported ? QStringList() : QStringList{failure.message};
        co_return state;
    } catch (const MiveloError &error) {
        removeCookieFile(state);
        state.notes = {error.description()};
        co_return state;
    }
    // Comes before ensureAlive(), whose exception would leave the file behind.
    removeCookieFile(state);
    ensureAlive(self);

    // These two keys stand for media picked out of a page by general rules, not by an extractor
    // made for the site. Such an answer may be incomplete, so its candidates are kept and the page
    // is searched as well. A result without a key also goes on.
    const bool ownPageMedia = result->extractorKey == QLatin1String("Generic")
                              || result->extractorKey == QLatin1String("HTML5MediaEmbed");
    if (!result->candidates.isEmpty() && result->extractorKey && !ownPageMedia && !state.deep)
        co_return *result;

    if (!result->candidates.isEmpty()) {
        state.candidates += result->candidates;
        state.pageTitle = result->pageTitle;
        // Inserting a whole hash merges it; for an identifier present in both, the engine's list
        // replaces the old one.
        state.otherAddresses.insert(result->otherAddresses);
    }
    state.notes.clear();
    co_return state;
}

QCoro::Task<ExtractionResult> ExtractionService::analyze(QUrl url, bool deep, Progress progress,
                                                         CancellationToken token)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QPointer<ExtractionService> self(this);
    // Copies, so that the stages run to their end with what they began with.
    const Stages stages = m_stages;
    // Fetched before the first suspension, so that m_engine need not be read through "this" later.
    UserDefaults &defaults = m_engine.defaults();

    report(progress, startProgressText());
    Analysis initial;
    initial.url = url;
    initial.deep = deep;
    // Tasks are made in statements of their own (see runEngine).
    QCoro::Task<std::variant<ExtractionResult, Analysis>> engineRun = engineStage(std::move(initial), token);
    std::variant<ExtractionResult, Analysis> engineOutcome = co_await std::move(engineRun);
    if (ExtractionResult *early = std::get_if<ExtractionResult>(&engineOutcome))
        co_return std::move(*early);
    Analysis state = std::get<Analysis>(std::move(engineOutcome));
    ensureAlive(self);

    token.throwIfCancelled();
    report(progress, pageCodeProgressText());
    QCoro::Task<Analysis> pageCode = stages.pageCode(std::move(state), progress, token);
    state = co_await std::move(pageCode);

    // The page-code stage can swallow a cancellation and return normally, so the token is asked
    // again before a web page is opened.
    token.throwIfCancelled();
    // With deep off and one candidate the scan is skipped; with none, the setting decides.
    if (deep || (state.candidates.isEmpty() && defaults.boolean(SettingsKey::deepScanWhenEmpty))) {
        report(progress, deepScanProgressText());
        QCoro::Task<Analysis> deepScan = stages.deepScan(std::move(state), progress, token);
        state = co_await std::move(deepScan);
        token.throwIfCancelled();
    }

    // Copied before the state is moved away, because the finishing stage gives back only the list.
    // Notes it might add to its own state would not be seen here.
    const QStringList notes = state.notes;
    const std::optional<QString> pageTitle = state.pageTitle;
    QCoro::Task<QList<MediaCandidate>> finishing = stages.finish(std::move(state), progress, token);
    QList<MediaCandidate> candidates = co_await std::move(finishing);
    // Tested after finishing, since that stage may drop candidates; a list emptied there ends as
    // noMedia too, with the notes gathered so far.
    if (candidates.isEmpty())
        throw ExtractionError::noMedia(notes);

    ExtractionResult result;
    result.pageURL = url;
    result.pageTitle = pageTitle;
    result.candidates = std::move(candidates);
    result.isPlaylist = false;
    result.notes = notes;
    // A merged result carries the general key and counts as no playlist, even when some of its
    // candidates came from the engine.
    result.extractorKey = QStringLiteral("Generic");
    co_return result;
}
