/*
 * Runs the page sniffer for one analysis and folds its catch into the working state. A single
 * coroutine awaits the sniffer, copies the result into the findings structure and leaves the
 * merging to FallbackStages.
 */
#include "analysis/DeepScan.h"

#include "analysis/FallbackStages.h"
#include "analysis/WebMediaSniffer.h"

ExtractionService::Stages::Step DeepScan::step()
{
    return &DeepScan::run;
}

QCoro::Task<ExtractionService::Analysis> DeepScan::run(ExtractionService::Analysis state,
                                                       ExtractionService::Progress, CancellationToken token)
{
    // A sniffer serves one scan and goes with it.
    WebMediaSniffer sniffer;
    QCoro::Task<WebMediaSniffer::Result> scan = sniffer.sniff(state.url, loadTimeout, token);
    const WebMediaSniffer::Result result = co_await std::move(scan);

    FallbackStages::DeepScanFindings findings;
    findings.title = result.title;
    findings.thumbnailURL = result.thumbnailURL;
    findings.isProtected = result.isProtected;
    for (const SniffedMedia &media : result.media)
        findings.media.append({media.url, media.kind, media.title});
    // The state is moved only here, after the sniffer has been given its address.
    co_return FallbackStages::applyDeepScan(std::move(state), findings);
}
