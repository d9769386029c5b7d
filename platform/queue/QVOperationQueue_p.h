#pragma once
// Shared state of an operation queue; guarded by QVOperation's lock, except the handler's order.

#include "platform/queue/QVOperation.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

class QVOperationQueue;

class QVOperationQueuePrivate : public std::enable_shared_from_this<QVOperationQueuePrivate> {
public:
    // Holds QVOperation's lock for a scope.
    class Lock {
    public:
        Lock() { QVOperation::lock(); }
        ~Lock() { QVOperation::unlock(); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
    };

    QString name;
    int maxConcurrent = -1;
    bool suspended = false;
    bool mainThread = false;
    int lanesInUse = 0;
    // Operations that waited off their lanes and wait for one again: they go before operations not yet started.
    int lanesWanted = 0;
    // Operations off their lanes that take one back; no more than the width, so that waits never hold more threads
    // and items than that.
    int offLane = 0;
    // Operations off their lanes for the rest of their work (its short end after a last wait); no more than
    // kEndingPerLane times the width. They hold little by then, and a shared writer that takes every waiting end in
    // one go writes more of them at once the more may wait: with no more than the width, a lane whose end found them
    // all waiting stood idle until the writer was done. Eight times: the ends of the lanes' work during one of the
    // writer's longer transactions (a batch of text index rows, ~10 ms) still find room.
    static constexpr int kEndingPerLane = 8;
    int offLaneEnding = 0;
    std::condition_variable_any laneFreed;
    QVOperationQueue *owner = nullptr; // null once the public object is gone
    QList<std::shared_ptr<QVOperation>> operations;
    // Cancelled operations that were never handed to a thread; they finish together in one task.
    int cancelledWaiting = 0;
    // Set while cancelAllOperations cancels one by one, so that they are finished in one pass at its end.
    bool holdCancelled = false;
    // A task that finishes the cancelled operations is on its way: later cancels join it instead of starting a task
    // (a thread) each, as one cancel() per operation would.
    bool sweepPending = false;

    // Held around each change of `operations` and the handler call that reports it, so that counts
    // reach the handler in the order of the changes.
    std::recursive_mutex countOrder;
    std::function<void(qint64)> countHandler;
    // Removals whose count has not reached the handler yet; waiting for the queue waits for them too.
    int reportsInFlight = 0;

    // Starts what may start now. Called with QVOperation's lock held.
    void scheduleLocked();
    int width() const;
    // Runs the operations one after the other on one thread (the main thread for the main queue).
    void dispatch(QList<std::shared_ptr<QVOperation>> batch);
    // Starts the task that finishes every cancelled operation not yet handed out when it runs.
    void dispatchSweep();
    // What a task runs, taken with QVOperation's lock held once the task has started.
    using Take = std::function<QList<std::shared_ptr<QVOperation>>(QVOperationQueuePrivate &)>;
    // Starts a task on a thread of the pool (the main thread for the main queue) that runs what `take` hands it;
    // with `untilEmpty` it takes again after each batch until `take` hands it nothing. Called with the lock held;
    // the task is handed over once the lock is let go.
    void start(Take take, bool untilEmpty = false);
    void reportCount(qint64 count);
    // qv::waitOffLane (OperationLane.h).
    static void waitOffLane(QVOperation &operation, const std::function<void()> &wait, bool takeLaneBack);
};
