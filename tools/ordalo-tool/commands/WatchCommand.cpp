// watch: observes folders and prints each batch of new files as the import would receive it.

#include "ToolCommand.h"

#include "platform/fsevents/FSDirectoryObserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

ORDALO_TOOL_COMMAND("watch", "watch [--for SECONDS] DIR...", ToolApp::Core, [](const QStringList &args) {
    const QString usage = QStringLiteral("watch [--for SECONDS] DIR...");
    QStringList folders;
    int seconds = 0;
    // Only "--for" followed by a value is an option. Every other argument, including an unknown
    // flag, is taken as a folder and made absolute against the working directory.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--for") && i + 1 < args.size()) {
            bool ok = false;
            seconds = args[++i].toInt(&ok);
            // A non-number or a value of zero or less is refused. Without --for, seconds stays 0
            // and no timer ends the run.
            if (!ok || seconds <= 0)
                return tool::usageError(usage);
        } else {
            folders.append(QDir(args[i]).absolutePath());
        }
    }
    if (folders.isEmpty())
        return tool::usageError(usage);
    // Every folder is checked before watching starts, and the first one that is not a folder ends
    // the command with status 1.
    for (const QString &folder : std::as_const(folders)) {
        if (!QFileInfo(folder).isDir()) {
            tool::err(QStringLiteral("watch: not a folder: ") + folder);
            return 1;
        }
    }

    int batches = 0;
    // The count is kept across callbacks by reference. For example, a second batch of three files
    // prints "batch 2: 3 files", then each path indented by two spaces.
    FSDirectoryObserver observer([&batches](const QStringList &paths) {
        tool::out(QStringLiteral("batch %1: %2 files").arg(++batches).arg(paths.size()));
        for (const QString &path : paths)
            tool::out(QStringLiteral("  ") + path);
    });
    observer.observeDirectories(folders);
    // An observer that did not start gives status 1 without printing a message here.
    if (!observer.isObserving())
        return 1;
    tool::out(QStringLiteral("watching %1").arg(folders.join(QStringLiteral(", "))));
    // With "--for 5", the timer quits the event loop after 5000 ms, and exec then returns the
    // quit's exit code.
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
});
