#pragma once
// A generated store of documents made through the library's own model (senders, categories, tags, dates over ten
// years, amounts, marks and content), shared by the benchmarks that need a large library, and the sqlite3 shell's
// time for the same SQL on the same file.

#include <QString>
#include <QStringList>

namespace benchstore {

// Writes `documents` documents into a new store at `path`; ends the process when it cannot.
void generate(const QString &path, int documents);

// The one way the benches time the sqlite3 shell: runs the statements in it `rounds` times in one process and
// answers the fastest round's real time in ms, read from the shell's own clock before and after the round (whole
// milliseconds for the round, not for each statement); the last round's output lines through `output` when given.
// A dot-command (".mode csv", ".once FILE") goes in as it is, without a semicolon; one that changes the output mode
// must be undone at the end of the statements (".mode list"), so that the clock can be read.
double shellMs(const QString &path, const QStringList &statements, double *wallMs = nullptr, int rounds = 3,
               QStringList *output = nullptr);

} // namespace benchstore
