#pragma once

#include "analysis/ExtractionService.h"
#include "analysis/HTMLMediaScanner.h"

#include <QCoreApplication>

class EngineManager;

// The stages of an analysis after the engine's: the page's own code (fetched
// and scanned), the invisible web view (plugged in by its caller), and the
// finishing chain that merges, checks and completes what all sources found.
// See ExtractionService::Stages for how analyze() runs them.
class FallbackStages
{
    Q_DECLARE_TR_FUNCTIONS(ExtractionService)

public:
    FallbackStages() = delete;

    using Analysis = ExtractionService::Analysis;
    using Progress = ExtractionService::Progress;

    // The application's stages. `deepScan` loads the page in the invisible
    // web view; without one the deep scan finds nothing.
    static ExtractionService::Stages standard(EngineManager &engine,
                                              ExtractionService::Stages::Step deepScan = {});

    // Fetches the page: a media address becomes one candidate, a page text
    // is scanned. A failed fetch adds nothing and no note.
    static QCoro::Task<Analysis> pageCode(EngineManager &engine, Analysis state, Progress progress,
                                          CancellationToken token);

    // What a scan of the page's code adds to the state: thumbnail, title
    // (when there is none yet), the file-hosting note, one candidate per
    // media address and, only when the engine is ready, one per embedded
    // player; and the players' titles.
    static Analysis applyScan(Analysis state, const HTMLMediaScanner::Result &scan, bool engineReady);

    // The engine's title of a page it read in the wrong charset (its
    // replacement characters where the page's letters were) is the title
    // the page's code gives, when the two agree on everything else; any
    // other title stays as it is.
    static QString repairedTitle(const QString &engineTitle, const QString &pageTitle);

    // What the invisible web view found on a page.
    struct DeepScanFindings
    {
        struct Medium
        {
            QUrl url;
            MediaKind kind = MediaKind::direct;
            std::optional<QString> title; // the medium's own
        };
        QList<Medium> media;
        std::optional<QString> title;        // the page's, as the web view saw it
        std::optional<QUrl> thumbnailURL;
        bool isProtected = false;            // playback is protected by DRM
    };

    // What a deep scan adds to the state: the DRM note, the title and the
    // thumbnail when there are none yet, and one candidate per medium. A
    // deep-scan step calls it with what its web view found.
    static Analysis applyDeepScan(Analysis state, const DeepScanFindings &findings);

    // "Il video di questa pagina è protetto con il DRM (…): Mivelo non può
    // scaricarlo."
    static QString drmNote();

    // Merges, probes, details, titles, merges again, reads HLS masters and
    // tells equal titles apart: the final list.
    static QCoro::Task<QList<MediaCandidate>> finish(EngineManager &engine, Analysis state, Progress progress,
                                                     CancellationToken token);
};
