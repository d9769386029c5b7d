// Export benchmark, at two library sizes: libraries of N documents made through the model (ordalo-tool
// export-fixture), exported to CSV and to XLSX. Two measures side by side:
//  - the export step inside this process (the library open; its documents fetched and written by the export
//    service), beside the sqlite3 shell writing the same rows and columns with their joins as CSV (its own
//    ".timer": the statement and the file, no start-up; kReferenceQuery says what it reads and computes);
//  - whole processes (`ordalo-tool export`, start-up and library open included) beside `sqlite3 -csv` run alone.
// The window's export of the same libraries: the main thread's longest stall while it runs, and the longest
// one step of each kind took; with --disk-load while a writer fills the disk beside it.
// Then M stored PDFs joined by the export, by `qpdf --empty --pages … --` and by `pdfunite`.
// Usage: export_bench [--documents N[,M...]] [--pdfs M] [--tool PATH] [--keep DIR] [--disk-load]

#include "bench/support/BenchClock.h"
#include "bench/support/BenchProcess.h"
#include "bench/support/GeneratedStore.h"
#include "bench/support/StallMeter.h"

#include "export/service/ExportOptions.h"
#include "export/service/ExportSettings.h"
#include "export/service/QVExport.h"

#include "model/DocumentEntity.h"
#include "model/LibraryServices.h"
#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/store/QVManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

using benchsupport::msSince;

using benchsupport::Measure;
using benchsupport::runProcess;

// The rows and columns the default export writes, with the same joins: the documents neither busy nor in the
// trash, with their date, contact, category, tags (through the tags' join table), note, and tax, net and amount in
// the library currency (a document in another currency converted by its rate), signed as the library asks (an
// expense negative). The generated libraries have no tax rates, so no column per rate.
const QString kReferenceQuery = QStringLiteral(
    "SELECT date(d.\"date\" / 1000, 'unixepoch'), s.title, c.title, (SELECT group_concat(t.title, ', ') FROM "
    "Z_DocumentEntity_tags j JOIN TagEntity t ON t.Z_PK = j.Z_DST WHERE j.Z_SRC = d.Z_PK), a.notes, "
    "CASE WHEN d.currencyCode = 'EUR' THEN d.tax ELSE d.amount - round((d.gross - coalesce(d.tax, 0)) * "
    "d.exchangeRate, 2) END * sign, "
    "CASE WHEN d.currencyCode = 'EUR' THEN d.gross - coalesce(d.tax, 0) ELSE round((d.gross - coalesce(d.tax, 0)) * "
    "d.exchangeRate, 2) END * sign, "
    "CASE WHEN d.currencyCode = 'EUR' THEN d.gross ELSE d.amount END * sign "
    "FROM (SELECT *, CASE WHEN credit THEN 1 ELSE -1 END AS sign FROM DocumentEntity) d "
    "LEFT JOIN Z_APART_DocumentEntity a ON a.Z_PK = d.Z_PK LEFT JOIN SenderEntity s ON s.Z_PK = d.sender "
    "LEFT JOIN CategoryEntity c ON c.Z_PK = d.category WHERE d.busy IS NOT 1 AND d.archived IS NOT 1");

void row(const char *what, const Measure &m, int items, const Measure *reference = nullptr)
{
    std::printf("%-44s %8.3f s %9.1f MiB %8.1f us/doc%s", what, m.seconds, double(m.peakKiB) / 1024.0,
                items > 0 ? m.seconds * 1e6 / items : 0.0, m.status == 0 ? "" : "  (failed)");
    if (reference && reference->seconds > 0)
        std::printf("   %.2fx the reference", m.seconds / reference->seconds);
    std::printf("\n");
}

void stepRow(const char *what, double ms, int items, double referenceMs = 0)
{
    std::printf("%-44s %8.1f ms %8.1f us/doc", what, ms, items > 0 ? ms * 1e3 / items : 0.0);
    if (referenceMs > 0)
        std::printf("   %.2fx the reference", ms / referenceMs);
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

// The fastest of three runs of the export step: the documents fetched, then written.
double exportMs(QVOrdaloLibrary &library, const ExportOptions &options, const QString &target)
{
    const ExportSettings settings =
        library.settings() ? ExportSettings::fromLibrarySettings(*library.settings()) : ExportSettings();
    double best = -1;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QList<DocumentEntity *> documents = library.exportDocuments(QVOrdaloLibrary::Values::Later);
        const ExportResult result = QVExport::run(documents, target, options, settings);
        const double ms = msSince(timer);
        if (!result.ok())
            std::printf("  export failed: %s\n", qPrintable(result.failures.join(QLatin1Char(' '))));
        best = best < 0 ? ms : std::min(best, ms);
        // What a window would do between two exports: the context lets go of the documents' values.
        QCoreApplication::processEvents();
    }
    return best;
}

// A writer beside the window's runs that keeps the disk busy: `dd` writing 2 GiB of zeros through the page cache
// and syncing them, again and again, into a file in `folder`, as a large copy or download would. Stops with the
// object.
class DiskLoad {
public:
    explicit DiskLoad(const QString &folder) : m_file(QDir(folder).filePath(QStringLiteral("disk-load")))
    {
        m_process.setProgram(QStringLiteral("/bin/sh"));
        m_process.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral("while :; do dd if=/dev/zero of='%1' bs=1M count=2048 conv=fdatasync status=none; done")
                 .arg(m_file)});
        // Its own process group, so that the dd it runs stops with it.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start();
        m_process.waitForStarted();
    }
    ~DiskLoad()
    {
        if (m_process.processId() > 0)
            ::kill(-pid_t(m_process.processId()), SIGTERM);
        m_process.waitForFinished();
        QFile::remove(m_file);
    }

private:
    QString m_file;
    QProcess m_process;
};

// The window's run of the export, started as the window's list starts it (its rows' objects, then the run started)
// and served as its event loop would: the longest the main thread is away from its events, and the whole time.
// `steps` keeps the longest one step of each kind took on the main thread.
std::pair<double, double> windowRunMs(QVOrdaloLibrary &library, const ExportOptions &options, const QString &target,
                                      QMap<QString, double> &steps)
{
    auto *exporter = qobject_cast<QVExport *>(library.service(LibraryServices::Role::Export));
    if (!exporter)
        return {-1, -1};
    // The list holds the ids of its rows; its export makes them objects, their rows checked, when it starts.
    QList<QVManagedObjectID> ids;
    for (const DocumentEntity *document : library.exportDocuments(QVOrdaloLibrary::Values::Later))
        ids.append(document->objectID());
    QCoreApplication::processEvents();
    QElapsedTimer whole;
    whole.start();
    benchsupport::StallMeter meter;
    QList<DocumentEntity *> documents;
    for (QVManagedObject *object : library.moc()->existingFaults(ids))
        documents.append(static_cast<DocumentEntity *>(object));
    if (!exporter->startExport(documents, target, options))
        return {-1, -1};
    steps[QStringLiteral("start")] = std::max(steps.value(QStringLiteral("start")), msSince(whole));
    while (exporter->isRunning())
        QCoreApplication::processEvents();
    const QMap<QString, double> own = exporter->longestSteps();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        steps[it.key()] = std::max(steps.value(it.key()), it.value());
    return {meter.stop(), msSince(whole)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as soon as it is measured, also into a file
    const QStringList args = app.arguments().mid(1);
    QList<int> sizes{2000, 10000};
    int pdfs = 200;
    QString tool = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/ordalo-tool"));
    QString keep;
    bool diskLoad = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--disk-load")) {
            diskLoad = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::printf(
                "usage: export_bench [--documents N[,M...]] [--pdfs M] [--tool PATH] [--keep DIR] [--disk-load]\n"
                "  Makes a library of each size (default 2000 and 10000 documents) and one of M PDFs (default 200)\n"
                "  with the developer tool. Exports each library to CSV and XLSX: the export step in this process\n"
                "  (documents fetched and written by the export service) beside the sqlite3 shell writing the same\n"
                "  rows and columns with their joins to a CSV file, timed by its own .timer: the documents neither\n"
                "  busy nor in the trash, their date, contact, category, tags (joined through the tags' table),\n"
                "  note, and tax, net and amount in the library currency (another currency converted by the\n"
                "  document's rate), negative for an expense as the library asks. Time per document is printed at\n"
                "  each size. Also whole processes (`ordalo-tool export`, start-up included)\n"
                "  beside `sqlite3 -csv` of the same query. The window's export of the same library (CSV and XLSX,\n"
                "  then with a PDF per document in a zip archive): the main thread's longest stall while it runs,\n"
                "  min / median / max of three runs, beside the same export done in one call (its stall before it\n"
                "  ran in turns), and the longest one step of each kind took on the main thread in those runs; then\n"
                "  CSV and the spreadsheet by category.\n"
                "  --disk-load: a writer fills the disk beside the window's runs (dd writing 2 GiB of zeros\n"
                "  through the page cache into a file in DIR and syncing them, again and again).\n"
                "  Then joins the PDFs beside qpdf and pdfunite. Prints\n"
                "  wall time, peak memory and time per document. --keep leaves the libraries and outputs in DIR and\n"
                "  takes the libraries found there instead of making them again.\n");
            return 0;
        }
        if (i + 1 >= args.size())
            return 2;
        if (arg == QLatin1String("--documents")) {
            sizes.clear();
            for (const QString &size : args[++i].split(QLatin1Char(',')))
                sizes.append(size.toInt());
        } else if (arg == QLatin1String("--pdfs")) {
            pdfs = args[++i].toInt();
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::startModelSide();
    QVExport::registerService();
    std::printf("tool %s\n", qPrintable(QFileInfo(tool).canonicalFilePath()));

    for (const int documents : std::as_const(sizes)) {
        const QString big = dir.filePath(QStringLiteral("Docs-%1.ordalo").arg(documents));
        // Libraries kept from an earlier run in the same folder are used again: making them is not what is measured.
        if (!QFileInfo::exists(big))
            row("fixture library (export-fixture)",
                runProcess({tool, QStringLiteral("export-fixture"), big, QStringLiteral("--count"),
                            QString::number(documents)}),
                documents);
        const QString store = QDir(big).filePath(QStringLiteral("Database.sqlite"));

        std::printf("\n-- %d documents to a CSV file and a spreadsheet, the export step\n", documents);
        const double shell = benchstore::shellMs(
            store, {QStringLiteral(".mode csv"),
                    QStringLiteral(".once %1").arg(dir.filePath(QStringLiteral("shell-%1.csv").arg(documents))),
                    kReferenceQuery, QStringLiteral(".mode list")});
        stepRow("sqlite3 shell, same rows to CSV (reference)", shell, documents);
        QVOrdaloLibrary *library = benchstore::openLibrary(big);
        if (!library) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(big));
            return 1;
        }
        ExportOptions options;
        options.xls = options.pdf = options.pdfFormatted = false;
        options.csv = true;
        stepRow("export service, CSV", exportMs(*library, options, dir.filePath(QStringLiteral("csv"))), documents,
                shell);
        options.csv = false;
        options.xls = true;
        stepRow("export service, XLSX", exportMs(*library, options, dir.filePath(QStringLiteral("xlsx"))), documents,
                shell);

        // The window's run against the same export done in one call, which is how long the window stood still
        // with it: first the spreadsheet and CSV, then with a PDF per document in a zip archive.
        std::printf("\n-- %d documents, the window's export: the main thread's longest stall%s\n", documents,
                    diskLoad ? ", a writer filling the disk beside it" : "");
        options.csv = true;
        // The spreadsheet by category, last: its documents split by their category when it is opened.
        for (const int variant : {0, 1, 2}) {
            const bool files = variant == 1;
            options.pdf = options.zip = files;
            options.xlsGrouped = variant == 2;
            const char *what = files          ? "CSV, XLSX, a PDF per document, zip"
                               : variant == 2 ? "CSV and XLSX by category"
                                              : "CSV and XLSX";
            const QString target = dir.filePath(files ? QStringLiteral("window.zip") : QStringLiteral("window"));
            std::printf("%s\n", what);
            stepRow("  in one call: the window's stall before", exportMs(*library, options, target), documents);
            QList<double> stalls;
            double whole = -1;
            QMap<QString, double> steps;
            {
                std::unique_ptr<DiskLoad> load(diskLoad ? new DiskLoad(dir.path()) : nullptr);
                for (int round = 0; round < 3; ++round) {
                    const auto [stall, time] = windowRunMs(*library, options, target, steps);
                    stalls.append(stall);
                    whole = whole < 0 ? time : std::min(whole, time);
                    QCoreApplication::processEvents();
                }
            }
            std::sort(stalls.begin(), stalls.end());
            std::printf("%-44s %8.1f / %.1f / %.1f ms (min / median / max of three runs)\n",
                        "  the window's run: longest stall", stalls[0], stalls[1], stalls[2]);
            stepRow("  the window's run: whole run", whole, documents);
            std::printf("  the longest step of each kind (ms, max of three runs):");
            for (auto it = steps.cbegin(); it != steps.cend(); ++it)
                std::printf(" %s %.1f;", qPrintable(it.key()), it.value());
            std::printf("\n");
        }
        QVLibraryController::sharedController()->closeAllDocuments();

        std::printf("\n-- %d documents, whole processes\n", documents);
        const Measure shellProcess =
            runProcess({QStringLiteral("sqlite3"), QStringLiteral("-csv"), store,
                        QStringLiteral(".once %1").arg(dir.filePath(QStringLiteral("shell.csv"))), kReferenceQuery});
        row("sqlite3 -csv, same rows (reference)", shellProcess, documents);
        row("ordalo-tool export --xlsx",
            runProcess({tool, QStringLiteral("export"), big, QStringLiteral("--all"), QStringLiteral("--xlsx"),
                        dir.filePath(QStringLiteral("xlsx"))}),
            documents, &shellProcess);
        row("ordalo-tool export --csv",
            runProcess({tool, QStringLiteral("export"), big, QStringLiteral("--all"), QStringLiteral("--csv"),
                        dir.filePath(QStringLiteral("csv"))}),
            documents, &shellProcess);
        row("ordalo-tool library open (start-up only)",
            runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), big}), documents);
    }

    if (pdfs <= 0)
        return 0;
    const QString small = dir.filePath(QStringLiteral("Join-%1.ordalo").arg(pdfs));
    if (!QFileInfo::exists(small))
        row("fixture PDFs (export-fixture)",
            runProcess(
                {tool, QStringLiteral("export-fixture"), small, QStringLiteral("--count"), QString::number(pdfs)}),
            pdfs);
    std::printf("\n-- %d stored PDFs joined into one\n", pdfs);
    const QStringList files = storedPDFs(small);
    const Measure qpdf =
        runProcess(QStringList{QStringLiteral("qpdf"), QStringLiteral("--empty"), QStringLiteral("--pages")} + files +
                   QStringList{QStringLiteral("--"), dir.filePath(QStringLiteral("qpdf.pdf"))});
    row("qpdf --empty --pages ... -- (reference)", qpdf, pdfs);
    row("pdfunite",
        runProcess(QStringList{QStringLiteral("pdfunite")} + files +
                   QStringList{dir.filePath(QStringLiteral("pdfunite.pdf"))}),
        pdfs, &qpdf);
    row("ordalo-tool library open (start-up only)",
        runProcess({tool, QStringLiteral("library"), QStringLiteral("open"), small}), pdfs);
    row("ordalo-tool export --pdf --joined",
        runProcess({tool, QStringLiteral("export"), small, QStringLiteral("--all"), QStringLiteral("--pdf"),
                    QStringLiteral("--joined"), dir.filePath(QStringLiteral("joined"))}),
        pdfs, &qpdf);
    row("ordalo-tool export --formatted --joined",
        runProcess({tool, QStringLiteral("export"), small, QStringLiteral("--all"), QStringLiteral("--formatted"),
                    QStringLiteral("--joined"), dir.filePath(QStringLiteral("formatted"))}),
        pdfs, &qpdf);
    return 0;
}
