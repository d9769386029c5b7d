#pragma once
// A queue that runs operations on threads of a private pool: at most maxConcurrentOperationCount at
// once (changeable while it runs), ready operations by priority, nothing new while suspended. The
// threads carry the queue's name as log label and thread name. mainQueue() runs its operations on
// the main thread, one at a time.

#include "platform/queue/QVBlockOperation.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QVOperationQueue {
public:
    // The platform default: as many lanes as the machine has cores.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;

    explicit QVOperationQueue(const QString &name = {});
    // Operations already queued still run; the queue's state lives on while any of them does.
    ~QVOperationQueue();
    QVOperationQueue(const QVOperationQueue &) = delete;
    QVOperationQueue &operator=(const QVOperationQueue &) = delete;

    // The queue of the main thread.
    static QVOperationQueue *mainQueue();
    // The queue whose operation runs on the calling thread, or null.
    static QVOperationQueue *currentQueue();

    QString name() const;
    void setName(const QString &name);

    // -1 (the default) means the number of cores. Raising it starts waiting operations at once.
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // A suspended queue starts no operation; running ones go on. Cancelled operations that never
    // started still finish, so that waiting for a suspended queue after cancelAllOperations() ends.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    // An operation joins one queue once; adding it again, or adding a finished one, is refused.
    bool addOperation(const std::shared_ptr<QVOperation> &operation);
    void addOperations(const QList<std::shared_ptr<QVOperation>> &operations, bool waitUntilFinished = false);
    std::shared_ptr<QVBlockOperation> addOperationWithBlock(std::function<void()> block);

    // Operations not yet finished (waiting and running), in the order they were added.
    QList<std::shared_ptr<QVOperation>> operations() const;
    qint64 operationCount() const;

    // Called with the new count whenever it changes, on the thread that changed it (the adder's, or
    // the thread that finished an operation), in the order of the changes. It must not block.
    void setOperationCountHandler(std::function<void(qint64 count)> handler);

    void cancelAllOperations();

    // Blocks until the queue holds no operation. Call it off the main thread when any operation
    // needs the main thread.
    void waitUntilAllOperationsAreFinished() const;

private:
    explicit QVOperationQueue(bool mainThread);
    std::shared_ptr<QVOperationQueuePrivate> d;
};
