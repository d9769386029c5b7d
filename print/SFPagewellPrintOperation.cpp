/*
 * Turns a print document's rendered page views into a PDF and into printed paper. pdfDocument runs
 * on a worker thread and hops to the main thread, where pages and the document live. One hop
 * checks that the view is still current and reads the cached PDF, one hop per page adds that page
 * to an Assembly, and a last hop finishes and caches the bytes. main then paints the page views on
 * a QPrinter, after optional client setup and the print dialog.
 */
#include "print/SFPagewellPrintOperation.h"

#include "print/PrintMainThread_p.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentBusyWindowController.h"
#include "print/SFPrintDocumentDelegate.h"
#include "print/SFPrintDocumentView.h"
#include "print/SFPrintDocument_p.h"
#include "print/SFPrintPageView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>

class SFPagewellPrintOperationPrivate {
public:
    // Shared ownership keeps the document and its view alive while the operation runs on another
    // thread.
    std::shared_ptr<SFPrintDocument> document;
    std::shared_ptr<SFPrintDocumentView> view;
    bool showsPrintPanel = true;
    std::function<void(QPrinter &)> printerSetup;
};

namespace {
// Sizes are in points; the size is sorted into portrait and the orientation carries the turn, e.g.
// 842 by 595 gives a 595 by 842 page in landscape.
QPageLayout pageLayoutFor(const QSizeF &size)
{
    const QSizeF portrait(qMin(size.width(), size.height()), qMax(size.width(), size.height()));
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// The PDF being assembled; made, used and destroyed on the main thread only.
struct Assembly {
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;

    // The first page opens the buffer, writer and painter; each later page sets its own layout
    // before newPage, so pages of mixed sizes keep their own.
    void addPage(const SFPrintPageView *page)
    {
        const QPageLayout layout = pageLayoutFor(page->frame().size());
        if (!writer) {
            buffer.open(QIODevice::WriteOnly);
            writer = std::make_unique<QPdfWriter>(&buffer);
            // One device unit per point: the same units the pages were measured in.
            writer->setResolution(72);
            writer->setPageLayout(layout);
            painter.begin(writer.get());
        } else {
            writer->setPageLayout(layout);
            writer->newPage();
        }
        page->paint(&painter);
    }

    QByteArray finish()
    {
        // Ending the painter completes the PDF; with no pages added it was never begun and the
        // buffer stays empty.
        if (painter.isActive())
            painter.end();
        return buffer.data();
    }
};
} // namespace

SFPagewellPrintOperation::SFPagewellPrintOperation(SFPrintDocument *document)
    : d(std::make_unique<SFPagewellPrintOperationPrivate>())
{
    d->document = document->shared_from_this();
    // Called for its effect: it makes the view when there is none, so the view can be read on the
    // next line.
    document->documentView();
    d->view = document->d->view;
}

SFPagewellPrintOperation::~SFPagewellPrintOperation() = default;

SFPrintDocument *SFPagewellPrintOperation::document() const
{
    return d->document.get();
}
SFPrintDocumentView *SFPagewellPrintOperation::printDocumentView() const
{
    return d->view.get();
}
bool SFPagewellPrintOperation::showsPrintPanel() const
{
    return d->showsPrintPanel;
}
void SFPagewellPrintOperation::setShowsPrintPanel(bool shows)
{
    d->showsPrintPanel = shows;
}
void SFPagewellPrintOperation::setPrinterSetup(std::function<void(QPrinter &)> setup)
{
    d->printerSetup = std::move(setup);
}

std::optional<QByteArray> SFPagewellPrintOperation::pdfDocument()
{
    SFPrintDocument *document = d->document.get();
    SFPrintDocumentView *view = d->view.get();
    bool current = false;
    std::optional<QByteArray> cached;
    qsizetype pageCount = 0;
    std::shared_ptr<Assembly> assembly;
    const bool ran = pagewell::runOnMainThreadAndWait([&] {
        // Pages of a view that was replaced or never finished are not the document's: using them would print
        // a partial or stale set.
        current = document->d->view == d->view && view->isCompleted();
        if (!current)
            return;
        cached = document->d->pdfDocument;
        pageCount = view->pages().size();
        if (!cached)
            assembly = std::make_shared<Assembly>();
    });
    if (!ran)
        return std::nullopt;
    if (!current) {
        setErrorString(QCoreApplication::translate("SFPagewellPrintOperation",
                                                   "The pages were laid out again before they could be used."));
        return std::nullopt;
    }
    if (cached)
        return cached;

    // One hop per page lets cancellation be noticed between pages and leaves the main thread free
    // for other events meanwhile.
    for (qsizetype n = 0; n < pageCount; ++n) {
        if (isCancelled()) {
            // The assembly holds a painter on the PDF writer, so it is destroyed on the main
            // thread, where it was made.
            pagewell::runOnMainThreadAndWait([&] { assembly.reset(); });
            return std::nullopt;
        }
        if (!pagewell::runOnMainThreadAndWait([&] {
                if (SFPrintDocumentBusyWindowController *busy = document->busyWindowController()) {
                    busy->indicator()->setRange(0, int(pageCount));
                    busy->indicator()->setValue(int(n));
                }
                assembly->addPage(view->pages().at(n));
            }))
            return std::nullopt;
    }
    std::optional<QByteArray> pdf;
    pagewell::runOnMainThreadAndWait([&] {
        pdf = assembly->finish();
        assembly.reset();
        // The PDF is kept only if the view was not replaced during assembly; it is still answered
        // to this caller either way.
        if (document->d->view == d->view)
            document->d->pdfDocument = pdf;
    });
    return pdf;
}

void SFPagewellPrintOperation::dismissProgressWindow()
{
    SFPrintDocument *document = d->document.get();
    SFPrintDocumentBusyWindowController *busy = document->busyWindowController();
    if (!busy)
        return;
    SFPrintDocumentDelegate *delegate = document->delegate();
    // A delegate that answers true has dismissed the window itself; otherwise the window is hidden
    // here.
    if (delegate && delegate->dismissProgressWindow(document, busy->window()))
        return;
    busy->window()->hide();
}

void SFPagewellPrintOperation::configurePrinter(QPrinter &printer, const QList<SFPrintPageView *> &pages)
{
    // Full page puts the painter's origin at the paper's corner, matching the zero margins set by
    // pageLayoutFor.
    printer.setFullPage(true);
    if (!pages.isEmpty())
        printer.setPageLayout(pageLayoutFor(pages.first()->frame().size()));
}

bool SFPagewellPrintOperation::printPages(QPrinter &printer, const QList<SFPrintPageView *> &pages)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Pages are in points; at 600 dpi the scale is 600 / 72, about 8.33 device dots per point.
    const double scale = printer.resolution() / 72.0;
    const bool paperLandscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        const SFPrintPageView *page = pages.at(i);
        const QSizeF size = page->frame().size();
        painter.save();
        painter.scale(scale, scale);
        if ((size.width() > size.height()) != paperLandscape) {
            // Turned a quarter to fit the paper, never scaled.
            painter.translate(size.height(), 0);
            painter.rotate(90);
        }
        page->paint(&painter);
        painter.restore();
    }
    return painter.end();
}

void SFPagewellPrintOperation::main()
{
    // The PDF is assembled first, off the main thread; without it (after a cancel or a relayout)
    // nothing is printed. The printer is painted from the view's pages, not from the PDF bytes.
    const std::optional<QByteArray> pdf = pdfDocument();
    pagewell::runOnMainThreadAndWait([&] {
        dismissProgressWindow();
        if (!pdf)
            return;
        const QList<SFPrintPageView *> pages = d->view->pages();
        QPrinter printer(QPrinter::HighResolution);
        configurePrinter(printer, pages);
        if (d->printerSetup)
            d->printerSetup(printer);
        if (d->showsPrintPanel) {
            QPrintDialog dialog(&printer);
            // Rejecting the dialog cancels the operation instead of setting an error.
            if (dialog.exec() != QDialog::Accepted) {
                cancel();
                return;
            }
        }
        if (!printPages(printer, pages))
            setErrorString(QCoreApplication::translate("SFPagewellPrintOperation", "The pages could not be printed."));
    });
}
