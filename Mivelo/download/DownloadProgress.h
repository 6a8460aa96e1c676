#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// One progress report of a running download: what the download engine, the
// direct downloader and stream copy hand to their caller.
struct DownloadProgress
{
    enum class Phase {
        downloading,
        postprocessing,
    };

    Phase phase = Phase::downloading;
    std::optional<qint64> downloaded; // bytes fetched so far
    std::optional<qint64> total;      // bytes expected in all
    std::optional<double> speed;      // bytes per second
    std::optional<double> eta;        // seconds still needed
    std::optional<double> fraction;   // share done, 0 to 1
    std::optional<QString> detail;    // a status text for the user
    std::optional<QString> formatID;  // the engine's format the report is about

    bool operator==(const DownloadProgress &other) const = default;
};

// Receives the reports of one download, in the order they were made, on the
// thread that runs the download (the main thread).
using ProgressCallback = std::function<void(const DownloadProgress &)>;
