/*
 * Checks the serial queue and the main-thread queue only through what callers can observe. A
 * serial queue must run its tasks one at a time and in the order they were queued. Changes queued
 * from eight threads must all be applied. An async task must see the queue's label and run on a
 * thread with that name. sync must run on the calling thread and, when nested, run inline. named
 * must return one shared queue per label. The main-queue tests post work from std::thread workers
 * and then wait on atomics while the main thread runs the posted work; serveUntil covers the case
 * where no event loop is turning.
 */
#include "platform/queue/QVSerialQueue.h"
#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "tests/support/TestSupport.h"

#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(QVSerialQueue, TasksRunOneAtATimeInQueuedOrder)
{
    QVSerialQueue queue(QStringLiteral("Safe Set"));
    QList<int> seen; // touched only by the queue's tasks
    // running counts the tasks that are inside their bodies at the same moment. overlapped latches
    // once that count goes above one, so a single overlap anywhere among the 200 tasks fails the
    // test.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            // ++running returns the new count. A value of 2 therefore means another task is still
            // between its increment and its decrement.
            if (++running > 1)
                overlapped = true;
            seen.append(i);
            --running;
        });
    // A synchronous read sees every change queued before it by the same thread.
    const qsizetype count = queue.syncValue([&] { return seen.size(); });
    EXPECT_EQ(count, 200);
    EXPECT_FALSE(overlapped);
    // Each position must hold its own index, so any reordering of the queued tasks puts a
    // different number there. ASSERT stops at the first mismatch instead of reporting up to 200
    // failures.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(seen.at(i), i);
}

TEST(QVSerialQueue, ChangesFromManyThreadsAreAllApplied)
{
    QVSerialQueue queue(QStringLiteral("Safe Set"));
    QSet<QString> items;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                queue.barrierAsync([&items, t, i] { items.insert(QStringLiteral("%1-%2").arg(t).arg(i)); });
        });
    // Joining first guarantees every insert is queued before the syncValue read is queued, so the
    // read comes after all 800 of them.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(queue.syncValue([&] { return items.size(); }), 800);
}

TEST(QVSerialQueue, TasksCarryTheLabelAndSyncRunsOnTheCaller)
{
    QVSerialQueue queue(QStringLiteral("Safe OCR"));
    QString asyncLabel;
    QString asyncThreadName;
    // The checks on asyncLabel and asyncThreadName after the sync call below rely on sync starting
    // only once this earlier task has finished.
    queue.async([&] {
        asyncLabel = qv::log::queueLabel();
        asyncThreadName = QThread::currentThread()->objectName();
    });
    Qt::HANDLE syncThread = nullptr;
    QString syncLabel;
    bool current = false;
    // Inside sync, the queue's label and isCurrent both report this queue, even though the thread
    // is the caller's.
    queue.sync([&] {
        syncThread = QThread::currentThreadId();
        syncLabel = qv::log::queueLabel();
        current = queue.isCurrent();
    });
    EXPECT_EQ(asyncLabel, QStringLiteral("Safe OCR"));
    EXPECT_EQ(asyncThreadName, QStringLiteral("Safe OCR"));
    EXPECT_EQ(syncThread, QThread::currentThreadId());
    EXPECT_EQ(syncLabel, QStringLiteral("Safe OCR"));
    EXPECT_TRUE(current);
    // Once the block returns, the caller is back to belonging to no queue: isCurrent is false and
    // the label is empty again.
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(qv::log::queueLabel().isEmpty());
}

TEST(QVSerialQueue, SyncFromItsOwnTaskRunsInlineInsteadOfWaitingForItself)
{
    QVSerialQueue queue(QStringLiteral("Safe Database"));
    std::atomic<bool> innerRan{false};
    // The inner sync is called from inside the outer sync's task. If it waited its turn, it would
    // wait for the very task that is waiting for it.
    queue.sync([&] { queue.sync([&] { innerRan = true; }); });
    EXPECT_TRUE(innerRan);
}

TEST(QVSerialQueue, NamedQueuesAreProcessWide)
{
    QVSerialQueue &database = QVSerialQueue::named(QStringLiteral("Safe Database"));
    EXPECT_EQ(&database, &QVSerialQueue::named(QStringLiteral("Safe Database")));
    EXPECT_NE(&database, &QVSerialQueue::named(QStringLiteral("Safe OCR")));
    EXPECT_EQ(database.label(), QStringLiteral("Safe Database"));
}

TEST(QVSerialQueue, TasksQueuedBeforeTheQueueIsGoneStillRun)
{
    std::atomic<int> ran{0};
    {
        // The queue is destroyed at the end of this block with up to 10 tasks still pending. ran
        // lives outside the block, so tasks that run late still have somewhere to count.
        QVSerialQueue queue(QStringLiteral("short-lived"));
        for (int i = 0; i < 10; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran == 10; }));
}

TEST(QVMainQueue, AsyncFromAWorkerRunsOnTheMainThread)
{
    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    // The worker only posts the block and returns. The main thread is busy running this test body,
    // so the block cannot have run by the time of the join.
    std::thread worker([&] {
        QVMainQueue::async([&] {
            onMain = qv::isMainThread();
            done = true;
        });
    });
    worker.join();
    EXPECT_FALSE(done); // not before the main thread turns its event loop
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(QVMainQueue, SyncRunsInlineOnTheMainThreadAndWaitsElsewhere)
{
    bool ranInline = false;
    // Called on the main thread, sync runs the block before it returns, so a plain bool is enough
    // here.
    QVMainQueue::sync([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> workerSawResult{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        bool onMain = false;
        QVMainQueue::sync([&] { onMain = qv::isMainThread(); });
        workerSawResult = onMain;
        finished = true;
    });
    // The main thread must wait with waitUntil first, which lets it run the worker's block, and
    // only then join. Joining first would block the main thread while the worker waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(workerSawResult);
}

// The end of the run: the main thread waits for work that hops to it once more, with no event loop turning.
TEST(QVMainQueue, ServeUntilRunsTheHopsOfWorkTheMainThreadWaitsFor)
{
    QSemaphore ended;
    std::atomic<bool> onMain{false};
    std::thread worker([&] {
        QVMainQueue::sync([&] { onMain = qv::isMainThread(); });
        ended.release();
    });
    // With no event loop turning, serveUntil runs the worker's sync block on the main thread
    // between checks of the predicate. tryAcquire waits up to 10 ms per check and succeeds once
    // the worker's sync has returned and released the semaphore.
    QVMainQueue::serveUntil([&] { return ended.tryAcquire(1, 10); });
    worker.join();
    EXPECT_TRUE(onMain);
}

TEST(QVMainQueue, AfterRunsLaterOnTheMainThread)
{
    std::atomic<bool> done{false};
    // The block is queued from a worker that has already been joined, so only the main thread can
    // run it. done records whether it did.
    std::thread worker([&] { QVMainQueue::after(20, [&] { done = qv::isMainThread(); }); });
    worker.join();
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
}
