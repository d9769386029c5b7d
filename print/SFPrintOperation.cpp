/*
 * Base of the units of work that the operation queue runs one at a time. The queue calls start,
 * which runs main unless the operation has already been cancelled and then always finishes.
 * Finishing takes the completion handler out exactly once and posts it to the application's main
 * loop, keeping the operation alive until the handler runs. The cancelled and finished flags are
 * atomics; the error text and the handler are guarded by the mutex.
 */
#include "print/SFPrintOperation.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

class SFPrintOperationPrivate {
public:
    std::atomic<bool> cancelled = false;
    std::atomic<bool> finished = false;
    mutable std::mutex mutex;
    QString error;
    SFPrintOperation::CompletionHandler completion;
};

namespace {
// Wraps a function as an operation; the function receives the operation so it can check for
// cancellation while it works.
class BlockOperation : public SFPrintOperation {
public:
    explicit BlockOperation(std::function<void(SFPrintOperation &)> block) : m_block(std::move(block)) {}

protected:
    void main() override
    {
        if (m_block)
            m_block(*this);
    }

private:
    std::function<void(SFPrintOperation &)> m_block;
};
} // namespace

SFPrintOperation::SFPrintOperation() : d(std::make_unique<SFPrintOperationPrivate>()) {}
SFPrintOperation::~SFPrintOperation() = default;

std::shared_ptr<SFPrintOperation> SFPrintOperation::operationWithBlock(std::function<void(SFPrintOperation &)> block)
{
    return std::make_shared<BlockOperation>(std::move(block));
}

void SFPrintOperation::cancel()
{
    d->cancelled = true;
}
bool SFPrintOperation::isCancelled() const
{
    return d->cancelled;
}
bool SFPrintOperation::isFinished() const
{
    return d->finished;
}

QString SFPrintOperation::errorString() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

bool SFPrintOperation::succeeded() const
{
    // True only for an operation that finished without being cancelled and without reporting an
    // error.
    return isFinished() && !isCancelled() && errorString().isEmpty();
}

void SFPrintOperation::setErrorString(const QString &error)
{
    std::lock_guard lock(d->mutex);
    d->error = error;
}

void SFPrintOperation::setCompletionHandler(CompletionHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->completion = std::move(handler);
}

void SFPrintOperation::start()
{
    if (!isCancelled())
        main();
    finish();
}

void SFPrintOperation::finish()
{
    // Moving the handler out and clearing it under the lock means that a second finish, for
    // example a cancelled operation finished by the queue, finds no handler and posts nothing.
    d->finished = true;
    CompletionHandler completion;
    {
        std::lock_guard lock(d->mutex);
        completion = std::move(d->completion);
        d->completion = nullptr;
    }
    if (!completion)
        return;
    // Always through the main loop, also when cancelled on the main thread, so a handler never runs inside
    // the caller of cancel().
    std::shared_ptr<SFPrintOperation> self = shared_from_this();
    // Without an application object the handler is not posted and never runs. shared_from_this
    // requires the operation to be owned by a shared_ptr, as operationWithBlock and the queue
    // arrange.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [self, completion] { completion(*self); }, Qt::QueuedConnection);
}
