#pragma once
// Prints a rendered print document: assembles one PDF of all pages (kept by the document for later
// operations), then shows the print dialog and prints every page on the first page's paper.

#include "print/SFPrintOperation.h"

#include <QByteArray>
#include <QList>
#include <optional>

class QPrinter;
class SFPrintDocument;
class SFPrintDocumentView;
class SFPrintPageView;
class SFPagewellPrintOperationPrivate;

class PAGEWELL_EXPORT SFPagewellPrintOperation : public SFPrintOperation {
public:
    // Over the document's view, which is made (and starts rendering) when it does not exist yet. Main thread.
    explicit SFPagewellPrintOperation(SFPrintDocument *document);
    ~SFPagewellPrintOperation() override;

    SFPrintDocument *document() const;
    SFPrintDocumentView *printDocumentView() const;

    // The PDF of every page: the document's, or assembled page by page and then kept by the document. None
    // when the operation was cancelled meanwhile or its pages were laid out again.
    std::optional<QByteArray> pdfDocument();
    // Ends the busy window's showing for this operation (main thread).
    void dismissProgressWindow();

    // With the panel off the operation prints straight to the printer as set up (tests, tools).
    bool showsPrintPanel() const;
    void setShowsPrintPanel(bool shows);
    // Called with the printer after the operation has laid it out and before the panel shows.
    void setPrinterSetup(std::function<void(QPrinter &printer)> setup);

    // The paper of the first page, turned to landscape when that page is wider than high; no margins.
    static void configurePrinter(QPrinter &printer, const QList<SFPrintPageView *> &pages);
    // Prints the pages unscaled, each turned a quarter when its orientation differs from the paper's.
    static bool printPages(QPrinter &printer, const QList<SFPrintPageView *> &pages);

protected:
    void main() override;

private:
    std::unique_ptr<SFPagewellPrintOperationPrivate> d;
};
