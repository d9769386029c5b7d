/*
 * Keeps the document's state in a private object and ties it to an operation queue that
 * setCompleted resumes only while rendering is completed. create() builds the document with a
 * deleter that ends it on the main thread. It also gives the queue a callback that forwards count
 * changes through the main loop to operationCountDidChange, which closes the busy window once the
 * count reaches zero. addOperation opens that window before queueing. setSections drops the view
 * and the PDF through dropView, so the next documentView() lays out anew. cancel suspends the
 * queue, and the destructor empties it.
 */
#include "print/SFPrintDocument.h"

#include "print/PrintMainThread_p.h"
#include "print/PrintText_p.h"
#include "print/SFPagewellPrintOperation.h"
#include "print/SFPagewellSaveOperation.h"
#include "print/SFPrintDocumentBusyWindowController.h"
#include "print/SFPrintDocumentCanvas_p.h"
#include "print/SFPrintDocumentDelegate.h"
#include "print/SFPrintDocumentDelegate_p.h"
#include "print/SFPrintDocumentSection.h"
#include "print/SFPrintDocumentView.h"
#include "print/SFPrintDocument_p.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

SFPrintDocumentPrivate::SFPrintDocumentPrivate(SFPrintDocument *document) : q(document)
{
    pagewell::installFontSubstitutions();
    font = QFont(QStringLiteral("Helvetica"));
    font.setPointSizeF(8);
}

// Completion and the queue move together: while not completed the queue is suspended, so queued
// print and save operations wait behind the rendering. Calling setCompleted(false) holds them
// again.
void SFPrintDocumentPrivate::setCompleted(bool value)
{
    completed = value;
    queue->setSuspended(!value);
    emit q->completedChanged(value);
}

void SFPrintDocumentPrivate::operationCountDidChange()
{
    // Counts are reported from several threads and may arrive out of order: read the real one here.
    const int count = queue->count();
    // Emits only on a real change, so several callbacks reporting the same count produce one
    // signal.
    if (count != operationCount) {
        operationCount = count;
        emit q->operationCountChanged(count);
    }
    // At zero the window is hidden and its controller deleted later through the event loop. The
    // pointer is cleared at once, so the next addOperation builds a fresh controller.
    if (count == 0 && busyWindowController) {
        busyWindowController->window()->hide();
        busyWindowController->deleteLater();
        busyWindowController = nullptr;
    }
}

// The document view owns the pages, so each section's page list is emptied whenever the view goes,
// leaving no pointers to deleted pages.
void SFPrintDocumentPrivate::clearSectionPages()
{
    for (const std::shared_ptr<SFPrintDocumentSection> &section : std::as_const(sections))
        section->clearPages();
}

// The sections let go of their page pointers before the view that owns the pages is released. The
// assembled PDF is dropped along with them.
void SFPrintDocumentPrivate::dropView()
{
    clearSectionPages();
    view.reset();
    pdfDocument.reset();
}

SFPrintDocument::SFPrintDocument() : d(std::make_unique<SFPrintDocumentPrivate>(this)) {}

std::shared_ptr<SFPrintDocument> SFPrintDocument::create(SFPrintDocumentDelegate *delegate)
{
    // Renderings and operations may let go of the document on their own threads: it always dies on the main one.
    std::shared_ptr<SFPrintDocument> document(new SFPrintDocument,
                                              [](SFPrintDocument *doc) { pagewell::deleteOnMainThread(doc); });
    // The count may be reported on the queue's thread; it reaches the document through the main loop only.
    std::weak_ptr<SFPrintDocument> weak = document;
    // The callback captures only a weak pointer, because the document owns the queue and a strong
    // capture would keep the document alive. If the document is gone by the time the main loop
    // runs the lambda, lock() fails and nothing happens.
    document->d->queue = std::make_shared<pagewell::OperationQueue>([weak](int) {
        pagewell::runOnMainThread([weak] {
            if (std::shared_ptr<SFPrintDocument> doc = weak.lock())
                doc->d->operationCountDidChange();
        });
    });
    // setDelegate also records this document in the delegate's list, so the delegate can unhook
    // itself when destroyed.
    document->setDelegate(delegate);
    return document;
}

SFPrintDocument::~SFPrintDocument()
{
    // The callback is forgotten before cancelAll, then the delegate link is removed, and then the
    // sections forget their pages and this document.
    d->queue->forgetCallback();
    d->queue->cancelAll();
    setDelegate(nullptr);
    d->clearSectionPages();
    for (const std::shared_ptr<SFPrintDocumentSection> &section : std::as_const(d->sections))
        section->setDocument(nullptr);
    // Deleted at once rather than later, since the document is going. When no window exists,
    // data() is null and delete does nothing.
    delete d->busyWindowController.data();
}

QList<std::shared_ptr<SFPrintDocumentSection>> SFPrintDocument::sections() const
{
    return d->sections;
}

void SFPrintDocument::setSections(const QList<std::shared_ptr<SFPrintDocumentSection>> &sections)
{
    d->cancelled = false;
    d->dropView();
    // Old sections are detached before the list is replaced, so a removed section no longer points
    // here; any section also in the new list is set again below.
    for (const std::shared_ptr<SFPrintDocumentSection> &section : std::as_const(d->sections))
        section->setDocument(nullptr);
    d->sections = sections;
    for (const std::shared_ptr<SFPrintDocumentSection> &section : sections)
        section->setDocument(this);
    // Emitted every time, because after dropView hasPages() is false until a new view is made.
    emit hasPagesChanged();
}

SFPrintDocumentDelegate *SFPrintDocument::delegate() const
{
    return d->delegate;
}

void SFPrintDocument::setDelegate(SFPrintDocumentDelegate *delegate)
{
    // Returning early for the same delegate keeps this document in its list only once.
    if (d->delegate == delegate)
        return;
    // Removed from the old delegate's list first, so that delegate's destructor will not reach
    // this document.
    if (d->delegate)
        d->delegate->d->documents.removeAll(QPointer<SFPrintDocument>(this));
    d->delegate = delegate;
    if (delegate)
        delegate->d->documents.append(QPointer<SFPrintDocument>(this));
}

SFPrintMargins SFPrintDocument::documentMargins() const
{
    return d->documentMargins;
}
PrintShadow SFPrintDocument::documentShadow() const
{
    return d->documentShadow;
}
QColor SFPrintDocument::backgroundColor() const
{
    return d->backgroundColor;
}
void SFPrintDocument::setBackgroundColor(const QColor &color)
{
    d->backgroundColor = color;
}
QFont SFPrintDocument::font() const
{
    return d->font;
}
void SFPrintDocument::setFont(const QFont &font)
{
    d->font = font;
}
bool SFPrintDocument::isCompleted() const
{
    return d->completed;
}
bool SFPrintDocument::isCancelled() const
{
    return d->cancelled;
}
int SFPrintDocument::operationCount() const
{
    return d->operationCount;
}
SFPrintDocumentBusyWindowController *SFPrintDocument::busyWindowController() const
{
    return d->busyWindowController.data();
}
std::optional<QByteArray> SFPrintDocument::pdfDocument() const
{
    return d->pdfDocument;
}

bool SFPrintDocument::hasPages() const
{
    // False before documentView() has been called, or after setSections has dropped the view.
    return d->view && !d->view->pages().isEmpty();
}

SFPrintDocumentView *SFPrintDocument::documentView()
{
    if (!d->view) {
        // Made lazily, with a deleter that ends the view on the main thread. render() starts at
        // once, so the first call begins the layout.
        d->view = std::shared_ptr<SFPrintDocumentView>(
            new SFPrintDocumentView(this), [](SFPrintDocumentView *view) { pagewell::deleteOnMainThread(view); });
        d->view->render();
    }
    return d->view.get();
}

void SFPrintDocument::addToScrollView(QScrollArea *scrollArea)
{
    SFPrintDocumentView *view = documentView();
    // setWidget hands the canvas to the scroll area, which then owns and deletes it; the canvas
    // holds the view only through a QPointer.
    auto *canvas = new pagewell::DocumentCanvas(view);
    scrollArea->setWidget(canvas);
    // Not resizable: the canvas keeps the fixed size it takes from the view's frame, and the
    // scroll area scrolls it, centring it when smaller.
    scrollArea->setWidgetResizable(false);
    scrollArea->setAlignment(Qt::AlignCenter);
    // The viewport, not the canvas, paints the background colour around the pages.
    QPalette palette = scrollArea->viewport()->palette();
    palette.setColor(QPalette::Window, d->backgroundColor);
    scrollArea->viewport()->setPalette(palette);
    scrollArea->viewport()->setAutoFillBackground(true);
}

std::shared_ptr<SFPagewellPrintOperation> SFPrintDocument::printDocument()
{
    auto operation = std::make_shared<SFPagewellPrintOperation>(this);
    addOperation(operation);
    return operation;
}

std::shared_ptr<SFPagewellSaveOperation> SFPrintDocument::writeToURL(const QUrl &url,
                                                                     std::function<void(SFPrintOperation &)> completion)
{
    auto operation = std::make_shared<SFPagewellSaveOperation>(this, url);
    // An empty completion is not passed on, so this call leaves the handler unset.
    if (completion)
        operation->setCompletionHandler(std::move(completion));
    addOperation(operation);
    return operation;
}

void SFPrintDocument::addOperation(const std::shared_ptr<SFPrintOperation> &operation)
{
    if (!operation)
        return;
    // One busy window serves every queued operation. It is made only when none exists and goes
    // away when the count drops to zero.
    if (!d->busyWindowController) {
        d->busyWindowController = new SFPrintDocumentBusyWindowController(this);
        QWidget *window = d->busyWindowController->window();
        // The delegate may present the window itself. Otherwise the window is sized and centred on
        // the primary screen's available area; with no screen it is shown at its default place.
        if (!d->delegate || !d->delegate->presentProgressWindow(this, window)) {
            window->adjustSize();
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                QRect frame = window->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
            window->show();
            window->raise();
            window->activateWindow();
        }
    }
    d->queue->add(operation);
}

void SFPrintDocument::cancel()
{
    // cancelled stays true until the next setSections. Suspending before cancelAll keeps the queue
    // from starting another operation in between.
    d->cancelled = true;
    d->queue->setSuspended(true);
    // Queued operations will not run: let them end now and tell their callers.
    d->queue->cancelAll();
}
