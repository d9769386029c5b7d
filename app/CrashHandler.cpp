/*
 * install() builds the report path and header once in static buffers, preloads the unwinder, sets
 * an alternate signal stack, and points the fatal signals and std::terminate at two handlers. Both
 * handlers go through openReport, whose s_writing flag lets only the first of them in a process
 * create a file. finishReport then appends the header, time and backtrace with raw write calls.
 * onSignal restores the default action and re-raises. onTerminate resets SIGABRT before aborting,
 * so the abort ends the process without entering onSignal.
 */
#include "app/CrashHandler.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Frames captured per backtrace; deeper stacks are cut at this count.
constexpr int kMaxFrames = 64;

// Prepared at installation: the handler must not allocate.
char s_path[4096];
// NUL-terminated; install() truncates the header to leave room for the terminator.
char s_header[1024];
// Set on the first report and never cleared, so the first crash of the process is the only one
// written.
volatile sig_atomic_t s_writing = 0;
char s_altStack[64 * 1024];
QString s_reportPath;

// Returns string literals only, so it needs no allocation inside the handler.
const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Loops over partial writes; an error or zero-byte write ends it without retrying.
void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Digits are filled from the buffer's end backwards: -42 gives '2', '4', then '-', and the text
// starts at "-42". Taking the magnitude as 0ULL minus the unsigned value also covers the most
// negative value, whose negation would overflow; 24 bytes hold its 19 digits, the sign and the
// NUL.
void writeNumber(int fd, long long value)
{
    char digits[24];
    int at = sizeof digits;
    digits[--at] = '\0';
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && at > 1);
    if (negative)
        digits[--at] = '-';
    writeText(fd, digits + at);
}

// The report's file, made once: a second fault while writing (or terminate followed by SIGABRT) adds nothing.
int openReport()
{
    // An empty path means install() gave up, so no file is made.
    if (s_writing || s_path[0] == '\0')
        return -1;
    s_writing = 1;
    // Owner-only permissions; O_TRUNC empties a file left under the same name.
    return ::open(s_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void finishReport(int fd)
{
    writeText(fd, s_header);
    writeText(fd, "Crashed: ");
    // Raw epoch seconds, since date formatting is not done inside a handler.
    writeNumber(fd, static_cast<long long>(::time(nullptr)));
    writeText(fd, " (seconds since 1970)\nBacktrace:\n");
    void *frames[kMaxFrames];
    // backtrace_symbols_fd writes straight to the descriptor without allocating, unlike
    // backtrace_symbols.
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

void onSignal(int signal)
{
    const int fd = openReport();
    if (fd >= 0) {
        writeText(fd, "Reason: ");
        writeText(fd, signalName(signal));
        writeText(fd, "\nSignal: ");
        writeNumber(fd, signal);
        writeText(fd, "\n");
        finishReport(fd);
    }
    // The default action ends the process (and makes a core file where the system keeps them).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void onTerminate()
{
    // Not in a signal handler: the exception's type and text may be read.
    QByteArray reason = "std::terminate";
    // Rethrowing the pending exception is the only way to learn its type; a terminate with no
    // active exception keeps "std::terminate".
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &exception) {
            int status = 0;
            const char *mangled = typeid(exception).name();
            // Status 0 means demangling succeeded; otherwise the mangled name is used. The
            // returned buffer is malloc'd, hence free.
            char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
            reason = QByteArray(status == 0 && name ? name : mangled) + ": " + exception.what();
            std::free(name);
        } catch (...) {
            reason = "an exception of unknown type";
        }
    }
    // Keeps the whole reason on its single "Reason:" line.
    reason.replace('\n', ' ');
    const int fd = openReport();
    if (fd >= 0) {
        writeText(fd, "Reason: ");
        writeText(fd, reason.constData());
        writeText(fd, "\nSignal: none (std::terminate)\n");
        finishReport(fd);
    }
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

void CrashHandler::install(const QString &folder)
{
    // Repeated calls do nothing, so the first folder wins.
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The name is the UTC start time as yyyyMMdd-HHmmss, then the pid, then ".crash", so runs in
    // the same second still differ.
    s_reportPath = QDir(folder).filePath(QStringLiteral("%1-%2.crash")
                                             .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                             .arg(QCoreApplication::applicationPid()));
    const QByteArray path = QFile::encodeName(s_reportPath);
    // A path too long for s_path returns before any handler is installed, and leaves s_path empty.
    if (path.size() >= qsizetype(sizeof s_path))
        return;
    // The copy includes the terminating NUL, hence size + 1.
    std::memcpy(s_path, path.constData(), size_t(path.size()) + 1);
    const QByteArray header = QStringLiteral("Version: %1 %2 (%3)\nSystem: %4 %5\nStarted: %6\n")
                                  .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION),
                                       QStringLiteral(ORDALO_BUILD_NUMBER), QSysInfo::prettyProductName(),
                                       QSysInfo::currentCpuArchitecture(), now.toString(Qt::ISODate))
                                  .toUtf8()
                                  .left(sizeof s_header - 1);
    // The copy includes QByteArray's terminating NUL.
    std::memcpy(s_header, header.constData(), size_t(header.size()) + 1);

    // The unwinder is loaded now, not first inside the handler.
    void *frames[2];
    ::backtrace(frames, 2);
    // A stack of its own, so that a stack overflow can still be reported.
    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof s_altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    // SA_ONSTACK runs the handler on s_altStack. SA_RESETHAND restores the default action on
    // entry, so a fault inside the handler ends the process instead of looping.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    // Replaces the standard terminate handler for the rest of the process.
    std::set_terminate(onTerminate);
}
