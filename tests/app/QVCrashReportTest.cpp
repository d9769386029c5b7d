// Crash reports: each way of dying leaves one report with its reason, and the next start of the program logs it,
// completes it with the masked log tail and goes on.

#include "tests/support/ProgramEnvironment.h"

#include "app/QVCrashReporting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program's own handlers must see the signals: under the address sanitizer, its handlers are turned off
// for the children (harmless without it).
QProcessEnvironment withOwnSignalHandlers(QProcessEnvironment env)
{
    // ASAN_OPTIONS holds colon-separated settings, so any existing value is kept and the turn-offs
    // are appended after a colon. For example, "detect_leaks=0" becomes
    // "detect_leaks=0:handle_segv=0:…". An empty value gets the turn-offs alone, with no leading
    // colon.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                   QStringLiteral("handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"));
    return env;
}

QString readText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so the checks that follow fail on
    // their own instead of ending the test early.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CrashReport, EachWayOfDyingLeavesOneReportWithItsReason)
{
    struct Case {
        const char *mode;
        int signal;
        const char *reason;
    };
    // The throw case ends in SIGABRT like the abort case, but its report must name the uncaught
    // exception's type and message rather than the signal.
    for (const Case &c : {Case{"segv", SIGSEGV, "Reason: SIGSEGV"}, Case{"abort", SIGABRT, "Reason: SIGABRT"},
                          Case{"throw", SIGABRT, "Reason: std::out_of_range: index 666 beyond bounds"}}) {
        // Each case gets a fresh folder, so the report count below covers that one way of dying
        // only.
        QTemporaryDir folder;
        QProcess child;
        child.setProcessEnvironment(withOwnSignalHandlers(QProcessEnvironment::systemEnvironment()));
        // The helper program named by the build gets two arguments: the report folder and the way
        // it should die.
        child.start(QStringLiteral(CRASH_CHILD), {folder.path(), QString::fromLatin1(c.mode)});
        ASSERT_TRUE(child.waitForFinished(120000)) << c.mode;
        // CrashExit means the child ended by a signal: after writing its report it must still die,
        // not exit normally.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << c.mode;
        const QStringList reports = QDir(folder.path()).entryList({QStringLiteral("*.crash")}, QDir::Files);
        ASSERT_EQ(reports.size(), 1) << c.mode;
        const QString report = readText(QDir(folder.path()).filePath(reports.first()));
        // The reason must be the report's very first text, not just appear somewhere in it.
        EXPECT_TRUE(report.startsWith(QString::fromLatin1(c.reason))) << c.mode << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Version: Ordalo"))) << c.mode;
        EXPECT_TRUE(report.contains(QStringLiteral("Backtrace:\n"))) << c.mode;
        // Neither the group nor others may read a report; the owner's bits are not checked here.
        EXPECT_EQ(QFile(QDir(folder.path()).filePath(reports.first())).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther),
                  0)
            << c.mode;
    }
}

TEST(CrashReport, AProgramKilledBySegvIsReportedAtTheNextStart)
{
    QTemporaryDir home;
    const QDir dir(home.path());
    dir.mkpath(QStringLiteral("Documents"));
    dir.mkpath(QStringLiteral("tmp"));
    // The program runs with a home of its own, and the disabled bus address keeps it off any real
    // session bus.
    QProcessEnvironment env = withOwnSignalHandlers(programEnvironment(home.path()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    const QString logPath = dir.filePath(QStringLiteral(".local/state/Ordalo/log/Ordalo.log"));
    const QString crashes = dir.filePath(QStringLiteral(".local/state/Ordalo/crashes"));

    QProcess running;
    running.setProcessEnvironment(env);
    running.start(QStringLiteral(ORDALO_PROGRAM), QStringList());
    ASSERT_TRUE(running.waitForStarted());
    // Killed once the launch is logged.
    for (int i = 0; i < 2400 && !readText(logPath).contains(QStringLiteral("applicationDidFinishLaunching")); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(readText(logPath).contains(QStringLiteral("applicationDidFinishLaunching")));
    ::kill(pid_t(running.processId()), SIGSEGV);
    ASSERT_TRUE(running.waitForFinished(120000));
    EXPECT_EQ(running.exitStatus(), QProcess::CrashExit);
    // Exactly one report must be pending before the next start reads it.
    ASSERT_EQ(QDir(crashes).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 1);

    QProcess next;
    next.setProcessEnvironment(env);
    // This start ends itself once launched, which gives the report handling time to run and a
    // clean exit code.
    next.start(QStringLiteral(ORDALO_PROGRAM), {QStringLiteral("--quit-after-launch")});
    ASSERT_TRUE(next.waitForFinished(120000));
    EXPECT_EQ(next.exitCode(), 0);
    const QString log = readText(logPath);
    const qsizetype crashed = log.indexOf(QStringLiteral("Did crash in last session. Reason: SIGSEGV"));
    ASSERT_GE(crashed, 0) << log.toStdString();
    // The search starts at the crash line, so the session end must be logged after it.
    EXPECT_GE(log.indexOf(QStringLiteral(">> EVENT = session_end"), crashed), 0);
    // Seen: marked handled, and completed with the log of the crashed run.
    EXPECT_TRUE(QDir(crashes).entryList({QStringLiteral("*.crash")}, QDir::Files).isEmpty());
    const QStringList handled = QDir(crashes).entryList({QStringLiteral("*.crash.handled")}, QDir::Files);
    ASSERT_EQ(handled.size(), 1);
    const QString report = readText(QDir(crashes).filePath(handled.first()));
    EXPECT_TRUE(report.contains(QStringLiteral("Log (IBANs and mail addresses masked):")));
    // The launch line comes from the crashed run's log, which shows that the report was completed
    // with that run's tail.
    EXPECT_TRUE(report.contains(QStringLiteral("applicationDidFinishLaunching")));
}

TEST(CrashReport, IbansAndMailAddressesAreMasked)
{
    struct Case {
        const char *text;
        const char *masked;
    };
    // An IBAN is masked whether grouped, ungrouped, lower case or spaced twice, and punctuation
    // after it stays. Short codes, invoice numbers, dates, fractions and https links stay as they
    // are. Absolute paths and file URLs, even with spaces or in any case, become "[file]" up to a
    // closing quote or the end of the line.
    for (const Case &c : {
             Case{"pay DE89 3704 0044 0532 0130 00 now", "pay [IBAN] now"},
             Case{"pay DE89370400440532013000.", "pay [IBAN]."},
             Case{"from anna.berg@example.org:", "from [mail address]:"},
             Case{"Invoice 2024-0042 of 12.03.2024", "Invoice 2024-0042 of 12.03.2024"},
             Case{"DE12 is short", "DE12 is short"},
             Case{"pay de89 3704 0044 0532 0130 00 now", "pay [IBAN] now"},
             Case{"pay DE89  3704  0044  0532  0130  00.", "pay [IBAN]."},
             Case{"from jürgen.weiß@bücher.de:", "from [mail address]:"},
             Case{"Open file /home/anna/Steuer 2024/Rechnung Müller.pdf", "Open file [file]"},
             Case{"Copy \"/home/anna/a.pdf\" done", "Copy \"[file]\" done"},
             Case{"Open document file:///home/anna/Steuer%202024/B%C3%BCcher.ordalo", "Open document [file]"},
             Case{"open FILE:///home/anna/Books.ordalo\nnext line", "open [file]\nnext line"},
             Case{"on 12/03/2024, 1/2 of https://example.org/a/b", "on 12/03/2024, 1/2 of https://example.org/a/b"},
             Case{"it is 12 apples and oranges today", "it is 12 apples and oranges today"},
         })
        EXPECT_EQ(QVCrashReporting::masked(QString::fromUtf8(c.text)).toStdString(), c.masked) << c.text;
}

} // namespace
