/*
 * Runs one page analysis and turns its outcome into the item's next state. A playlist with entries
 * goes to the queue to replace the item, a usable candidate leaves it queued, and everything else
 * meets in one failure value that the last lines sort into stopped or failed.
 */
#include "queue/AnalysisStep.h"

#include "analysis/ExtractionService.h"
#include "base/Errors.h"
#include "download/JobLog.h"
#include "model/DownloadItem.h"
#include "queue/DownloadManager.h"

#include <QCoreApplication>
#include <QPointer>

AnalysisStep::AnalysisStep(DownloadManager &queue, ExtractionService &extraction)
    : m_queue(queue)
    , m_extraction(extraction)
{
}

QCoro::Task<void> AnalysisStep::run(DownloadItem *item, CancellationToken token)
{
    QPointer<DownloadManager> queue(&m_queue);
    item->setStatusDetail(QCoreApplication::translate("AnalysisStep", "Ricerca dei video nella pagina…"));

    QPointer<DownloadItem> weakItem(item);
    const auto progress = [weakItem](const QString &text) {
        if (weakItem)
            weakItem->setStatusDetail(text);
    };
    std::optional<ExtractionResult> result;
    std::exception_ptr failure;
    try {
        result = co_await m_extraction.analyze(item->sourceURL(), false, progress, token);
    } catch (...) {
        failure = std::current_exception();
    }
    // The queue may have been destroyed during the await; then neither m_queue nor the item may be
    // touched.
    if (!queue)
        co_return;

    if (!failure && !token.isCancelled()) {
        if (result->isPlaylist && !result->candidates.isEmpty()) {
            m_queue.replaceWithEntries(item, result->candidates);
            co_return;
        }
        // A playlist without entries found nothing either.
        const std::optional<MediaCandidate> best =
            result->isPlaylist ? std::nullopt : ExtractionService::bestCandidate(result->candidates);
        if (best) {
            item->setCandidate(best);
            item->setTitle(best->title);
            if (best->thumbnailURL)
                item->setThumbnailURL(best->thumbnailURL);
            item->setStatusDetail(std::nullopt);
            item->setState(DownloadState::queued);
            co_return;
        }
        failure = std::make_exception_ptr(ExtractionService::ExtractionError::noMedia(result->notes));
    }

    // Without a cancelled token, failure is set by now: each path that leaves it empty has
    // returned above. The token is tested first, so an analysis that ended normally after a cancel
    // also counts as stopped.
    if (token.isCancelled() || isCancellation(failure)) {
        m_queue.endStopped(item);
        co_return;
    }
    item->setState(DownloadState::failure(JobLog::describe(failure)));
}
