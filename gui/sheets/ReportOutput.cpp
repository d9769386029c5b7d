/*
 * Sends a laid-out report to a file or to a printer, optionally with an attachment joined after
 * its pages. Without an attachment, the print document writes or prints itself, and its own
 * operation reports back. With one, the report is first written to a private temporary PDF; a join
 * operation queued behind that write then builds the target and deletes the temporary file.
 * Printing a joined report writes it to a second temporary file, prints that through printPDF and
 * deletes it. Every path turns its last operation into a Result through resultOf.
 */
#include "gui/sheets/ReportOutput.h"

#include "print/SFPagewellPrintOperation.h"
#include "print/SFPagewellSaveOperation.h"
#include "print/SFPrintDocument.h"

#include "platform/pdf/PdfDocument.h"

#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QDialog>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace {

// Joins the report's own PDF and the attachment into the target, on the print document's queue.
class AttachOperation : public SFPrintOperation {
public:
    AttachOperation(ReportAttachment attachment, QString reportPDF, QString target)
        : m_attachment(std::move(attachment)), m_reportPDF(std::move(reportPDF)), m_target(std::move(target))
    {
    }

protected:
    void main() override
    {
        QVError error;
        if (!m_attachment.write(m_reportPDF, m_target, &error))
            setErrorString(error.localizedDescription());
        // The temporary report PDF is removed whether or not the join worked; nothing else deletes
        // it.
        QFile::remove(m_reportPDF);
    }

private:
    ReportAttachment m_attachment;
    QString m_reportPDF;
    QString m_target;
};

ReportOutput::Result resultOf(const SFPrintOperation &operation)
{
    ReportOutput::Result result;
    // Cancellation outranks both outcomes: a cancelled operation is never ok and carries no error,
    // and a failure without its own message gets the generic one.
    result.cancelled = operation.isCancelled();
    result.ok = !result.cancelled && operation.succeeded();
    if (!result.ok && !result.cancelled)
        result.error = operation.errorString().isEmpty() ? qv::localize(QStringLiteral("The report was not written."))
                                                         : operation.errorString();
    return result;
}

// Queues the report's PDF to a private temporary file and the joining after it.
void queueJoined(const std::shared_ptr<SFPrintDocument> &document, const ReportAttachment &attachment,
                 const QString &target, SFPrintOperation::CompletionHandler completion)
{
    const QString reportPDF = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    // This write is queued first, so on the document's serial queue the join runs after it; the
    // write gets no completion here, and only the join's outcome reaches the caller.
    document->writeToURL(QUrl::fromLocalFile(reportPDF));
    auto join = std::make_shared<AttachOperation>(attachment, reportPDF, target);
    join->setCompletionHandler(std::move(completion));
    document->addOperation(join);
}

} // namespace

void ReportOutput::save(const std::shared_ptr<SFPrintDocument> &document, const QString &target,
                        const std::optional<ReportAttachment> &attachment, Completion completion)
{
    // A null completion is allowed: the work still runs and its result is dropped.
    auto done = [completion](SFPrintOperation &operation) {
        if (completion)
            completion(resultOf(operation));
    };
    if (!attachment) {
        document->writeToURL(QUrl::fromLocalFile(target), done);
        return;
    }
    queueJoined(document, *attachment, target, done);
}

void ReportOutput::print(const std::shared_ptr<SFPrintDocument> &document,
                         const std::optional<ReportAttachment> &attachment, Completion completion)
{
    if (!attachment) {
        std::shared_ptr<SFPagewellPrintOperation> operation = document->printDocument();
        operation->setCompletionHandler([completion](SFPrintOperation &done) {
            if (completion)
                completion(resultOf(done));
        });
        return;
    }
    const QString target = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    // The captured path is the file the join wrote; it is removed after printing, or after a
    // failed or cancelled join.
    queueJoined(document, *attachment, target, [completion, target](SFPrintOperation &operation) {
        Result result = resultOf(operation);
        // printPDF's result replaces the join's, so a cancelled print dialog reports cancelled
        // rather than ok.
        if (result.ok)
            result = printPDF(target);
        QFile::remove(target);
        if (completion)
            completion(result);
    });
}

ReportOutput::Result ReportOutput::printPDF(const QString &path, bool showPanel)
{
    Result result;
    QVError error;
    const std::unique_ptr<PdfDocument> pdf = PdfDocument::openFile(path, &error);
    // An unreadable file reports the opener's error, and a file of zero pages gets its own
    // message.
    if (!pdf || pdf->pageCount() == 0) {
        result.error = pdf ? qv::localize(QStringLiteral("The report has no pages.")) : error.localizedDescription();
        return result;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(qv::localize(QStringLiteral("Ordalo Report")));
    printer.setFullPage(true);
    const QSizeF first = pdf->pageInfo(0).geometry().viewSize();
    // The orientation follows the first page alone, landscape when it is wider than tall; it is
    // set before the dialog, so the dialog opens with it.
    printer.setPageOrientation(first.width() > first.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (showPanel) {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) {
            result.cancelled = true;
            return result;
        }
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        result.error = qv::localize(QStringLiteral("The printer cannot be used."));
        return result;
    }
    // Pages are rendered at the printer's resolution but at most 300 dots per inch, which bounds
    // each page image on high-resolution printers.
    const double dpi = std::min(printer.resolution(), 300);
    // Pages are drawn as images: the printer gets what the PDF shows, whatever it holds.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (int i = 0; i < pdf->pageCount(); ++i) {
        // A page the printer cannot start ends the loop.
        if (i > 0 && !printer.newPage())
            break;
        QImage image = pdf->renderPage(i, dpi);
        if (image.isNull())
            continue;
        // Turned to the paper's orientation and scaled down to fit, never up.
        if ((image.width() > image.height()) != (paper.width() > paper.height()))
            image = image.transformed(QTransform().rotate(90));
        // Example: an 8-inch-wide page rendered at 300 dpi is 2400 pixels wide; on a 600 dpi
        // printer with 4800 pixels of paper width, fitting allows 2 and resolution over dpi gives
        // 2, so it prints 8 inches wide; the last bound keeps any page from growing past its own
        // size.
        const double scale =
            std::min({paper.width() / image.width(), paper.height() / image.height(), printer.resolution() / dpi});
        const QSizeF size(image.width() * scale, image.height() * scale);
        painter.drawImage(
            QRectF(QPointF((paper.width() - size.width()) / 2, (paper.height() - size.height()) / 2), size), image);
    }
    // ok comes from end(), so pages skipped for a null image do not fail the result.
    result.ok = painter.end();
    if (!result.ok)
        result.error = qv::localize(QStringLiteral("The pages could not be printed."));
    return result;
}
