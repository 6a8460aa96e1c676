#pragma once

#include <QList>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <utility>

// Estimates the download speed of one running download from the byte counts
// of the last seconds, for reports that carry no speed. One per run of an
// item's download; a run that starts over (the retry without cookies)
// starts a fresh measurement. Main thread only.
class SpeedMeter
{
public:
    using Clock = std::chrono::steady_clock;

    // Samples older than this are dropped.
    static constexpr std::chrono::milliseconds window{5000};

    // Adds a byte count taken now; returns the bytes per second over the
    // samples in the window, or nothing while they all have one time stamp.
    std::optional<double> record(qint64 bytes) { return record(bytes, Clock::now()); }
    std::optional<double> record(qint64 bytes, Clock::time_point now);

    // Forgets every sample.
    void reset() { m_samples.clear(); }
    bool isEmpty() const { return m_samples.isEmpty(); }

private:
    QList<std::pair<Clock::time_point, qint64>> m_samples; // oldest first
};
