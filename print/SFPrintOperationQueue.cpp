/*
 * A serial queue: callers add operations under a mutex, and at most one detached worker thread
 * takes them in order and runs them one by one. Suspending stops the worker before its next
 * operation, and resuming starts a new worker if work is waiting. After each change the count of
 * pending operations plus any running one is passed to the callback. The callback is called
 * outside the lock, from whatever thread made the change.
 */
#include "print/SFPrintOperationQueue_p.h"

#include "print/SFPrintOperation.h"

#include <thread>

namespace pagewell {

OperationQueue::OperationQueue(CountCallback callback) : m_callback(std::move(callback)) {}

void OperationQueue::add(const std::shared_ptr<SFPrintOperation> &operation)
{
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(operation);
        // The count includes the running operation: one running and two waiting report 3.
        count = int(m_pending.size()) + (m_running ? 1 : 0);
        startWorkerLocked();
    }
    // Reported after the lock is released, so a callback that calls count() or add() does not
    // deadlock on the non-recursive mutex.
    reportCount(count);
}

void OperationQueue::setSuspended(bool suspended)
{
    std::lock_guard lock(m_mutex);
    m_suspended = suspended;
    // Clearing the suspension starts a worker for operations added while suspended; setting it
    // lets the current operation finish first.
    startWorkerLocked();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

int OperationQueue::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size()) + (m_running ? 1 : 0);
}

void OperationQueue::cancelAll()
{
    std::deque<std::shared_ptr<SFPrintOperation>> dropped;
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        // The queued operations are taken out under the lock and are cancelled and finished
        // outside it, so their completion handlers are posted without holding the mutex.
        dropped.swap(m_pending);
        if (m_running)
            m_running->cancel();
        count = m_running ? 1 : 0;
    }
    for (const std::shared_ptr<SFPrintOperation> &operation : dropped) {
        operation->cancel();
        operation->finish();
    }
    // The count is reported only when something was dropped; the running operation reports its own
    // count when it ends.
    if (!dropped.empty())
        reportCount(count);
}

void OperationQueue::forgetCallback()
{
    std::lock_guard lock(m_mutex);
    m_callback = nullptr;
}

void OperationQueue::startWorkerLocked()
{
    // m_working allows only one worker thread at a time, which keeps the queue serial.
    if (m_suspended || m_working || m_pending.empty())
        return;
    m_working = true;
    // The worker keeps the queue alive and ends when the queue runs empty or is suspended, so nobody ever
    // waits for it to stop.
    std::thread([self = shared_from_this()] { self->work(); }).detach();
}

void OperationQueue::work()
{
    for (;;) {
        std::shared_ptr<SFPrintOperation> operation;
        {
            std::lock_guard lock(m_mutex);
            // The worker clears m_working under the same lock that add checks, so an operation
            // added just as the worker exits still gets a new worker.
            if (m_suspended || m_pending.empty()) {
                m_working = false;
                return;
            }
            operation = m_pending.front();
            m_pending.pop_front();
            m_running = operation;
        }
        operation->start();
        int count = 0;
        {
            std::lock_guard lock(m_mutex);
            m_running.reset();
            // The finished operation is no longer counted, so only the waiting ones remain.
            count = int(m_pending.size());
        }
        // The operation is released before the count is reported.
        operation.reset();
        reportCount(count);
    }
}

void OperationQueue::reportCount(int count)
{
    CountCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_callback;
    }
    if (callback)
        callback(count);
}

} // namespace pagewell
