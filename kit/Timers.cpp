#include "kit/Timers.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {
// QTimer counts whole milliseconds in an int: negative and NaN intervals fire at once, huge ones as late as it can.
int intervalMs(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}
} // namespace

QTimer *timerWithTimeInterval(double seconds, std::function<void()> block, bool repeats, QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(intervalMs(seconds));
    timer->setSingleShot(!repeats);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [block = std::move(block)] {
        if (block)
            block();
    });
    return timer;
}

QPointer<QTimer> scheduledTimerWithTimeInterval(double seconds, std::function<void()> block, bool repeats)
{
    QTimer *timer = timerWithTimeInterval(seconds, std::move(block), repeats);
    if (!repeats)
        QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
    return timer;
}

} // namespace qv
