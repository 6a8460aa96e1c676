#pragma once

#include <QtGlobal>

#include <chrono>

// Holds a transfer to a speed limit: a bucket of bytes that fills at the
// limit's rate up to burst() (a quarter of a second of it) and from which
// every byte read is taken. Whoever reads asks allowance() first, reads at
// most that much, and then take()s what it read; so by any moment at most
// burst() + rate × (time since the start) bytes are taken, and a reader
// that asks again after waitFor() never waits longer than the limit makes
// it. The bucket is full at the start. One per transfer, one thread.
class TransferThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    // `bytesPerSecond` is above 0 (a smaller value counts as 1).
    TransferThrottle(qint64 bytesPerSecond, Clock::time_point start);

    qint64 bytesPerSecond() const { return m_rate; }
    // What the bucket holds when full: a quarter of a second of the rate,
    // at least one byte.
    qint64 burst() const { return m_burst; }

    // The bytes that may be read at `now`.
    qint64 allowance(Clock::time_point now);
    // Takes bytes read. More than the allowance is owed: the bucket fills
    // from below zero.
    void take(qint64 bytes);
    // How long from `now` until `bytes` (at most burst()) may be read; zero
    // when they may be now.
    std::chrono::milliseconds waitFor(qint64 bytes, Clock::time_point now);

    // Every byte taken since the start.
    qint64 taken() const { return m_taken; }

private:
    void refill(Clock::time_point now);

    qint64 m_rate;
    qint64 m_burst;
    Clock::time_point m_filled; // the bucket holds what came in up to here
    // In thousandths of a byte: one millisecond adds m_rate of them, so the
    // bucket fills without rounding. Below zero while bytes are owed.
    qint64 m_milliBytes;
    qint64 m_taken = 0;
};
