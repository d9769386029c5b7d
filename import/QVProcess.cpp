#include "import/QVProcess.h"

#include "platform/queue/QVBlockOperation.h"
#include "platform/queue/QVOperationQueue.h"

#include "kit/Assert.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
// One queue for the process, of the default width. Never destroyed: work that outlived its caller's time limit
// may still run at exit.
QVOperationQueue &sharedQueue()
{
    static auto *queue = new QVOperationQueue(QStringLiteral("QVProcess"));
    return *queue;
}

// What the work and the waiting caller share; it lives as long as either of them holds it.
struct Exchange {
    QMutex lock;
    QSemaphore signal;
    QVariant result;
    bool done = false;
    bool returned = false;
};
} // namespace

QVariant QVProcess::processAsyncOperation(const Work &work)
{
    return handleAsyncOperation(work, 0);
}

QVariant QVProcess::processAsyncOperation(const Work &work, unsigned timeoutInSeconds)
{
    return handleAsyncOperation(work, timeoutInSeconds);
}

QVariant QVProcess::handleAsyncOperation(const Work &work, unsigned timeoutInSeconds)
{
    QVOperationQueue &queue = sharedQueue();
    if (qv::isMainThread())
        throw ProcessError(QStringLiteral("main_thread"), QStringLiteral("Not allowed to run on main thread"));

    // The limit is in seconds (n × 10^9 nanoseconds), counted from the call.
    const QDeadlineTimer deadline(qint64(timeoutInSeconds) * 1000);
    auto exchange = std::make_shared<Exchange>();
    auto operation = QVBlockOperation::create([work, exchange] {
        const Done done = [exchange](const QVariant &result) {
            QMutexLocker lock(&exchange->lock);
            if (exchange->done || exchange->returned)
                return;
            exchange->result = result;
            exchange->done = true;
            exchange->signal.release();
        };
        if (work)
            work(done);
    });
    operation->setCompletionBlock([exchange] {
        QMutexLocker lock(&exchange->lock);
        exchange->returned = true;
        if (!exchange->done)
            exchange->signal.release();
    });
    queue.addOperation(operation);

    bool signalled = false;
    if (timeoutInSeconds == 0) {
        exchange->signal.acquire();
        signalled = true;
    }
    // The semaphore waits at most an int of milliseconds at a time; long limits wait in pieces.
    for (qint64 left = deadline.remainingTime(); !signalled && left > 0; left = deadline.remainingTime())
        signalled = exchange->signal.tryAcquire(1, int(std::min<qint64>(left, std::numeric_limits<int>::max())));
    if (!signalled)
        throw ProcessError(QStringLiteral("timeout"), QStringLiteral("Timeout reached"));
    QMutexLocker lock(&exchange->lock);
    if (!exchange->done)
        throw ProcessError(QStringLiteral("done_missing"), QStringLiteral("Done needs to be called"));
    return exchange->result;
}
