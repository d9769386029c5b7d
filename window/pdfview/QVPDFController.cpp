/*
 * Shows the stored PDF of the document given by object ID in a QVPDFView and draws overlays over
 * the numbers and dates that recognition found on the visible pages. m_elements is kept
 * index-aligned with the overlay list handed to the view, so the view's overlay indices map back
 * to found elements for hover, click and the context menu. The menu's commands set gross, tax or
 * date from an element, copy the selected text into document fields, or start a PdfPageEdit.
 * Import, update and undo notifications make the controller compare the document's file path with
 * the one shown and reload only when it changed.
 */
#include "window/pdfview/QVPDFController.h"

#include "window/pdfview/PdfPageEdit.h"

#include "window/bank/QVInfoBank.h"

#include "values/ICUFormat.h"
#include "values/QVAmountTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Assert.h"
#include "kit/Color.h"
#include "kit/Date.h"
#include "kit/QVLocalize.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <utility>

QVPDFController::~QVPDFController()
{
    // The represented object must be cleared before destruction, which also removes the observers.
    QVAssertMsg(!m_documentID.isValid(), QStringLiteral("!!(representedObject == nil)"));
    removeObservers();
}

void QVPDFController::loadView()
{
    auto *view = new QVPDFView;
    connect(view, &QVPDFView::overlayEntered, this, [this](int index) {
        // value() answers null for an index outside m_elements, so a stale index emits nothing.
        m_currentElement = m_elements.value(index);
        if (m_currentElement)
            emit didMouseEnter(m_currentElement);
    });
    // The view enters and leaves one overlay at a time: the one left is the one entered last, also when the
    // overlays were rebuilt in between (their elements are new then).
    connect(view, &QVPDFView::overlayExited, this, [this](int) {
        // Exchanged, so a second exit, or the one setOverlays({}) causes, emits no second
        // didMouseExit.
        const QVFoundElementPtr element = std::exchange(m_currentElement, nullptr);
        if (element)
            emit didMouseExit(element);
    });
    connect(view, &QVPDFView::overlayClicked, this, [this](int index) {
        if (const QVFoundElementPtr element = m_elements.value(index))
            emit didClick(element);
    });
    connect(view, &QVPDFView::pointerInsideChanged, this, &QVPDFController::pointerInsideChanged);
    // Overlays of the single-page modes follow the page shown.
    connect(view, &QVPDFView::visiblePagesChanged, this, [this] {
        if (!pdfView()->isContinuous())
            render();
    });
    connect(view, &QVPDFView::documentLoaded, this, [this] {
        // Example: page 4 was shown and a page was removed, leaving 4 pages, so goToPage(3). Page
        // 0 needs no move. The value is reset so later loads start at the top, and the overlays
        // are rebuilt only now because render() needs a Ready view.
        if (m_keepPage > 0)
            pdfView()->goToPage(std::min(m_keepPage, pdfView()->pageCount() - 1));
        m_keepPage = -1;
        render();
    });
    connect(view, &QVPDFView::contextMenuRequested, this, &QVPDFController::showContextMenu);
    setView(view);
}

QVPDFView *QVPDFController::pdfView()
{
    // Valid because loadView() installs a QVPDFView.
    return static_cast<QVPDFView *>(view());
}

DocumentEntity *QVPDFController::document() const
{
    QVOrdaloLibrary *lib = library();
    // Null when no document is represented, the library or its context is gone, or the object is
    // not a DocumentEntity.
    if (!m_documentID.isValid() || !lib || !lib->moc())
        return nullptr;
    return dynamic_cast<DocumentEntity *>(lib->moc()->existingObject(m_documentID));
}

void QVPDFController::setRepresentedObject(const QVariant &object)
{
    const QVManagedObjectID id = object.value<QVManagedObjectID>();
    // The old document's observers go before the ID changes.
    if (m_documentID.isValid())
        removeObservers();
    QVViewController::setRepresentedObject(!id.isValid() ? QVariant() : object);
    // Set before reloadIfMoved(), because document() reads it.
    m_documentID = id;
    if (!id.isValid()) {
        setPdfFilePath(QString());
        return;
    }
    addObservers();
    reloadIfMoved();
}

void QVPDFController::addObservers()
{
    // Keeps a second addObservers() from registering the handlers twice.
    if (m_observing)
        return;
    m_observing = true;
    QVNotificationCenter &center = QVNotificationCenter::defaultCenter();
    // A replaced file (an import into this document) has a new location: the preview loads it.
    center.addObserver(this, NOTIFICATION_didImportItem, [this](const QVNotification &) { reloadIfMoved(); });
    center.addObserver(this, NOTIFICATION_shouldUpdatePDFView, [this](const QVNotification &) {
        reloadIfMoved();
        render();
    });
    // Undo and Redo of a page edit point the document at its previous file and found values again.
    center.addObserver(this, NOTIFICATION_didUndoChangeNotification, [this](const QVNotification &) {
        reloadIfMoved();
        render();
    });
}

void QVPDFController::removeObservers()
{
    if (!m_observing)
        return;
    m_observing = false;
    QVNotificationCenter::defaultCenter().removeObserver(this);
}

void QVPDFController::reloadIfMoved()
{
    const DocumentEntity *doc = document();
    // A missing document yields an empty path, which clears the view.
    setPdfFilePath(doc ? DocumentFiles::pdfFilePath(*doc) : QString());
}

void QVPDFController::setPdfFilePath(const QString &path)
{
    // The same file for the same document: nothing to load again.
    if (path == m_pdfFilePath && m_shownDocumentID == m_documentID)
        return;
    // A new file of the same document (a page edit, its Undo, an import into it) opens where the user was.
    const bool sameDocument = m_shownDocumentID == m_documentID && !m_pdfFilePath.isEmpty() && !path.isEmpty();
    // The current page is read before the view is reset, and only when an earlier file of this
    // document was shown.
    m_keepPage = sameDocument ? pdfView()->currentPage() : -1;
    m_shownDocumentID = m_documentID;
    const bool hasDocument = m_documentID.isValid();
    m_pdfFilePath = path;
    // Cleared together with the overlays to keep both lists aligned.
    m_elements.clear();
    QVPDFView *view = pdfView();
    // The overlay left reports its exit (and clears the current element).
    view->setOverlays({});
    if (path.isEmpty()) {
        // The "No PDF document" placeholder appears only when a document is represented; with none
        // the view stays blank.
        view->setDocumentFile(QString(), hasDocument ? qv::localize(QStringLiteral("No PDF document")) : QString());
        return;
    }
    const DocumentEntity *doc = document();
    const StoredFile::Place place = doc ? DocumentFiles::pdfPlace(*doc) : StoredFile::Place();
    // A stored place is preferred and is read through the library's file store; the plain path is
    // used only when the document has no place.
    if (place.isEmpty())
        view->setDocumentFile(path);
    else
        view->setStoredFile(place);
    QVOrdaloLibrary *lib = library();
    // The highlight shows the search text as it was when the document was shown.
    view->setSearchString(lib ? lib->searchString() : QString());
}

void QVPDFController::render()
{
    QVPDFView *view = pdfView();
    DocumentEntity *doc = document();
    QList<PdfOverlayItem> items;
    QList<QVFoundElementPtr> elements;
    // Both lists are set in one step on every path, so an early return also clears stale overlays.
    const auto finish = [&] {
        m_elements = elements;
        view->setOverlays(items);
    };
    if (!doc || view->state() != QVPDFView::State::Ready) {
        finish();
        return;
    }
    const QVariantMap recognition = DocumentInfo::infoObjectForKey(*doc, QStringLiteral("info")).toMap();
    if (recognition.isEmpty()) {
        finish();
        return;
    }
    const int pageCount = view->pageCount();
    const auto onShownPage = [&](const QVFoundElementPtr &element) {
        // Also filters out found elements whose page lies outside the current document, for
        // example after pages were removed.
        return element && element->page >= 0 && element->page < pageCount && view->isPageVisible(element->page);
    };

    QList<QVDecimal> taxes;
    // Any of the document's tax amounts, total or per line, marks a found number equal to it as
    // tax.
    if (const auto tax = doc->tax())
        taxes.append(*tax);
    for (const TaxValueEntity *line : doc->taxValues())
        if (const auto amount = line->amount())
            taxes.append(*amount);
    const std::optional<QVDecimal> gross = doc->gross();
    // A document without gross gives 0, which marks no number as gross.
    const qint64 grossCents = gross ? gross->amountIntegerValue() : 0;
    const bool taxMode = isTaxMode();
    // The keys of the pick-up, named as this keyboard has them.
    const QString amountTip = taxMode ? qv::localize(QStringLiteral("Click to set the tax to '%@'; Shift+click or "
                                                                    "Ctrl+click adds it to the tax"))
                                      : qv::localize(QStringLiteral("Click to set the gross to '%@'; Alt+click sets "
                                                                    "the tax, Alt+Shift+click adds it to the tax"));
    const QString dateTip = qv::localize(QStringLiteral("Click to set date '%@'"));

    for (const QVariant &value : recognition.value(QStringLiteral("numbers")).toList()) {
        const auto number = std::dynamic_pointer_cast<QVFoundNumber>(qv::foundElement(value));
        if (!number || !onShownPage(number))
            continue;
        const QVDecimal decimal = number->decimalNumber();
        const bool isGross = grossCents != 0 && number->integerValue() == grossCents;
        const bool isTax = taxes.contains(decimal);
        PdfOverlayItem item;
        item.page = number->page;
        item.box = number->bbox;
        item.color = isGross ? qv::amountColor() : (isTax || taxMode) ? qv::taxColor() : qv::amountColor();
        item.active = isGross || isTax;
        const QString text =
            QVValueTransformer::shared<QVAmountTransformer>().transformedValue(QVariant::fromValue(decimal)).toString();
        item.toolTip = QString(amountTip).replace(QStringLiteral("%@"), text);
        items.append(item);
        elements.append(number);
    }
    const QDateTime documentDay = doc->date().isValid() ? qv::dayStart(doc->date()) : QDateTime();
    for (const QVariant &value : recognition.value(QStringLiteral("dates")).toList()) {
        const auto date = std::dynamic_pointer_cast<QVFoundDate>(qv::foundElement(value));
        if (!date || !onShownPage(date))
            continue;
        PdfOverlayItem item;
        item.page = date->page;
        item.box = date->bbox;
        item.color = qv::dateColor();
        // Compared by the start of the day, so a different time of the same day still counts as
        // the document's date.
        item.active = documentDay.isValid() && date->date.isValid() && qv::dayStart(date->date) == documentDay;
        const QString text =
            QVValueTransformer::shared<QVShortDateTransformer>().transformedValue(date->date).toString();
        item.toolTip = QString(dateTip).replace(QStringLiteral("%@"), text);
        items.append(item);
        elements.append(date);
    }
    finish();
}

// The context menu and its commands.

void QVPDFController::showContextMenu(const QPoint &globalPos, int page)
{
    // exec() blocks until the menu closes; the unique_ptr then deletes it.
    std::unique_ptr<QMenu> menu(menuForPage(page));
    menu->exec(globalPos);
}

QMenu *QVPDFController::menuForPage(int page)
{
    Q_UNUSED(page);
    QVPDFView *view = pdfView();
    auto *menu = new QMenu(view);
    DocumentEntity *doc = document();
    // Snapshot: the commands run after the menu closes, when the pointer may have left the overlay
    // and cleared m_currentElement.
    m_menuElement = m_currentElement;
    const bool onOverlay = m_menuElement != nullptr;
    if (onOverlay && doc) {
        if (std::dynamic_pointer_cast<QVFoundNumber>(m_menuElement)) {
            menu->addAction(qv::localized("Set Amount"), this, &QVPDFController::doSetAmount)
                ->setObjectName(QStringLiteral("doSetAmount"));
            const QVOrdaloLibrary *lib = library();
            for (const QVDecimal &rate :
                 lib && lib->settings() ? lib->settings()->taxRatesForAnalyze() : QList<QVDecimal>()) {
                // Example: rate 19 turns "Set Tax as %@%%" into "Set Tax as 19%".
                QAction *item = menu->addAction(qv::localized("Set Tax as %@%%")
                                                    .replace(QStringLiteral("%@"), ICUFormat::formatNumber(rate))
                                                    .replace(QStringLiteral("%%"), QStringLiteral("%")),
                                                this, [this, rate] { doSetTax(rate); });
                item->setObjectName(QStringLiteral("doSetTax"));
            }
        } else if (std::dynamic_pointer_cast<QVFoundDate>(m_menuElement)) {
            menu->addAction(qv::localized("Set Date"), this, &QVPDFController::doSetDate)
                ->setObjectName(QStringLiteral("doSetDate"));
        }
    }
    if (onOverlay)
        menu->addSeparator();
    const bool selected = !view->isCurrentSelectionEmpty();
    const auto add = [&](const char *title, void (QVPDFController::*command)(), const QString &name, bool enabled) {
        QAction *item = menu->addAction(qv::localized(title), this, command);
        item->setObjectName(name);
        // Every selection command is disabled while no document is represented.
        item->setEnabled(enabled && doc);
        return item;
    };
    add("Set selection as contact", &QVPDFController::doCreateProvider, QStringLiteral("doCreateProvider"), selected);
    add("Set selection as reference", &QVPDFController::doCreateReference, QStringLiteral("doCreateReference"),
        selected);
    add("Set selection as title", &QVPDFController::doCreateTitle, QStringLiteral("doCreateTitle"), selected);
    add("Add selection to note", &QVPDFController::doCreateNote, QStringLiteral("doCreateNote"), selected);
    // Offered only while a bank pane is there to take the purpose.
    if (doc && doc->hasBankPaymentData() && selected && QVInfoBank::isReceivingPayments())
        add("Payment with purpose", &QVPDFController::doCreatePayment, QStringLiteral("doCreatePayment"), true);
    menu->addSeparator();
    QMenu *pages = menu->addMenu(qv::localized("PDF Document"));
    pages->setObjectName(QStringLiteral("pdfDocumentMenu"));
    // Page edits need a loaded PDF and no edit underway; startEdit checks the latter again.
    const bool hasPdf = doc && view->state() == QVPDFView::State::Ready && !m_editing;
    const auto addPage = [&](const char *title, void (QVPDFController::*command)(), const QString &name, bool enabled) {
        QAction *item = pages->addAction(qv::localized(title), this, command);
        item->setObjectName(name);
        item->setEnabled(enabled);
    };
    addPage("Rotate page to the left", &QVPDFController::doPDFPageRotateLeft, QStringLiteral("doPDFPageRotateLeft"),
            hasPdf);
    addPage("Rotate page to the right", &QVPDFController::doPDFPageRotateRight, QStringLiteral("doPDFPageRotateRight"),
            hasPdf);
    // The last page cannot go.
    addPage("Remove page", &QVPDFController::doPDFPageRemove, QStringLiteral("doPDFPageRemove"),
            hasPdf && view->pageCount() > 1);
    pages->addSeparator();
    addPage("Append PDF document…", &QVPDFController::doPDFAppend, QStringLiteral("doPDFAppend"), hasPdf);
    // Needs only a stored file, not a Ready view, so a file that fails to load can still be
    // removed.
    addPage("Remove PDF document", &QVPDFController::doPDFRemove, QStringLiteral("doPDFRemove"),
            doc && doc->documentFile() && !m_editing);
    menu->addSeparator();
    // The view's own items: copy, zoom and the display modes.
    QAction *copy = menu->addAction(qv::localized("Copy"), view, [view] { view->copySelection(); });
    copy->setEnabled(selected);
    menu->addSeparator();
    QAction *automatic =
        menu->addAction(qv::localized("Automatically Resize"), view, [view] { view->setAutoScales(true); });
    automatic->setCheckable(true);
    automatic->setChecked(view->autoScales());
    menu->addAction(qv::localized("Zoom In"), view, &QVPDFView::zoomIn);
    menu->addAction(qv::localized("Zoom Out"), view, &QVPDFView::zoomOut);
    menu->addSeparator();
    // One of the four, so the menu marks them as choices of one (radio marks), not as separate switches.
    auto *group = new QActionGroup(menu);
    // Marked for translation here and localized when the item is made.
    const char *modes[] = {QT_TRID_NOOP("Single Page"), QT_TRID_NOOP("Single Page Continuous"),
                           QT_TRID_NOOP("Two Pages"), QT_TRID_NOOP("Two Pages Continuous")};
    for (int mode = 0; mode < 4; ++mode) {
        // The array index is the display mode number that setDisplayMode and displayMode use.
        QAction *item = menu->addAction(qv::localized(modes[mode]), view, [view, mode] { view->setDisplayMode(mode); });
        item->setCheckable(true);
        item->setChecked(view->displayMode() == mode);
        group->addAction(item);
    }
    return menu;
}

void QVPDFController::doSetAmount()
{
    DocumentEntity *doc = document();
    const auto number = std::dynamic_pointer_cast<QVFoundNumber>(m_menuElement);
    if (!doc || !number)
        return;
    doc->setGross(number->decimalNumber());
    // Unlike the selection commands, the picked value is saved at once.
    qv::saveAndHandleError(*doc->managedObjectContext());
}

void QVPDFController::doSetTax(const std::optional<QVDecimal> &rate)
{
    DocumentEntity *doc = document();
    const auto number = std::dynamic_pointer_cast<QVFoundNumber>(m_menuElement);
    if (!doc || !number)
        return;
    // Without a rate the number becomes the tax total; with one it becomes the tax of that rate.
    if (rate)
        doc->setTaxForRate(number->decimalNumber(), rate);
    else
        doc->setTax(number->decimalNumber());
    qv::saveAndHandleError(*doc->managedObjectContext());
}

void QVPDFController::doSetDate()
{
    DocumentEntity *doc = document();
    const auto date = std::dynamic_pointer_cast<QVFoundDate>(m_menuElement);
    // A date element without a valid date changes nothing.
    if (!doc || !date || !date->date.isValid())
        return;
    doc->setDayDate(date->date);
    qv::saveAndHandleError(*doc->managedObjectContext());
}

// The selection commands change the document and leave the save to the library's next one.
void QVPDFController::doCreateProvider()
{
    DocumentEntity *doc = document();
    const QString text = pdfView()->normalizedSelectionString();
    if (doc && !text.isEmpty())
        DocumentAssignment::setSenderWithTitle(*doc, text);
}

void QVPDFController::doCreateReference()
{
    DocumentEntity *doc = document();
    const QString text = pdfView()->normalizedSelectionString();
    if (doc && !text.isEmpty())
        doc->setName(text);
}

void QVPDFController::doCreateTitle()
{
    DocumentEntity *doc = document();
    const QString text = pdfView()->normalizedSelectionString();
    if (doc && !text.isEmpty())
        doc->setTitle(text);
}

void QVPDFController::doCreateIBAN()
{
    DocumentEntity *doc = document();
    const QString text = pdfView()->normalizedSelectionString();
    if (doc && !text.isEmpty())
        doc->setIban(text);
}

void QVPDFController::doCreateNote()
{
    DocumentEntity *doc = document();
    const QString text = pdfView()->normalizedSelectionString();
    if (doc && !text.isEmpty())
        doc->setNotes(doc->notes() + text);
}

void QVPDFController::doCreatePayment()
{
    DocumentEntity *doc = document();
    const QString text = pdfView()->normalizedSelectionString();
    // The menu's conditions are checked again, since the bank pane or the document may have
    // changed before this runs.
    if (doc && doc->hasBankPaymentData() && !text.isEmpty() && QVInfoBank::isReceivingPayments())
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldPerformPayment, text);
}

void QVPDFController::startEdit(int kind, int page, const QString &appendPath)
{
    DocumentEntity *doc = document();
    if (!doc || m_editing)
        return;
    QString error;
    // The int is cast back to PdfPageEdit::Kind. A refusal to start is reported through
    // editFinished alone, without an alert.
    PdfPageEdit *edit = PdfPageEdit::start(*doc, {PdfPageEdit::Kind(kind), page, appendPath}, &error);
    if (!edit) {
        emit editFinished(false, error);
        return;
    }
    // Blocks any further edit until `finished`; the edit deletes itself after sending it.
    m_editing = true;
    connect(edit, &PdfPageEdit::finished, this, [this](bool ok, const QString &reason) {
        m_editing = false;
        if (ok) {
            // Picks up the new stored file; setPdfFilePath keeps the page the user was on.
            reloadIfMoved();
        } else {
            LibraryPresenter::Alert alert = LibraryPresenter::alertWithError(QVError::make(QVError::Ordinary, reason));
            alert.message = qv::localized("The page could not be changed.");
            alert.informativeText = reason;
            alert.window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
            // The answer is not needed: the alert only informs.
            LibraryPresenter::askAsSheet(alert, [](const QString &) {});
        }
        emit editFinished(ok, reason);
    });
}

void QVPDFController::doPDFPageRotateLeft()
{
    // The edit applies to the page the view currently shows.
    startEdit(int(PdfPageEdit::Kind::RotateLeft), pdfView()->currentPageIndex());
}

void QVPDFController::doPDFPageRotateRight()
{
    startEdit(int(PdfPageEdit::Kind::RotateRight), pdfView()->currentPageIndex());
}

void QVPDFController::doPDFPageRemove()
{
    // The last page cannot be removed.
    if (pdfView()->pageCount() > 1)
        startEdit(int(PdfPageEdit::Kind::RemovePage), pdfView()->currentPageIndex());
}

void QVPDFController::doPDFAppend()
{
    // Window-modal and not blocking: the dialog deletes itself on close and hands the chosen path
    // to appendFile.
    auto *dialog = new QFileDialog(view()->window(), qv::localized("Append PDF document…"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(
        qv::localized("PDF documents and images (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif *.webp)"));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &QVPDFController::appendFile);
    dialog->open();
}

void QVPDFController::appendFile(const QString &path)
{
    if (!path.isEmpty())
        startEdit(int(PdfPageEdit::Kind::Append), 0, path);
}

void QVPDFController::doPDFRemove()
{
    DocumentEntity *doc = document();
    if (!doc || m_editing)
        return;
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Warning;
    alert.message = qv::localized("Remove the PDF document?");
    alert.informativeText = qv::localized("The document stays in the library without its file and without the values "
                                          "found in it.");
    alert.buttons = {qv::localized("Remove"), qv::localized("Cancel")};
    alert.window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
    // Captured because the answer arrives later: the callback acts only if the controller still
    // exists, Remove was pressed and the same document is still represented.
    const QVManagedObjectID id = m_documentID;
    QPointer<QVPDFController> self(this);
    LibraryPresenter::askAsSheet(alert, [self, id](const QString &answer) {
        if (!self || answer != qv::localized("Remove") || !(self->m_documentID == id))
            return;
        DocumentEntity *target = self->document();
        if (!target)
            return;
        // The file, the original and the found values all go together, so no overlay refers to a
        // file that is gone.
        target->setToOne(QStringLiteral("documentFile"), nullptr);
        target->setToOne(QStringLiteral("originalFile"), nullptr);
        DocumentInfo::setInfoObject(*target, std::nullopt);
        // The empty path now shows the "No PDF document" placeholder.
        self->reloadIfMoved();
    });
}
