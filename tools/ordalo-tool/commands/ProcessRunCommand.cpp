// process-run: runs one piece of work through the blocking runner from a background thread and prints what the
// caller got: the work's answer, or the runner's failure by name. The work sleeps, then calls done (unless
// --no-done); --main-thread calls the runner from the main thread instead.
//   process-run [--sleep-ms N] [--timeout SECONDS] [--no-done] [--main-thread]
#include "ToolCommand.h"

#include "import/QVProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {
const QString kProcessRunUsage =
    QStringLiteral("process-run [--sleep-ms N] [--timeout SECONDS] [--no-done] [--main-thread]");

int runProcess(const QStringList &args)
{
    int sleepMs = 0;
    unsigned timeout = 0;
    bool callDone = true;
    bool onMain = false;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--sleep-ms") && i + 1 < args.size())
            sleepMs = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--timeout") && i + 1 < args.size())
            timeout = args[++i].toUInt(&ok);
        else if (args[i] == QLatin1String("--no-done"))
            callDone = false;
        else if (args[i] == QLatin1String("--main-thread"))
            onMain = true;
        else
            ok = false;
        if (!ok)
            return tool::usageError(kProcessRunUsage);
    }
    QJsonObject answer;
    const auto call = [&] {
        try {
            const QVariant result = QVProcess::processAsyncOperation(
                [sleepMs, callDone](const QVProcess::Done &done) {
                    QThread::msleep(sleepMs);
                    if (callDone)
                        done(QStringLiteral("slept %1 ms").arg(sleepMs));
                },
                timeout);
            answer.insert(QStringLiteral("result"), result.toString());
        } catch (const ProcessError &error) {
            answer.insert(QStringLiteral("error"), error.name());
            answer.insert(QStringLiteral("reason"), error.reason());
        }
    };
    if (onMain) {
        call();
    } else {
        QThread *thread = QThread::create(call);
        thread->start();
        thread->wait();
        delete thread;
    }
    tool::out(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    return answer.contains(QStringLiteral("error")) ? 1 : 0;
}
} // namespace

ORDALO_TOOL_COMMAND("process-run", "process-run [--sleep-ms N] [--timeout SECONDS] [--no-done] [--main-thread]",
                    ToolApp::Core, runProcess);
