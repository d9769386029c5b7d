#include "platform/queue/QueueThreadPool.h"

#include "kit/QVLog.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr auto kIdleExpiry = std::chrono::seconds(30);

struct Pool {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<std::function<void()>> tasks;
    int idleThreads = 0;
    int busy = 0; // tasks waiting or running

    void worker()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idleThreads;
            const bool got = work.wait_for(lock, kIdleExpiry, [this] { return !tasks.empty(); });
            --idleThreads;
            if (!got)
                return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            task = nullptr; // drop captured state before the next wait
            lock.lock();
            if (--busy == 0)
                done.notify_all();
        }
    }
};

// Never destroyed: detached threads may still use it while the process exits.
Pool &pool()
{
    static Pool *const s_pool = new Pool;
    return *s_pool;
}

} // namespace

void QueueThreadPool::start(const QString &label, std::function<void()> task)
{
    auto run = [label, task = std::move(task)] {
        // A plain thread's QThread object belongs to that thread, so naming it here is safe.
        QThread *thread = QThread::currentThread();
        thread->setObjectName(label);
        {
            qv::log::QueueLabelScope scope(label);
            task();
        }
        thread->setObjectName(QString());
    };
    Pool &p = pool();
    bool idle = false;
    qsizetype waiting = 0;
    {
        std::lock_guard lock(p.mutex);
        p.tasks.push_back(std::move(run));
        ++p.busy;
        waiting = qsizetype(p.tasks.size());
        // Every waiting task needs its own thread: a serial queue's task may wait for another queue.
        idle = p.idleThreads >= int(waiting);
    }
    // Woken or started once the pool's lock is free: the thread takes it first thing, and must not find it held.
    // An idle thread counted here takes a task either way: it waits only while none is queued.
    if (idle) {
        p.work.notify_one();
        return;
    }
    try {
        std::thread([&p] { p.worker(); }).detach();
    } catch (const std::system_error &error) {
        // Out of threads (a process limit): the task stays queued for the next thread that frees up, and
        // the next start tries again to add one. Never let the failure end the program.
        QVLogError(QStringLiteral("Queue thread not started, %1 task(s) waiting: %2")
                       .arg(waiting)
                       .arg(QString::fromLocal8Bit(error.what())));
    }
}

void QueueThreadPool::waitForDone()
{
    Pool &p = pool();
    std::unique_lock lock(p.mutex);
    p.done.wait(lock, [&p] { return p.busy == 0; });
}
