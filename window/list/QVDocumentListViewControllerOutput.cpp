// The list's ways out: printing, sharing, export and report of the documents it shows or has selected, or of the row
// whose context menu is open.
#include "window/list/QVDocumentListViewController.h"

#include "app/MainMenu.h"

#include "window/list/DocumentListCommands.h"

#include "export/service/ExportPdfFiles.h"
#include "export/service/ExportSettings.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/LibraryPresenter.h"
#include "model/LibraryServices.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/pdf/PdfComposer.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/share/QVSharingService.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

#include <algorithm>

// Prints, mails, shares, exports and reports the documents the list acts on. Printing runs doPrint
// → printDocuments → printPDF: a single unformatted document prints from a private copy of its
// stored file, anything else from a PDF the export writes, and printPDF either writes the
// printer's PDF file or spools a file to lp. Mail and the share menu's service items hand private
// copies of stored files to performService, which finds the service by identifier and tells the
// user on the window when it cannot run. Export and report go through runOutput. outputDocuments
// and outputScope read m_contextMenuDocs: while a row's menu is open they take its documents, else
// the array controller's current documents.
bool QVDocumentListViewController::printDocuments(const QList<DocumentEntity *> &documents, bool formatted,
                                                  QPrinter &printer)
{
    if (documents.isEmpty())
        return false;
    QString path;
    bool temporary = false;
    // Only one document printed unformatted uses its stored file; two documents, or a formatted
    // print, need a PDF written by the export.
    if (!formatted && documents.size() == 1) {
        // A private copy read through the package's folder: the printing reads it more than once.
        path = DocumentFiles::openFile(*documents.first()).privateCopy();
        // Only a copy that was made is removed afterwards; an empty path means nothing prints.
        temporary = !path.isEmpty();
        printer.setDocName(DocumentFiles::promisedFileNameTorso(*documents.first()));
    } else {
        QVOrdaloLibrary *lib = library();
        if (!lib || !lib->settings())
            return false;
        // An empty path means the export wrote nothing, and printing returns false below.
        path = ExportPdfFiles(ExportSettings::fromLibrarySettings(*lib->settings()))
                   .exportPDFForPositions(documents, QString(), formatted);
        temporary = !path.isEmpty();
        printer.setDocName(QStringLiteral("Ordalo"));
    }
    // printPDF has written its own file, the printer's output or a spooled copy, before it
    // returns, so the source can be removed right after. The event is tracked whether printing
    // worked or not.
    const bool printed = !path.isEmpty() && printPDF(path, printer);
    DocumentListCommands::trackEvent(QStringLiteral("action_print"));
    // The temporary PDF goes.
    if (temporary)
        QFile::remove(path);
    return printed;
}

bool QVDocumentListViewController::printPDF(const QString &path, QPrinter &printer)
{
    // A PDF that does not open or has no pages prints nothing.
    auto pdf = PdfDocument::openFile(path);
    if (!pdf || pdf->pageCount() < 1)
        return false;
    // The pages stay vectors: each is laid onto a sheet of the printer's paper, scaled down to fit (never up),
    // the sheet turned to match the page, and the result goes to the printer as a PDF.
    const QSizeF portrait = printer.pageLayout().pageSize().size(QPageSize::Point);
    // Margins are in points, the same unit as the page size, so the frame below is computed in one
    // unit.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Point);
    PdfComposer composer;
    const int source = composer.addSource(path);
    // A negative source index means the composer could not take the file.
    if (source < 0)
        return false;
    for (int page = 0; page < pdf->pageCount(); ++page) {
        const QSizeF shown = pdf->shownPageSize(page);
        // A page wider than tall is landscape. For example, an 800×600 page on A4 paper (595×842)
        // gets a sheet of 842×595.
        const bool landscape = shown.width() > shown.height();
        const QSizeF paper = landscape ? portrait.transposed() : portrait;
        // Turning the sheet moves each margin with its side: left takes the old top, top the old
        // left, right the old bottom, bottom the old right.
        const QMarginsF edge =
            landscape ? QMarginsF(margins.top(), margins.left(), margins.bottom(), margins.right()) : margins;
        PdfComposer::Page sheet;
        sheet.paper = paper;
        sheet.source = source;
        sheet.sourcePage = page;
        // PDF space: the origin is the bottom left corner.
        sheet.frame = QRectF(edge.left(), edge.bottom(), paper.width() - edge.left() - edge.right(),
                             paper.height() - edge.top() - edge.bottom());
        // For example, portrait A4 with 36-point margins gives the frame (36, 36, 523, 770).
        composer.addPage(sheet);
    }
    composer.setInfo(printer.docName(), QStringLiteral(ORDALO_PRODUCT_NAME));
    // Printing to a named PDF file writes the composed PDF there, with no spooling and no lp.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return composer.write(printer.outputFileName());
    // A printer of the desktop's print system takes the PDF as it is.
    const QString spooled = QDir(qv::qvNewEmptyTempFolder()).filePath(QStringLiteral("print.pdf"));
    if (!composer.write(spooled))
        return false;
    // lp takes the title (-t) and the copies (-n, at least 1). -d is given only when a printer is
    // named, else lp uses its default. "--" ends the options, so the path is never read as one.
    QStringList arguments{QStringLiteral("-t"), printer.docName(), QStringLiteral("-n"),
                          QString::number(std::max(1, printer.copyCount()))};
    if (!printer.printerName().isEmpty())
        arguments << QStringLiteral("-d") << printer.printerName();
    arguments << QStringLiteral("--") << spooled;
    // The process has no parent and deletes itself in whichever handler ends it; both handlers
    // remove the spooled file.
    auto *process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, [process, spooled](int code, QProcess::ExitStatus) {
        if (code != 0)
            QVLogWarn(QStringLiteral("Printing: lp ended with %1: %2")
                          .arg(code)
                          .arg(QString::fromLocal8Bit(process->readAllStandardError()).trimmed()));
        QFile::remove(spooled);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, spooled](QProcess::ProcessError error) {
        // finished is not emitted when lp fails to start, so only that error is handled here.
        // Other errors are left to finished.
        if (error != QProcess::FailedToStart)
            return;
        QVLogWarn(QStringLiteral("Printing: lp could not be started"));
        QFile::remove(spooled);
        process->deleteLater();
    });
    process->start(QStringLiteral("lp"), arguments);
    // True means the job went to lp, not that it printed.
    return true;
}

void QVDocumentListViewController::doPrint(bool formatted)
{
    m_arrayController->showSelectedViewController();
    const QList<DocumentEntity *> documents = outputDocuments();
    if (documents.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Cancelling the dialog prints nothing. The result of printDocuments is dropped.
    QPrintDialog dialog(&printer, m_tableView ? m_tableView->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printDocuments(documents, formatted, printer);
}

namespace {
// Where the stored files are: enough to ask which services take them.
QList<QUrl> storedFileURLs(const QList<DocumentEntity *> &documents)
{
    QList<QUrl> urls;
    // Documents without a stored file add no URL.
    for (const DocumentEntity *document : documents)
        if (const QString path = DocumentFiles::filePath(*document); !path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
    return urls;
}

// What a service is handed: private copies of the stored files, read through the package's folder.
QList<QUrl> handedOutURLs(const QList<DocumentEntity *> &documents)
{
    QList<QUrl> urls;
    for (const DocumentEntity *document : documents) {
        // Documents without a stored file are skipped quietly. Those whose copy fails are logged
        // with their uid and reason and left out, so the list may be shorter than the documents.
        if (DocumentFiles::filePath(*document).isEmpty())
            continue;
        QString why;
        const QUrl copy = DocumentListCommands::urlToHandOut(*document, DocumentListCommands::FileKind::Stored, &why);
        if (copy.isValid())
            urls.append(copy);
        else
            QVLogWarn(QStringLiteral("Not handed out: %1 (%2)").arg(document->uid(), why));
    }
    return urls;
}

// Hands the stored files to the service. When it cannot take them (no mail program set up, where xdg-email only says
// "no method available" on the standard error) the user is told on the window, as Show in Folder tells.
void performService(const QString &identifier, const QList<QUrl> &urls, QObject *context, QWidget *window)
{
    // A QPointer, so a window closed before the service reports becomes a null alert window rather
    // than a dangling one.
    QPointer<QWidget> sheetOn(window);
    const auto tell = [sheetOn](const QString &problem) {
        // An empty problem shows nothing.
        if (problem.isEmpty())
            return;
        QVLogWarn(QStringLiteral("Sharing did not start: %1").arg(problem));
        LibraryPresenter::Alert alert;
        alert.style = LibraryPresenter::Style::Informational;
        alert.message = qv::localize(QStringLiteral("The documents could not be sent by e-mail"));
        alert.informativeText = problem;
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        alert.window = sheetOn.data();
        // The alert's answer is ignored.
        LibraryPresenter::askAsSheet(alert, [](const QString &) {});
    };
    // The service is looked up among those offered for these very URLs. An unknown identifier, or
    // none offered, ends in the message below.
    for (const QVSharingService &service : QVSharingService::sharingServicesForItems(urls))
        if (service.identifier == identifier) {
            service.performWithItems(urls, context, tell);
            return;
        }
    // With no URLs, no service is offered, so the message says no document has a stored file.
    tell(urls.isEmpty() ? qv::localize(QStringLiteral("None of the documents has a stored file."))
                        : qv::localize(QStringLiteral("No mail program is set up.")));
}
} // namespace

void QVDocumentListViewController::doSendByMail()
{
    // Mail takes outputDocuments (the row menu's documents first), while the share items take the
    // current documents.
    performService(QString::fromLatin1(QVSharingService::kMail), handedOutURLs(outputDocuments()), this,
                   viewIfLoaded() ? viewIfLoaded()->window() : nullptr);
}

void QVDocumentListViewController::doShare(QObject *sender)
{
    const QList<DocumentEntity *> documents = m_arrayController->currentDocuments();
    if (documents.isEmpty())
        return;
    // The menu is rebuilt on each call; replacing the pointer deletes the previous menu.
    m_shareMenu = std::make_unique<QMenu>();
    m_shareMenu->setObjectName(QStringLiteral("shareMenu"));
    auto add = [this](const QString &title, const char *name, std::function<void()> run) {
        QAction *item = m_shareMenu->addAction(title);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, std::move(run));
        return item;
    };
    add(qv::localize(QStringLiteral("Export…")), "doExport", [this] { doExport(); });
    add(qv::localize(QStringLiteral("Report…")), "doReport", [this] { doReport(); });
    m_shareMenu->addSeparator();
    add(qv::localize(QStringLiteral("Print Documents…")), "doPrintDocuments", [this] { doPrint(false); });
    add(qv::localize(QStringLiteral("Print Documents Formatted…")), "doPrintFormatted", [this] { doPrint(true); });
    m_shareMenu->addSeparator();
    // The services offered for the first stored file; the program's own share program is no way out.
    const QList<QUrl> files = storedFileURLs(documents);
    const QList<QVSharingService> services =
        files.isEmpty() ? QList<QVSharingService>() : QVSharingService::sharingServicesForItems(files.mid(0, 1));
    for (const QVSharingService &service : services) {
        // Entries titled as the program itself are left out.
        if (service.title == QLatin1String("Ordalo") || service.title == QLatin1String("Ordalo Debug"))
            continue;
        QAction *item = m_shareMenu->addAction(service.image, service.menuItemTitle);
        item->setObjectName(QStringLiteral("doPerformSharedItem"));
        item->setProperty("service", service.identifier);
        // The item is passed as the sender: its "service" property carries the identifier to
        // doPerformSharedItem.
        connect(item, &QAction::triggered, this, [this, item] { doPerformSharedItem(item); });
    }
    MainMenu::addMnemonics(m_shareMenu.get());
    auto *anchor = qobject_cast<QWidget *>(sender);
    QWidget *window = anchor ? anchor->window() : (m_tableView ? m_tableView->window() : nullptr);
    // The menu opens 6 pixels below the anchor's bottom edge. With no anchor, it opens 6 pixels
    // below the top left of the table's window, and with neither, near the screen origin.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + 6))
                             : (window ? window->mapToGlobal(QPoint(0, 6)) : QPoint(0, 6));
    m_shareMenu->popup(at);
}

void QVDocumentListViewController::doPerformSharedItem(QObject *sender)
{
    // No sender, or no "service" property on it, does nothing.
    const QString identifier = sender ? sender->property("service").toString() : QString();
    if (identifier.isEmpty())
        return;
    performService(identifier, handedOutURLs(m_arrayController->currentDocuments()), this,
                   viewIfLoaded() ? viewIfLoaded()->window() : nullptr);
}

void QVDocumentListViewController::doExport()
{
    // Export takes at least one document; report takes two.
    runOutput(LibraryServices::Role::Export, 1);
}

void QVDocumentListViewController::runOutput(LibraryServices::Role role, qsizetype least)
{
    QVOrdaloLibrary *lib = library();
    if (!lib)
        return;
    m_arrayController->showSelectedViewController();
    const QList<DocumentEntity *> documents = outputDocuments();
    // Fewer documents than the output takes: the library's own command, which runs on the whole library. A row's
    // menu acts on its row, however few.
    if (documents.size() < (fromRowMenu() ? 1 : least)) {
        if (role == LibraryServices::Role::Export)
            lib->doExport();
        else
            lib->doReport();
    } else if (auto *service = qobject_cast<LibraryOutputService *>(lib->service(role))) {
        service->runForPositions(documents, outputScope());
    }
}

QList<DocumentEntity *> QVDocumentListViewController::outputDocuments() const
{
    return fromRowMenu() ? selectedDocs() : m_arrayController->currentDocuments();
}

LibraryOutputService::Scope QVDocumentListViewController::outputScope() const
{
    // Row scope applies only when the menu's documents differ from the selection, compared as
    // lists in order. For example, with A and B selected, a right click on C gives {C} ≠ {A, B},
    // so the scope is Row.
    if (fromRowMenu() && *m_contextMenuDocs != m_arrayController->selectedIDs())
        return LibraryOutputService::Scope::Row;
    // With nothing selected, the output covers the whole list.
    return m_arrayController->selectionIndexes().isEmpty() ? LibraryOutputService::Scope::List
                                                           : LibraryOutputService::Scope::Selection;
}

void QVDocumentListViewController::doReport()
{
    runOutput(LibraryServices::Role::Report, 2);
}
