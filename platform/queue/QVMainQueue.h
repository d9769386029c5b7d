#pragma once
// Hops to the main thread: asynchronous, delayed, and synchronous (inline when already there).

#include <functional>

class QVMainQueue {
public:
    // Runs `task` on the main thread at a later turn of its event loop.
    static void async(std::function<void()> task);
    // Runs `task` on the main thread `milliseconds` from now.
    static void after(int milliseconds, std::function<void()> task);
    // Runs `task` on the main thread and returns when it has run; inline on the main thread.
    // A thread that the main thread waits for must not call it.
    static void sync(const std::function<void()> &task);
    // For the main thread when it must wait for work that may hop to it while its event loop no longer turns (the
    // end of the run): runs the hops posted to the main queue, then calls `waitBriefly`, until that answers true.
    // `waitBriefly` waits a short while for the work and answers whether it has ended.
    static void serveUntil(const std::function<bool()> &waitBriefly);
};
