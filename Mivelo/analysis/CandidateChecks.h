#pragma once

#include "analysis/AddressPolicy.h"
#include "base/CancellationToken.h"
#include "base/ProcessRunner.h"
#include "model/MediaCandidate.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class EngineManager;

// Checks and completes the candidates an analysis found: drops the links of
// the page code that only look like media files but serve web pages or
// pictures, and the files of the page code or the web view that are subtitle
// files, asks the
// download engine for the details of embedded players (a few runs at a
// time, with progress texts), and gives players still without details the
// title the page showed for them. Each step takes the list and gives a new
// one in the same order; only the first removes candidates. None fails: a
// failed probe keeps its candidate, a failed run leaves its candidate as it
// was, and a cancellation ends the outstanding probes and runs early (they
// count as failed). Runs on the main thread.
class CandidateChecks
{
    Q_DECLARE_TR_FUNCTIONS(ExtractionService)

public:
    CandidateChecks() = delete;

    using Progress = std::function<void(const QString &text)>;

    // At most this many files are probed per analysis, all at once.
    static constexpr int maxProbes = 12;
    // At most this many players are detailed per analysis...
    static constexpr int maxDetails = 12;
    // ...with at most this many engine runs at the same time.
    static constexpr int maxParallelDetails = 4;

    // Whether a candidate is probed: a file found in page code, or a file the
    // web view saw whose address names no media file (a player's request
    // tells no more than that it plays the address).
    static bool isProbed(const MediaCandidate &candidate);
    // Whether a candidate still lacks the engine's details: an engine page
    // without duration and formats.
    static bool needsDetails(const MediaCandidate &candidate);

    // The list without the probed files (the first maxProbes) that are no
    // media: those of the page code whose address answers with a web page,
    // a picture (a poster) or a subtitle file, and those of the web view
    // that answer with a subtitle file (HTTPProbe::fileStart). The probes
    // carry the analysed address as referrer and go only where `policy`
    // permits.
    static QCoro::Task<QList<MediaCandidate>> dropWebPages(QList<MediaCandidate> candidates, QUrl analysedURL,
                                                           AddressPolicy policy,
                                                           CancellationToken token = CancellationToken::none());

    // The list with the engine's details of the first maxDetails candidates
    // that need them, reporting "Recupero dei dettagli dei video (k di N)…".
    // Unchanged without an engine.
    static QCoro::Task<QList<MediaCandidate>> fillEmbedDetails(EngineManager &engine, QList<MediaCandidate> candidates,
                                                               Progress progress,
                                                               CancellationToken token = CancellationToken::none());

    // The list in which the players still without details take the title
    // the page code gave them (by media key).
    static QList<MediaCandidate> applyEmbedTitles(QList<MediaCandidate> candidates,
                                                  const QHash<QString, QString> &embedTitles);

    // "Recupero dei dettagli dei video (<finished> di <total>)…"
    static QString detailsProgressText(int finished, int total);

    // The engine's arguments after the common ones for the details of one
    // address.
    static QStringList detailArguments(const QUrl &address);

    // What one detail run gave: the engine's candidate, or the reason the
    // video cannot be had, or neither.
    struct Detail
    {
        std::optional<MediaCandidate> candidate;
        std::optional<QString> unavailableReason;
    };
    // Reads the outcome of a finished detail run of `address`.
    static Detail detailOf(const ProcessRunner::Output &output, const QUrl &address);
    // The candidate with a detail applied: the engine's fields with the old
    // identifier and page; or only the reason; or unchanged.
    static MediaCandidate applied(const MediaCandidate &candidate, const Detail &detail);
};
