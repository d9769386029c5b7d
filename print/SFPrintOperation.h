#pragma once
// Work on a print document's serial queue: printing, saving, or a client's own step. The queue holds it
// until the document's rendering has completed and the operations before it have finished.

#include "print/pagewell_export.h"

#include <QString>
#include <functional>
#include <memory>

class SFPrintOperationPrivate;
namespace pagewell {
class OperationQueue;
}

class PAGEWELL_EXPORT SFPrintOperation : public std::enable_shared_from_this<SFPrintOperation> {
public:
    using CompletionHandler = std::function<void(SFPrintOperation &operation)>;

    SFPrintOperation();
    virtual ~SFPrintOperation();
    SFPrintOperation(const SFPrintOperation &) = delete;
    SFPrintOperation &operator=(const SFPrintOperation &) = delete;

    // An operation that runs `block` on the queue's thread.
    static std::shared_ptr<SFPrintOperation> operationWithBlock(std::function<void(SFPrintOperation &)> block);

    // A cancelled operation that has not started never runs; a running one should stop soon.
    void cancel();
    bool isCancelled() const;
    bool isFinished() const;
    // Set by the operation when its work failed; empty when it worked or was cancelled.
    QString errorString() const;
    bool succeeded() const;

    // Called once on the main thread after the operation has finished or was cancelled before it started.
    void setCompletionHandler(CompletionHandler handler);

protected:
    // The work, on the queue's thread.
    virtual void main() = 0;
    void setErrorString(const QString &error);

private:
    friend class pagewell::OperationQueue;
    void start();
    void finish();
    std::unique_ptr<SFPrintOperationPrivate> d;
};
