#include "kit/Log.h"

#include "kit/QVLogFormatter.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>

namespace qv::log {
namespace {
thread_local QString t_queueLabel;

// Until a logger is installed, lines go to standard error in the log file's own format.
void stderrSink(Level level, const char *function, const QString &message)
{
    static const QVLogFormatter formatter;
    const QByteArray line = formatter.formatMessage(level, function, message, QDateTime::currentDateTime()).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}

std::atomic<Sink> s_sink{&stderrSink};
} // namespace

bool enabled(Level level)
{
    return level <= Level::Info;
}

void write(Level level, const char *function, const QString &message)
{
    s_sink.load()(level, function, message);
}

void setQueueLabel(const QString &label)
{
    t_queueLabel = label;
}

QString queueLabel()
{
    return t_queueLabel;
}

void setSink(Sink sink)
{
    s_sink.store(sink ? sink : &stderrSink);
}

} // namespace qv::log
