#include "platform/html/QVProcessHTML.h"

#include "platform/html/HtmlPrinterWire_p.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How often a waiting caller looks whether the printer ended and asks whether it is to stop.
constexpr int kWaitSliceUs = 10000;

// Where the printer is: ORDALO_HTML_PRINTER, else beside the running program, else where the build put it.
QString printerPath()
{
    QString named = qEnvironmentVariable("ORDALO_HTML_PRINTER");
    if (!named.isEmpty())
        return named;
    if (QCoreApplication::instance()) {
        QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ordalo-html-printer"));
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(ORDALO_HTML_PRINTER_PATH);
}

// Starts the printer on `folder` as the leader of a process group of its own: killing the group ends the web
// engine's processes with it. -1 and the error number when it cannot start.
pid_t startPrinter(const QString &path, const QString &folder, int *error)
{
    const QByteArray program = QFile::encodeName(path);
    const QByteArray argument = QFile::encodeName(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // It reads nothing; what the engine prints goes to our standard error, never into anything read back.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // Nothing else of ours: a descriptor some library opened without close-on-exec (a store's file, its lock) is not
    // held by a process that may outlive the wait for it by a moment.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(argument.constData()), nullptr};
    pid_t pid = -1;
    *error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return *error == 0 ? pid : -1;
}

enum class End { Ended, Stopped, TimedOut };

// Waits until the printer ends, `stopped` says so or the time is up; then kills what is left of its group and
// collects it. `status` gets its wait status.
End awaitPrinter(pid_t pid, int timeoutMs, const std::function<bool()> &stopped, int *status)
{
    const QDeadlineTimer deadline(timeoutMs);
    End end = End::Ended;
    for (;;) {
        // Left uncollected: the group keeps its number until the engine's processes in it are killed below.
        siginfo_t info{};
        const int waited = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((waited == 0 && info.si_pid == pid) || (waited < 0 && errno == ECHILD))
            break;
        if (stopped && stopped()) {
            end = End::Stopped;
            break;
        }
        if (deadline.hasExpired()) {
            end = End::TimedOut;
            break;
        }
        ::usleep(kWaitSliceUs);
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    return end;
}

// Why HTML text or bytes are not printed at all, null when they may be: a page beyond the limits costs no printer, and
// its bytes are not copied to one. The printer asks again, of addresses and files as well.
QString refusalBeforePrinting(const QVariant &input)
{
    if (input.typeId() == QMetaType::QByteArray)
        return QVProcessHTML::refusal(input.toByteArray());
    if (input.typeId() == QMetaType::QString)
        return QVProcessHTML::refusal(input.toString().left(QVProcessHTML::limits().htmlBytes + 1).toUtf8());
    return {};
}

QString describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1").arg(WTERMSIG(status));
    return QStringLiteral("exit status %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

} // namespace

QByteArray QVProcessHTML::performWithData(const QVariant &input, PageMode mode, const std::function<bool()> &stopped,
                                          QString *failure)
{
    // The contract of every caller: the wait blocks, so it never runs where the window's events are handled.
    if (qv::isMainThread()) {
        QVAssertNotMainThread();
        return {};
    }
    // One processor renders one item.
    QVAssertMsg(!m_used, QStringLiteral("ProcessHTML: processor reused"));
    if (m_used)
        return {};
    m_used = true;

    const auto fail = [failure](const QString &why) {
        if (failure)
            *failure = why;
        return QByteArray();
    };
    if (const QString refused = refusalBeforePrinting(input); !refused.isNull()) {
        QVLogError(QStringLiteral("ProcessHTML: not printed: %1").arg(refused));
        return fail(refused);
    }
    // The job and the answer travel as files in a folder only this user reads (QTemporaryDir makes it 0700).
    QTemporaryDir folder;
    const Limits limit = limits();
    const htmlprinterwire::Job job{
        input, m_headerCharset, mode, defaultPageLayout(), limit, qv::localizationLanguage(), QLocale().name()};
    QFile jobFile(folder.filePath(QLatin1String(htmlprinterwire::kJobFile)));
    if (!folder.isValid() || !jobFile.open(QIODevice::WriteOnly) ||
        jobFile.write(htmlprinterwire::encodeJob(job)) < 0 || !jobFile.flush()) {
        const QString why = folder.isValid() ? jobFile.errorString() : folder.errorString();
        QVLogError(QStringLiteral("ProcessHTML: cannot write the printer's job: %1").arg(why));
        return fail(
            qv::localize(QStringLiteral("The page could not be printed: its job cannot be written (%1).")).arg(why));
    }
    jobFile.close();

    const QString path = printerPath();
    int error = 0;
    const pid_t pid = startPrinter(path, folder.path(), &error);
    if (pid < 0) {
        const QString why = QString::fromLocal8Bit(strerror(error));
        QVLogError(QStringLiteral("ProcessHTML: the printer %1 cannot start: %2").arg(path, why));
        return fail(qv::localize(QStringLiteral("The page could not be printed: the printer %1 cannot start (%2)."))
                        .arg(path, why));
    }
    // The printer ends its load and its print by itself; this bounds a printer that hangs beyond them.
    const int timeoutMs = limit.loadTimeoutMs + limit.printTimeoutMs + limit.startTimeoutMs;
    int status = 0;
    const End end = awaitPrinter(pid, timeoutMs, stopped, &status);
    if (end == End::Stopped)
        return {};
    if (end == End::TimedOut) {
        QVLogError(QStringLiteral("ProcessHTML: the printer did not answer in time and was killed"));
        return fail(qv::localize(QStringLiteral("The page could not be printed: the printer did not answer within %1 "
                                                "seconds."))
                        .arg(timeoutMs / 1000));
    }
    const QString answerPath = folder.filePath(QLatin1String(htmlprinterwire::kAnswerFile));
    struct stat answerStat {};
    if (::lstat(QFile::encodeName(answerPath).constData(), &answerStat) != 0) {
        QVLogError(QStringLiteral("ProcessHTML: the printer ended without an answer (%1)").arg(describeEnd(status)));
        return fail(qv::localize(QStringLiteral("The page could not be printed: the printer ended unexpectedly.")));
    }
    // Bounded before it is read: a printer gone wrong may have left anything there, a link or a pipe as well.
    QFile answerFile(answerPath);
    htmlprinterwire::Answer answer;
    if (!S_ISREG(answerStat.st_mode) || answerStat.st_size > htmlprinterwire::kMaximumAnswerBytes ||
        !answerFile.open(QIODevice::ReadOnly) ||
        !htmlprinterwire::decodeAnswer(answerFile.read(htmlprinterwire::kMaximumAnswerBytes + 1), &answer)) {
        QVLogError(QStringLiteral("ProcessHTML: the printer's answer is malformed (%1, %2 bytes)")
                       .arg(describeEnd(status))
                       .arg(qint64(answerStat.st_size)));
        return fail(
            qv::localize(QStringLiteral("The page could not be printed: the printer's answer cannot be read.")));
    }
    for (const auto &[level, message] : answer.log) {
        if (qv::log::enabled(qv::log::Level(level)))
            qv::log::write(qv::log::Level(level), "ordalo-html-printer", message);
    }
    if (answer.pdf.isEmpty())
        return fail(answer.failure);
    return answer.pdf;
}
