#pragma once
// An operation's lane while it waits: work that waits long for a disk, or for another thread's write of its
// results, lets its queue start the next operation in its place, and takes a lane back before it goes on. The
// queue's width still bounds the operations that work at once; only those that wait are not counted.

#include <functional>

class QVOperation;

namespace qv {

// Runs `wait` on the calling thread, the running `operation`'s own, without holding the operation's lane; then,
// with `takeLaneBack`, waits until a lane of its queue is free for it again (before operations that have not
// started). Without it the operation holds no lane for the rest of its work: for the short end of an operation
// after its last wait. An operation on no queue or on the main queue, or one of a queue that has as many
// operations off their lanes as its width (four times its width without `takeLaneBack`; the two counted apart),
// runs `wait` and keeps what it holds.
void waitOffLane(QVOperation &operation, const std::function<void()> &wait, bool takeLaneBack = true);

} // namespace qv
