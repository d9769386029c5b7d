#pragma once
// The program's log calls. Every library logs through these macros; the file logger and
// the line format are installed by QVLogFormatter at start-up. Before that, lines go to stderr.

#include <QString>

namespace qv::log {

enum class Level { Error = 0, Warning = 1, Info = 2, Debug = 3, Verbose = 4 };

// The threshold is info: debug and verbose lines are never produced.
bool enabled(Level level);

// Writes one message. `function` is the logging function's name (error lines show it).
void write(Level level, const char *function, const QString &message);

// The label of the serial queue or operation queue running on this thread ("Safe Database", "import"…);
// empty when none. Queues set it around the work they run.
void setQueueLabel(const QString &label);
QString queueLabel();

// RAII helper for queues: sets the label for the scope and restores the previous one.
class QueueLabelScope {
public:
    explicit QueueLabelScope(const QString &label) : m_previous(queueLabel()) { setQueueLabel(label); }
    ~QueueLabelScope() { setQueueLabel(m_previous); }
    QueueLabelScope(const QueueLabelScope &) = delete;
    QueueLabelScope &operator=(const QueueLabelScope &) = delete;

private:
    QString m_previous;
};

// Where lines go. The default sink writes plain lines to stderr; QVLogFormatter installs the file logger.
using Sink = void (*)(Level level, const char *function, const QString &message);
void setSink(Sink sink);

} // namespace qv::log

#define QV_LOG_AT(level, message)                                                                                      \
    do {                                                                                                               \
        if (::qv::log::enabled(level))                                                                                 \
            ::qv::log::write(level, static_cast<const char *>(__func__), (message));                                   \
    } while (false)

#define QVLogError(message) QV_LOG_AT(::qv::log::Level::Error, message)
#define QVLogWarn(message) QV_LOG_AT(::qv::log::Level::Warning, message)
#define QVLogInfo(message) QV_LOG_AT(::qv::log::Level::Info, message)
#define QVLogDebug(message) QV_LOG_AT(::qv::log::Level::Debug, message)
#define QVLogVerbose(message) QV_LOG_AT(::qv::log::Level::Verbose, message)
