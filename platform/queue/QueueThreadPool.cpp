#include "platform/queue/QueueThreadPool.h"

#include "kit/Log.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr auto kIdleExpiry = std::chrono::seconds(30);

// An idle thread waits on its own condition and is handed its task directly: with one condition for all of
// them, a start could wait inside the condition's signal for idle threads it did not mean to wake.
struct Worker {
    std::condition_variable wake;
    std::function<void()> task;
};

struct Pool {
    std::mutex mutex;
    std::condition_variable done;
    std::deque<std::function<void()>> tasks;   // those that found no idle thread
    std::vector<std::shared_ptr<Worker>> idle; // the last to go idle first: its stack and caches are warm
    int busy = 0;                              // tasks waiting or running

    void worker()
    {
        const auto self = std::make_shared<Worker>();
        std::unique_lock lock(mutex);
        for (;;) {
            std::function<void()> task;
            if (!tasks.empty()) {
                task = std::move(tasks.front());
                tasks.pop_front();
            } else {
                idle.push_back(self);
                if (!self->wake.wait_for(lock, kIdleExpiry, [&] { return bool(self->task); })) {
                    idle.erase(std::find(idle.begin(), idle.end(), self));
                    return;
                }
                task = std::move(self->task);
                self->task = nullptr;
            }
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
    qsizetype waiting = 0;
    {
        std::unique_lock lock(p.mutex);
        ++p.busy;
        if (!p.idle.empty()) {
            // Woken once the pool's lock is free: the thread takes it first thing, and must not find it held.
            const std::shared_ptr<Worker> worker = std::move(p.idle.back());
            p.idle.pop_back();
            worker->task = std::move(run);
            lock.unlock();
            worker->wake.notify_one();
            return;
        }
        // Every waiting task needs its own thread: a serial queue's task may wait for another queue.
        p.tasks.push_back(std::move(run));
        waiting = qsizetype(p.tasks.size());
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
