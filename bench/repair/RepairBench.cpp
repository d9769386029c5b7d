// Repair benchmark: libraries of 2,000 and 20,000 generated documents, each with a stored file and an info file per
// document and this build's backup, their store cut in the middle of the documents' table; the repair helper's
// whole run on the cut package (ordalo-store-repair, as the repair script starts it) against two references made
// of outside tools, each run on the same copy:
//  - "sqlite3": the sqlite3 shell reading every row of every table of the cut store, with the schema's faults passed
//    over as the repair's read does (a writable schema), or it reads no row at all of a store cut before its tables.
//    Each table is read whole, through its own tree: a cut file loses inner pages of the trees, and the rows below
//    them are out of reach of any read of the table, the repair's included. The rows each side read are printed
//    beside the times ("sql rows": the rows the shell wrote out; "repair rows": the rows of the repair's new store)
//    so that it shows the shell read what the repair read. (The shell's .recover, which reads every page whatever
//    tree it hangs from, needs sqlite's page table, which the system's sqlite is built without.)
//  - "same work": the work the repair cannot leave out, done by the shell and the standard tools: the rows the repair
//    read (its new store) written into an empty store of the same schema with its indexes, in one transaction, the
//    backup's documents counted (the repair offers a backup from a read of its schema and its count; its full check
//    waits until the user chooses it), and the package's stored and info files listed and every info file read (grep
//    reads each through one buffer; cat maps a new one for each file, which costs it ten times as much here).
// Each figure is the fastest of three runs, each on a fresh copy of the cut package. With --other-helper PATH another
// build's helper runs too, on its own fresh copy in each round right after this build's, and gets a row of its own
// ("other"): two builds weighed on the same package and the same load.
// Usage: repair_bench [--other-helper PATH] [documents ...]   (--help prints this; 2000 20000 when none are given)

#include "bench/support/BenchProcess.h"
#include "bench/support/GeneratedStore.h"

#include "model/OrdaloModel.h"

#include "platform/store/QVPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QStringList shell(const QString &store, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {store, sql});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The tables of a store of the model's schema, as the repair reads and writes them: not sqlite's own, nor the text
// indexes, which the store makes again from the rows.
QStringList modelTables(const QString &store)
{
    return shell(store, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite%' AND name NOT LIKE 'Z_SEARCH_%'"));
}

// The rows the shell writes out running the script on the store: one INSERT line a row, whatever its texts hold.
qint64 rowsRead(const QString &store, const QString &script)
{
    QProcess process;
    process.setStandardInputFile(script);
    process.start(QStringLiteral("sqlite3"),
                  {QStringLiteral("-readonly"), QStringLiteral("-cmd"), QStringLiteral(".mode insert row"), store});
    process.waitForFinished(-1);
    qint64 rows = 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("INSERT INTO"))
            ++rows;
    return rows;
}

// The rows of the repair's new store.
qint64 rowsHeld(const QString &store)
{
    qint64 rows = 0;
    for (const QString &table : modelTables(store))
        rows += shell(store, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).value(0).toLongLong();
    return rows;
}

// An empty store of the model's schema, its indexes made, as the repair's new store starts.
bool makeEmptyStore(const QString &path)
{
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, OrdaloModel::sharedModel(), &error);
    if (!store)
        return false;
    store->close();
    return true;
}

bool run(const QStringList &command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A package of `documents` generated documents with their stored and info files and a backup, its store cut.
bool makeCutPackage(const QString &package, int documents)
{
    if (!benchstore::makeLibrary(package, documents))
        return false;
    const QString store = package + QStringLiteral("/Database.sqlite");
    QDir().mkpath(package + QStringLiteral("/Documents"));
    QDir().mkpath(package + QStringLiteral("/Infos"));
    QDir().mkpath(package + QStringLiteral("/Backup"));
    for (const QString &uid : shell(store, QStringLiteral("SELECT uid FROM DocumentEntity"))) {
        QFile info(package + QStringLiteral("/Infos/") + uid + QStringLiteral(".plist"));
        QFile pdf(package + QStringLiteral("/Documents/") + uid + QStringLiteral(".pdf"));
        if (!info.open(QIODevice::WriteOnly) || !pdf.open(QIODevice::WriteOnly))
            return false;
        info.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
        pdf.write("%PDF-1.4\n%%EOF\n");
    }
    if (!QFile::copy(store, package + QStringLiteral("/Backup/Database-1.sqlite")))
        return false;
    const QStringList leaves = shell(store, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'DocumentEntity' "
                                                           "AND pagetype = 'leaf' ORDER BY pageno"));
    const qint64 pageSize = shell(store, QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
    return leaves.size() >= 2 && QFile::resize(store, (leaves.at(leaves.size() / 2).toLongLong() - 1) * pageSize);
}

struct Best {
    double seconds = 1e9;
    long peakKiB = 0;
};

void keep(Best &best, const benchsupport::Measure &measure)
{
    if (measure.seconds < best.seconds)
        best.seconds = measure.seconds;
    best.peakKiB = std::max(best.peakKiB, measure.peakKiB);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.contains(QStringLiteral("--help"))) {
        std::printf("Usage: repair_bench [--other-helper PATH] [documents ...]   (2000 20000 when none are given)\n");
        return 0;
    }
    QString other;
    if (const qsizetype at = sizes.indexOf(QStringLiteral("--other-helper")); at >= 0) {
        other = sizes.value(at + 1);
        sizes.remove(at, std::min<qsizetype>(2, sizes.size() - at));
        if (other.isEmpty()) {
            std::fprintf(stderr, "--other-helper needs a path\n");
            return 2;
        }
    }
    if (sizes.isEmpty())
        sizes = {QStringLiteral("2000"), QStringLiteral("20000")};
    const QString helper = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/ordalo-store-repair"));
    std::printf("%-10s %10s %10s %11s %12s %14s %10s %8s %12s %9s\n", "documents", "repair s", "sqlite3 s",
                "repair/sql", "same work s", "repair/same", "repair MB", "files", "repair rows", "sql rows");
    double first = 0;
    for (const QString &size : std::as_const(sizes)) {
        const int documents = size.toInt();
        QTemporaryDir dir;
        const QString cut = dir.filePath(QStringLiteral("Cut.ordalo"));
        if (!makeCutPackage(cut, documents)) {
            std::fprintf(stderr, "cannot make the package of %d documents\n", documents);
            return 1;
        }
        const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
        if (!makeEmptyStore(empty)) {
            std::fprintf(stderr, "cannot make an empty store\n");
            return 1;
        }
        // Every table the repair reads: the entities', their rows apart, the joins and the store's own; the shell
        // goes on past each error.
        QFile script(dir.filePath(QStringLiteral("read-all.sql")));
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        script.write("PRAGMA writable_schema=ON;\n");
        for (const QString &table : modelTables(empty))
            script.write(QStringLiteral("SELECT * FROM \"%1\";\n").arg(table).toUtf8());
        script.close();
        Best repair;
        Best reference;
        qint64 repairRows = 0;
        qint64 sqlRows = 0;
        Best sameWork;
        Best otherRepair;
        qint64 otherRows = 0;
        for (int round = 0; round < 3; ++round) {
            const QString copy = dir.filePath(QStringLiteral("Run.ordalo"));
            QDir(copy).removeRecursively();
            if (!run({QStringLiteral("cp"), QStringLiteral("-a"), cut, copy}) ||
                !QDir().mkpath(copy + QStringLiteral("/Damaged 1")))
                return 1;
            keep(reference,
                 benchsupport::runProcess({QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("sqlite3 -readonly '%1' < '%2'")
                                               .arg(copy + QStringLiteral("/Database.sqlite"), script.fileName())},
                                          true));
            const benchsupport::Measure measure =
                benchsupport::runProcess({helper, copy, copy + QStringLiteral("/Damaged 1")}, true);
            if (measure.status != 30) {
                std::fprintf(stderr, "the repair of %d documents ended with %d\n", documents, measure.status);
                return 1;
            }
            keep(repair, measure);
            if (round == 0) {
                sqlRows = rowsRead(copy + QStringLiteral("/Damaged 1/Database.sqlite"), script.fileName());
                repairRows = rowsHeld(copy + QStringLiteral("/Damaged 1/recovered.sqlite"));
            }
            // The rows the repair read, written by the shell into an empty store of the same schema.
            const QString salvage = copy + QStringLiteral("/Damaged 1/recovered.sqlite");
            const QString written = dir.filePath(QStringLiteral("written.sqlite"));
            for (const QString &side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(written + side);
            QFile write(dir.filePath(QStringLiteral("write.sql")));
            if (!QFile::copy(empty, written) || !write.open(QIODevice::WriteOnly))
                return 1;
            write.write(QStringLiteral("ATTACH '%1' AS salvage;\nBEGIN;\n").arg(salvage).toUtf8());
            for (const QString &table : modelTables(salvage))
                write.write(QStringLiteral("INSERT OR REPLACE INTO main.\"%1\" SELECT * FROM salvage.\"%1\";\n")
                                .arg(table)
                                .toUtf8());
            write.write("COMMIT;\n");
            write.close();
            const benchsupport::Measure same = benchsupport::runProcess(
                {QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral(
                     "sqlite3 '%1' < '%2' && sqlite3 -readonly '%3' 'SELECT count(*) FROM DocumentEntity' && "
                     "find '%4/Documents' -type f && grep -r -c -F -e '<plist' '%4/Infos'")
                     .arg(written, write.fileName(), copy + QStringLiteral("/Backup/Database-1.sqlite"), copy)},
                true);
            if (same.status != 0) {
                std::fprintf(stderr, "the same work by the shell and tools ended with %d\n", same.status);
                return 1;
            }
            keep(sameWork, same);
            if (!other.isEmpty()) {
                const QString otherCopy = dir.filePath(QStringLiteral("Other.ordalo"));
                QDir(otherCopy).removeRecursively();
                if (!run({QStringLiteral("cp"), QStringLiteral("-a"), cut, otherCopy}) ||
                    !QDir().mkpath(otherCopy + QStringLiteral("/Damaged 1")))
                    return 1;
                const benchsupport::Measure measured =
                    benchsupport::runProcess({other, otherCopy, otherCopy + QStringLiteral("/Damaged 1")}, true);
                if (measured.status != 30) {
                    std::fprintf(stderr, "the other helper's repair of %d documents ended with %d\n", documents,
                                 measured.status);
                    return 1;
                }
                keep(otherRepair, measured);
                if (round == 0)
                    otherRows = rowsHeld(otherCopy + QStringLiteral("/Damaged 1/recovered.sqlite"));
                QDir(otherCopy).removeRecursively();
            }
        }
        std::printf("%-10d %10.3f %10.3f %11.2f %12.3f %14.2f %10.1f %8d %12lld %9lld\n", documents, repair.seconds,
                    reference.seconds, repair.seconds / reference.seconds, sameWork.seconds,
                    repair.seconds / sameWork.seconds, double(repair.peakKiB) / 1024.0, 2 * documents,
                    static_cast<long long>(repairRows), static_cast<long long>(sqlRows));
        if (!other.isEmpty())
            std::printf("%-10s %10.3f %10.3f %11.2f %12.3f %14.2f %10.1f %8d %12lld %9lld\n",
                        qPrintable(QStringLiteral("%1 other").arg(documents)), otherRepair.seconds, reference.seconds,
                        otherRepair.seconds / reference.seconds, sameWork.seconds,
                        otherRepair.seconds / sameWork.seconds, double(otherRepair.peakKiB) / 1024.0, 2 * documents,
                        static_cast<long long>(otherRows), static_cast<long long>(sqlRows));
        if (first == 0)
            first = repair.seconds;
        else
            std::printf("repair of %d documents / repair of %s documents: %.2f\n", documents, qPrintable(sizes.first()),
                        repair.seconds / first);
        std::fflush(stdout);
    }
    return 0;
}
