#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace TestSupport {

// The shortest of several runs of the work, in milliseconds (for benchmarks).
inline double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace TestSupport
