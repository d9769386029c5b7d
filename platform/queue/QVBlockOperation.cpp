/*
 * Runs a callable as an operation. Both constructors store it as a function that takes the
 * operation itself. main calls the callable once, then clears it, so a second call to main does
 * nothing.
 */
#include "platform/queue/QVBlockOperation.h"

QVBlockOperation::QVBlockOperation(std::function<void()> block)
    : m_block([block = std::move(block)](QVBlockOperation &) {
          if (block)
              block();
      })
{
}

QVBlockOperation::QVBlockOperation(std::function<void(QVBlockOperation &self)> block) : m_block(std::move(block)) {}

std::shared_ptr<QVBlockOperation> QVBlockOperation::create(std::function<void()> block)
{
    return std::make_shared<QVBlockOperation>(std::move(block));
}

std::shared_ptr<QVBlockOperation> QVBlockOperation::create(std::function<void(QVBlockOperation &self)> block)
{
    return std::make_shared<QVBlockOperation>(std::move(block));
}

void QVBlockOperation::main()
{
    if (m_block)
        m_block(*this);
    // The block may hold references (sessions, services) that must not outlive the work.
    m_block = nullptr;
}
