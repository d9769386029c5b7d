#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt hands a posted call to the main thread through its own lock, which the thread sanitizer cannot see (Qt is not
// instrumented): the poster releases this token before posting and the call acquires it before it reads anything,
// so what the poster wrote before posting is seen as written before the call runs. No-ops in other builds.
[[maybe_unused]] char s_postToken;

void releasePost()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&s_postToken);
#endif
}

void acquirePost()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&s_postToken);
#endif
}

} // namespace

void QVMainQueue::async(std::function<void()> task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        QVLogError(QStringLiteral("No application object: main-queue task dropped"));
        return;
    }
    releasePost();
    QMetaObject::invokeMethod(
        app,
        [task = std::move(task)] {
            acquirePost();
            task();
        },
        Qt::QueuedConnection);
}

void QVMainQueue::after(int milliseconds, std::function<void()> task)
{
    // The timer must be made on the main thread, whose event loop fires it.
    async([milliseconds, task = std::move(task)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(task));
    });
}

void QVMainQueue::sync(const std::function<void()> &task)
{
    if (qv::isMainThread()) {
        task();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        QVLogError(QStringLiteral("No application object: main-queue task dropped"));
        return;
    }
    releasePost();
    QMetaObject::invokeMethod(
        app,
        [&task] {
            acquirePost();
            task();
            releasePost();
        },
        Qt::BlockingQueuedConnection);
    // What the task wrote is seen as written before the caller goes on (the wake-up is Qt's, unseen by TSan).
    acquirePost();
}

void QVMainQueue::serveUntil(const std::function<bool()> &waitBriefly)
{
    QVAssertMainThread();
    QCoreApplication *app = QCoreApplication::instance();
    do {
        // Only the main queue's own hops: the rest of the event traffic belongs to the event loop.
        if (app)
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    } while (!waitBriefly());
}
