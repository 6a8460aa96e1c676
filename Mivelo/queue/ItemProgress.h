#pragma once

class DownloadItem;
class SpeedMeter;
struct DownloadProgress;

// The progress of a running item: maps the engines' reports onto the item
// the list row observes, estimating the speed from the byte counts when a
// report carries none and the remaining time from the speed.
class ItemProgress final
{
public:
    ItemProgress() = delete;

    // Applies one progress report to a running item.
    static void apply(const DownloadProgress &progress, DownloadItem &item, SpeedMeter &meter);
};
