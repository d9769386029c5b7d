/*
 * Moves work to the main thread through queued calls on the application object. The waiting form
 * shares a Hop record with the queued call, which lets the calling thread give up safely once the
 * main loop is gone.
 */
#include "print/PrintMainThread_p.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pagewell {

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {
// Shared by the caller and the queued call, so either may return first; started and abandoned, set
// under the mutex, decide whether the work still runs.
struct Hop {
    std::mutex mutex;
    std::condition_variable condition;
    bool started = false;
    bool done = false;
    bool abandoned = false;
};
} // namespace

bool runOnMainThreadAndWait(const std::function<void()> &work)
{
    if (isMainThread()) {
        work();
        return true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    auto hop = std::make_shared<Hop>();
    QMetaObject::invokeMethod(
        app,
        [hop, work] {
            {
                std::lock_guard lock(hop->mutex);
                if (hop->abandoned)
                    return;
                hop->started = true;
            }
            work();
            std::lock_guard lock(hop->mutex);
            hop->done = true;
            hop->condition.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(hop->mutex);
    // Polls so that a thread never hangs on a main loop that has ended.
    while (!hop->done) {
        hop->condition.wait_for(lock, std::chrono::milliseconds(50));
        // Gives up only before the work has started: once it runs, it may use data the caller
        // captured by reference, so the caller must wait for done.
        if (!hop->started && !hop->done && (!QCoreApplication::instance() || QCoreApplication::closingDown())) {
            hop->abandoned = true;
            return false;
        }
    }
    return true;
}

void runOnMainThread(std::function<void()> work)
{
    if (isMainThread()) {
        work();
        return;
    }
    // Without an application the work is dropped.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void deleteOnMainThread(QObject *object)
{
    if (!object)
        return;
    // With no application left there is no loop to queue on, so the object is deleted on this
    // thread.
    if (isMainThread() || !QCoreApplication::instance()) {
        delete object;
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [object] { delete object; }, Qt::QueuedConnection);
}

} // namespace pagewell
