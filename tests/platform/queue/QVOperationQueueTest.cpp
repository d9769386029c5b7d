/*
 * Exercises QVOperationQueue end to end: priority and insertion order on a width-one queue,
 * dependencies, cancellation before and during a run, suspension, raising the width, the
 * operation-count handler, thread naming, cross-queue dependencies on the main queue, and how
 * `qv::waitOffLane` gives up and takes back lanes. Operations run on pool threads, so the helpers
 * are built for concurrent use. Journal keeps an ordered, mutex-guarded log that `recording`
 * operations append their names to. Concurrency tracks the peak number of bodies running at once.
 * LastRun lets operations wait, with a timeout, for one final operation, so a lane deadlock lowers
 * a count instead of hanging the test.
 */
#include "platform/queue/QVOperationQueue.h"
#include "platform/queue/OperationLane.h"
#include "platform/queue/QueueThreadPool.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Records the order in which operations ran, from any thread.
class Journal {
public:
    void add(const QString &entry)
    {
        // Pool threads call this concurrently, so the append is serialised by the mutex.
        QMutexLocker locker(&m_mutex);
        m_entries.append(entry);
    }
    QStringList entries() const
    {
        QMutexLocker locker(&m_mutex);
        // Returns a copy taken under the lock, so callers compare a snapshot while operations may
        // still be appending.
        return m_entries;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

std::shared_ptr<QVBlockOperation> recording(Journal &journal, const QString &name,
                                            QVOperation::QueuePriority priority = QVOperation::QueuePriority::Normal)
{
    // The journal is captured by reference and must outlive the operation's run. The name is
    // captured by value.
    auto operation = QVBlockOperation::create([&journal, name] { journal.add(name); });
    operation->setName(name);
    operation->setQueuePriority(priority);
    return operation;
}

// Counts operations running at once and keeps the highest count seen.
struct Concurrency {
    std::atomic<int> running{0};
    std::atomic<int> highest{0};
    // Increments the running count, then raises highest to at least that value. On failure,
    // compare_exchange_weak reloads `seen` and the loop retries until highest is at least `now`.
    // Example: with highest at 2, if threads reach 3 and 4 and the 3 is stored first, the thread
    // holding 4 retries and stores 4.
    void enter()
    {
        const int now = ++running;
        int seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --running; }
};

// A last operation the others wait for: `seen` counts the waits that saw it run (not timed out).
struct LastRun {
    std::mutex mutex;
    std::condition_variable done;
    bool hasRun = false;
    std::atomic<int> seen{0};
    std::function<void()> waiter()
    {
        // Captures `this`, so the LastRun must outlive every wait. A wait that times out after 30
        // s does not count, and a lane deadlock then shows as a low `seen`.
        return [this] {
            std::unique_lock lock(mutex);
            if (done.wait_for(lock, std::chrono::seconds(30), [this] { return hasRun; }))
                ++seen;
        };
    }
    void ran()
    {
        std::lock_guard lock(mutex);
        // hasRun is set under the mutex before notifying, so a waiter that checks the predicate
        // after the notification still sees true.
        hasRun = true;
        done.notify_all();
    }
};
} // namespace

TEST(QVOperationQueue, SingleLaneRunsHigherPriorityFirstAndEqualOnesInOrder)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(1);
    // Suspending before adding queues all six operations before any starts. With width one they
    // then run by priority, and equal priorities run in add order: VeryHigh, the two Normal, the
    // two Low, then VeryLow.
    queue.setSuspended(true);
    Journal journal;
    using P = QVOperation::QueuePriority;
    queue.addOperation(recording(journal, QStringLiteral("import 1"), P::Low));
    queue.addOperation(recording(journal, QStringLiteral("import 2"), P::Low));
    queue.addOperation(recording(journal, QStringLiteral("migration 1"), P::Normal));
    queue.addOperation(recording(journal, QStringLiteral("urgent"), P::VeryHigh));
    queue.addOperation(recording(journal, QStringLiteral("migration 2"), P::Normal));
    queue.addOperation(recording(journal, QStringLiteral("idle"), P::VeryLow));
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries(),
              (QStringList{QStringLiteral("urgent"), QStringLiteral("migration 1"), QStringLiteral("migration 2"),
                           QStringLiteral("import 1"), QStringLiteral("import 2"), QStringLiteral("idle")}));
}

TEST(QVOperationQueue, DependenciesRunFirstAcrossPriorityAndWidth)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(8);
    Journal journal;
    // Priorities run against the dependency chain (last is VeryHigh, first VeryLow) and the width
    // is eight. Only the dependencies can produce the order first, middle, last.
    auto last = recording(journal, QStringLiteral("last"), QVOperation::QueuePriority::VeryHigh);
    auto middle = recording(journal, QStringLiteral("middle"));
    auto first = recording(journal, QStringLiteral("first"), QVOperation::QueuePriority::VeryLow);
    last->addDependency(middle);
    middle->addDependency(first);
    queue.addOperations({last, middle, first}, true);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries(),
              (QStringList{QStringLiteral("first"), QStringLiteral("middle"), QStringLiteral("last")}));
    EXPECT_TRUE(last->isFinished());
    // Finished operations leave the queue, so the count returns to zero.
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(QVOperationQueue, CancelledBeforeStartFinishesWithoutRunningAndDependentsStillRun)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setSuspended(true);
    Journal journal;
    auto cancelled = recording(journal, QStringLiteral("cancelled"));
    std::atomic<bool> completionRan{false};
    cancelled->setCompletionBlock([&] { completionRan = true; });
    auto dependent = recording(journal, QStringLiteral("dependent"));
    dependent->addDependency(cancelled);
    queue.addOperations({cancelled, dependent});
    // Cancelling a queued operation finishes it at once without running its body, yet its
    // completion block still runs. The dependent is not cancelled and runs once the queue resumes,
    // so the journal holds only "dependent".
    cancelled->cancel();
    cancelled->waitUntilFinished(); // ends although the queue is still suspended
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(dependent->isFinished());
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(completionRan);
    EXPECT_EQ(journal.entries(), QStringList{QStringLiteral("dependent")});
    EXPECT_FALSE(dependent->isCancelled());
}

TEST(QVOperationQueue, RunningOperationSeesItsCancellation)
{
    QVOperationQueue queue(QStringLiteral("import"));
    QSemaphore started;
    std::atomic<bool> sawCancel{false};
    // The block form taking `self` lets the body poll its own cancellation. The semaphore ensures
    // cancel() comes after the body started, so this covers a running operation. The body has to
    // notice the flag itself: the loop only ends once it reads isCancelled().
    auto operation = QVBlockOperation::create([&](QVBlockOperation &self) {
        started.release();
        while (!self.isCancelled())
            QThread::yieldCurrentThread();
        sawCancel = true;
    });
    queue.addOperation(operation);
    started.acquire();
    EXPECT_TRUE(operation->isExecuting());
    operation->cancel();
    operation->waitUntilFinished();
    EXPECT_TRUE(sawCancel);
}

TEST(QVOperationQueue, SuspendedQueueStartsNothingUntilResumed)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setSuspended(true);
    Journal journal;
    auto operation = recording(journal, QStringLiteral("waiting"));
    queue.addOperation(operation);
    // Queues hand work to the pool when it is added: an idle pool means nothing was handed over.
    QueueThreadPool::waitForDone();
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    // The operation count includes operations that are queued but not started.
    EXPECT_EQ(queue.operationCount(), 1);
    queue.setSuspended(false);
    operation->waitUntilFinished();
    EXPECT_EQ(journal.entries(), QStringList{QStringLiteral("waiting")});
}

TEST(QVOperationQueue, WidthOneRunsOneAtATime)
{
    QVOperationQueue queue(QStringLiteral("lane"));
    queue.setMaxConcurrentOperationCount(1);
    Concurrency concurrency;
    // Twelve short bodies. The yield widens the window in which two could overlap, yet the peak
    // must stay at one.
    for (int i = 0; i < 12; ++i)
        queue.addOperationWithBlock([&] {
            concurrency.enter();
            QThread::yieldCurrentThread();
            concurrency.leave();
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(concurrency.highest, 1);
}

TEST(QVOperationQueue, RaisingTheWidthStartsWaitingOperationsAtOnce)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(1);
    Concurrency concurrency;
    QSemaphore gate;
    for (int i = 0; i < 3; ++i)
        queue.addOperationWithBlock([&] {
            concurrency.enter();
            gate.acquire();
            concurrency.leave();
        });
    // Waiting until exactly one body holds the gate ensures the width is raised while two
    // operations are still queued.
    ASSERT_TRUE(testsupport::waitUntil([&] { return concurrency.running == 1; }));
    queue.setMaxConcurrentOperationCount(8);
    // The first operation still holds its lane; the other two start beside it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return concurrency.running == 3; }));
    // Frees all three bodies so the queue can drain. The peak of three shows they ran side by
    // side.
    gate.release(3);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(concurrency.highest, 3);
}

TEST(QVOperationQueue, CancelAllOnSuspendedQueueEmptiesItWithoutRunningAnything)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setSuspended(true);
    QList<qint64> counts;
    QMutex countsMutex;
    // The handler is called after each count change. The three adds give 1, 2, 3 and the
    // cancellations give 2, 1, 0. Cancelled operations finish while the queue stays suspended.
    queue.setOperationCountHandler([&](qint64 count) {
        QMutexLocker locker(&countsMutex);
        counts.append(count);
    });
    Journal journal;
    for (int i = 0; i < 3; ++i)
        queue.addOperation(recording(journal, QString::number(i)));
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_TRUE(journal.entries().isEmpty());
    EXPECT_TRUE(queue.isSuspended());
    QMutexLocker locker(&countsMutex);
    EXPECT_EQ(counts, (QList<qint64>{1, 2, 3, 2, 1, 0}));
}

TEST(QVOperationQueue, CancellingManyWaitingOperationsStartsNoThreadEach)
{
    // 20,000 waiting operations started one thread each on "cancel all" (5,943 threads seen).
    auto threads = [] {
        // Reads the thread count from the Linux "Threads:" line; mid(8) skips that eight-character
        // label. Where the file cannot be read, both readings are -1 and the difference is zero.
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Threads:"))
                return line.mid(8).trimmed().toInt();
        return -1;
    };
    // And cancel() on each of 15,000 (the window's Move to Trash of busy documents) started 15,000 threads.
    for (const bool each : {false, true}) {
        SCOPED_TRACE(each ? "cancel each" : "cancel all");
        QVOperationQueue queue(QStringLiteral("import"));
        queue.setMaxConcurrentOperationCount(1);
        QSemaphore release;
        std::atomic<int> ran{0};
        // With width one, this blocker holds the only lane, so all 20,000 operations stay waiting.
        // `ran` must therefore stay at zero after cancelling.
        queue.addOperationWithBlock([&] { release.acquire(); });
        QList<std::shared_ptr<QVOperation>> waiting;
        for (int i = 0; i < 20000; ++i)
            waiting.append(queue.addOperationWithBlock([&] { ++ran; }));
        const int before = threads();
        if (each) {
            for (const auto &operation : std::as_const(waiting))
                operation->cancel();
        } else {
            queue.cancelAllOperations();
        }
        for (const auto &operation : std::as_const(waiting))
            operation->waitUntilFinished();
        // Idle pool threads live on for a while, so every thread started for the cancel would still be counted.
        EXPECT_LT(threads() - before, 16);
        // Releases the blocker so the queue can drain before it is destroyed at the end of the
        // iteration.
        release.release();
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(ran.load(), 0);
        EXPECT_EQ(queue.operationCount(), 0);
    }
}

TEST(QVOperationQueue, CountHandlerSeesEveryChangeInOrder)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(8);
    QList<qint64> counts;
    QMutex countsMutex;
    // Called from pool threads, hence the mutex. The expected list needs the calls to arrive in
    // the order of the changes even when operations finish on different threads.
    queue.setOperationCountHandler([&](qint64 count) {
        QMutexLocker locker(&countsMutex);
        counts.append(count);
    });
    QSemaphore gate;
    QList<std::shared_ptr<QVOperation>> operations;
    for (int i = 0; i < 3; ++i)
        operations.append(queue.addOperationWithBlock([&] { gate.acquire(); }));
    // All three are held at the gate, so operations() still lists them, in add order.
    EXPECT_EQ(queue.operations(), operations);
    gate.release(3);
    queue.waitUntilAllOperationsAreFinished();
    QMutexLocker locker(&countsMutex);
    EXPECT_EQ(counts, (QList<qint64>{1, 2, 3, 2, 1, 0}));
}

TEST(QVOperationQueue, WaitUntilAllFinishedFromAnotherThreadSeesCompletionBlocks)
{
    QVOperationQueue queue(QStringLiteral("import"));
    std::atomic<int> completions{0};
    for (int i = 0; i < 5; ++i) {
        auto operation = QVBlockOperation::create([] { QThread::yieldCurrentThread(); });
        operation->setCompletionBlock([&] { ++completions; });
        queue.addOperation(operation);
    }
    std::atomic<bool> waited{false};
    // Waiting from a thread other than the test's own: when the wait returns, all five completion
    // blocks must already have run.
    std::thread waiter([&] {
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(completions, 5);
        waited = true;
    });
    waiter.join();
    EXPECT_TRUE(waited);
}

TEST(QVOperationQueue, ThreadsCarryTheQueueName)
{
    QVOperationQueue queue(QStringLiteral("import"));
    QString label;
    QString threadName;
    QVOperationQueue *current = nullptr;
    // The true argument makes the call return only after the block ran, since its results are read
    // right after.
    queue.addOperations({QVBlockOperation::create([&] {
                            label = qv::log::queueLabel();
                            threadName = QThread::currentThread()->objectName();
                            current = QVOperationQueue::currentQueue();
                        })},
                        true);
    EXPECT_EQ(label, QStringLiteral("import"));
    EXPECT_EQ(threadName, QStringLiteral("import"));
    EXPECT_EQ(current, &queue);
    // Back on the test thread the label is empty, so it is set only while an operation runs on a
    // queue's thread.
    EXPECT_TRUE(qv::log::queueLabel().isEmpty());
}

TEST(QVOperationQueue, CompletionOperationOnMainQueueRunsAfterTheBatch)
{
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setSuspended(true);
    Journal journal;
    bool onMainThread = false;
    QStringList seenAtCompletion;
    auto completion = QVBlockOperation::create([&] {
        onMainThread = qv::isMainThread();
        seenAtCompletion = journal.entries();
    });
    for (int i = 0; i < 3; ++i) {
        auto item = recording(journal, QString::number(i));
        // A dependency across queues: the main-queue operation waits for three operations of a
        // suspended queue, then runs on the main thread and sees all three journal entries.
        completion->addDependency(item);
        queue.addOperation(item);
    }
    QVOperationQueue::mainQueue()->addOperation(completion);
    queue.setSuspended(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completion->isFinished(); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(seenAtCompletion.size(), 3);
    EXPECT_EQ(QVOperationQueue::mainQueue()->operationCount(), 0);
}

TEST(QVOperationQueue, AddingAnOperationTwiceIsRefused)
{
    QVOperationQueue queue(QStringLiteral("import"));
    QVOperationQueue other(QStringLiteral("other"));
    // Suspension keeps the operation queued, so both refusals apply to an operation still in the
    // queue. The count stays at one.
    queue.setSuspended(true);
    auto operation = QVBlockOperation::create([] {});
    EXPECT_TRUE(queue.addOperation(operation));
    EXPECT_FALSE(queue.addOperation(operation));
    EXPECT_FALSE(other.addOperation(operation));
    EXPECT_EQ(queue.operationCount(), 1);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
}

TEST(QVOperation, StartRunsOnTheCallingThread)
{
    Qt::HANDLE ranOn = nullptr;
    auto operation = QVBlockOperation::create([&] { ranOn = QThread::currentThreadId(); });
    bool completed = false;
    operation->setCompletionBlock([&] { completed = true; });
    // start() runs the body and the completion block synchronously on the caller, since both
    // results are checked right after it returns.
    operation->start();
    EXPECT_EQ(ranOn, QThread::currentThreadId());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(completed);
}

TEST(QVOperationQueue, OperationsWaitingOffTheirLanesLetOthersStartButNeverWorkBeyondTheWidth)
{
    // Width two, four operations that each wait until all four wait: the first two wait off their lanes, so the
    // other two start (and wait on theirs: no more wait off their lanes than the width). Each takes a lane back
    // before it works again, so no more than two ever work at once.
    constexpr int kOperations = 4;
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(2);
    Concurrency working;
    std::mutex mutex;
    std::condition_variable allWaiting;
    int waiting = 0;
    std::atomic<int> sawAllWaiting{0};
    const auto work = [&working] {
        working.enter();
        QThread::msleep(2);
        working.leave();
    };
    for (int i = 0; i < kOperations; ++i)
        queue.addOperation(QVBlockOperation::create([&](QVBlockOperation &self) {
            work();
            // Gives up the lane while the closure waits. Each operation bumps `waiting` and waits
            // up to 30 s for all four. sawAllWaiting reaches four only if all four were waiting at
            // once, which needs the two beyond the width to have started.
            qv::waitOffLane(self, [&] {
                std::unique_lock lock(mutex);
                ++waiting;
                allWaiting.notify_all();
                if (allWaiting.wait_for(lock, std::chrono::seconds(30), [&] { return waiting == kOperations; }))
                    ++sawAllWaiting;
            });
            work();
            // The end goes without a lane.
            qv::waitOffLane(
                self, [] {}, false);
        }));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(sawAllWaiting, kOperations);
    EXPECT_LE(working.highest, 2);
    // Lanes given up at the end are not given back twice: later operations still run two at a time.
    Concurrency after;
    for (int i = 0; i < 4; ++i)
        queue.addOperationWithBlock([&] {
            after.enter();
            QThread::msleep(5);
            after.leave();
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_LE(after.highest, 2);
}

TEST(QVOperationQueue, SeveralEndsPerLaneWaitOffTheirLanes)
{
    // Width one: four operations wait at their end (a shared writer's, say) until a fifth has run. Up to four times
    // the width wait off their lanes, so the fifth starts; a fifth waiting end would wait on its lane.
    constexpr int kEnds = 4;
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(1);
    LastRun last;
    for (int i = 0; i < kEnds; ++i)
        queue.addOperation(
            QVBlockOperation::create([&](QVBlockOperation &self) { qv::waitOffLane(self, last.waiter(), false); }));
    queue.addOperationWithBlock([&] { last.ran(); });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(last.seen, kEnds);
}

TEST(QVOperationQueue, OperationsWaitingForTheirEndDoNotKeepOthersOnTheirLanes)
{
    // Width one: the first operation waits for its end off its lane, the second waits off its lane in the middle of
    // its work, and both wait until the third has run. The ends are counted apart from the waits that take a lane
    // back, so the second's wait still lets the third start (else it waits on its lane, and the third cannot run).
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(1);
    LastRun third;
    queue.addOperation(
        QVBlockOperation::create([&](QVBlockOperation &self) { qv::waitOffLane(self, third.waiter(), false); }));
    queue.addOperation(
        QVBlockOperation::create([&](QVBlockOperation &self) { qv::waitOffLane(self, third.waiter()); }));
    queue.addOperationWithBlock([&] { third.ran(); });
    queue.waitUntilAllOperationsAreFinished();
    // Both waits must see the third operation run. Two means neither wait kept the single lane.
    EXPECT_EQ(third.seen, 2);
}
