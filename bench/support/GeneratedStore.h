#pragma once
// A generated store of documents made through the library's own model (senders, categories, tags, dates over ten
// years, amounts, marks and content), shared by the benchmarks that need a large library, the one way they make,
// fill and open such a library, and the sqlite3 shell's time for the same SQL on the same file.

#include <QString>
#include <QStringList>

class QVOrdaloLibrary;

namespace benchstore {

// Writes `documents` documents into a new store at `path`; ends the process when it cannot.
void generate(const QString &path, int documents);

// A new library package at `package` whose store holds `documents` generated documents; false when the package
// cannot be made.
bool makeLibrary(const QString &package, int documents);

// Opens the library at `package` as the program does (`display`: with its window); null when it cannot.
QVOrdaloLibrary *openLibrary(const QString &package, bool display = false);

// The one way the benches time the sqlite3 shell: runs the statements in it `rounds` times in one process and
// answers the fastest round's real time in ms, read from the shell's own clock before and after the round (whole
// milliseconds for the round, not for each statement); the last round's output lines through `output` when given.
// kRound in a statement is the round's number (0, 1, ...), so that every round can write changed values.
// A dot-command (".mode csv", ".once FILE"), alone or on the first lines of a statement before its SQL, goes in as
// it is, without a semicolon; one that changes the output mode must be undone at the end of the statements
// (".mode list"), so that the clock can be read.
inline const QString kRound = QStringLiteral("<round>");
double shellMs(const QString &path, const QStringList &statements, double *wallMs = nullptr, int rounds = 3,
               QStringList *output = nullptr);

} // namespace benchstore
