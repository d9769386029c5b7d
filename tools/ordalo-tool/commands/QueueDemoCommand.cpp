// queue-demo: three sleeping operations on a one-lane queue that is widened to three lanes.

#include "ToolCommand.h"
#include "platform/queue/QVOperationQueue.h"

#include <QMutex>
#include <QThread>

namespace {
// A is added first and takes the only lane. Once A is running, the queue is widened to three, so B
// and C can start while A still sleeps. The shorter sleeps can then finish before A, which the
// final finish order shows.
int queueDemo(const QStringList &args)
{
    if (!args.isEmpty())
        return tool::usageError(QStringLiteral("queue-demo"));
    // Serialises output lines from the worker threads and guards `finished`, which the operations
    // append to concurrently.
    QMutex outMutex;
    auto say = [&outMutex](const QString &line) {
        QMutexLocker locker(&outMutex);
        tool::out(line);
    };

    QVOperationQueue queue(QStringLiteral("demo"));
    queue.setMaxConcurrentOperationCount(1);
    // Each change of the pending count is printed, through the same lock as the operation lines.
    queue.setOperationCountHandler([&say](qint64 count) { say(QStringLiteral("pending: %1").arg(count)); });

    QStringList finished;
    QList<std::shared_ptr<QVOperation>> operations;
    const QList<QPair<QString, int>> plan{
        {QStringLiteral("A"), 600}, {QStringLiteral("B"), 400}, {QStringLiteral("C"), 200}};
    for (const auto &[name, sleepMs] : plan) {
        // name and sleepMs are copied into the closure. The structured bindings are per-iteration
        // references, and the operation runs after the loop has moved on.
        auto operation = QVBlockOperation::create([&, name = name, sleepMs = sleepMs] {
            say(QStringLiteral("start %1 (sleeps %2 ms) on [%3]")
                    .arg(name)
                    .arg(sleepMs)
                    .arg(QThread::currentThread()->objectName()));
            QThread::msleep(sleepMs);
            QMutexLocker locker(&outMutex);
            finished.append(name);
            tool::out(QStringLiteral("finish %1").arg(name));
        });
        operations.append(operation);
        queue.addOperation(operation);
    }
    // Polls every millisecond until A is executing or already done, so the widening happens while
    // A holds the single lane.
    while (!operations.first()->isExecuting() && !operations.first()->isFinished())
        QThread::msleep(1);
    say(QStringLiteral("width 1 -> 3"));
    queue.setMaxConcurrentOperationCount(3);
    queue.waitUntilAllOperationsAreFinished();
    // Read after waitUntilAllOperationsAreFinished, when no operation is still appending.
    tool::out(QStringLiteral("finish order: %1").arg(finished.join(QStringLiteral(", "))));
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("queue-demo", "queue-demo", ToolApp::Core, queueDemo);
