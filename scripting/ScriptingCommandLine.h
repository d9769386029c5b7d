#pragma once
// The scripting commands from the command line: `--export` and `--import VALUE` with the commands' arguments as
// options. With a library path the command opens that library headless, runs there and prints the answer to
// standard output; without one it asks the running program over the session bus, and when none runs, opens the
// library used last. Main thread, before the program's own start-up.

#include <QByteArray>
#include <QCommandLineOption>
#include <QString>
#include <QVariantMap>

#include <optional>

class QCommandLineParser;
class QVOrdaloLibrary;

class ScriptingCommandLine {
public:
    // Before the application object exists: a scripting command needs no display, and an HTML import needs the
    // web engine's set-up.
    static void prepareApplication(int argc, char **argv);
    static void addOptions(QCommandLineParser &parser);
    static bool isRequested(const QCommandLineParser &parser);
    // The arguments of the command the options ask for, by the commands' keys; "-" as the import value reads
    // standard input. Relative paths are taken from the working folder. False with `error` for a bad option.
    static bool readArguments(const QCommandLineParser &parser, QString *method, QVariantMap *arguments,
                              QString *error);
    // What "-" reads at most: the largest download an import takes.
    static constexpr qint64 kMaxStandardInputBytes = 100ll * 1024 * 1024;
    // Everything readable from the descriptor up to its end, when that is at most maxBytes; nullopt with `error`
    // as soon as more arrives (standard input has no size to check first).
    static std::optional<QByteArray> readAtMost(int fd, qint64 maxBytes, QString *error);
    // Runs the command and answers the exit status: 0 answered, 1 refused or failed, 2 bad options.
    static int run(const QCommandLineParser &parser, const QString &libraryPath);

    // The command run headless on an open library; the import waits until its batch is done. Writes the answer to
    // stdout, an error to stderr.
    static int runOnLibrary(QVOrdaloLibrary &library, const QString &method, const QVariantMap &arguments);
};
