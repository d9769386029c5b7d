#pragma once
// The kit's timer additions: timers that run a callback, made in the two ways of the platform. The timer keeps
// its own copy of the callback and runs it every time it fires.

#include <QPointer>
#include <QTimer>

#include <functional>

namespace qv {

// A timer that fires after `seconds` (again and again when `repeats`) and is not started yet: the caller starts
// it (QTimer::start) on the thread whose event loop should run it, and owns it unless `parent` does.
QTimer *timerWithTimeInterval(double seconds, std::function<void()> block, bool repeats, QObject *parent = nullptr);

// The same timer, already started on the calling thread's event loop, which owns it from then on: a timer that
// does not repeat deletes itself after it fired; a repeating one runs until the caller deletes it (deleteLater),
// which also stops it. The answer goes null once the timer is gone.
QPointer<QTimer> scheduledTimerWithTimeInterval(double seconds, std::function<void()> block, bool repeats);

} // namespace qv
