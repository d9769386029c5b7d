// Lays out 1,000, 10,000 and 50,000 table rows with Pagewell and saves them as PDF, beside QTextDocument
// laying out the same rows as an HTML table into a QPdfWriter. Each run is a child process of its own so
// that its peak memory is its own; the table prints time, peak memory, the ratio to the reference and
// the time per row relative to the smallest size (flat when the cost grows linearly).
//
// usage: pagewell_bench [SIZE...]      (default 1000 10000 50000)

#include "bench/support/BenchProcess.h"

#include "print/SFPagewellSaveOperation.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentSection.h"
#include "print/SFPrintDocumentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

namespace {
// The column identifiers. They serve as the keys of each row map, the Pagewell columns, and the
// cell order of each HTML row.
const QStringList kColumns{QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("scope"),
                           QStringLiteral("type")};

// Builds `count` rows that are the same on every run. Names pad `i` to five decimal digits, and
// codes pad it to five base-36 digits, so i = 100 gives "x0002s". Scope is "M" when i is a
// multiple of 7, and type is "H" when it is a multiple of 5.
QList<QVariantMap> makeRows(int count)
{
    QList<QVariantMap> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append(
            {{QStringLiteral("name"), QStringLiteral("Language %1 of the valleys").arg(i, 5, 10, QLatin1Char('0'))},
             {QStringLiteral("code"), QStringLiteral("x%1").arg(i, 5, 36, QLatin1Char('0'))},
             {QStringLiteral("scope"), i % 7 ? QStringLiteral("I") : QStringLiteral("M")},
             {QStringLiteral("type"), i % 5 ? QStringLiteral("L") : QStringLiteral("H")}});
    }
    return rows;
}

// Lays out the rows on 595 × 842 point pages (A4) and writes the PDF. It returns the number of
// laid-out pages, or -1 when the write reports failure.
int runPagewell(const QList<QVariantMap> &rows, const QString &pdf)
{
    auto section = std::make_shared<SFPrintDocumentSection>();
    section->setPageSize(QSizeF(595, 842));
    QList<SFPrintColumn> columns;
    for (const QString &id : kColumns)
        columns.append(SFPrintColumn::columnWithIdentifier(id));
    section->setColumns(columns);
    section->setValues(rows);
    auto document = SFPrintDocument::create();
    document->setSections({section});
    // `writeToURL` reports completion through the callback. This local loop turns until the
    // callback records the outcome and quits it, so the function returns only after the write.
    QEventLoop loop;
    bool ok = false;
    document->writeToURL(QUrl::fromLocalFile(pdf), [&](SFPrintOperation &operation) {
        ok = operation.succeeded();
        loop.quit();
    });
    loop.exec();
    return ok ? int(document->documentView()->pages().size()) : -1;
}

// Builds one HTML table with a row per map and each cell HTML-escaped, then prints it to the PDF
// and returns the document's page count.
int runTextDocument(const QList<QVariantMap> &rows, const QString &pdf)
{
    QString html = QStringLiteral("<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">");
    for (const QVariantMap &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &id : kColumns)
            html += QStringLiteral("<td>") + row.value(id).toString().toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument document;
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setPointSizeF(8);
    document.setDefaultFont(font);
    document.setHtml(html);
    // The printable area of an A4 page with 20-point margins, so pageCount() counts the printed pages.
    document.setPageSize(QSizeF(555, 802));
    QPdfWriter writer(pdf);
    // At 72 dpi one device unit is one point, which keeps the writer in the same units as the 555
    // × 802 page size above (595 − 40 by 842 − 40).
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    document.print(&writer);
    return document.pageCount();
}

// Runs one engine once inside the child process and prints one line, "seconds peak-KiB pages",
// which `measure` parses. The exit code is 0 only when at least one page came out, so both -1 and
// 0 count as failure.
int child(const QString &engine, int count)
{
    QTemporaryDir dir;
    const QList<QVariantMap> rows = makeRows(count);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // Loading fonts and plugins is paid once per process: keep it out of the per-row cost.
    const QList<QVariantMap> warmUp = makeRows(10);
    if (engine == QLatin1String("pagewell"))
        runPagewell(warmUp, pdf);
    else
        runTextDocument(warmUp, pdf);
    QElapsedTimer timer;
    timer.start();
    // The timed span covers layout and writing the PDF. The warm-up run above overwrites the same
    // file beforehand.
    const int pages = engine == QLatin1String("pagewell") ? runPagewell(rows, pdf) : runTextDocument(rows, pdf);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.3f %ld %d\n", seconds, benchsupport::ownPeakKiB(), pages);
    return pages > 0 ? 0 : 1;
}

// Defaults of -1 seconds and -1 KiB mark a child that failed or printed something unexpected.
struct Result {
    double seconds = -1;
    long kib = -1;
    int pages = 0;
};

// Starts this same executable in child mode for one engine and size, waiting up to 30 minutes. On
// a timeout or a nonzero exit it returns the defaults. Any output that does not split into exactly
// three space-separated fields also leaves the defaults.
Result measure(const QString &program, const QString &engine, int count)
{
    QProcess process;
    process.start(program, {QStringLiteral("--child"), engine, QString::number(count)});
    Result result;
    if (!process.waitForFinished(30 * 60 * 1000) || process.exitCode() != 0)
        return result;
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 3) {
        result.seconds = parts.at(0).toDouble();
        result.kib = parts.at(1).toLong();
        result.pages = parts.at(2).toInt();
    }
    return result;
}
} // namespace

int main(int argc, char **argv)
{
    // Uses offscreen only when no platform was chosen, so fonts and the PDF writers work without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Child mode is taken only with exactly three arguments starting with "--child". Any other
    // arguments are read as row counts.
    if (args.size() == 3 && args.first() == QLatin1String("--child"))
        return child(args.at(1), args.at(2).toInt());

    QList<int> sizes;
    for (const QString &arg : args)
        sizes.append(arg.toInt());
    if (sizes.isEmpty())
        sizes = {1000, 10000, 50000};

    std::printf("%8s  %-13s %9s %10s %6s %9s %11s\n", "rows", "engine", "seconds", "peak MiB", "pages", "ratio",
                "us/row");
    // Per-row times of the first size, which later sizes are divided by. Zero means not yet set.
    double pagewellBase = 0;
    double referenceBase = 0;
    for (int count : sizes) {
        const Result pagewell = measure(app.applicationFilePath(), QStringLiteral("pagewell"), count);
        const Result reference = measure(app.applicationFilePath(), QStringLiteral("qtextdocument"), count);
        // Microseconds per row. For example, 2.5 s for 10,000 rows is 250 µs.
        const double pagewellPerRow = pagewell.seconds * 1e6 / count;
        const double referencePerRow = reference.seconds * 1e6 / count;
        if (pagewellBase == 0)
            pagewellBase = pagewellPerRow;
        if (referenceBase == 0)
            referenceBase = referencePerRow;
        // The ratio column is Pagewell's time over the reference's, e.g. 1.2 s / 2.4 s = 0.50. The
        // (x) column divides per-row time by the first size's, e.g. 220 µs against 200 µs gives
        // x1.10.
        std::printf("%8d  %-13s %9.3f %10.1f %6d %9.2f %7.1f (x%.2f)\n", count, "Pagewell", pagewell.seconds,
                    pagewell.kib / 1024.0, pagewell.pages, pagewell.seconds / reference.seconds, pagewellPerRow,
                    pagewellPerRow / pagewellBase);
        std::printf("%8d  %-13s %9.3f %10.1f %6d %9s %7.1f (x%.2f)\n", count, "QTextDocument", reference.seconds,
                    reference.kib / 1024.0, reference.pages, "1.00", referencePerRow, referencePerRow / referenceBase);
        // Flushes after each size so the rows show as each pair of child runs ends, not only when
        // the whole benchmark is done.
        std::fflush(stdout);
    }
    std::printf("ratio: Pagewell time / QTextDocument time; (xN): time per row against the first size\n");
    return 0;
}
