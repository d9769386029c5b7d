/*
 * Reports a failed assertion by logging, at error level, the message, the source file's base name,
 * the line, the function, the failed condition and the call stack; it also tells whether the
 * caller runs on the application's main thread.
 */
#include "kit/Assert.h"

#include "kit/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <execinfo.h>

namespace qv {

namespace {
QString callStack()
{
    void *frames[32];
    const int count = backtrace(frames, 32);
    char **symbols = backtrace_symbols(frames, count);
    QStringList lines;
    // Starts at 1 to leave out callStack's own frame. When backtrace_symbols fails, symbols is
    // null and the stack comes out empty.
    for (int i = 1; symbols && i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    free(symbols);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

void assertionFailed(const QString &message, const char *file, int line, const char *function, const char *condition)
{
    const QString text = QStringLiteral("%1 <%2:%3> %4\n\n    %5 failed assertion\n\n%6")
                             .arg(message, QFileInfo(QString::fromUtf8(file)).fileName())
                             .arg(line)
                             .arg(QString::fromUtf8(function), QString::fromUtf8(condition), callStack());
    ::qv::log::write(::qv::log::Level::Error, function, text);
}

bool isMainThread()
{
    // Qt 6.4 has no QThread::isMainThread.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace qv
