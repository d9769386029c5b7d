// Scripting export benchmark: libraries of N documents made through the model (ordalo-tool export-fixture), each
// exported as JSON by the scripting export inside this process (the library open, the export written to a file)
// beside the sqlite3 shell writing the same documents with their joined rows as JSON to a file (timed by the shell's
// own clock); then by the program's command line (`Ordalo --export --library L --format json|ejson|plist`) beside
// `sqlite3 -json`, each step its own process with its output to /dev/null: wall time and peak resident memory
// (wait4) side by side, so that the memory at two sizes shows whether it grows with the library.
//
// Usage: scripting_bench [--documents N[,M...]] [--program PATH] [--tool PATH] [--keep DIR]

#include "bench/support/BenchProcess.h"
#include "bench/support/GeneratedStore.h"

#include "scripting/QVExportCommand.h"

#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The documents the export writes (those not in the Trash) with what it reads beside each one: the long texts and
// archived info, category, contact and tags (id and title), tax values, bank IBANs and both stored files' records.
const QString kReferenceQuery =
    QStringLiteral("SELECT d.*, a.\"content\", a.\"notes\", a.\"keyValueData\", "
                   "json_object('id', c.\"uid\", 'title', c.\"title\") AS \"category\", "
                   "json_object('id', s.\"uid\", 'title', s.\"title\") AS \"sender\", "
                   "(SELECT json_group_array(json_object('id', x.\"uid\", 'title', x.\"title\")) "
                   "FROM \"Z_DocumentEntity_tags\" g JOIN \"TagEntity\" x ON x.\"Z_PK\" = g.\"Z_DST\" WHERE "
                   "g.\"Z_SRC\" = d.\"Z_PK\") AS \"tags\", "
                   "(SELECT json_group_array(json_object('percent', v.\"percent\", 'amount', v.\"amount\")) "
                   "FROM \"TaxValueEntity\" v WHERE v.\"document\" = d.\"Z_PK\") AS \"taxValues\", "
                   "(SELECT json_group_array(b.\"iban\") FROM \"Z_BankEntity_documents\" k "
                   "JOIN \"BankEntity\" b ON b.\"Z_PK\" = k.\"Z_SRC\" WHERE k.\"Z_DST\" = d.\"Z_PK\") AS \"banks\", "
                   "json_object('key', fs.\"uid\", 'md5', fs.\"md5\", 'size', fs.\"size\", "
                   "'uti', fs.\"uti\", 'ext', fs.\"extension\") AS \"asset\", "
                   "json_object('key', os.\"uid\", 'md5', os.\"md5\", 'size', os.\"size\", "
                   "'uti', os.\"uti\", 'ext', os.\"extension\") AS \"assetOriginal\" "
                   "FROM \"DocumentEntity\" d LEFT JOIN \"Z_APART_DocumentEntity\" a ON a.\"Z_PK\" = d.\"Z_PK\" "
                   "LEFT JOIN \"SenderEntity\" s ON s.\"Z_PK\" = d.\"sender\" "
                   "LEFT JOIN \"CategoryEntity\" c ON c.\"Z_PK\" = d.\"category\" "
                   "LEFT JOIN \"FileEntity\" f ON f.\"Z_PK\" = d.\"documentFile\" "
                   "LEFT JOIN \"FileStorageEntity\" fs ON fs.\"Z_PK\" = f.\"storage\" "
                   "LEFT JOIN \"FileEntity\" o ON o.\"Z_PK\" = d.\"originalFile\" "
                   "LEFT JOIN \"FileStorageEntity\" os ON os.\"Z_PK\" = o.\"storage\" "
                   "WHERE d.\"archived\" IS NULL OR d.\"archived\" = 0");

using benchsupport::Measure;

// Output and errors alike to /dev/null.
Measure runQuiet(const QStringList &command)
{
    return benchsupport::runProcess(command, true);
}

void row(const QString &what, const Measure &m, int items, const Measure *reference = nullptr)
{
    std::printf("%-46s %8.3f s %9.1f MiB %8.1f us/doc%s", qPrintable(what), m.seconds, double(m.peakKiB) / 1024.0,
                items > 0 ? m.seconds * 1e6 / items : 0.0, m.status == 0 ? "" : "  (failed)");
    if (reference && reference->seconds > 0)
        std::printf("   %.2fx the time, %.2fx the memory of the reference", m.seconds / reference->seconds,
                    double(m.peakKiB) / double(std::max(1L, reference->peakKiB)));
    std::printf("\n");
}

// The fastest of three runs of the scripting export as JSON of every document, written to `path` as it is made.
double exportMs(QVOrdaloLibrary &library, const QString &path)
{
    const QVExportCommand command({{QStringLiteral("format"), QStringLiteral("json")}});
    double best = -1;
    for (int round = 0; round < 3; ++round) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        QElapsedTimer timer;
        timer.start();
        QVError error;
        const bool ok = command.writeExport(
            *library.moc(), [&file](const QByteArray &bytes) { return qv::writeAll(file, bytes); }, &error);
        file.close();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!ok)
            std::printf("  export failed: %s\n", qPrintable(error.localizedDescription()));
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

void stepRow(const char *what, double ms, int items, double referenceMs = 0)
{
    std::printf("%-46s %8.1f ms %8.1f us/doc", what, ms, items > 0 ? ms * 1e3 / items : 0.0);
    if (referenceMs > 0)
        std::printf("   %.2fx the reference", ms / referenceMs);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments().mid(1);
    QList<int> counts{2000, 10000};
    const QDir bin(QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin")));
    QString program = bin.filePath(QStringLiteral("Ordalo")), tool = bin.filePath(QStringLiteral("ordalo-tool"));
    QString keep;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::printf(
                "usage: scripting_bench [--documents N[,M...]] [--program PATH] [--tool PATH] [--keep DIR]\n"
                "  Makes a library of each size (default 2000 and 10000 documents) with the developer tool and\n"
                "  exports it with `Ordalo --export --library L --format json|ejson|plist`, beside\n"
                "  `sqlite3 -json` of the same documents (those not in the Trash) with what the export reads\n"
                "  joined in: long texts and archived info, category, contact and tags (id and title), tax values,\n"
                "  bank IBANs and the records of both stored files (each a process: wall time, peak memory), and\n"
                "  the JSON export step in this process beside the shell writing that query's JSON to a file, timed\n"
                "  by the shell's own clock.\n"
                "  --keep leaves the libraries in DIR and takes those found there instead of making them again.\n");
            return 0;
        }
        if (i + 1 >= args.size())
            return 2;
        if (arg == QLatin1String("--documents")) {
            counts.clear();
            for (const QString &count : args[++i].split(QLatin1Char(',')))
                counts.append(count.toInt());
        } else if (arg == QLatin1String("--program")) {
            program = args[++i];
        } else if (arg == QLatin1String("--tool")) {
            tool = args[++i];
        } else if (arg == QLatin1String("--keep")) {
            keep = args[++i];
        } else {
            return 2;
        }
    }
    QTemporaryDir temporary;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    QDir().mkpath(dir.path());
    // The program's logs and defaults stay in the bench's folder.
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::printf("program %s\n", qPrintable(QFileInfo(program).canonicalFilePath()));
    qv::startModelSide();

    for (const int count : std::as_const(counts)) {
        const QString library = dir.filePath(QStringLiteral("Docs-%1.ordalo").arg(count));
        if (!QFileInfo::exists(library))
            row(QStringLiteral("fixture library (export-fixture)"),
                runQuiet({tool, QStringLiteral("export-fixture"), library, QStringLiteral("--count"),
                          QString::number(count)}),
                count);
        std::printf("\n-- %d documents as JSON, the export step\n", count);
        const double shellStep = benchstore::shellMs(
            QDir(library).filePath(QStringLiteral("Database.sqlite")),
            {QStringLiteral(".mode json"), QStringLiteral(".once %1").arg(dir.filePath(QStringLiteral("shell.json"))),
             kReferenceQuery, QStringLiteral(".mode list")});
        stepRow("sqlite3 shell, same joins to a file (reference)", shellStep, count);
        if (QVOrdaloLibrary *opened = benchstore::openLibrary(library)) {
            stepRow("scripting export, JSON to a file", exportMs(*opened, dir.filePath(QStringLiteral("ours.json"))),
                    count, shellStep);
            QVLibraryController::sharedController()->closeAllDocuments();
        }

        std::printf("\n-- %d documents, whole processes\n", count);
        const Measure shell = runQuiet({QStringLiteral("sqlite3"), QStringLiteral("-json"),
                                        QDir(library).filePath(QStringLiteral("Database.sqlite")), kReferenceQuery});
        row(QStringLiteral("sqlite3 -json, same joins (reference)"), shell, count);
        for (const char *format : {"json", "ejson", "plist"})
            row(QStringLiteral("Ordalo --export --format %1").arg(QLatin1String(format)),
                runQuiet({program, QStringLiteral("--export"), QStringLiteral("--library"), library,
                          QStringLiteral("--format"), QLatin1String(format)}),
                count, &shell);
    }
    return 0;
}
