#pragma once
// Writes a crash report when the program dies: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and
// on std::terminate (an exception nothing caught). The report goes into the crash-report folder as
// "<time>-<pid>.crash": the reason first ("Reason: SIGSEGV"), then the signal, version, start and crash time and
// the backtrace. Everything the signal handler needs is prepared at installation, and the handler only calls
// async-signal-safe functions; afterwards the signal's default action ends the process as it would have. The log
// tail is added, masked, at the next start (QVCrashReporting::completeReport), when ordinary code may run again.

#include <QString>

class CrashHandler {
public:
    // Once per process, after logging has started; `folder` is made when missing.
    static void install(const QString &folder);
};
