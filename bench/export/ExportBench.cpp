// Export benchmark: a library of N documents made through the model (ordalo-tool export-fixture), exported to
// XLSX and to CSV by `ordalo-tool export`, beside the sqlite3 shell writing the same documents' rows as CSV from
// the same store; then 200 stored PDFs joined by the export, by `qpdf --empty --pages … --` and by `pdfunite`.
// Every step runs as its own process: wall time and peak resident memory (wait4) are printed side by side.
// Usage: export_bench [--documents N] [--pdfs M] [--tool PATH] [--keep DIR]

#include "bench/support/BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using benchsupport::Measure;
using benchsupport::runProcess;

void row(const char *what, const Measure &m, const Measure *reference = nullptr)
{
    std::printf("%-44s %8.3f s %9.1f MiB%s", what, m.seconds, double(m.peakKiB) / 1024.0,
                m.status == 0 ? "" : "  (failed)");
    if (reference && reference->seconds > 0)
        std::printf("   %.2fx the reference", m.seconds / reference->seconds);
    std::printf("\n");
}

QStringList storedPDFs(const QString &library)
{
    QStringList files;
    const QDir documents(QDir(library).filePath(QStringLiteral("Documents")));
    for (const QString &name : documents.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        files.append(documents.filePath(name));
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as soon as it is measured, also into a file
    const QStringList args = app.arguments().mid(1);
    int documents = 10000, pdfs = 200;
    QString tool = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/ordalo-tool"));
    QString keep;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::printf("usage: export_bench [--documents N] [--pdfs M] [--tool PATH] [--keep DIR]\n"
                        "  Makes a library of N documents (default 10000) and one of M (default 200) with the\n"
                        "  developer tool, exports the first to XLSX and CSV and joins the PDFs of the second,\n"
                        "  beside the sqlite3 shell (CSV of the same rows), qpdf and pdfunite. Prints wall time and\n"
                        "  peak memory of each process. --keep leaves the libraries and outputs in DIR, and takes the\n"
                        "  libraries found there instead of making them again.\n");
            return 0;
        }
        if (i + 1 >= args.size())
            return 2;
        if (arg == QLatin1String("--documents"))
            documents = args[++i].toInt();
        else if (arg == QLatin1String("--pdfs"))
            pdfs = args[++i].toInt();
        else if (arg == QLatin1String("--tool"))
            tool = args[++i];
        else if (arg == QLatin1String("--keep"))
            keep = args[++i];
        else
            return 2;
    }
    QTemporaryDir temporary;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    QDir().mkpath(dir.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString big = dir.filePath(QStringLiteral("Big.ordalo")), small = dir.filePath(QStringLiteral("Join.ordalo"));

    std::printf("%d documents, %d PDFs; tool %s\n", documents, pdfs, qPrintable(QFileInfo(tool).canonicalFilePath()));
    // Libraries kept from an earlier run in the same folder are used again: making them is not what is measured.
    if (!QFileInfo::exists(big))
        row("fixture library (export-fixture)", runProcess({tool, QStringLiteral("export-fixture"), big,
                                                            QStringLiteral("--count"), QString::number(documents)}));
    if (!QFileInfo::exists(small))
        row("fixture PDFs (export-fixture)", runProcess({tool, QStringLiteral("export-fixture"), small,
                                                         QStringLiteral("--count"), QString::number(pdfs)}));
    std::printf("\n-- %d documents to a spreadsheet and a CSV file\n", documents);
    const Measure shell = runProcess(
        {QStringLiteral("sqlite3"), QStringLiteral("-csv"), QDir(big).filePath(QStringLiteral("Database.sqlite")),
         QStringLiteral(".once %1").arg(dir.filePath(QStringLiteral("shell.csv"))),
         QStringLiteral("SELECT date(d.\"date\" / 1000, 'unixepoch'), s.title, c.title, d.tagsString, a.notes, "
                        "d.tax, d.gross - d.tax, d.gross FROM DocumentEntity d LEFT JOIN Z_APART_DocumentEntity a ON "
                        "a.Z_PK = d.Z_PK LEFT JOIN SenderEntity s ON s.Z_PK = d.sender LEFT JOIN CategoryEntity c ON "
                        "c.Z_PK = d.category")});
    row("sqlite3 -csv, same rows (reference)", shell);
    row("ordalo-tool export --xlsx",
        runProcess({tool, QStringLiteral("export"), big, QStringLiteral("--all"), QStringLiteral("--xlsx"),
                    dir.filePath(QStringLiteral("xlsx"))}),
        &shell);
    row("ordalo-tool export --csv",
        runProcess({tool, QStringLiteral("export"), big, QStringLiteral("--all"), QStringLiteral("--csv"),
                    dir.filePath(QStringLiteral("csv"))}),
        &shell);

    std::printf("\n-- %d stored PDFs joined into one\n", pdfs);
    const QStringList files = storedPDFs(small);
    const Measure qpdf =
        runProcess(QStringList{QStringLiteral("qpdf"), QStringLiteral("--empty"), QStringLiteral("--pages")} + files +
                   QStringList{QStringLiteral("--"), dir.filePath(QStringLiteral("qpdf.pdf"))});
    row("qpdf --empty --pages ... -- (reference)", qpdf);
    row("pdfunite",
        runProcess(QStringList{QStringLiteral("pdfunite")} + files +
                   QStringList{dir.filePath(QStringLiteral("pdfunite.pdf"))}),
        &qpdf);
    const Measure open = runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), small});
    row("ordalo-tool library open (start-up only)", open);
    row("ordalo-tool export --pdf --joined",
        runProcess({tool, QStringLiteral("export"), small, QStringLiteral("--all"), QStringLiteral("--pdf"),
                    QStringLiteral("--joined"), dir.filePath(QStringLiteral("joined"))}),
        &qpdf);
    row("ordalo-tool export --formatted --joined",
        runProcess({tool, QStringLiteral("export"), small, QStringLiteral("--all"), QStringLiteral("--formatted"),
                    QStringLiteral("--joined"), dir.filePath(QStringLiteral("formatted"))}),
        &qpdf);
    return 0;
}
