/*
 * Each 2 ms tick keeps the larger of the held gap and the time since the previous tick; ticks at
 * 0, 2 and 9 ms hold 7 ms. longestMs ticks first while running, and stop ticks once before
 * stopping.
 */
#include "bench/support/StallMeter.h"

#include "bench/support/BenchClock.h"

#include <algorithm>

namespace benchsupport {

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_sinceTick.start();
    m_timer.start();
}

double StallMeter::longestMs()
{
    if (m_timer.isActive())
        tick();
    return m_longestMs;
}

double StallMeter::stop()
{
    tick();
    m_timer.stop();
    return m_longestMs;
}

void StallMeter::tick()
{
    m_longestMs = std::max(m_longestMs, msSince(m_sinceTick));
    m_sinceTick.restart();
}

} // namespace benchsupport
