#include "window/pdfview/QVPDFDetailViewController.h"

#include "import/QVImport.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/ValuePickUp.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"

#include "gui/widgets/KeptLayout.h"
#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/ViewKit.h"

#include "kit/Assert.h"
#include "kit/Color.h"
#include "kit/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>

#include <algorithm>

// The drop area.

QVPDFDropTargetView::QVPDFDropTargetView(QWidget *parent) : QVView(parent)
{
    setAcceptDrops(true);
}

void QVPDFDropTargetView::setDelegate(QVPDFDetailViewController *delegate)
{
    m_delegate = delegate;
}

QString QVPDFDropTargetView::replacementFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return {};
    const QFileInfo file(urls.first().toLocalFile());
    return file.isFile() && file.isReadable() ? file.absoluteFilePath() : QString();
}

void QVPDFDropTargetView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_delegate && !replacementFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QVPDFDropTargetView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_delegate && !replacementFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QVPDFDropTargetView::dropEvent(QDropEvent *event)
{
    if (m_delegate && m_delegate->performDragOperation(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QVPDFDropTargetView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), qv::ordaloPDFViewBackground());
    QVView::paintEvent(event);
}

// The detail.

namespace {
// What the inspector's fields and its two buttons need side by side, and the width it starts with.
constexpr int kInspectorMinimumWidth = 240;
constexpr int kInspectorWidth = 300;
// The least width the page starts with. A narrow window gives up the page before the inspector's fields: the
// page has no least width of its own and shrinks to nothing, as a pane of a desktop window does.
constexpr int kPreviewWidth = 200;

QColor textBackground()
{
    return QApplication::palette().color(QPalette::Base);
}

QWidget *fieldNamed(QVViewController *inspector, const char *name)
{
    QWidget *root = inspector ? inspector->viewIfLoaded() : nullptr;
    return root ? root->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
}

// Narrower than this, the page shows nothing to read.
constexpr int kPageHiddenBelow = 80;

int leastWidth(const QWidget *widget)
{
    return std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
}

// What Show Page makes of the window: the sizes of the window's splitter with every pane but the detail's at its
// least width, and the page's width once the inspector is at its least width too.
struct PageRoom {
    QSplitter *outer = nullptr;
    QList<int> outerSizes;
    int page = 0;
};

// The window's splitter that holds the detail, and its pane the detail is in.
QSplitter *outerSplitter(QWidget *detail, QWidget **pane)
{
    *pane = detail;
    for (QWidget *up = detail->parentWidget(); up; up = up->parentWidget()) {
        if (auto *splitter = qobject_cast<QSplitter *>(up))
            return splitter;
        *pane = up;
    }
    return nullptr;
}

PageRoom pageRoom(QWidget *detail, const QWidget *inspector)
{
    PageRoom room;
    QWidget *pane = nullptr;
    room.outer = outerSplitter(detail, &pane);
    int width = detail->width();
    if (room.outer && room.outer->orientation() == Qt::Horizontal && room.outer->indexOf(pane) >= 0) {
        const int mine = room.outer->indexOf(pane);
        room.outerSizes = room.outer->sizes();
        int total = 0;
        for (int size : std::as_const(room.outerSizes))
            total += size;
        int others = 0;
        for (int i = 0; i < room.outerSizes.size(); ++i)
            if (i != mine) {
                room.outerSizes[i] = leastWidth(room.outer->widget(i));
                others += room.outerSizes[i];
            }
        room.outerSizes[mine] = std::max(total - others, 0);
        width += room.outerSizes[mine] - pane->width();
    } else {
        room.outer = nullptr;
    }
    const auto *split = detail->findChild<QSplitter *>(QStringLiteral("detailSplitView"));
    room.page = width - (inspector ? leastWidth(inspector) : 0) - (split ? split->handleWidth() : 0);
    return room;
}

} // namespace

QVPDFDetailViewController::~QVPDFDetailViewController()
{
    // Observers and the preview's document go before the controller does.
    setRepresentedObject({});
    removeObservers();
}

void QVPDFDetailViewController::registerClasses()
{
    if (!QVClassRegistry::hasWidget(QStringLiteral("QVPDFDropTargetView")))
        QVClassRegistry::registerWidget<QVPDFDropTargetView>();
    if (!QVClassRegistry::hasViewController(QStringLiteral("QVPDFDetailViewController")))
        QVClassRegistry::registerViewController<QVPDFDetailViewController>();
}

void QVPDFDetailViewController::loadView()
{
    // The layout names the drop area by class.
    registerClasses();
    QVViewController::loadView();
}

void QVPDFDetailViewController::viewDidLoad()
{
    m_pdfController = qv::make<QVPDFController>();
    m_pdfController->setTaxModeProvider([this] { return isTaxMode(); });
    connect(m_pdfController.get(), &QVPDFController::didMouseEnter, this, &QVPDFDetailViewController::didMouseEnter);
    connect(m_pdfController.get(), &QVPDFController::didMouseExit, this, &QVPDFDetailViewController::didMouseExit);
    connect(m_pdfController.get(), &QVPDFController::didClick, this, &QVPDFDetailViewController::didClick);
    connect(m_pdfController.get(), &QVPDFController::pointerInsideChanged, this,
            [this](bool inside) { m_pointerInside = inside; });
    if (auto *area = view()->findChild<QVView *>(QStringLiteral("pdfView"))) {
        area->setViewController(m_pdfController.get());
    }
    if (QVPDFDropTargetView *drop = dropImage())
        drop->setDelegate(this);
    const QString inspector = QStringLiteral("QVInfoViewController");
    if (QVClassRegistry::hasViewController(inspector))
        m_infoController = QVClassRegistry::makeViewController(inspector);
    auto *infoArea = view()->findChild<QVView *>(QStringLiteral("infoView"));
    if (infoArea) {
        if (m_infoController) {
            infoArea->setViewController(m_infoController.get());
            // The area hosts the inspector without a layout: it takes the inspector's least width itself, so
            // the splitter shrinks the preview, never cuts the inspector's fields and buttons off; again whenever
            // the inspector's layout changes (Confirm becomes "Confirm and Next" once the panes are shown).
            m_infoController->view()->installEventFilter(this);
            holdLeastWidths();
        } else {
            infoArea->hide();
        }
    }
    if (QWidget *page = dropImage())
        page->installEventFilter(this);
    if (auto *show = view()->findChild<QAbstractButton *>(QStringLiteral("showPageButton")))
        connect(show, &QAbstractButton::clicked, this, [this] { doShowPage(); });
    if (auto *split = view()->findChild<QSplitter *>(QStringLiteral("detailSplitView"))) {
        // Extra width goes to the page; the inspector starts at its own width.
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        if (infoArea && m_infoController)
            split->setSizes({std::max(split->width() - kInspectorWidth, kPreviewWidth), kInspectorWidth});
        KeptLayout::keepSplitter(split, kSplitKey, 0);
    }
    m_defaultTextFieldBackgroundColor = textBackground();
}

void QVPDFDetailViewController::viewDidAppear()
{
    if (QWidget *field = grossTextField())
        m_defaultTextFieldBackgroundColor = field->palette().color(QPalette::Base);
    // The pane that shows the detail places it by hand, so it does not learn the width the page and the
    // inspector need together; told, the window's splitter makes room for them instead of cutting them off.
    m_host = view()->parentWidget();
    holdLeastWidths();
    // Whether Show Page can help changes with the other panes' widths too.
    QWidget *pane = nullptr;
    m_outerSplitter = outerSplitter(view(), &pane);
    if (m_outerSplitter)
        for (int i = 0; i < m_outerSplitter->count(); ++i)
            if (m_outerSplitter->widget(i) != pane)
                m_outerSplitter->widget(i)->installEventFilter(this);
    updatePageHiddenBar();
}

void QVPDFDetailViewController::holdLeastWidths()
{
    QWidget *inspectorView = m_infoController ? m_infoController->view() : nullptr;
    auto *infoArea = inspectorView ? view()->findChild<QVView *>(QStringLiteral("infoView")) : nullptr;
    if (infoArea)
        infoArea->setMinimumWidth(std::max(inspectorView->minimumSizeHint().width(), kInspectorMinimumWidth));
    if (m_host)
        m_host->setMinimumWidth(view()->minimumSizeHint().width());
}

void QVPDFDetailViewController::updatePageHiddenBar()
{
    QWidget *page = dropImage();
    QWidget *bar = viewIfLoaded() ? viewIfLoaded()->findChild<QWidget *>(QStringLiteral("pageHiddenBar")) : nullptr;
    if (!page || !bar)
        return;
    // The window gave the page up without a word before.
    const bool hidden = page->width() < kPageHiddenBelow;
    // A page too narrow to see takes no Tab stop: the focus would go where nothing shows it. Show Page stands in
    // for it in the Tab chain.
    if (hidden) {
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (widget->focusPolicy() == Qt::NoFocus)
                continue;
            m_hiddenPageFocus.append({widget, widget->focusPolicy()});
            widget->setFocusPolicy(Qt::NoFocus);
        }
    } else {
        for (const auto &[widget, policy] : std::as_const(m_hiddenPageFocus))
            if (widget)
                widget->setFocusPolicy(policy);
        m_hiddenPageFocus.clear();
    }
    // Show Page only where narrowing the other panes makes the page readable; the text alone says why otherwise.
    if (auto *show = bar->findChild<QWidget *>(QStringLiteral("showPageButton"))) {
        const bool helps = hidden && pageRoom(view(), view()->findChild<QWidget *>(QStringLiteral("infoView"))).page >=
                                         kPageHiddenBelow;
        if (show->isHidden() == helps)
            show->setVisible(helps);
    }
    if (bar->isHidden() == hidden)
        bar->setVisible(hidden);
}

void QVPDFDetailViewController::doShowPage()
{
    auto *infoArea = view()->findChild<QWidget *>(QStringLiteral("infoView"));
    auto *show = view()->findChild<QWidget *>(QStringLiteral("showPageButton"));
    const bool hadFocus = show && show->hasFocus();
    const PageRoom room = pageRoom(view(), infoArea);
    if (room.outer)
        room.outer->setSizes(room.outerSizes);
    // The inspector at its least width, the page the rest.
    auto *split = view()->findChild<QSplitter *>(QStringLiteral("detailSplitView"));
    if (split && infoArea && split->count() == 2) {
        const QList<int> sizes = split->sizes();
        const int inspector = leastWidth(infoArea);
        split->setSizes({std::max(sizes.value(0) + sizes.value(1) - inspector, 0), inspector});
    }
    // The button gone with its bar, the keys go on to the page it showed.
    QWidget *page = dropImage();
    if (hadFocus && page && page->width() >= kPageHiddenBelow)
        for (QWidget *widget : page->findChildren<QWidget *>())
            if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus)) {
                widget->setFocus(Qt::TabFocusReason);
                break;
            }
}

bool QVPDFDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize &&
        (watched == dropImage() || (m_outerSplitter && watched->parent() == m_outerSplitter)))
        updatePageHiddenBar();
    if (event->type() == QEvent::LayoutRequest && m_infoController && watched == m_infoController->viewIfLoaded())
        holdLeastWidths();
    return QVViewController::eventFilter(watched, event);
}

void QVPDFDetailViewController::viewWillDisappear()
{
    if (m_host)
        m_host->setMinimumWidth(0);
    m_host = nullptr;
    if (m_outerSplitter)
        for (int i = 0; i < m_outerSplitter->count(); ++i)
            m_outerSplitter->widget(i)->removeEventFilter(this);
    m_outerSplitter = nullptr;
}

QVPDFDropTargetView *QVPDFDetailViewController::dropImage() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QVPDFDropTargetView *>(QStringLiteral("dropImage")) : nullptr;
}

QWidget *QVPDFDetailViewController::grossTextField() const
{
    return fieldNamed(m_infoController.get(), "grossTextField");
}

QWidget *QVPDFDetailViewController::dateTextField() const
{
    return fieldNamed(m_infoController.get(), "dateTextField");
}

void QVPDFDetailViewController::setRepresentedObject(const QVariant &object)
{
    view();
    if (object == representedObject())
        return;
    if (representedObject().isValid()) {
        removeObservers();
        m_currentElement.reset();
        m_pointerInsideOfButton = 0;
        m_pdfController->setRepresentedObject({});
        if (m_infoController)
            m_infoController->setRepresentedObject({});
    }
    QVViewController::setRepresentedObject(object);
    if (!object.isValid())
        return;
    if (m_infoController)
        m_infoController->setRepresentedObject(object);
    m_pdfController->setRepresentedObject(object);
    if (QScrollBar *bar = m_pdfController->pdfView()->verticalScrollBar())
        bar->setValue(bar->minimum());
    addObservers();
}

void QVPDFDetailViewController::addObservers()
{
    if (m_observing)
        return;
    m_observing = true;
    auto &center = QVNotificationCenter::defaultCenter();
    const auto fieldOf = [](const QVNotification &notification) {
        return qobject_cast<QWidget *>(notification.object.value<QObject *>());
    };
    center.addObserver(this, NOTIFICATION_didActivateTextField, [this, fieldOf](const QVNotification &notification) {
        if (QWidget *field = fieldOf(notification))
            textFieldDidBecomeFirstResponder(field);
    });
    center.addObserver(this, NOTIFICATION_didDeactivateTextField, [this, fieldOf](const QVNotification &notification) {
        if (QWidget *field = fieldOf(notification))
            textFieldWillResignFirstResponder(field);
    });
    center.addObserver(this, NOTIFICATION_shouldUpdateConfirmButton,
                       [this](const QVNotification &) { handleFlagsChanged(); });
}

void QVPDFDetailViewController::removeObservers()
{
    if (!m_observing)
        return;
    m_observing = false;
    QVNotificationCenter::defaultCenter().removeObserver(this);
}

PickUpModes QVPDFDetailViewController::modes() const
{
    Qt::KeyboardModifiers held;
    if (qv::optionKeyIsDown())
        held |= Qt::AltModifier;
    if (qv::shiftKeyIsDown())
        held |= Qt::ShiftModifier;
    if (qv::commandKeyIsDown())
        held |= Qt::ControlModifier;
    return PickUpModes::from(held, m_currentActiveKeyPath);
}

bool QVPDFDetailViewController::isTaxMode() const
{
    return modes().tax;
}

bool QVPDFDetailViewController::isAddMode() const
{
    return modes().add;
}

void QVPDFDetailViewController::applyHighlight(const QVFoundElementPtr &element)
{
    const QVariantMap info = ValuePickUp::highlightFor(element.get(), modes(), textBackground());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateValueHighlights, QVariant(), info);
}

void QVPDFDetailViewController::didMouseEnter(const QVFoundElementPtr &element)
{
    ++m_pointerInsideOfButton;
    m_currentElement = element;
    applyHighlight(element);
}

void QVPDFDetailViewController::didMouseExit(const QVFoundElementPtr &element)
{
    --m_pointerInsideOfButton;
    if (element != m_currentElement)
        return;
    m_currentElement.reset();
    applyHighlight(nullptr);
}

void QVPDFDetailViewController::didClick(const QVFoundElementPtr &element)
{
    DocumentEntity *document = m_pdfController ? m_pdfController->document() : nullptr;
    if (!document || !element)
        return;
    const QVOrdaloLibrary *owner = library();
    const QList<QVDecimal> rates =
        owner && owner->settings() ? owner->settings()->taxRatesForAnalyze() : QList<QVDecimal>();
    ValuePickUp::apply(*document, *element, modes(), rates);
}

void QVPDFDetailViewController::textFieldDidBecomeFirstResponder(QWidget *field)
{
    const QVBinding *binding = QVBinding::bindingOf(field);
    const QString keyPath = binding ? binding->keyPath() : QString();
    const QString last = keyPath.section(QLatin1Char('.'), -1);
    m_currentActiveKeyPath = last.isEmpty() ? QStringLiteral("-") : last;
    render();
}

void QVPDFDetailViewController::textFieldWillResignFirstResponder(QWidget *field)
{
    Q_UNUSED(field)
    // A click on the page takes the focus from the field before it reaches the overlay: values are still being
    // picked for that field then.
    const QWidget *next = QApplication::focusWidget();
    const QWidget *page = m_pdfController ? m_pdfController->viewIfLoaded() : nullptr;
    if (next && page && (next == page || page->isAncestorOf(next)))
        return;
    m_currentActiveKeyPath = QStringLiteral("-");
}

void QVPDFDetailViewController::handleFlagsChanged()
{
    // The tinted field and the action follow the keys; the count of overlays entered does not change.
    if (m_currentElement)
        applyHighlight(m_currentElement);
    render();
}

void QVPDFDetailViewController::render()
{
    if (QThread::currentThread() != thread()) {
        QPointer<QVPDFDetailViewController> self(this);
        QVMainQueue::async([self] {
            if (self)
                self->render();
        });
        return;
    }
    if (m_pdfController && m_pdfController->isViewLoaded())
        m_pdfController->render();
}

bool QVPDFDetailViewController::performDragOperation(const QMimeData *mime)
{
    const QString path = QVPDFDropTargetView::replacementFile(mime);
    const QVManagedObjectID id = representedObject().value<QVManagedObjectID>();
    QVOrdaloLibrary *owner = library();
    auto *import = owner ? qobject_cast<QVImport *>(owner->importService()) : nullptr;
    if (path.isEmpty() || !id.isValid() || !import) {
        QVLogInfo(QStringLiteral("Drop on the PDF refused: %1")
                      .arg(path.isEmpty() ? QStringLiteral("no readable file") : QStringLiteral("no import")));
        return false;
    }
    import->addImportFromURL(QUrl::fromLocalFile(path), id);
    return true;
}
