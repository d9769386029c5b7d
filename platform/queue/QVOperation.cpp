#include "platform/queue/QVOperation.h"

#include "kit/Assert.h"
#include "platform/queue/QVOperationQueue_p.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace {
std::mutex s_lock;
// Woken whenever any operation finishes; waiters re-check their own condition.
std::condition_variable s_finished;
// What the holder of the lock left for after its release (starting threads' tasks, waking lanes): done under the
// lock, those system calls would make every lane that wants it wait, and longer still when a woken thread takes
// the holder's core. Empty whenever the lock is taken: each holder runs what it left as it lets go.
std::vector<std::function<void()>> s_afterUnlock;

// Runs what was left with the lock still held, as before a wait that lets the lock go without running it.
void runLeftWorkLocked()
{
    while (!s_afterUnlock.empty())
        for (const std::function<void()> &work : std::exchange(s_afterUnlock, {}))
            work();
}

void releaseOperationLock()
{
    if (s_afterUnlock.empty()) {
        s_lock.unlock();
        return;
    }
    const std::vector<std::function<void()>> left = std::exchange(s_afterUnlock, {});
    s_lock.unlock();
    for (const std::function<void()> &work : left)
        work();
}

// Holds the lock for a scope, and lets it go as QVOperation::unlock does.
class OperationLocker {
public:
    OperationLocker() { s_lock.lock(); }
    ~OperationLocker() { releaseOperationLock(); }
    OperationLocker(const OperationLocker &) = delete;
    OperationLocker &operator=(const OperationLocker &) = delete;
};
} // namespace

QVOperation::QVOperation() = default;
QVOperation::~QVOperation() = default;

void QVOperation::lock()
{
    s_lock.lock();
}

void QVOperation::unlock()
{
    releaseOperationLock();
}

void QVOperation::afterUnlock(std::function<void()> work)
{
    s_afterUnlock.push_back(std::move(work));
}

void QVOperation::waitLocked()
{
    runLeftWorkLocked();
    std::unique_lock<std::mutex> lock(s_lock, std::adopt_lock);
    s_finished.wait(lock);
    lock.release(); // the caller still holds it
}

void QVOperation::prepareWaitLocked()
{
    runLeftWorkLocked();
}

QString QVOperation::name() const
{
    std::unique_lock locker(s_lock);
    return m_name;
}

void QVOperation::setName(const QString &name)
{
    std::unique_lock locker(s_lock);
    m_name = name;
}

void QVOperation::setQueuePriority(QueuePriority priority)
{
    std::unique_lock locker(s_lock);
    m_queuePriority = priority;
}

void QVOperation::setQualityOfService(QualityOfService quality)
{
    std::unique_lock locker(s_lock);
    m_qualityOfService = quality;
}

void QVOperation::addDependency(const std::shared_ptr<QVOperation> &operation)
{
    QVAssertMsg(operation && operation.get() != this, QStringLiteral("Assertion"));
    if (!operation || operation.get() == this)
        return;
    std::unique_lock locker(s_lock);
    QVAssertMsg(m_state == State::Pending, QStringLiteral("Dependency added to a started operation"));
    if (m_dependencies.contains(operation))
        return;
    m_dependencies.append(operation);
    operation->m_dependents.append(weak_from_this());
}

void QVOperation::cancel()
{
    OperationLocker locker;
    if (m_cancelled || m_state == State::Finished)
        return;
    m_cancelled = true;
    // A waiting operation becomes ready by being cancelled: its queue finishes it without running it.
    if (m_state == State::Pending)
        if (const std::shared_ptr<QVOperationQueuePrivate> queue = m_queue.lock()) {
            if (!m_dispatched)
                ++queue->cancelledWaiting;
            queue->scheduleLocked();
        }
}

bool QVOperation::isCancelled() const
{
    // Lanes ask at every checkpoint: the lock all operations and queues share would make them wait in line.
    return m_cancelled.load(std::memory_order_acquire);
}

bool QVOperation::isExecuting() const
{
    std::unique_lock locker(s_lock);
    return m_state == State::Executing;
}

bool QVOperation::isFinished() const
{
    std::unique_lock locker(s_lock);
    return m_state == State::Finished;
}

bool QVOperation::isReadyLocked() const
{
    if (m_cancelled)
        return true;
    for (const std::shared_ptr<QVOperation> &dependency : m_dependencies)
        if (dependency->m_state != State::Finished)
            return false;
    return true;
}

void QVOperation::setCompletionBlock(std::function<void()> block)
{
    std::unique_lock locker(s_lock);
    m_completionBlock = std::move(block);
}

void QVOperation::start()
{
    {
        std::unique_lock locker(s_lock);
        QVAssertMsg(m_queue.expired() && m_state == State::Pending,
                    QStringLiteral("Operation started twice or while on a queue"));
        if (!m_queue.expired() || m_state != State::Pending)
            return;
        QVAssertMsg(isReadyLocked(), QStringLiteral("Operation started before it was ready"));
        m_state = State::Executing;
        if (m_cancelled) {
            locker.unlock();
            finish();
            return;
        }
    }
    main();
    finish();
}

void QVOperation::waitUntilFinished() const
{
    std::unique_lock locker(s_lock);
    // An operation of the main queue can only run once the main thread is free again.
    const std::shared_ptr<QVOperationQueuePrivate> queue = m_queue.lock();
    if (queue && queue->mainThread && qv::isMainThread() && m_state != State::Finished) {
        locker.unlock();
        QVAssertMsg(false, QStringLiteral("Main thread not allowed!"));
        return;
    }
    while (m_state != State::Finished)
        s_finished.wait(locker);
}

void QVOperation::main() {}

void QVOperation::runOnQueue()
{
    bool run = false;
    {
        std::unique_lock locker(s_lock);
        m_state = State::Executing;
        run = !m_cancelled;
    }
    if (run)
        main();
    finish();
}

void QVOperation::finish()
{
    // Keeps this operation alive until its queue and its dependents have heard of the end.
    const std::shared_ptr<QVOperation> self = shared_from_this();
    const std::shared_ptr<QVOperationQueuePrivate> queue = m_queue.lock();
    std::function<void()> completion;
    {
        OperationLocker locker;
        m_state = State::Finished;
        completion = std::move(m_completionBlock);
        m_completionBlock = nullptr;
        if (queue && m_usesLane) {
            m_usesLane = false;
            --queue->lanesInUse;
        }
        if (queue)
            queue->scheduleLocked();
        for (const std::weak_ptr<QVOperation> &dependent : std::as_const(m_dependents))
            if (const std::shared_ptr<QVOperation> strong = dependent.lock())
                if (const std::shared_ptr<QVOperationQueuePrivate> other = strong->m_queue.lock())
                    if (other != queue)
                        other->scheduleLocked();
        m_dependents.clear();
        s_finished.notify_all();
    }
    // The completion runs before the operation leaves its queue, so that a queue found empty has
    // also run every completion.
    if (completion)
        completion();
    if (!queue)
        return;
    std::lock_guard order(queue->countOrder);
    qint64 count = 0;
    {
        OperationLocker locker;
        queue->operations.removeOne(self);
        count = queue->operations.size();
        ++queue->reportsInFlight;
    }
    queue->reportCount(count);
    OperationLocker locker;
    --queue->reportsInFlight;
    s_finished.notify_all();
}
