#pragma once

#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "model/ExtractionResult.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>

class CookieExporter;
class EngineManager;

// Turns one page address into the videos that can be downloaded from it. The
// download engine is asked first, in JSON mode; when its answer is not
// conclusive (it does not know the site, it found only the page's own media,
// or the caller asks for a deep analysis), the page's code and, as a last
// resort, an invisible web view are searched, and what all sources found is
// merged and completed. Collected notes tell the user what was not found and
// why.
//
// Lives on the main thread. Keeps no state between calls: several analyses
// may run at once, each on its own working state.
class ExtractionService final : public QObject
{
    Q_OBJECT

public:
    // Receives the Italian status texts of an analysis, on the main thread.
    using Progress = std::function<void(const QString &text)>;

    // No video was found. The notes say why, in the order they were made.
    class ExtractionError : public MiveloError
    {
    public:
        enum class Case { noMedia };

        static ExtractionError noMedia(QStringList notes) { return ExtractionError(Case::noMedia, std::move(notes)); }

        Case kind() const { return m_case; }
        const QStringList &notes() const { return m_notes; }
        // "Nessun video trovato in questa pagina." followed by the notes, one
        // per line.
        QString description() const override;

    private:
        ExtractionError(Case kind, QStringList notes) : m_case(kind), m_notes(std::move(notes)) {}
        Case m_case;
        QStringList m_notes;
    };

    // The working state of one analysis, shared by its stages.
    struct Analysis
    {
        QUrl url;   // the address the caller passed
        bool deep = false;
        QList<MediaCandidate> candidates; // in order of discovery
        std::optional<QString> pageTitle;
        QStringList notes;                // for the user, in order of addition
        std::optional<QUrl> thumbnail;    // given to candidates of the page code and the web view
        QHash<QString, QString> embedTitles; // player titles by media key
        // Other addresses each candidate's video is known by (the engine's
        // formats, a page video's other sources), by candidate identifier.
        QHash<QUuid, QList<WebAddress>> otherAddresses;
        std::optional<QUrl> cookieFile;      // the engine's temporary cookie file
    };

    // The stages that follow the engine's. Each takes the working state and
    // hands back what it made of it; a stage may throw CancellationError.
    // Stages::none() finds nothing and changes nothing.
    struct Stages
    {
        using Step = std::function<QCoro::Task<Analysis>(Analysis state, Progress progress, CancellationToken token)>;
        using Finish =
            std::function<QCoro::Task<QList<MediaCandidate>>(Analysis state, Progress progress, CancellationToken token)>;

        // Fetches the page and scans its code: adds candidates, the page title
        // when there is none yet, the thumbnail, embed titles and the
        // file-hosting note. Runs after "Analisi del codice della pagina…".
        Step pageCode;
        // Loads the page in an invisible web view: adds candidates, the title
        // and thumbnail when there are none yet, and the DRM note. Runs after
        // "Apertura della pagina in un browser nascosto…", only for a deep analysis or
        // when nothing was found and "deepScanWhenEmpty" is on.
        Step deepScan;
        // Merges, checks and completes the candidates; gives the final list.
        Finish finish;

        static Stages none();
    };

    // The engine manager and the cookie exporter must outlive the service.
    // The first form has no later stages yet and the application's exporter.
    explicit ExtractionService(EngineManager &engine, QObject *parent = nullptr);
    ExtractionService(EngineManager &engine, Stages stages, CookieExporter &cookies, QObject *parent = nullptr);
    ~ExtractionService() override;

    EngineManager &engine() const { return m_engine; }

    // Finds the videos of a page. `deep` runs every stage, the invisible web
    // view included, and never returns the engine's answer early. Throws
    // ExtractionError (noMedia) when nothing was found and CancellationError
    // when `token` is cancelled (the running engine is stopped).
    QCoro::Task<ExtractionResult> analyze(QUrl url, bool deep, Progress progress = {},
                                          CancellationToken token = CancellationToken::none());

    // The candidate the queue downloads when the user did not choose: the
    // engine's before the others, streams before files, taller before
    // shorter, audio files last; the first of equal ones. Nothing for none.
    static std::optional<MediaCandidate> bestCandidate(const QList<MediaCandidate> &candidates);

    // The details of a video picked in the built-in browser, asked of the
    // engine; the video itself, its HLS master read, when the engine has
    // nothing better. Never fails.
    QCoro::Task<MediaCandidate> resolve(MediaCandidate candidate, CancellationToken token = CancellationToken::none());

    // A picture height that an address names ("720p", "1280x720",
    // "_720.mp4"), 144 to 4320; nothing when none does.
    static std::optional<int> heightHint(const QString &text);

    // Deletes the state's cookie file, if any; a failed deletion is ignored.
    static void removeCookieFile(Analysis &state);

    // The engine's options that print a page's media as one JSON document.
    static QStringList jsonArguments();

    // The Italian texts of an analysis.
    static QString startProgressText();    // "Analisi della pagina…"
    static QString pageCodeProgressText(); // "Analisi del codice della pagina…"
    static QString deepScanProgressText(); // "Apertura della pagina in un browser nascosto…"
    static QString engineMissingNote();

private:
    // Runs the engine with the arguments and reads its standard output as
    // the page's media. Throws what the run throws (ProcessRunner::StartError,
    // CancellationError), CancellationError when `token` was cancelled during
    // the run, YTDLPExtractor::Failure for a non-zero exit status or a
    // document that is not an object, and YTDLPExtractor::UnreadableOutput.
    static QCoro::Task<ExtractionResult> runEngine(QString executable, QStringList arguments, QUrl pageURL,
                                                   CancellationToken token);

    // The engine's stage of analyze(): the engine's own result when it is
    // conclusive, else the working state for the stages that follow.
    QCoro::Task<std::variant<ExtractionResult, Analysis>> engineStage(Analysis state, CancellationToken token);

    EngineManager &m_engine;
    Stages m_stages;
    CookieExporter &m_cookies;
};
