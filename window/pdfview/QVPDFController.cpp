#include "window/pdfview/QVPDFController.h"

#include "window/values/QVValueTransformer.h"

#include "model/DocumentEntity.h"
#include "model/QVDocumentFiles.h"
#include "model/QVDocumentInfo.h"
#include "model/QVOrdaloLibrary.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVAssert.h"
#include "kit/QVColor.h"
#include "kit/QVDate.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>

QVPDFController::~QVPDFController()
{
    QVAssertMsg(!m_documentID.isValid(), QStringLiteral("!!(representedObject == nil)"));
    removeObservers();
}

void QVPDFController::loadView()
{
    auto *view = new QVPDFView;
    connect(view, &QVPDFView::overlayEntered, this, [this](int index) {
        m_currentElement = m_elements.value(index);
        if (m_currentElement)
            emit didMouseEnter(m_currentElement);
    });
    connect(view, &QVPDFView::overlayExited, this, [this](int index) {
        const QVFoundElementPtr element = m_elements.value(index);
        if (element == m_currentElement)
            m_currentElement.reset();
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
    connect(view, &QVPDFView::documentLoaded, this, &QVPDFController::render);
    setView(view);
}

QVPDFView *QVPDFController::pdfView()
{
    return static_cast<QVPDFView *>(view());
}

DocumentEntity *QVPDFController::document() const
{
    QVOrdaloLibrary *lib = library();
    if (!m_documentID.isValid() || !lib || !lib->moc())
        return nullptr;
    return dynamic_cast<DocumentEntity *>(lib->moc()->existingObject(m_documentID));
}

void QVPDFController::setRepresentedObject(const QVariant &object)
{
    const QVManagedObjectID id = object.value<QVManagedObjectID>();
    if (m_documentID.isValid())
        removeObservers();
    QVViewController::setRepresentedObject(!id.isValid() ? QVariant() : object);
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
    setPdfFilePath(doc ? QVDocumentFiles::pdfFilePath(*doc) : QString());
}

void QVPDFController::setPdfFilePath(const QString &path)
{
    // The same file for the same document: nothing to load again.
    if (path == m_pdfFilePath && m_shownDocumentID == m_documentID)
        return;
    m_shownDocumentID = m_documentID;
    const bool hasDocument = m_documentID.isValid();
    m_pdfFilePath = path;
    m_elements.clear();
    m_currentElement.reset();
    QVPDFView *view = pdfView();
    view->setOverlays({});
    if (path.isEmpty()) {
        view->setDocumentFile(QString(), hasDocument ? qv::localize(QStringLiteral("No PDF document")) : QString());
        return;
    }
    view->setDocumentFile(path);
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
    const auto finish = [&] {
        m_elements = elements;
        if (m_currentElement && !m_elements.contains(m_currentElement))
            m_currentElement.reset();
        view->setOverlays(items);
    };
    if (!doc || view->state() != QVPDFView::State::Ready) {
        finish();
        return;
    }
    const QVariantMap recognition = QVDocumentInfo::infoObjectForKey(*doc, QStringLiteral("info")).toMap();
    if (recognition.isEmpty()) {
        finish();
        return;
    }
    const int pageCount = view->pageCount();
    const auto onShownPage = [&](const QVFoundElementPtr &element) {
        return element && element->page >= 0 && element->page < pageCount && view->isPageVisible(element->page);
    };

    QList<QVDecimal> taxes;
    if (const auto tax = doc->tax())
        taxes.append(*tax);
    for (const TaxValueEntity *line : doc->taxValues())
        if (const auto amount = line->amount())
            taxes.append(*amount);
    const std::optional<QVDecimal> gross = doc->gross();
    const qint64 grossCents = gross ? gross->amountIntegerValue() : 0;
    const bool taxMode = isTaxMode();
    const QString amountTip = qv::localize(QStringLiteral("Click to set value '%@'"));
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
        const QString text = QVValueTransformer::transformedValueOfClass(QStringLiteral("QVAmountTransformer"),
                                                                         QVariant::fromValue(decimal))
                                 .toString();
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
        item.active = documentDay.isValid() && date->date.isValid() && qv::dayStart(date->date) == documentDay;
        const QString text =
            QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), date->date)
                .toString();
        item.toolTip = QString(dateTip).replace(QStringLiteral("%@"), text);
        items.append(item);
        elements.append(date);
    }
    finish();
}
