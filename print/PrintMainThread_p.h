#pragma once
// Hops between the rendering and operation threads and the main thread, which owns every page, row and
// cell and calls every client hook.

#include <QObject>
#include <functional>

namespace pagewell {

bool isMainThread();

// Runs `work` on the main thread and waits for it; runs it directly when already there. Answers false,
// without running it, when the main loop has gone away (the program is ending).
bool runOnMainThreadAndWait(const std::function<void()> &work);

// Queues `work` for the main thread; runs it directly when already there.
void runOnMainThread(std::function<void()> work);

// Deletes a main-thread object there, wherever its last owner lets go of it.
void deleteOnMainThread(QObject *object);

} // namespace pagewell
