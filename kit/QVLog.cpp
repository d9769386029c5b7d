/*
 * Sends each log line to one replaceable sink, standard error by default, and keeps a queue label
 * per thread for the formatter; enabled reports only levels up to Info.
 */
#include "kit/QVLog.h"

#include <atomic>
#include <cstdio>

namespace qv::log {
namespace {
thread_local QString t_queueLabel;

void stderrSink(Level level, const char *function, const QString &message)
{
    static const char *const marks[] = {"E|*** ", "W|**  ", "I|*   ", "D|    ", "V|    "};
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "%s%s %s\n", marks[int(level)], function, text.constData());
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
    // A null sink puts back the standard-error writer, so write never calls through a null
    // pointer.
    s_sink.store(sink ? sink : &stderrSink);
}

} // namespace qv::log
