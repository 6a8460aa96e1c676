#include "download/TransferThrottle.h"

#include <algorithm>

TransferThrottle::TransferThrottle(qint64 bytesPerSecond, Clock::time_point start)
    : m_rate(std::max<qint64>(bytesPerSecond, 1)),
      m_burst(std::max<qint64>(m_rate / 4, 1)),
      m_filled(start),
      m_milliBytes(m_burst * 1000)
{
}

// Adds what came in since the last refill. Whole milliseconds only: the
// rest of one stays for the next refill.
void TransferThrottle::refill(Clock::time_point now)
{
    const qint64 full = m_burst * 1000;
    if (now <= m_filled)
        return;
    if (m_milliBytes >= full) {
        m_filled = now;
        return;
    }
    const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_filled).count();
    if (elapsed <= 0)
        return;
    // Compared before multiplying: a long pause at a high rate would
    // overflow the product.
    const qint64 toFill = full - m_milliBytes;
    if (elapsed >= (toFill + m_rate - 1) / m_rate) {
        m_milliBytes = full;
        m_filled = now;
        return;
    }
    m_milliBytes += elapsed * m_rate;
    m_filled += std::chrono::milliseconds(elapsed);
}

qint64 TransferThrottle::allowance(Clock::time_point now)
{
    refill(now);
    return std::max<qint64>(m_milliBytes / 1000, 0);
}

void TransferThrottle::take(qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_milliBytes -= bytes * 1000;
    m_taken += bytes;
}

std::chrono::milliseconds TransferThrottle::waitFor(qint64 bytes, Clock::time_point now)
{
    refill(now);
    const qint64 wanted = std::clamp<qint64>(bytes, 1, m_burst) * 1000;
    if (m_milliBytes >= wanted)
        return std::chrono::milliseconds(0);
    // From m_filled, less the part of a millisecond already gone by.
    const qint64 fill = (wanted - m_milliBytes + m_rate - 1) / m_rate;
    const auto ready = m_filled + std::chrono::milliseconds(fill);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(ready - now);
    return std::max(left, std::chrono::milliseconds(0));
}
