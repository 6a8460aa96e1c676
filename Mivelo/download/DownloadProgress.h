#pragma once

#include <QString>
#include <QtGlobal>

#include <cmath>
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

    // The report with every value that is not finite or is negative made
    // absent, and the fraction held within 0 to 1: what a tool printed
    // never shows as a negative time, size or share.
    DownloadProgress sanitized() const
    {
        DownloadProgress result = *this;
        const auto sane = [](auto &value) {
            if (value && (!std::isfinite(double(*value)) || *value < 0))
                value.reset();
        };
        sane(result.downloaded);
        sane(result.total);
        sane(result.speed);
        sane(result.eta);
        sane(result.fraction);
        if (result.fraction && *result.fraction > 1.0)
            result.fraction = 1.0;
        return result;
    }
};

// Receives the reports of one download, in the order they were made, on the
// thread that runs the download (the main thread).
using ProgressCallback = std::function<void(const DownloadProgress &)>;
