#pragma once
// How long the main thread was unavailable: the longest gap between ticks of a 2 ms timer while it runs, a gap
// still open counted when it is read.

#include <QElapsedTimer>
#include <QTimer>

namespace benchsupport {

class StallMeter {
public:
    StallMeter();
    // The longest gap so far, in milliseconds, including the one since the last tick.
    double longestMs();
    void stop();

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};

} // namespace benchsupport
