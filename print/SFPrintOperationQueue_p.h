#pragma once
// The print document's serial operation queue: one operation at a time on a background thread, held
// while suspended, with its count reported on every change (from any thread).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class SFPrintOperation;

namespace pagewell {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    using CountCallback = std::function<void(int count)>;

    explicit OperationQueue(CountCallback callback);

    void add(const std::shared_ptr<SFPrintOperation> &operation);
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Cancels the running operation and drops the queued ones; each still reports its completion.
    void cancelAll();
    int count() const;
    // The owner is going away: report no further counts.
    void forgetCallback();

private:
    void startWorkerLocked();
    void work();
    void reportCount(int count);

    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<SFPrintOperation>> m_pending;
    std::shared_ptr<SFPrintOperation> m_running;
    bool m_suspended = false;
    bool m_working = false;
    CountCallback m_callback;
};

} // namespace pagewell
