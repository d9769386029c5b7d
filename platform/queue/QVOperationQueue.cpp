#include "platform/queue/QVOperationQueue.h"

#include "kit/Assert.h"
#include "platform/queue/OperationLane.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVOperationQueue_p.h"
#include "platform/queue/QueueThreadPool.h"

#include <QThread>

namespace {
thread_local QVOperationQueue *t_currentQueue = nullptr;
using OperationLock = QVOperationQueuePrivate::Lock;
} // namespace

int QVOperationQueuePrivate::width() const
{
    if (mainThread)
        return 1;
    if (maxConcurrent < 0)
        return qMax(2, QThread::idealThreadCount());
    return maxConcurrent;
}

void QVOperationQueuePrivate::scheduleLocked()
{
    // Cancelled operations that never started finish at once, even on a suspended or full queue:
    // they run nothing, and their dependents and waiters must not wait for a resume. All of them go to
    // one task, which takes every one cancelled by the time it runs: a thread each would start thousands of
    // threads for one "cancel all", or for thousands of single cancels.
    if (cancelledWaiting > 0 && !holdCancelled && !sweepPending)
        dispatchSweep();
    // Operations that wait to take a lane back go first; a suspended queue holds only those not started. They are
    // woken once the lock is free, so that they do not wake only to wait for it.
    if (lanesWanted > 0 && lanesInUse < width())
        QVOperation::afterUnlock([self = shared_from_this()] { self->laneFreed.notify_all(); });
    if (suspended)
        return;
    while (lanesInUse + lanesWanted < width()) {
        std::shared_ptr<QVOperation> best;
        for (const std::shared_ptr<QVOperation> &operation : std::as_const(operations)) {
            if (operation->m_dispatched || operation->m_cancelled || !operation->isReadyLocked())
                continue;
            if (!best || int(operation->m_queuePriority) > int(best->m_queuePriority))
                best = operation;
        }
        if (!best)
            return;
        best->m_dispatched = true;
        best->m_usesLane = true;
        ++lanesInUse;
        dispatch({best});
    }
}

void QVOperationQueuePrivate::dispatch(QList<std::shared_ptr<QVOperation>> batch)
{
    start([batch = std::move(batch)](QVOperationQueuePrivate &) { return batch; });
}

void QVOperationQueuePrivate::dispatchSweep()
{
    sweepPending = true;
    // The sweep keeps taking until none are left and only then clears sweepPending (under the lock), so cancels
    // that arrive while it runs join it: a new sweep each time the last one had started would, on a slow
    // machine, start a thread per sweep still running.
    start(
        [](QVOperationQueuePrivate &queue) {
            QList<std::shared_ptr<QVOperation>> cancelled;
            for (const std::shared_ptr<QVOperation> &operation : std::as_const(queue.operations))
                if (!operation->m_dispatched && operation->m_cancelled) {
                    operation->m_dispatched = true;
                    cancelled.append(operation);
                }
            queue.cancelledWaiting = 0;
            if (cancelled.isEmpty())
                queue.sweepPending = false;
            return cancelled;
        },
        true);
}

void QVOperationQueuePrivate::start(Take take, bool untilEmpty)
{
    const std::shared_ptr<QVOperationQueuePrivate> self = shared_from_this();
    auto run = [self, take = std::move(take), untilEmpty] {
        QVOperationQueue *previous = t_currentQueue;
        for (;;) {
            QVOperation::lock();
            const QList<std::shared_ptr<QVOperation>> batch = take(*self);
            t_currentQueue = self->owner;
            QVOperation::unlock();
            for (const std::shared_ptr<QVOperation> &operation : batch)
                operation->runOnQueue();
            if (!untilEmpty || batch.isEmpty())
                break;
        }
        t_currentQueue = previous;
    };
    // Handed to its thread once the lock is let go: the hand-over takes the pool's lock and wakes a thread.
    QVOperation::afterUnlock([run = std::move(run), main = mainThread,
                              label = name.isEmpty() ? QStringLiteral("QVOperationQueue") : name]() mutable {
        if (main)
            QVMainQueue::async(std::move(run));
        else
            QueueThreadPool::start(label, std::move(run));
    });
}

void QVOperationQueuePrivate::waitOffLane(QVOperation &operation, const std::function<void()> &wait, bool takeLaneBack)
{
    std::shared_ptr<QVOperationQueuePrivate> queue;
    {
        OperationLock lock;
        queue = operation.m_queue.lock();
        // As many may wait off their lanes as work on them, and a few times as many for their end: beyond that an
        // operation waits on its lane. Counted apart, the ends (mostly a wait for a shared writer, longer than the
        // rest) never keep the others on their lanes.
        int *waiting = !queue ? nullptr : takeLaneBack ? &queue->offLane : &queue->offLaneEnding;
        const int most = takeLaneBack || !queue ? 1 : QVOperationQueuePrivate::kEndingPerLane;
        if (queue && (queue->mainThread || !operation.m_usesLane || *waiting >= queue->width() * most))
            queue.reset();
        if (queue) {
            operation.m_usesLane = false;
            --queue->lanesInUse;
            ++*waiting;
            queue->scheduleLocked();
        }
    }
    wait();
    if (!queue)
        return;
    if (!takeLaneBack) {
        OperationLock lock;
        --queue->offLaneEnding;
        return;
    }
    struct Relock {
        void lock() { QVOperation::lock(); }
        void unlock() { QVOperation::unlock(); }
    } relock;
    std::unique_lock lock(relock);
    // The wait lets the lock go by itself, inside the condition's own lock: nothing may be left to run then.
    QVOperation::prepareWaitLocked();
    ++queue->lanesWanted;
    queue->laneFreed.wait(lock, [&queue] { return queue->lanesInUse < queue->width(); });
    --queue->lanesWanted;
    --queue->offLane;
    ++queue->lanesInUse;
    operation.m_usesLane = true;
}

void qv::waitOffLane(QVOperation &operation, const std::function<void()> &wait, bool takeLaneBack)
{
    QVOperationQueuePrivate::waitOffLane(operation, wait, takeLaneBack);
}

void QVOperationQueuePrivate::reportCount(qint64 count)
{
    std::function<void(qint64)> handler;
    {
        OperationLock lock;
        handler = countHandler;
    }
    if (handler)
        handler(count);
}

QVOperationQueue::QVOperationQueue(const QString &name) : d(std::make_shared<QVOperationQueuePrivate>())
{
    d->name = name;
    d->owner = this;
}

QVOperationQueue::QVOperationQueue(bool mainThread) : d(std::make_shared<QVOperationQueuePrivate>())
{
    d->name = QStringLiteral("MAIN");
    d->mainThread = mainThread;
    d->owner = this;
}

QVOperationQueue::~QVOperationQueue()
{
    OperationLock lock;
    d->owner = nullptr;
    d->countHandler = nullptr;
}

QVOperationQueue *QVOperationQueue::mainQueue()
{
    static QVOperationQueue *const s_main = new QVOperationQueue(true);
    return s_main;
}

QVOperationQueue *QVOperationQueue::currentQueue()
{
    if (qv::isMainThread() && !t_currentQueue)
        return mainQueue();
    return t_currentQueue;
}

QString QVOperationQueue::name() const
{
    OperationLock lock;
    return d->name;
}

void QVOperationQueue::setName(const QString &name)
{
    OperationLock lock;
    d->name = name;
}

int QVOperationQueue::maxConcurrentOperationCount() const
{
    OperationLock lock;
    return d->maxConcurrent;
}

void QVOperationQueue::setMaxConcurrentOperationCount(int count)
{
    OperationLock lock;
    QVAssertMsg(!d->mainThread, QStringLiteral("The main queue runs one operation at a time"));
    d->maxConcurrent = count < 0 ? DefaultMaxConcurrentOperationCount : count;
    d->scheduleLocked();
}

bool QVOperationQueue::isSuspended() const
{
    OperationLock lock;
    return d->suspended;
}

void QVOperationQueue::setSuspended(bool suspended)
{
    OperationLock lock;
    d->suspended = suspended;
    d->scheduleLocked();
}

bool QVOperationQueue::addOperation(const std::shared_ptr<QVOperation> &operation)
{
    if (!operation)
        return false;
    std::lock_guard order(d->countOrder);
    qint64 count = 0;
    {
        OperationLock lock;
        const bool fresh = operation->m_queue.expired() && operation->m_state == QVOperation::State::Pending &&
                           !operation->m_dispatched;
        QVAssertMsg(fresh, QStringLiteral("Operation added twice, or after it ran"));
        if (!fresh)
            return false;
        operation->m_queue = d;
        d->operations.append(operation);
        if (operation->m_cancelled)
            ++d->cancelledWaiting;
        count = d->operations.size();
        d->scheduleLocked();
    }
    d->reportCount(count);
    return true;
}

void QVOperationQueue::addOperations(const QList<std::shared_ptr<QVOperation>> &operations, bool waitUntilFinished)
{
    for (const std::shared_ptr<QVOperation> &operation : operations)
        addOperation(operation);
    if (waitUntilFinished)
        for (const std::shared_ptr<QVOperation> &operation : operations)
            if (operation)
                operation->waitUntilFinished();
}

std::shared_ptr<QVBlockOperation> QVOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    std::shared_ptr<QVBlockOperation> operation = QVBlockOperation::create(std::move(block));
    addOperation(operation);
    return operation;
}

// A copy made element by element shares no array with the queue's list, which the lanes change in place once it is
// no longer shared: the thread sanitizer cannot see the reference count of Qt's sharing that makes this safe.
static QList<std::shared_ptr<QVOperation>> operationQueueUnsharedCopy(const QList<std::shared_ptr<QVOperation>> &list)
{
    return QList<std::shared_ptr<QVOperation>>(list.cbegin(), list.cend());
}

QList<std::shared_ptr<QVOperation>> QVOperationQueue::operations() const
{
    OperationLock lock;
    return operationQueueUnsharedCopy(d->operations);
}

qint64 QVOperationQueue::operationCount() const
{
    OperationLock lock;
    return d->operations.size();
}

void QVOperationQueue::setOperationCountHandler(std::function<void(qint64)> handler)
{
    OperationLock lock;
    d->countHandler = std::move(handler);
}

void QVOperationQueue::cancelAllOperations()
{
    const QList<std::shared_ptr<QVOperation>> all = [this] {
        OperationLock lock;
        d->holdCancelled = true;
        return operationQueueUnsharedCopy(d->operations);
    }();
    for (const std::shared_ptr<QVOperation> &operation : all)
        operation->cancel();
    OperationLock lock;
    d->holdCancelled = false;
    d->scheduleLocked();
}

void QVOperationQueue::waitUntilAllOperationsAreFinished() const
{
    QVAssertMsg(!(d->mainThread && qv::isMainThread()), QStringLiteral("Main thread not allowed!"));
    if (d->mainThread && qv::isMainThread())
        return;
    OperationLock lock;
    while (!d->operations.isEmpty() || d->reportsInFlight > 0)
        QVOperation::waitLocked();
}
