#pragma once
// The private threads behind every operation queue and serial queue. Queues bound their own
// width, so the pool only supplies threads: an idle one when there is one, else a new one; threads
// idle for 30 s end. The threads are plain threads, so each owns its own QThread object and may
// name it while it runs a queue's work.

#include <QString>
#include <functional>

class QueueThreadPool {
public:
    // Runs `task` on a pool thread whose log label and thread name are `label` while it runs.
    static void start(const QString &label, std::function<void()> task);

    // Blocks until no task is waiting or running; for tests.
    static void waitForDone();
};
