#pragma once
// The benches' one reading of a clock: milliseconds since a timer started, to the nanosecond it counts.

#include <QElapsedTimer>

namespace benchsupport {

inline double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace benchsupport
