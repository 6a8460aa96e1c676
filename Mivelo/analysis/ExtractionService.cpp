#include "analysis/ExtractionService.h"

#include "analysis/YTDLPExtractor.h"
#include "model/ProcessRunner.h"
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
    if (progress)
        progress(text);
}

// The document read and parsed on a worker thread; what it threw travels back.
struct ParsedOutput
{
    std::optional<ExtractionResult> result;
    std::exception_ptr failure;
};

ParsedOutput parseOutput(const QByteArray &output, const QUrl &pageURL)
{
    ParsedOutput parsed;
    try {
        parsed.result = YTDLPExtractor::parse(YTDLPExtractor::readDocument(output), pageURL);
    } catch (...) {
        parsed.failure = std::current_exception();
    }
    return parsed;
}

int kindRank(MediaKind kind)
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

qint64 score(const MediaCandidate &candidate)
{
    static const QStringList audioExtensions = {QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("aac"),
                                                QStringLiteral("ogg"), QStringLiteral("opus")};
    qint64 value = candidate.origin == MediaOrigin::ytdlp ? 10000 : 0;
    value += kindRank(candidate.kind);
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
    return tr("Apertura della pagina con WebKit…");
}

QString ExtractionService::engineMissingNote()
{
    return tr("Motore di download non installato: cerco i video solo nel codice della pagina.");
}

QStringList ExtractionService::jsonArguments()
{
    return {QStringLiteral("-J"), QStringLiteral("--flat-playlist"), QStringLiteral("--no-warnings")};
}

// --- The service ---------------------------------------------------------------------

ExtractionService::Stages ExtractionService::Stages::none()
{
    return Stages{&unchanged, &unchanged, &candidatesAsFound};
}

ExtractionService::ExtractionService(EngineManager &engine, QObject *parent)
    : ExtractionService(engine, Stages::none(), CookieExport(), parent)
{
}

ExtractionService::ExtractionService(EngineManager &engine, Stages stages, CookieExport cookies, QObject *parent)
    : QObject(parent), m_engine(engine), m_stages(std::move(stages)), m_cookies(std::move(cookies))
{
}

ExtractionService::~ExtractionService() = default;

void ExtractionService::removeCookieFile(Analysis &state)
{
    if (!state.cookieFile)
        return;
    QFile::remove(*state.cookieFile);
    state.cookieFile.reset();
}

std::optional<MediaCandidate> ExtractionService::bestCandidate(const QList<MediaCandidate> &candidates)
{
    const MediaCandidate *best = nullptr;
    qint64 bestScore = 0;
    for (const MediaCandidate &candidate : candidates) {
        const qint64 value = score(candidate);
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
    const ProcessRunner::Output output = co_await ProcessRunner::run(executable, arguments, true, {}, token);
    token.throwIfCancelled();
    if (output.status != 0) {
        throw YTDLPExtractor::Failure(output.errorMessage(), YTDLPExtractor::isUnsupported(output.stderr),
                                      YTDLPExtractor::isUnavailable(output.stderr));
    }
    // Named, not a temporary of the co_await expression: it must live until
    // the worker's result has been taken.
    QFuture<ParsedOutput> parsing = QtConcurrent::run(&parseOutput, output.stdout, pageURL);
    const ParsedOutput parsed = co_await parsing;
    if (parsed.failure)
        std::rethrow_exception(parsed.failure);
    co_return *parsed.result;
}

QCoro::Task<std::variant<ExtractionResult, ExtractionService::Analysis>>
ExtractionService::engineStage(Analysis state, CancellationToken token)
{
    QPointer<ExtractionService> self(this);
    co_await m_engine.waitUntilIdle(token);
    ensureAlive(self);

    const std::optional<QUrl> engine = m_engine.ytdlpURL();
    if (!engine) {
        state.notes = {engineMissingNote()};
        co_return state;
    }

    if (m_cookies)
        state.cookieFile = m_cookies(state.url);

    QStringList arguments = m_engine.commonArguments();
    arguments << jsonArguments();
    if (m_engine.defaults().boolean(SettingsKey::singleVideoFromPlaylistLinks))
        arguments << QStringLiteral("--no-playlist");
    if (state.cookieFile)
        arguments << QStringLiteral("--cookies") << *state.cookieFile;
    // After "--" the address is never read as an option.
    arguments << QStringLiteral("--") << state.url.toString(QUrl::FullyEncoded);

    std::optional<ExtractionResult> result;
    try {
        result = co_await runEngine(engine->toLocalFile(), arguments, state.url, token);
    } catch (const CancellationError &) {
        removeCookieFile(state);
        throw;
    } catch (const YTDLPExtractor::Failure &failure) {
        removeCookieFile(state);
        state.notes = failure.isUnsupported ? QStringList() : QStringList{failure.message};
        co_return state;
    } catch (const MiveloError &error) {
        removeCookieFile(state);
        state.notes = {error.description()};
        co_return state;
    }
    removeCookieFile(state);
    ensureAlive(self);

    const bool ownPageMedia = result->extractorKey == QLatin1String("Generic")
                              || result->extractorKey == QLatin1String("HTML5MediaEmbed");
    if (!result->candidates.isEmpty() && result->extractorKey && !ownPageMedia && !state.deep)
        co_return *result;

    if (!result->candidates.isEmpty()) {
        state.candidates += result->candidates;
        state.pageTitle = result->pageTitle;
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
    UserDefaults &defaults = m_engine.defaults();

    report(progress, startProgressText());
    Analysis initial;
    initial.url = url;
    initial.deep = deep;
    std::variant<ExtractionResult, Analysis> engineOutcome = co_await engineStage(std::move(initial), token);
    if (ExtractionResult *early = std::get_if<ExtractionResult>(&engineOutcome))
        co_return std::move(*early);
    Analysis state = std::get<Analysis>(std::move(engineOutcome));
    ensureAlive(self);

    token.throwIfCancelled();
    report(progress, pageCodeProgressText());
    state = co_await stages.pageCode(std::move(state), progress, token);

    token.throwIfCancelled();
    if (deep || (state.candidates.isEmpty() && defaults.boolean(SettingsKey::deepScanWhenEmpty))) {
        report(progress, deepScanProgressText());
        state = co_await stages.deepScan(std::move(state), progress, token);
        token.throwIfCancelled();
    }

    const QStringList notes = state.notes;
    const std::optional<QString> pageTitle = state.pageTitle;
    QList<MediaCandidate> candidates = co_await stages.finish(std::move(state), progress, token);
    if (candidates.isEmpty())
        throw ExtractionError::noMedia(notes);

    ExtractionResult result;
    result.pageURL = url;
    result.pageTitle = pageTitle;
    result.candidates = std::move(candidates);
    result.isPlaylist = false;
    result.notes = notes;
    result.extractorKey = QStringLiteral("Generic");
    co_return result;
}
