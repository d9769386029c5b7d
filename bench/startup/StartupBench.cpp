// Start-up benchmark, at two library sizes: from `Ordalo --library L --quit-after-launch` to the end of the run,
// which waits for the library window's list and its sidebar badges, in a fresh profile (the first open on a new
// machine or after a crash) and in one that noted the store's clean close; beside the sqlite3 shell as a whole
// process opening the same store and running the queries the window runs at open.

#include "bench/support/BenchProcess.h"
#include "bench/support/GeneratedStore.h"
#include "bench/support/StallMeter.h"

#include "model/LibraryWindowHooks.h"
#include "model/ModelStartup.h"
#include "model/QVLibrary.h"
#include "model/QVLibraryController.h"
#include "model/QVLibrarySettings.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/store/StoreFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const char *kUsage =
    "usage: startup_bench [--documents N[,M...]] [--program PATH] [--keep DIR] [--cold] [--new-build |\n"
    "                     --new-build-update [--backup-there]]\n"
    "  Makes a library of each size (default 2000 and 20000 documents) through the library's own model, then\n"
    "  times three first opens, each in a fresh profile (a new private HOME whose cache holds no note of the\n"
    "  store's clean close: a new machine or account, a copied library, the open after a crash), and three runs\n"
    "  in one profile after them, whose note `ordalo-tool library open L` makes first (each run finds the note\n"
    "  of the run before). Each run is\n"
    "  `Ordalo --library L --quit-after-launch` (offscreen, no session bus, no OMP_THREAD_LIMIT; as root the\n"
    "  web engine's sandbox off): start to the end of the run, which waits until the window shows the list and\n"
    "  the sidebar's badges. --cold drops the store file's pages from the page cache before every run of ours\n"
    "  and of the reference (posix_fadvise; the file only, nothing else of the machine's cache).\n"
    "  Reference: the sqlite3 shell as a whole process, three runs, opening the same store and running what the\n"
    "  window reads at open: the documents' count and busy ones, the list's ids in date order, the first screen\n"
    "  of rows with their contact, category and tags, the sidebar's tree (the days with documents, the contacts,\n"
    "  categories and tags) and its badge counts (each badge's count and the grouped scan of the unconfirmed\n"
    "  documents' keys). Prints min / median / max, the median's time per document and the\n"
    "  ratio of the medians. --keep leaves the libraries in DIR and takes those found there instead of making\n"
    "  them again. --program defaults to ../bin/Ordalo beside this bench; ordalo-tool is taken beside it.\n"
    "  --new-build times, instead, the first open by a new build of a library it has not backed up yet (the\n"
    "  build's backup copy and its key removed from the library before each run; the store's clean close noted,\n"
    "  as after an update): three runs of `Ordalo --library L --quit-after-launch` to the window, then three opens\n"
    "  in this process as the window's open does it (no window), each to the backup in place, with the main\n"
    "  thread's longest stall (a 2 ms timer; the open's own call counts as one stall), and three opens after a\n"
    "  crash (the note of the clean close taken away) to the page check's answer, which holds writes until then.\n"
    "  Reference: the sqlite3 shell as a whole process doing the backup's work on the same store, three runs:\n"
    "  `VACUUM INTO` a new file and `PRAGMA integrity_check` of that copy.\n"
    "  --new-build-update times, instead, the first open by a new build that also changes the store's tables as it\n"
    "  opens it (before each run: the build's backup and its key removed, the document table's indexes dropped with\n"
    "  the sqlite3 shell, which the open makes again, and the store's clean close noted): three runs of\n"
    "  `Ordalo --library L --quit-after-launch` to the end of the run, then three opens in this process as the\n"
    "  window's open does it (no window), with the time to the note saying what happens (none: not shown), to the\n"
    "  open's end, and the main thread's longest stall (a 2 ms timer; a call that holds the main thread counts as\n"
    "  one stall). Reference: the sqlite3 shell as a whole process doing the same work on the same store, three\n"
    "  runs: `VACUUM INTO` a new file, `PRAGMA integrity_check` of that copy and the dropped indexes made on it.\n"
    "  --backup-there, with --new-build-update: the build's backup and its key are in place before each run (as\n"
    "  after a quit during an earlier change, or a backup taken by a headless open), so the open changes the\n"
    "  tables without a backup; the same rows, and the shell's reference only makes the dropped indexes.\n";

struct Series {
    QList<double> seconds;
    bool failed = false;

    double at(int index) const { return seconds.isEmpty() ? 0 : seconds[index]; }
    double min() const { return at(0); }
    double median() const { return at(int(seconds.size()) / 2); }
    double max() const { return at(int(seconds.size()) - 1); }
};

// Drops the file's pages from the page cache (written pages are written first), so the next read comes from the disk.
void dropCachedPages(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// `before` runs ahead of each round, outside the time.
Series runThree(const QStringList &command, const std::function<void()> &before = {})
{
    Series series;
    for (int round = 0; round < 3; ++round) {
        if (before)
            before();
        const benchsupport::Measure measure = benchsupport::runProcess(command);
        if (measure.status != 0)
            series.failed = true;
        series.seconds.append(measure.seconds);
    }
    std::sort(series.seconds.begin(), series.seconds.end());
    return series;
}

void printRow(const char *name, const Series &series, int documents)
{
    std::printf("  %-34s %7.3f / %7.3f / %7.3f s  %8.2f us/doc%s\n", name, series.min(), series.median(), series.max(),
                series.median() * 1e6 / documents, series.failed ? "  (a run FAILED)" : "");
}

// What the window reads at open, written for the shell (the values bound in place). Dates are ms UTC; "recent"
// is the sidebar's last-import node (its default of the last 30 days).
QString openSql()
{
    const QString live = QStringLiteral("(t.\"archived\" IS NULL OR t.\"archived\" = 0)");
    const QString visible = live + QStringLiteral(" AND (t.\"busy\" IS NULL OR t.\"busy\" = 0)");
    const QString unconfirmed = live + QStringLiteral(" AND (t.\"confirmed\" IS NULL OR t.\"confirmed\" = 0)");
    const QString from = QStringLiteral("FROM \"DocumentEntity\" AS t WHERE ");
    const qint64 recent = QDateTime::currentDateTimeUtc().addDays(-30).toMSecsSinceEpoch();
    const QStringList statements{
        // The count and the busy documents left by a quit.
        QStringLiteral("SELECT count(*) FROM \"DocumentEntity\""),
        QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE t.\"busy\" = 1"),
        // The list: every visible id in date order, then the first screen of rows with their joins.
        QStringLiteral(".once /dev/null\nSELECT t.\"Z_PK\" ") + from + visible +
            QStringLiteral(" ORDER BY t.\"date\" DESC, t.\"Z_PK\""),
        QStringLiteral(
            ".once /dev/null\nSELECT t.*, s.\"title\", c.\"title\", (SELECT group_concat(g.\"title\") FROM "
            "\"Z_DocumentEntity_tags\" AS j JOIN \"TagEntity\" AS g ON g.\"Z_PK\" = j.\"Z_DST\" WHERE "
            "j.\"Z_SRC\" = t.\"Z_PK\") FROM \"DocumentEntity\" AS t LEFT JOIN \"SenderEntity\" AS s ON "
            "s.\"Z_PK\" = t.\"sender\" LEFT JOIN \"CategoryEntity\" AS c ON c.\"Z_PK\" = t.\"category\" WHERE ") +
            visible + QStringLiteral(" ORDER BY t.\"date\" DESC, t.\"Z_PK\" LIMIT 60"),
        // The sidebar's tree: the years with documents, the contacts, categories and tags by title.
        QStringLiteral(".once /dev/null\nSELECT t.\"date\", count(*) ") + from + live +
            QStringLiteral(" AND t.\"date\" IS NOT NULL GROUP BY 1"),
        QStringLiteral(".once /dev/null\nSELECT * FROM \"SenderEntity\" ORDER BY \"title\""),
        QStringLiteral(".once /dev/null\nSELECT * FROM \"CategoryEntity\" ORDER BY \"title\""),
        QStringLiteral(".once /dev/null\nSELECT * FROM \"TagEntity\" ORDER BY \"title\""),
        // The badges.
        QStringLiteral("SELECT count(*) ") + from + unconfirmed,
        QStringLiteral("SELECT count(*) ") + from + live + QStringLiteral(" AND t.\"paymentDate\" IS NULL"),
        QStringLiteral("SELECT count(*) ") + from + live + QStringLiteral(" AND t.\"inbox\" = 1"),
        QStringLiteral("SELECT count(*) ") + from + live + QStringLiteral(" AND t.\"documentFile\" IS NULL"),
        QStringLiteral("SELECT count(*) ") + from + live +
            QStringLiteral(" AND t.\"importGroupDate\" >= %1").arg(recent),
        QStringLiteral(".once /dev/null\nSELECT t.\"Z_PK\", t.\"date\", t.\"sender\", t.\"category\" ") + from +
            unconfirmed,
        QStringLiteral(".once /dev/null\nSELECT \"Z_SRC\", \"Z_DST\" FROM \"Z_DocumentEntity_tags\" ORDER BY 1, 2"),
    };
    return statements.join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

// The library as a new build finds it: its backup not taken, the store's clean close noted by the runs before.
void forgetBackup(const QString &package)
{
    QFile::remove(QDir(package).filePath(QVLibrary::kBackupFolderName + QLatin1Char('/') +
                                         QVOrdaloLibrary::backupFileName(QVOrdaloLibrary::bundleVersion())));
    QVLibrarySettings settings(QDir(package).filePath(QVLibrary::kSettingsFileName));
    settings.setObjectForKey(QVariant(), QVOrdaloLibrary::backupKey());
    settings.synchronize();
}

// The library as a new build finds it after an earlier open took its backup but did not change the store.
bool keepBackup(const QString &package)
{
    const QString folder = QDir(package).filePath(QVLibrary::kBackupFolderName);
    const QString target = QDir(folder).filePath(QVOrdaloLibrary::backupFileName(QVOrdaloLibrary::bundleVersion()));
    if (!QFileInfo::exists(target) &&
        (!QDir().mkpath(folder) ||
         !StoreFile::snapshot(QDir(package).filePath(QVLibrary::kStoreFileName), target, nullptr)))
        return false;
    QVLibrarySettings settings(QDir(package).filePath(QVLibrary::kSettingsFileName));
    settings.setObjectForKey(true, QVOrdaloLibrary::backupKey());
    settings.synchronize();
    return true;
}

struct BackupOpen {
    double openSeconds = 0;   // the open's own call
    double backupSeconds = 0; // from the open's start to the backup in place
    double longestStallMs = 0;
    bool taken = false;
};

// Opens the library as the window's open does (beside its check and backup) and waits for the backup.
BackupOpen openWithBackup(const QString &package)
{
    BackupOpen run;
    QElapsedTimer timer;
    timer.start();
    benchsupport::StallMeter meter;
    QVOrdaloLibrary *opened = benchstore::openLibrary(package, true);
    run.openSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (opened && opened->isCheckingStore()) {
        QEventLoop loop;
        QObject::connect(opened, &QVLibrary::storeChecked, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    run.backupSeconds = double(timer.nsecsElapsed()) / 1e9;
    run.longestStallMs = meter.stop();
    run.taken = opened && opened->settings() && opened->settings()->objectForKey(QVOrdaloLibrary::backupKey()).toBool();
    QVLibraryController::sharedController()->closeAllDocuments();
    return run;
}

Series sorted(QList<double> values)
{
    Series series;
    std::sort(values.begin(), values.end());
    series.seconds = values;
    return series;
}

// The first open of a new build: to the window, in this process to the backup, and the shell's copy.
int benchNewBuild(const QString &package, int documents, const QString &program, const QString &tool,
                  const std::function<void()> &maybeCold)
{
    const QString store = QDir(package).filePath(QVLibrary::kStoreFileName);
    // The note of the store's clean close in this profile (and this process's), and the build's backup, made once.
    const benchsupport::Measure noted =
        benchsupport::runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), package}, true);
    QVLibraryController::sharedController()->openDocument(QUrl::fromLocalFile(package), false, {});
    QVLibraryController::sharedController()->closeAllDocuments();
    const QStringList ours{program, QStringLiteral("--library"), package, QStringLiteral("--quit-after-launch")};
    const auto before = [&] {
        forgetBackup(package);
        maybeCold();
    };
    const Series window3 = runThree(ours, before);
    QList<double> opens, backups, stalls;
    bool taken = true;
    for (int round = 0; round < 3; ++round) {
        before();
        const BackupOpen run = openWithBackup(package);
        opens.append(run.openSeconds);
        backups.append(run.backupSeconds);
        stalls.append(run.longestStallMs / 1000);
        taken = taken && run.taken;
    }
    // The store's page check alone (the backup in place, the note of the clean close taken away: the open after a
    // crash), to its answer, which lets the held writes through.
    QList<double> checks, checkStalls;
    for (int round = 0; round < 3; ++round) {
        StoreFile::unchangedSinceClosed(store);
        maybeCold();
        const BackupOpen run = openWithBackup(package);
        checks.append(run.backupSeconds);
        checkStalls.append(run.longestStallMs / 1000);
    }
    const QString copy = QDir(package).filePath(QStringLiteral("shell-copy.sqlite"));
    const QString sql = QDir(package).filePath(QStringLiteral("shell-copy.sql"));
    {
        QFile file(sql);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QStringLiteral("VACUUM INTO '%1';\n.open %1\nPRAGMA integrity_check;\n").arg(copy).toUtf8()) < 0)
            return 1;
    }
    const Series shell3 = runThree({QStringLiteral("sqlite3"), store, QStringLiteral(".read %1").arg(sql)}, [&] {
        QFile::remove(copy);
        maybeCold();
    });
    QFile::remove(copy);
    QFile::remove(sql);
    forgetBackup(package);
    Series stall3 = sorted(stalls);
    printRow("new build's first open, to window", window3, documents);
    printRow("its open in process, the call", sorted(opens), documents);
    printRow("its open in process, to backup", sorted(backups), documents);
    std::printf("  %-34s %7.1f / %7.1f / %7.1f ms%s\n", "main thread's longest stall", stall3.min() * 1000,
                stall3.median() * 1000, stall3.max() * 1000, taken ? "" : "  (a backup was NOT taken)");
    printRow("an open after a crash, to its check", sorted(checks), documents);
    const Series checkStall3 = sorted(checkStalls);
    std::printf("  %-34s %7.1f / %7.1f / %7.1f ms\n", "its longest stall", checkStall3.min() * 1000,
                checkStall3.median() * 1000, checkStall3.max() * 1000);
    printRow("sqlite3 shell, VACUUM INTO + check", shell3, documents);
    std::printf("  ratio of the medians, to backup / shell %.2f\n",
                shell3.median() > 0 ? sorted(backups).median() / shell3.median() : 0.0);
    return noted.status != 0 || window3.failed || shell3.failed || !taken ? 1 : 0;
}

// The note the open shows while it backs up and updates the store: when it first showed.
class StartupBenchNote : public LibraryProgressNote {
public:
    void setText(const QString &) override {}
};

QString startupBenchShell(const QString &store, const QString &sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {store, sql});
    shell.waitForFinished(-1);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// The first open of a new build that changes the store's tables: to the window, in this process with the main
// thread's longest stall, and the shell doing the same work.
// With `backupThere` the build's backup is in place before each run: only the change is left to the open.
int benchNewBuildUpdate(const QString &package, int documents, const QString &program, const QString &tool,
                        const std::function<void()> &maybeCold, bool backupThere)
{
    const QString store = QDir(package).filePath(QVLibrary::kStoreFileName);
    // An open first, which makes whatever a run cut off before left missing; then the indexes the runs drop.
    const benchsupport::Measure noted =
        benchsupport::runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), package}, true);
    const QString indexWhere = QStringLiteral("type = 'index' AND name LIKE 'Z_I_DocumentEntity_%'");
    const QString createIndexes = startupBenchShell(
        store, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_schema WHERE ") + indexWhere);
    const QString dropIndexes = startupBenchShell(
        store, QStringLiteral("SELECT group_concat('DROP INDEX \"' || name || '\"', ';') FROM sqlite_schema WHERE ") +
                   indexWhere);
    if (createIndexes.isEmpty() || dropIndexes.isEmpty()) {
        std::fprintf(stderr, "no indexes of the documents in %s\n", qPrintable(store));
        return 1;
    }
    const auto countIndexes = [&] {
        return startupBenchShell(store, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE ") + indexWhere);
    };
    const QString indexes = countIndexes();
    bool kept = true;
    const auto before = [&] {
        if (backupThere)
            kept = keepBackup(package) && kept;
        else
            forgetBackup(package);
        startupBenchShell(store, dropIndexes);
        StoreFile::noteClosed(store);
        maybeCold();
    };
    const QStringList ours{program, QStringLiteral("--library"), package, QStringLiteral("--quit-after-launch")};
    const Series window3 = runThree(ours, before);
    bool updated = countIndexes() == indexes;
    QList<double> notes, opens, stalls;
    bool taken = true;
    QElapsedTimer sinceOpen;
    double noteAt = -1;
    LibraryWindowHooks::setProgressNoteFactory([&](QVLibrary *) {
        if (noteAt < 0)
            noteAt = double(sinceOpen.nsecsElapsed()) / 1e9;
        return std::make_unique<StartupBenchNote>();
    });
    for (int round = 0; round < 3; ++round) {
        before();
        noteAt = -1;
        sinceOpen.start();
        const BackupOpen run = openWithBackup(package);
        notes.append(noteAt);
        opens.append(run.openSeconds);
        stalls.append(run.longestStallMs / 1000);
        taken = taken && run.taken;
        updated = updated && countIndexes() == indexes;
    }
    LibraryWindowHooks::setProgressNoteFactory({});
    const QString copy = QDir(package).filePath(QStringLiteral("shell-copy.sqlite"));
    const QString sql = QDir(package).filePath(QStringLiteral("shell-copy.sql"));
    {
        QFile file(sql);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write((backupThere ? QStringLiteral(".open %1\n%2;\n")
                                    : QStringLiteral("VACUUM INTO '%1';\n.open %1\nPRAGMA integrity_check;\n%2;\n"))
                           .arg(backupThere ? store : copy, createIndexes)
                           .toUtf8()) < 0)
            return 1;
    }
    const Series shell3 = runThree({QStringLiteral("sqlite3"), store, QStringLiteral(".read %1").arg(sql)}, [&] {
        before();
        QFile::remove(copy);
    });
    QFile::remove(copy);
    QFile::remove(sql);
    // Left as found: its indexes made, its backup taken at the next open.
    benchsupport::runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), package}, true);
    forgetBackup(package);
    if (!kept)
        std::printf("  the build's backup could NOT be put in place\n");
    printRow(backupThere ? "update's open, backup there, to end" : "update's first open, to the end", window3,
             documents);
    const Series note3 = sorted(notes);
    if (note3.min() < 0)
        std::printf("  %-34s %s\n", "to the note in process", "not shown in a run");
    else
        printRow("to the note in process", note3, documents);
    printRow("its open in process, the call", sorted(opens), documents);
    const Series stall3 = sorted(stalls);
    std::printf("  %-34s %7.1f / %7.1f / %7.1f ms%s%s\n", "main thread's longest stall", stall3.min() * 1000,
                stall3.median() * 1000, stall3.max() * 1000, taken ? "" : "  (a backup was NOT taken)",
                updated ? "" : "  (the indexes were NOT made)");
    printRow(backupThere ? "sqlite3 shell, indexes" : "sqlite3 shell, backup + indexes", shell3, documents);
    std::printf("  ratio of the medians, open / shell %.2f\n",
                shell3.median() > 0 ? sorted(opens).median() / shell3.median() : 0.0);
    return noted.status != 0 || window3.failed || shell3.failed || !taken || !updated || !kept ? 1 : 0;
}

// The children start as a user's program would: offscreen here, with defaults of their own, no running program
// to hand over to, and nothing preset for the OCR engine's threads.
void prepareChildEnvironment(const QString &home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", QFile::encodeName(home));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "DBUS_SESSION_BUS_ADDRESS", "OMP_THREAD_LIMIT"})
        qunsetenv(name);
    // The web engine (the dashboard) refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as soon as it is measured, also into a file
    const QStringList args = app.arguments().mid(1);
    QList<int> sizes{2000, 20000};
    QString program = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/Ordalo"));
    QString keep;
    bool cold = false;
    bool newBuild = false;
    bool newBuildUpdate = false;
    bool backupThere = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--cold")) {
            cold = true;
            continue;
        }
        if (arg == QLatin1String("--new-build")) {
            newBuild = true;
            continue;
        }
        if (arg == QLatin1String("--new-build-update")) {
            newBuildUpdate = true;
            continue;
        }
        if (arg == QLatin1String("--backup-there")) {
            backupThere = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (arg == QLatin1String("--documents")) {
            sizes.clear();
            for (const QString &size : args[++i].split(QLatin1Char(','))) {
                bool ok = false;
                const int n = size.toInt(&ok);
                if (!ok || n < 1) {
                    std::fputs(kUsage, stderr);
                    return 2;
                }
                sizes.append(n);
            }
        } else if (arg == QLatin1String("--program")) {
            program = args[++i];
        } else if (arg == QLatin1String("--keep")) {
            keep = args[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (backupThere && !newBuildUpdate) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QTemporaryDir temporary;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    QTemporaryDir home;
    const QString sqlFile = QDir(home.path()).filePath(QStringLiteral("open.sql"));
    {
        QFile file(sqlFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(openSql().toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(sqlFile));
            return 1;
        }
    }
    prepareChildEnvironment(home.path());
    // The opens in this process (--new-build) run as the program's do.
    qv::startModelSide();
    const QString tool = QFileInfo(program).dir().filePath(QStringLiteral("ordalo-tool"));

    int status = 0;
    for (int documents : sizes) {
        const QString package = dir.filePath(QStringLiteral("startup-%1.ordalo").arg(documents));
        std::printf("%d documents: %s\n", documents, qPrintable(package));
        if (!QFileInfo::exists(package)) {
            QElapsedTimer made;
            made.start();
            if (!benchstore::makeLibrary(package, documents)) {
                std::fprintf(stderr, "cannot make %s\n", qPrintable(package));
                return 1;
            }
            std::printf("  made in %.1f s\n", double(made.nsecsElapsed()) / 1e9);
        }
        const QString store = QDir(package).filePath(QVLibrary::kStoreFileName);
        const QStringList ours{program, QStringLiteral("--library"), package, QStringLiteral("--quit-after-launch")};
        const auto maybeCold = [cold, &store] {
            if (cold)
                dropCachedPages(store);
        };
        if (newBuildUpdate) {
            if (benchNewBuildUpdate(package, documents, program, tool, maybeCold, backupThere) != 0)
                status = 1;
            continue;
        }
        if (newBuild) {
            if (benchNewBuild(package, documents, program, tool, maybeCold) != 0)
                status = 1;
            continue;
        }
        // A profile of its own for each first open, made outside the time.
        QList<std::shared_ptr<QTemporaryDir>> profiles;
        const Series fresh3 = runThree(ours, [&] {
            profiles.append(std::make_shared<QTemporaryDir>());
            qputenv("HOME", QFile::encodeName(profiles.last()->path()));
            maybeCold();
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        // The note of this profile, made by a headless open, which checks the store before it ends (the window's
        // open checks beside the window, and a quit before the check answers leaves no note); not counted.
        const benchsupport::Measure first =
            benchsupport::runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), package}, true);
        const Series program3 = runThree(ours, maybeCold);
        const Series shell3 =
            runThree({QStringLiteral("sqlite3"), store, QStringLiteral(".read %1").arg(sqlFile)}, maybeCold);
        printRow("first open, fresh profile", fresh3, documents);
        printRow("Ordalo --quit-after-launch", program3, documents);
        printRow("sqlite3 shell, the open's queries", shell3, documents);
        std::printf("  ratio of the medians %.2f (first open %.2f)\n",
                    shell3.median() > 0 ? program3.median() / shell3.median() : 0.0,
                    shell3.median() > 0 ? fresh3.median() / shell3.median() : 0.0);
        if (first.status != 0 || fresh3.failed || program3.failed || shell3.failed)
            status = 1;
    }
    return status;
}
