#pragma once
// One unit of work for an operation queue: dependencies, queue priority, cancellation and a
// completion callback. Subclasses override main(); operations live in std::shared_ptr so that
// queues, dependents and the work itself can refer to them (weakly where they refer to themselves).

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QVOperationQueue;
class QVOperationQueuePrivate;

class QVOperation : public std::enable_shared_from_this<QVOperation> {
public:
    // Among ready operations of one queue the higher priority starts first; equal ones in order of adding.
    enum class QueuePriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };
    // Recorded for the callers' benefit; threads of the private pool all run at normal priority.
    enum class QualityOfService : int {
        UserInteractive = 0x21,
        UserInitiated = 0x19,
        Utility = 0x11,
        Background = 0x09,
        Default = -1
    };

    QVOperation();
    virtual ~QVOperation();
    QVOperation(const QVOperation &) = delete;
    QVOperation &operator=(const QVOperation &) = delete;

    QString name() const;
    void setName(const QString &name);

    void setQueuePriority(QueuePriority priority);
    void setQualityOfService(QualityOfService quality);

    // Dependencies must be finished (or this operation cancelled) before it starts. A cancelled
    // dependency still counts as finished, so its dependents run.
    void addDependency(const std::shared_ptr<QVOperation> &operation);

    // Asks the operation to stop. One that has not started finishes without running main(); one that
    // runs sees isCancelled() and ends early by itself.
    virtual void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    // Runs after the operation has finished, on the thread that finished it.
    void setCompletionBlock(std::function<void()> block);

    // Runs the operation on the calling thread; for an operation that is on no queue.
    void start();

    // Blocks until the operation has finished. Never call it from the operation's own work.
    void waitUntilFinished() const;

protected:
    // The work. The base does nothing.
    virtual void main();

private:
    friend class QVOperationQueue;
    friend class QVOperationQueuePrivate;
    enum class State { Pending, Executing, Finished };

    void runOnQueue();
    void finish();
    bool isReadyLocked() const;

    // Operation and queue state shares one lock: dependencies cross queues, and one lock cannot be
    // taken in the wrong order.
    static void lock();
    // Lets the lock go, then runs what its holder left for after it (afterUnlock).
    static void unlock();
    // With the lock held: `work` runs once the lock is let go, on the thread that lets it go.
    static void afterUnlock(std::function<void()> work);
    // With the lock held, before a wait on a condition that lets the lock go without unlock(): runs what was left
    // for after the lock, with it held.
    static void prepareWaitLocked();
    // Waits, with the lock held, until some operation finishes or leaves its queue.
    static void waitLocked();

    QString m_name;
    QueuePriority m_queuePriority = QueuePriority::Normal;
    QualityOfService m_qualityOfService = QualityOfService::Default;
    State m_state = State::Pending;
    // Written under the lock; read without it by isCancelled, which a running operation asks often.
    std::atomic<bool> m_cancelled = false;
    bool m_dispatched = false; // handed to a thread by its queue
    bool m_usesLane = false;   // counts against its queue's width while it runs
    std::weak_ptr<QVOperationQueuePrivate> m_queue;
    QList<std::shared_ptr<QVOperation>> m_dependencies;
    QList<std::weak_ptr<QVOperation>> m_dependents;
    std::function<void()> m_completionBlock;
};
