#include "bench/support/BenchProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace benchsupport {

namespace {

constexpr const char *kTime = "/usr/bin/time";

// The command's own peak as /usr/bin/time wrote it (its last line), or -1; `signalled` when it said the command was
// ended by a signal.
long peakWritten(const QString &path, bool *signalled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    *signalled = !lines.isEmpty() && lines.first().startsWith("Command terminated by signal");
    bool ok = false;
    const long kib = lines.isEmpty() ? -1 : lines.last().trimmed().toLong(&ok);
    return ok ? kib : -1;
}

} // namespace

Measure runProcess(const QStringList &command, bool discardErrors)
{
    // The command's peak is taken by /usr/bin/time where there is one: the kernel's peak of a process spawned from
    // here starts at this process's own (the spawn shares this process's memory until the exec, whose peak the new
    // process keeps), so a bench that had made large inputs in memory (a library of 20,000 documents) read its own
    // size as the command's. time's own process is small, and so is the copy its command starts from.
    QTemporaryFile peakFile(QDir::temp().filePath(QStringLiteral("bench-peak-XXXXXX")));
    const bool timed = QFileInfo(QString::fromLatin1(kTime)).isExecutable() && peakFile.open();
    QStringList wrapped = command;
    if (timed)
        wrapped = QStringList{QString::fromLatin1(kTime), QStringLiteral("-f"), QStringLiteral("%M"),
                              QStringLiteral("-o"), peakFile.fileName()} +
                  command;
    std::vector<QByteArray> bytes;
    for (const QString &part : std::as_const(wrapped))
        bytes.push_back(part.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &part : bytes)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (discardErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measure measure;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return measure;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    measure.seconds = double(timer.nsecsElapsed()) / 1e9;
    measure.peakKiB = usage.ru_maxrss;
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    bool signalled = false;
    if (const long own = timed ? peakWritten(peakFile.fileName(), &signalled) : -1; own >= 0)
        measure.peakKiB = own;
    if (signalled)
        measure.status = -1;
    posix_spawn_file_actions_destroy(&actions);
    return measure;
}

long ownPeakKiB()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

} // namespace benchsupport
