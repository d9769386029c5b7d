#pragma once
// Runs callback-style work on a background queue and blocks the calling thread until the work reports its result
// through `done`, optionally within a time limit in seconds. Turns "call me back" into "answer or throw". Never on
// the main thread: the caller would stall the interface for as long as the work runs.

#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

// The runner's three failures, by name: "main_thread", "done_missing", "timeout".
class ProcessError : public std::runtime_error {
public:
    ProcessError(QString name, QString reason)
        : std::runtime_error(reason.toStdString()), m_name(std::move(name)), m_reason(std::move(reason))
    {
    }
    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }

private:
    QString m_name;
    QString m_reason;
};

class QVProcess {
public:
    using Done = std::function<void(const QVariant &result)>;
    // The work must call `done` before it returns; a later call does not count.
    using Work = std::function<void(const Done &done)>;

    // Without a time limit.
    static QVariant processAsyncOperation(const Work &work);
    static QVariant processAsyncOperation(const Work &work, unsigned timeoutInSeconds);
    // The object the work reported. Throws ProcessError: on the main thread before any work runs, when the
    // work returned without calling `done`, and when `timeoutInSeconds` (0: no limit) ran out first; the work
    // then goes on by itself and its late result is dropped.
    static QVariant handleAsyncOperation(const Work &work, unsigned timeoutInSeconds);
};
