#pragma once
// One process of a benchmark step: spawned with its output to /dev/null, waited for, and measured by wall time
// and peak resident memory (its own, through /usr/bin/time where there is one, else wait4's, which counts this
// process's peak too), so a step of ours and its outside reference are measured the same way.

#include <QStringList>

namespace benchsupport {

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1; // the exit status; -1 when it could not start or did not exit
};

// Runs the command (the program found on PATH when not a path) to its end; standard output always goes to
// /dev/null, standard error too with `discardErrors`.
Measure runProcess(const QStringList &command, bool discardErrors = false);

// The peak resident memory of this process so far, by the same measure (the kernel's resource usage), for a bench
// step that runs in a process of its own and reports itself.
long ownPeakKiB();

} // namespace benchsupport
