#pragma once
// An operation that runs one callback. The callback may take the operation itself, to test
// isCancelled() while it works without keeping the operation alive.

#include "platform/queue/QVOperation.h"

class QVBlockOperation : public QVOperation {
public:
    explicit QVBlockOperation(std::function<void()> block);
    explicit QVBlockOperation(std::function<void(QVBlockOperation &self)> block);

    static std::shared_ptr<QVBlockOperation> create(std::function<void()> block);
    static std::shared_ptr<QVBlockOperation> create(std::function<void(QVBlockOperation &self)> block);

protected:
    void main() override;

private:
    std::function<void(QVBlockOperation &self)> m_block;
};
