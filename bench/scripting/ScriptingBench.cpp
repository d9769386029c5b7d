// Scripting export benchmark: libraries of N documents made through the model (ordalo-tool export-fixture), each
// exported by the program's command line (`Ordalo --export --library L --format json|ejson|plist`) beside the
// sqlite3 shell writing the same documents with their joined rows as JSON (`sqlite3 -json`). Every step runs as its
// own process with its output to /dev/null: wall time and peak resident memory (wait4) side by side.
//
// Usage: scripting_bench [--documents N[,M...]] [--program PATH] [--tool PATH] [--keep DIR]

#include "bench/support/BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The documents with what the export reads beside each one: the long texts, contact, category, tags and tax values.
const QString kReferenceQuery = QStringLiteral(
    "SELECT d.*, a.\"content\", a.\"notes\", a.\"metaData\", s.\"title\" AS \"sender\", c.\"title\" AS "
    "\"category\", (SELECT json_group_array(x.\"title\") FROM \"Z_DocumentEntity_tags\" g JOIN \"TagEntity\" x ON "
    "x.\"Z_PK\" = g.\"Z_DST\" WHERE g.\"Z_SRC\" = d.\"Z_PK\") AS \"tags\", (SELECT "
    "json_group_array(json_object('percent', v.\"percent\", 'amount', v.\"amount\")) FROM \"TaxValueEntity\" v "
    "WHERE v.\"document\" = d.\"Z_PK\") AS \"taxValues\" FROM \"DocumentEntity\" d LEFT JOIN "
    "\"Z_APART_DocumentEntity\" a ON a.\"Z_PK\" = d.\"Z_PK\" LEFT JOIN \"SenderEntity\" s ON s.\"Z_PK\" = d.\"sender\" "
    "LEFT JOIN \"CategoryEntity\" c ON c.\"Z_PK\" = d.\"category\"");

using benchsupport::Measure;

// Output and errors alike to /dev/null.
Measure runQuiet(const QStringList &command)
{
    return benchsupport::runProcess(command, true);
}

void row(const QString &what, const Measure &m, const Measure *reference = nullptr)
{
    std::printf("%-46s %8.3f s %9.1f MiB%s", qPrintable(what), m.seconds, double(m.peakKiB) / 1024.0,
                m.status == 0 ? "" : "  (failed)");
    if (reference && reference->seconds > 0)
        std::printf("   %.2fx the time, %.2fx the memory of the reference", m.seconds / reference->seconds,
                    double(m.peakKiB) / double(std::max(1L, reference->peakKiB)));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments().mid(1);
    QList<int> counts{10000, 50000};
    const QDir bin(QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin")));
    QString program = bin.filePath(QStringLiteral("Ordalo")), tool = bin.filePath(QStringLiteral("ordalo-tool"));
    QString keep;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::printf(
                "usage: scripting_bench [--documents N[,M...]] [--program PATH] [--tool PATH] [--keep DIR]\n"
                "  Makes a library of each size (default 10000 and 50000 documents) with the developer tool and\n"
                "  exports it with `Ordalo --export --library L --format json|ejson|plist`, beside\n"
                "  `sqlite3 -json` of the same documents with their long texts, contact, category, tags and tax\n"
                "  values joined in. Prints wall time and peak memory of each process.\n"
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

    for (const int count : std::as_const(counts)) {
        const QString library = dir.filePath(QStringLiteral("Docs-%1.ordalo").arg(count));
        if (!QFileInfo::exists(library))
            row(QStringLiteral("fixture library (export-fixture)"),
                runQuiet({tool, QStringLiteral("export-fixture"), library, QStringLiteral("--count"),
                          QString::number(count)}));
        std::printf("\n-- %d documents\n", count);
        const Measure shell = runQuiet({QStringLiteral("sqlite3"), QStringLiteral("-json"),
                                        QDir(library).filePath(QStringLiteral("Database.sqlite")), kReferenceQuery});
        row(QStringLiteral("sqlite3 -json, same joins (reference)"), shell);
        for (const char *format : {"json", "ejson", "plist"})
            row(QStringLiteral("Ordalo --export --format %1").arg(QLatin1String(format)),
                runQuiet({program, QStringLiteral("--export"), QStringLiteral("--library"), library,
                          QStringLiteral("--format"), QLatin1String(format)}),
                &shell);
    }
    return 0;
}
