// Times the report of every document of a library (make one with `ordalo-tool export-fixture LIB --count 10000`)
// with the program's own code: the rows read from the store, the first page shown by Pagewell and the saved PDF,
// while the bench support's stall meter records the main thread's longest stall. Beside it QTextDocument lays out the
// same header and rows as an HTML table (first layout, then the printed PDF), in the same process and run.
//
// usage: report_bench LIB.ordalo [--landscape]

#include "bench/support/StallMeter.h"

#include "gui/sheets/ReportLayout.h"
#include "gui/sheets/ReportOutput.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"

#include "model/DocumentFiles.h"
#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"

#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>

namespace {

// Prints one result line: the label padded to 44 columns, the seconds to three decimals, then an
// optional note. It flushes at once, so each line shows even if a later step fails or hangs.
void row(const char *what, double seconds, const char *note = "")
{
    std::printf("%-44s %9.3f s  %s\n", what, seconds, note);
    std::fflush(stdout);
}

// Builds the reference HTML table. The header row holds each visible column's escaped title, then
// each report row gets one cell per column, looked up by the column's id; a row without that id
// yields an empty cell.
QString html(const QVariantList &columns, const QList<QVariantMap> &rows)
{
    // Header and cells both iterate this same filtered list, which keeps every cell under its own
    // header.
    const QVariantList visible = ExportColumnCatalogue::visible(columns);
    QString text = QStringLiteral("<table width=\"100%\" cellpadding=\"5\" cellspacing=\"0\"><thead><tr>");
    for (const QVariant &column : visible)
        text += QStringLiteral("<th align=\"left\">") +
                column.toMap().value(QStringLiteral("title")).toString().toHtmlEscaped() + QStringLiteral("</th>");
    text += QStringLiteral("</tr></thead>");
    for (const QVariantMap &values : rows) {
        text += QStringLiteral("<tr>");
        for (const QVariant &column : visible)
            text += QStringLiteral("<td>") +
                    values.value(column.toMap().value(QStringLiteral("id")).toString()).toString().toHtmlEscaped() +
                    QStringLiteral("</td>");
        text += QStringLiteral("</tr>");
    }
    return text + QStringLiteral("</table>");
}

int bench(QVOrdaloLibrary &library, bool landscape)
{
    // Both PDFs are written here, and the directory is removed when bench returns.
    QTemporaryDir dir;
    QElapsedTimer clock;
    // The first timing covers reading the documents, making their file names unique, loading the
    // settings and formatting the rows.
    clock.start();
    const QList<DocumentEntity *> documents = library.exportDocuments();
    DocumentFiles::uniquePromisedFileNames(documents, true);
    const ExportSettings settings = ExportSettings::fromLibrarySettings(*library.settings());
    ReportLayout layout;
    layout.columns = ExportColumnCatalogue::catalogue(settings.taxRates, settings.currency);
    layout.rows = ReportRows::rows(documents, true, true, settings.taxRates);
    layout.landscape = landscape;
    std::printf("%lld documents, %s\n", qlonglong(documents.size()), landscape ? "landscape" : "portrait");
    row("Ordalo: rows read and formatted", clock.nsecsElapsed() / 1e9);

    // Pagewell: from the new print document to its first page, then to the saved file.
    benchsupport::StallMeter meter;
    clock.restart();
    // The clock was restarted just before, so both firstPage and saved count from the creation of
    // the print document.
    const std::shared_ptr<SFPrintDocument> document = layout.makeDocument();
    double firstPage = -1;
    // pageAdded can fire once per page, but only the first sets firstPage; it stays -1 if no page
    // is ever added.
    QObject::connect(document->documentView(), &SFPrintDocumentView::pageAdded, [&] {
        if (firstPage < 0)
            firstPage = clock.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    ReportOutput::Result result;
    // The callback stores the result and quits the local loop, which keeps events running while
    // the save works.
    ReportOutput::save(document, dir.filePath(QStringLiteral("report.pdf")), std::nullopt,
                       [&](const ReportOutput::Result &done) {
                           result = done;
                           loop.quit();
                       });
    loop.exec();
    const double saved = clock.nsecsElapsed() / 1e9;
    // On failure the error goes to stderr and the QTextDocument reference is skipped.
    if (!result.ok) {
        std::fprintf(stderr, "report_bench: %s\n", qPrintable(result.error));
        return 1;
    }
    row("Ordalo report (Pagewell): first page shown", firstPage);
    // meter.stop() returns the longest main-thread stall since the meter was made, in ms, printed
    // with one decimal.
    row("Ordalo report (Pagewell): PDF saved", saved,
        qPrintable(QStringLiteral("%1 pages, longest main-thread stall %2 ms")
                       .arg(document->documentView()->pages().size())
                       .arg(meter.stop(), 0, 'f', 1)));

    // The reference: the same table as HTML in QTextDocument, on the main thread.
    clock.restart();
    QTextDocument text;
    // Uses the report's own font so both layouts set comparable text.
    text.setDefaultFont(layout.baseFont);
    text.setHtml(html(layout.columns, layout.rows));
    const QSizeF page = landscape ? layout.paper.landscapeSize() : layout.paper.size();
    // Takes 30 points off each side to match the writer's margins below; for example, a 600×800
    // page leaves a 540×740 text area.
    text.setPageSize(QSizeF(page.width() - 60, page.height() - 60));
    // pageCount forces the whole layout, so laidOut times the layout alone.
    const int pages = text.pageCount();
    const double laidOut = clock.nsecsElapsed() / 1e9;
    QPdfWriter writer(dir.filePath(QStringLiteral("reference.pdf")));
    // At 72 dpi one device unit is one point, matching the point-based page size and margins.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(page, QPageSize::Point));
    writer.setPageMargins(QMarginsF(30, 30, 30, 30), QPageLayout::Point);
    text.print(&writer);
    // printed counts from the same restart, so it includes the layout as well as the printing.
    const double printed = clock.nsecsElapsed() / 1e9;
    row("QTextDocument: laid out (blocks the main thread)", laidOut);
    row("QTextDocument: PDF printed", printed, qPrintable(QStringLiteral("%1 pages").arg(pages)));
    // A ratio above 1 means the program's save took longer than QTextDocument's layout plus print.
    std::printf("ratio saved PDF, Ordalo / QTextDocument: %.2f\n", saved / printed);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    // Defaults to offscreen so the bench runs without a display; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The library path must come first; if it is missing, or the first argument is an option,
    // usage is printed and the exit code is 2.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: report_bench LIB.ordalo [--landscape]\n"
                             "  LIB.ordalo: e.g. made by `ordalo-tool export-fixture LIB.ordalo --count 10000`\n");
        return 2;
    }
    // Starts the model side, which must happen before the controller opens the library.
    qv::startModelSide();
    // Stays 1 when the library fails to open or bench never runs.
    int status = 1;
    auto *controller = QVLibraryController::sharedController();
    // bench runs inside the open callback, and --landscape is recognised anywhere after the path.
    controller->openDocument(
        QUrl::fromLocalFile(args.first()), false, [&](QVOrdaloLibrary *library, bool, const QVError &error) {
            if (!library) {
                std::fprintf(stderr, "report_bench: %s\n", qPrintable(error.localizedDescription()));
                return;
            }
            status = bench(*library, args.contains(QStringLiteral("--landscape")));
        });
    // Closes the library after the bench, before the process exits.
    controller->closeAllDocuments();
    return status;
}
