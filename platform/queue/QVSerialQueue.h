#pragma once
// A labelled serial queue: tasks run one at a time in the order they were queued, on threads of the
// private pool that carry the label for the log. sync() runs its task on the caller's thread once
// every earlier task is done. named() gives the process-wide queues ("Safe Database", "Safe OCR").

#include <QString>
#include <functional>
#include <memory>

class QVSerialQueuePrivate;

class QVSerialQueue {
public:
    explicit QVSerialQueue(const QString &label);
    // Queued tasks still run after the queue object is gone.
    ~QVSerialQueue();
    QVSerialQueue(const QVSerialQueue &) = delete;
    QVSerialQueue &operator=(const QVSerialQueue &) = delete;

    // The one queue of that label in the process, made on first use.
    static QVSerialQueue &named(const QString &label);

    QString label() const;

    void async(std::function<void()> task);
    // Waits for the earlier tasks, then runs `task` on the calling thread. Called from a task of
    // this same queue it runs inline (and logs the fault) instead of waiting for itself for ever.
    void sync(const std::function<void()> &task);
    template <typename F> auto syncValue(F &&task) -> decltype(task())
    {
        decltype(task()) result{};
        sync([&] { result = task(); });
        return result;
    }

    // On a serial queue every task already runs alone; the barrier forms keep the callers' wording.
    void barrierAsync(std::function<void()> task) { async(std::move(task)); }
    void barrierSync(const std::function<void()> &task) { sync(task); }

    // True while the calling code runs as a task of this queue.
    bool isCurrent() const;

private:
    std::shared_ptr<QVSerialQueuePrivate> d;
};
