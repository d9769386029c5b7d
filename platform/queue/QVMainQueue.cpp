#include "platform/queue/QVMainQueue.h"

#include "kit/QVAssert.h"
#include "kit/QVLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

void QVMainQueue::async(std::function<void()> task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        QVLogError(QStringLiteral("No application object: main-queue task dropped"));
        return;
    }
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(app, task, Qt::BlockingQueuedConnection);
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
