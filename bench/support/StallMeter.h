#pragma once
// How long the main thread was unavailable, the one way the benches measure it: the longest gap between ticks of a
// precise 2 ms timer while it runs, a gap still open counted when it is read.

#include <QElapsedTimer>
#include <QTimer>

namespace benchsupport {

class StallMeter {
public:
    StallMeter();
    // The longest gap so far, in milliseconds, including the one since the last tick.
    double longestMs();
    // Stops the timer and answers the longest gap.
    double stop();

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};

} // namespace benchsupport
