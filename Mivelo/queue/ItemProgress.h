#pragma once

#include "download/DownloadProgress.h"

#include <memory>

class DownloadItem;
class SpeedMeter;

// The progress of a running item: maps the engines' reports onto the item
// the list row observes, estimating the speed from the byte counts when a
// report carries none and the remaining time from the speed.
class ItemProgress final
{
public:
    ItemProgress() = delete;

    // Applies one progress report to a running item.
    static void apply(const DownloadProgress &progress, DownloadItem &item, SpeedMeter &meter);

    // The callback a download step hands to the engines, from any thread:
    // each report is applied on the main thread, in order, one event each,
    // and only while the item still exists and is downloading or
    // post-processing; a report that arrives once the item was paused,
    // cancelled, completed or failed is dropped.
    static ProgressCallback relay(DownloadItem *item, std::shared_ptr<SpeedMeter> meter);
};
