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

    // Samples older than the window are dropped.
    static constexpr std::chrono::milliseconds defaultWindow{5000};

    explicit SpeedMeter(std::chrono::milliseconds window = defaultWindow) : m_window(window) {}

    std::chrono::milliseconds window() const { return m_window; }

    // Adds a byte count taken now; returns the bytes per second over the
    // samples in the window, or nothing while they all have one time stamp.
    std::optional<double> record(qint64 bytes) { return record(bytes, Clock::now()); }
    std::optional<double> record(qint64 bytes, Clock::time_point now);

    // Forgets every sample.
    void reset() { m_samples.clear(); }
    bool isEmpty() const { return m_samples.isEmpty(); }

private:
    std::chrono::milliseconds m_window;
    QList<std::pair<Clock::time_point, qint64>> m_samples; // oldest first
};
