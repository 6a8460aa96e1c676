/*
 * Divides the byte growth between the oldest and newest kept samples by the time between them.
 */
#include "download/SpeedMeter.h"

std::optional<double> SpeedMeter::record(qint64 bytes, Clock::time_point now)
{
    m_samples.append({now, bytes});
    while (m_samples.size() > 1 && now - m_samples.first().first > m_window)
        m_samples.removeFirst();
    const auto &[oldestTime, oldestBytes] = m_samples.first();
    const auto &[newestTime, newestBytes] = m_samples.last();
    // A lone sample stops here, before a division by zero seconds.
    if (newestTime <= oldestTime)
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(newestTime - oldestTime).count();
    // Totals of 1000, then 5000 bytes 2 s later give 2000.0.
    return double(newestBytes - oldestBytes) / seconds;
}
