#include "kit/Timers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop until `done` holds; every round waits for at least one event.
template <typename F> void runUntil(F &&done)
{
    for (int round = 0; round < 10000 && !done(); ++round)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(Timers, ScheduledOneShotRunsOnceAndGoes)
{
    int runs = 0;
    QPointer<QTimer> timer = qv::scheduledTimerWithTimeInterval(
        0, [&runs] { ++runs; }, false);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    runUntil([&] { return runs > 0; });
    runDeferredDeletes();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timer);
}

TEST(Timers, ScheduledRepeatingRunsUntilDeleted)
{
    int runs = 0;
    QPointer<QTimer> timer = qv::scheduledTimerWithTimeInterval(
        0, [&runs] { ++runs; }, true);
    runUntil([&] { return runs >= 3; });
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    timer->deleteLater();
    runDeferredDeletes();
    EXPECT_FALSE(timer);
}

TEST(Timers, UnscheduledTimerWaitsForItsCaller)
{
    int runs = 0;
    std::unique_ptr<QTimer> timer(qv::timerWithTimeInterval(
        1.5, [&runs] { ++runs; }, false));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1500);
    EXPECT_TRUE(timer->isSingleShot());
    timer->setInterval(0);
    timer->start();
    runUntil([&] { return runs > 0; });
    EXPECT_EQ(runs, 1);
    // The caller owns an unscheduled timer: it is still there after firing.
    runDeferredDeletes();
    EXPECT_FALSE(timer->isActive());

    // Without a callback the timer fires and does nothing; odd intervals fire at once.
    std::unique_ptr<QTimer> empty(qv::timerWithTimeInterval(-1, {}, true));
    EXPECT_EQ(empty->interval(), 0);
    EXPECT_FALSE(empty->isSingleShot());
    int fired = 0;
    QObject::connect(empty.get(), &QTimer::timeout, [&fired] { ++fired; });
    empty->start();
    runUntil([&] { return fired >= 2; });
    EXPECT_GE(fired, 2);
}
