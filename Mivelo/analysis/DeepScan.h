#pragma once

#include "analysis/ExtractionService.h"

// The deep-scan stage of the analysis: the page loaded in the invisible web
// page (WebMediaSniffer), with what it caught added to the analysis as
// FallbackStages::applyDeepScan says: the DRM note, the title and thumbnail
// when there are none yet, and one candidate per caught medium.
class DeepScan
{
public:
    DeepScan() = delete;

    // The longest wait for the page to load, in seconds.
    static constexpr double loadTimeout = 15.0;

    // The stage, for ExtractionService::Stages::deepScan.
    static ExtractionService::Stages::Step step();

    static QCoro::Task<ExtractionService::Analysis> run(ExtractionService::Analysis state,
                                                        ExtractionService::Progress progress,
                                                        CancellationToken token);
};
