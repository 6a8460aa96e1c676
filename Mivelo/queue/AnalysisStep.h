#pragma once

#include "base/CancellationToken.h"

#include <QCoro/QCoroTask>

class DownloadItem;
class DownloadManager;
class ExtractionService;

// The analysis step of an item that entered the queue with a page address
// only: asks the page analysis for the page's videos and leaves the item
// queued with the best one, turns a playlist into one new item per entry,
// or ends the item failed, paused or cancelled. Downloads nothing itself.
// A part of the download queue, which owns it and runs it as an item task.
class AnalysisStep final
{
public:
    AnalysisStep(DownloadManager &queue, ExtractionService &extraction);

    // The body of the item's task; reports every outcome in the item.
    QCoro::Task<void> run(DownloadItem *item, CancellationToken token);

private:
    DownloadManager &m_queue;
    ExtractionService &m_extraction;
};
