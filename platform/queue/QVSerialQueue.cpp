#include "platform/queue/QVSerialQueue.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "platform/queue/QueueThreadPool.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
// The queues whose tasks run on this thread now, innermost last.
thread_local QList<const QVSerialQueuePrivate *> t_runningQueues;

class RunningScope {
public:
    RunningScope(const QVSerialQueuePrivate *queue, const QString &label) : m_label(label)
    {
        t_runningQueues.append(queue);
    }
    ~RunningScope() { t_runningQueues.removeLast(); }
    RunningScope(const RunningScope &) = delete;
    RunningScope &operator=(const RunningScope &) = delete;

private:
    qv::log::QueueLabelScope m_label;
};
} // namespace

class QVSerialQueuePrivate : public std::enable_shared_from_this<QVSerialQueuePrivate> {
public:
    // A synchronous caller waits here until the queue is handed to it.
    struct Waiter {
        std::condition_variable granted;
        bool isGranted = false;
    };
    struct Item {
        std::function<void()> task;
        Waiter *waiter = nullptr;
    };

    QString label;
    std::mutex mutex;
    std::deque<Item> items;
    bool owned = false; // a drain job or a synchronous caller holds the queue

    void startDrainLocked()
    {
        owned = true;
        QueueThreadPool::start(label, [self = shared_from_this()] { self->drain(); });
    }

    void drain()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock locker(mutex);
                if (items.empty()) {
                    owned = false;
                    return;
                }
                item = std::move(items.front());
                items.pop_front();
                if (item.waiter) {
                    // The synchronous caller runs its task on its own thread and restarts draining.
                    item.waiter->isGranted = true;
                    item.waiter->granted.notify_one();
                    return;
                }
            }
            RunningScope running(this, label);
            item.task();
        }
    }

    void releaseAfterSync()
    {
        std::unique_lock locker(mutex);
        if (items.empty()) {
            owned = false;
        } else if (items.front().waiter) {
            // Hand the queue straight to the next synchronous caller: going through a drain job would
            // cost one more thread wake-up per hand-over.
            Waiter *next = items.front().waiter;
            items.pop_front();
            next->isGranted = true;
            next->granted.notify_one();
        } else {
            startDrainLocked();
        }
    }
};

QVSerialQueue::QVSerialQueue(const QString &label) : d(std::make_shared<QVSerialQueuePrivate>())
{
    d->label = label;
}

QVSerialQueue::~QVSerialQueue() = default;

QVSerialQueue &QVSerialQueue::named(const QString &label)
{
    static QMutex s_mutex;
    // Never destroyed: tasks may still be queued while the process exits.
    static QHash<QString, QVSerialQueue *> s_queues;
    QMutexLocker locker(&s_mutex);
    QVSerialQueue *&queue = s_queues[label];
    if (!queue)
        queue = new QVSerialQueue(label);
    return *queue;
}

QString QVSerialQueue::label() const
{
    return d->label;
}

void QVSerialQueue::async(std::function<void()> task)
{
    if (!task)
        return;
    std::unique_lock locker(d->mutex);
    d->items.push_back({std::move(task), nullptr});
    if (!d->owned)
        d->startDrainLocked();
}

void QVSerialQueue::sync(const std::function<void()> &task)
{
    if (!task)
        return;
    if (isCurrent()) {
        QVAssertMsg(false, QStringLiteral("sync on the serial queue \"%1\" from its own task").arg(d->label));
        task();
        return;
    }
    {
        std::unique_lock locker(d->mutex);
        if (d->owned || !d->items.empty()) {
            QVSerialQueuePrivate::Waiter waiter;
            d->items.push_back({nullptr, &waiter});
            while (!waiter.isGranted)
                waiter.granted.wait(locker);
        } else {
            d->owned = true;
        }
    }
    {
        RunningScope running(d.get(), d->label);
        task();
    }
    d->releaseAfterSync();
}

bool QVSerialQueue::isCurrent() const
{
    return t_runningQueues.contains(d.get());
}
