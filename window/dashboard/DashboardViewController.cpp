/*
 * Drives the dashboard pane: it builds the web page lazily once the pane has painted, computes the
 * dashboard's JSON off the main thread and hands it to the page's script, and runs the print, PDF,
 * export, report and tax actions. A refresh bumps a generation counter and cancels the lane's
 * pending work. It then queues one operation that reads the shown or selected documents from the
 * store in chunks, calculates, and posts the JSON back to the main queue. hand() drops any result
 * whose generation is no longer current. m_prevJSONString holds what was last sent,
 * m_shownJSONString what the page confirmed, and isSettled compares the two; m_printing keeps
 * print and PDF to one job at a time.
 */
#include "window/dashboard/DashboardViewController.h"

#include "window/dashboard/DashboardCalculator.h"
#include "window/dashboard/DashboardPage.h"

#include "window/bank/VatHandOff.h"

#include "window/list/QVDocumentListArrayController.h"

#include "model/DocumentEntity.h"
#include "model/LibraryPresenter.h"
#include "model/LibraryServices.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVOperationQueue.h"
#include "platform/store/QVManagedObjectContext.h"

#include "gui/widgets/FlowLayout.h"
#include "gui/widgets/PdfSavePanel.h"
#include "gui/widgets/QVWebView.h"
#include "gui/widgets/WidgetPalette.h"

#include "kit/Assert.h"
#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QEvent>
#include <QJsonDocument>
#include <QLayout>
#include <QPageLayout>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineScript>
#include <QWidget>

namespace {
// Null unless the represented object is a QObject that is a QVDocumentListArrayController; every
// document-based action and the refresh key off this.
QVDocumentListArrayController *arrayControllerOf(const QVariant &object)
{
    return object.canConvert<QObject *>() ? qobject_cast<QVDocumentListArrayController *>(object.value<QObject *>())
                                          : nullptr;
}
} // namespace

DashboardViewController::DashboardViewController(QObject *parent) : QVViewController(parent) {}

DashboardViewController::~DashboardViewController()
{
    // The page goes now, while this is still a dashboard: as it goes it answers the scripts and prints still
    // pending, and later (with the view, under the base class) those answers reached a dashboard half destroyed.
    m_closing = true;
    // The page is a child of the view and goes with it; the pending callbacks that run during this
    // delete see m_closing and return without touching members.
    delete m_webView.data();
    // Done before waiting on the lane, so no notification handler capturing this can start another
    // refresh.
    QVNotificationCenter::defaultCenter().removeObserver(this);
    // The lane reads through children of the list's context, which the library closes right after its windows:
    // a read still running then used a context already gone (a crash at quit).
    if (m_renderQueue) {
        m_renderQueue->cancelAllOperations();
        // Cancelling only flags the operations; waiting blocks until the running one returns,
        // which it does at its next cancellation check (before each chunk, and inside the
        // calculation).
        m_renderQueue->waitUntilAllOperationsAreFinished();
    }
    // Makes any result already posted to the main queue stale for hand().
    ++m_generation;
}

QVWebView *DashboardViewController::webView() const
{
    return m_webView;
}

DashboardPage *DashboardViewController::page() const
{
    return m_page;
}

// In points, in QMarginsF order: left, top, right, bottom. The left margin is twice the others,
// and both the dialog path and the PDF path use these values.
QMarginsF DashboardViewController::printMargins()
{
    return QMarginsF(56.7, 28.35, 28.35, 28.35);
}

// A narrow pane puts the bar's buttons on more lines rather than squeezing them below their texts: the layout file
// lays them out in a row, which a narrow window cut to "rucken…" and "portiere".
void DashboardViewController::wrapButtonBar()
{
    auto *bar = view()->findChild<QWidget *>(QStringLiteral("buttonBar"));
    QLayout *row = bar ? bar->layout() : nullptr;
    if (!row)
        return;
    auto *flow = new FlowLayout;
    flow->setContentsMargins(row->contentsMargins());
    flow->setSpacing(row->spacing());
    // takeAt(0) removes the items front to back, so the flow keeps the row's order; a spacer
    // becomes a stretch, and an item that is neither spacer nor widget is not carried over.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (item->spacerItem())
            flow->addStretch();
        else if (QWidget *widget = item->widget())
            flow->addWidget(widget);
        // Deleting the layout item leaves its widget alive; the widget now sits in the flow.
        delete item;
    }
    // The old layout must be gone first, because setLayout refuses a widget that already has one.
    delete row;
    bar->setLayout(flow);
}

void DashboardViewController::viewDidLoad()
{
    // One operation at a time: a refresh cancels the queued one, and the next waits until a
    // running one stops.
    m_renderQueue = std::make_unique<QVOperationQueue>(QStringLiteral("Dashboard"));
    m_renderQueue->setMaxConcurrentOperationCount(1);
    // Looked up here on the main thread and copied into each operation, since the lane cannot
    // translate.
    m_texts = DashboardTexts::current();
    m_webViewHolder = view()->findChild<QWidget *>(QStringLiteral("webViewHolder"));
    QVAssertMsg(m_webViewHolder, QStringLiteral("!!(webViewHolder)"));
    if (!m_webViewHolder)
        return;
    // Connects a named button to its action when the layout file has one; the returned QPointer
    // goes null if the button is destroyed, which updateButtons checks.
    const auto button = [this](const char *name, void (DashboardViewController::*action)(QObject *)) {
        auto *found = view()->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (found)
            connect(found, &QAbstractButton::clicked, this, [this, found, action] { (this->*action)(found); });
        return QPointer<QAbstractButton>(found);
    };
    wrapButtonBar();
    m_printButton = button("printButton", &DashboardViewController::doPrint);
    m_pdfButton = button("pdfButton", &DashboardViewController::doSavePDF);
    m_exportButton = button("exportButton", &DashboardViewController::doExport);
    m_reportButton = button("reportButton", &DashboardViewController::doReport);
    m_taxButton = button("taxButton", &DashboardViewController::doTax);
    // Decided once at load; doTax checks the same flag, so the action does nothing while the
    // button is hidden.
    m_showsTaxButton = VatHandOff::showsTaxButton();
    if (m_taxButton)
        m_taxButton->setVisible(m_showsTaxButton);
    updateButtons();
    // The view is filtered for palette changes, which re-theme the page.
    view()->installEventFilter(this);
    auto &center = QVNotificationCenter::defaultCenter();
    // shouldUpdateDashboard refreshes only when something marked the content stale;
    // shouldUpdateBadge only marks it.
    center.addObserver(this, NOTIFICATION_shouldUpdateDashboard,
                       [this](const QVNotification &) { handleUpdateContent(); });
    center.addObserver(this, NOTIFICATION_shouldUpdateBadge,
                       [this](const QVNotification &) { handleNeedUpdateContent(); });
    // The first web page starts the web engine: several hundred milliseconds on the main thread. It waits until
    // the pane has been drawn once, so that the window shows its list and sidebar before.
    m_webViewHolder->installEventFilter(this);
}

void DashboardViewController::makePage()
{
    // Runs once: the paint filter schedules it a single time, and m_page stays set afterwards.
    if (m_page || !m_webViewHolder)
        return;
    QVProcessHTML::noteEngineStart();
    m_webView = new QVWebView(m_webViewHolder);
    m_webViewHolder->layout()->addWidget(m_webView);
    // Parented to the view, so the destructor's delete of the view removes it too.
    m_page = new DashboardPage(m_webView);
    m_webView->setPage(m_page);
    // The engine's menu offers reloading and going back, none of which has a meaning here.
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    // m_loadEnded turns true on failure too, so isSettled stops waiting even when the page never
    // loaded.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_pageLoaded = ok;
        m_loadEnded = true;
        if (!ok)
            QVLogError(QStringLiteral("Dashboard: the page did not load"));
        // The theme is applied before the values are sent, so setTheme runs in the fresh page
        // first.
        applyTheme();
        updateButtons();
        emit pageLoaded(ok);
        if (ok) {
            // A fresh page has none of the earlier objects.
            m_prevJSONString.clear();
            m_shownJSONString.clear();
            // Sends the current values even with no update pending, because a freshly loaded page
            // starts empty.
            updateValuesInWebView();
        }
    });
    applyTheme();
    m_page->load(DashboardPage::pageUrl());
}

bool DashboardViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_webViewHolder && event->type() == QEvent::Paint && !m_pageScheduled) {
        // Made on the next turn: this paint and the rest of the window's reach the screen first.
        m_pageScheduled = true;
        // m_pageScheduled keeps later paints from scheduling again; the filter stays installed and
        // after that only costs the check.
        QTimer::singleShot(0, this, &DashboardViewController::makePage);
    }
    // A palette change of the view, such as a switch to a dark palette, re-themes the page.
    if (watched == viewIfLoaded() && event->type() == QEvent::PaletteChange)
        applyTheme();
    return QVViewController::eventFilter(watched, event);
}

void DashboardViewController::applyTheme()
{
    if (!m_page || !viewIfLoaded())
        return;
    const QPalette palette = viewIfLoaded()->palette();
    // The page's own colours follow; the background is set first so that no white shows while it loads.
    m_page->setBackgroundColor(qv::isDarkPalette(palette) ? QColor(0x1e, 0x1f, 0x22) : QColor(0xf5, 0xf6, 0xf8));
    // The page's setTheme exists only after load; before that only the background follows, and
    // loadFinished calls this again.
    if (m_pageLoaded)
        m_page->runJavaScript(qv::isDarkPalette(palette) ? QStringLiteral("setTheme(true)")
                                                         : QStringLiteral("setTheme(false)"),
                              QWebEngineScript::MainWorld);
}

bool DashboardViewController::isSettled() const
{
    if (!m_loadEnded)
        return false;
    // Settled when the page failed, or there is no document list, or all of these hold: no refresh
    // is pending, the latest generation has been handed, and the page confirmed the last JSON
    // sent. For example, a result that is handed but whose script callback has not yet run leaves
    // m_shownJSONString different, so the answer is false.
    return !m_pageLoaded || !arrayControllerOf(representedObject()) ||
           (!m_needsUpdate && m_handedGeneration == m_generation && m_shownJSONString == m_prevJSONString);
}

void DashboardViewController::setRepresentedObject(const QVariant &object)
{
    QVViewController::setRepresentedObject(object);
    // Any document list marks the dashboard stale; the refresh itself waits for
    // shouldUpdateDashboard.
    m_needsUpdate = arrayControllerOf(object) != nullptr;
    updateButtons();
}

void DashboardViewController::handleNeedUpdateContent()
{
    m_needsUpdate = true;
}

void DashboardViewController::handleUpdateContent()
{
    // Does nothing unless a badge notification, a new represented object or a fresh start marked
    // the content stale since the last refresh.
    if (m_needsUpdate)
        updateValuesInWebView();
}

QList<DocumentEntity *> DashboardViewController::selectedObjects() const
{
    QVDocumentListArrayController *controller = arrayControllerOf(representedObject());
    if (!controller)
        return {};
    QList<DocumentEntity *> documents = controller->selectedObjects();
    // No selection means the whole list: every document of the model.
    if (documents.isEmpty() && controller->model())
        documents = controller->model()->allDocuments();
    return documents;
}

QList<QVManagedObjectID> DashboardViewController::selectedIDs() const
{
    QVDocumentListArrayController *controller = arrayControllerOf(representedObject());
    if (!controller || !controller->model())
        return {};
    QList<QVManagedObjectID> ids = controller->selectedIDs();
    // Same rule for store IDs; a list without a model gives no IDs, and the snapshot then stays
    // empty.
    return ids.isEmpty() ? controller->model()->ids() : ids;
}

void DashboardViewController::updateValuesInWebView()
{
    QVAssertMainThread();
    // Cleared before the early returns, so a missing list or context still counts as refreshed.
    m_needsUpdate = false;
    if (m_renderQueue)
        m_renderQueue->cancelAllOperations();
    // Incremented even when nothing is queued below, so any result still on its way becomes stale.
    const int generation = ++m_generation;
    QVDocumentListArrayController *controller = arrayControllerOf(representedObject());
    if (!controller || !m_renderQueue)
        return;
    const QVOrdaloLibrary *lib = library();
    // Empty when there is no library or no such setting; the snapshot then carries "".
    const QString currency = lib ? lib->settingForKey(QStringLiteral("QVDefaultCurrency")).toString() : QString();
    QVManagedObjectContext *context = controller->model() ? controller->model()->context() : nullptr;
    if (!context)
        return;
    // The documents' values are read on the lane, in chunks of one statement each: a large list never loads
    // its rows into the main context or holds the main thread.
    auto snapshot = std::make_shared<DashboardSnapshot>(DashboardSnapshot::begin(controller->title(), currency));
    // The operation holds a guarded pointer rather than this, and it reads null on the main queue
    // once the controller is gone.
    QPointer<DashboardViewController> self(this);
    // The IDs and texts are copied into the operation here, on the main thread; on the lane the
    // list's context serves only as the parent of the readers' own contexts.
    m_renderQueue->addOperation(QVBlockOperation::create(
        [self, context, snapshot, ids = selectedIDs(), texts = m_texts, generation](QVBlockOperation &operation) {
            const auto cancelled = [&operation] { return operation.isCancelled(); };
            // A cancelled read returns false, and nothing is then calculated or posted.
            if (cancelled() || !snapshot->addFromStore(*context, ids, cancelled))
                return;
            calculateAndHand(self, *snapshot, texts, generation, cancelled);
        }));
}

void DashboardViewController::calculateAndHand(const QPointer<DashboardViewController> &self,
                                               const DashboardSnapshot &snapshot, const DashboardTexts &texts,
                                               int generation, const std::function<bool()> &cancelled)
{
    // calculate answers nothing when cancelled part-way; a cancellation right after it is caught
    // by the second check.
    const auto object = DashboardCalculator(texts).calculate(snapshot, cancelled);
    if (!object || cancelled())
        return;
    // Compact JSON, which hand() compares as text with the last one sent.
    QString json = QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact));
    // hand() runs on the main thread; self is tested there because the controller may be gone by
    // the time the task runs.
    QVMainQueue::async([self, generation, json = std::move(json)] {
        if (self)
            self->hand(generation, json);
    });
}

void DashboardViewController::hand(int generation, const QString &json)
{
    // A newer refresh has begun since: this result is stale even when it arrives last.
    if (generation != m_generation || !m_page || !m_pageLoaded)
        return;
    // Recorded before the duplicate check, so an unchanged result still counts as handed for
    // isSettled.
    m_handedGeneration = generation;
    // Identical JSON is not sent again: the page already has it, and m_shownJSONString stays equal
    // to it.
    if (json == m_prevJSONString)
        return;
    m_prevJSONString = json;
    // The JSON text is a literal of the script: titles inside it are string values, never code.
    QPointer<DashboardViewController> self(this);
    // The script call is asynchronous; only its callback marks the text as shown and emits
    // pageUpdated.
    m_page->runJavaScript(QStringLiteral("setRepresentedObject(%1)").arg(json), QWebEngineScript::MainWorld,
                          [self, json](const QVariant &) {
                              // m_closing is set while the destructor deletes the page, which may
                              // answer this callback.
                              if (!self || self->m_closing)
                                  return;
                              self->m_shownJSONString = json;
                              emit self->pageUpdated(json);
                          });
}

void DashboardViewController::writePDF(const QString &path, std::function<void(const QString &error)> done)
{
    // done is called at once with an error text when no page is loaded; otherwise it is called
    // later from the engine's callback, with an empty text on success.
    if (!m_page || !m_pageLoaded) {
        done(qv::localized("The dashboard has not finished loading."));
        return;
    }
    // Portrait, on the user's paper size, with the same margins as the print dialog path, measured
    // in points.
    const QPageLayout layout(QVProcessHTML::userPaperSize(), QPageLayout::Portrait, printMargins(), QPageLayout::Point);
    m_page->printToPdf(
        [path, done = std::move(done)](const QByteArray &pdf) {
            // The engine hands over an empty byte array when printing fails.
            if (pdf.isEmpty()) {
                done(qv::localized("The dashboard could not be printed."));
                return;
            }
            // Written whole or not at all: an existing file stays as it was when writing fails.
            AtomicSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || !qv::writeAll(file, pdf) || !file.commit()) {
                // The save file's error string names the step that failed.
                done(file.errorString());
                return;
            }
            done({});
        },
        layout);
}

void DashboardViewController::doPrint(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_webView || !m_pageLoaded || m_printing)
        return;
    // Shared so that the single-shot print handler keeps the printer alive until printFinished.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(qv::localized("Ordalo Dashboard"));
    printer->setPageMargins(printMargins(), QPageLayout::Point);
    QPrintDialog dialog(printer.get(), view()->window());
    dialog.setWindowTitle(qv::localized("Print"));
    // Cancelling the dialog leaves m_printing untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printing into a file keeps the text as text; the engine sends printers a picture of each page.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // m_printing disables print and PDF until the write answers.
        m_printing = true;
        updateButtons();
        QPointer<DashboardViewController> self(this);
        writePDF(printer->outputFileName(), [self](const QString &error) {
            if (!self || self->m_closing)
                return;
            self->m_printing = false;
            self->updateButtons();
            // Only an error shows a dialog; success shows nothing.
            if (!error.isEmpty())
                LibraryPresenter::ask({LibraryPresenter::Style::Critical,
                                       qv::localized("The dashboard could not be printed."),
                                       error,
                                       {qv::localized("OK")},
                                       nullptr,
                                       self->view()->window()});
        });
        // Returns so that the printer path below is not started as well.
        return;
    }
    m_printing = true;
    updateButtons();
    QPointer<DashboardViewController> self(this);
    // SingleShotConnection disconnects after the first printFinished, so repeated prints do not
    // stack handlers.
    connect(
        m_webView, &QWebEngineView::printFinished, this,
        [self, printer](bool ok) {
            if (!self || self->m_closing)
                return;
            self->m_printing = false;
            self->updateButtons();
            // A failed printer job is only logged; no dialog is shown.
            if (!ok)
                QVLogError(QStringLiteral("Dashboard: printing failed"));
        },
        Qt::SingleShotConnection);
    m_webView->print(printer.get());
}

// Forwards to doPrint under the same guards.
void DashboardViewController::doPrintDashboard(QObject *sender)
{
    doPrint(sender);
}

void DashboardViewController::doSavePDF(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_pageLoaded || m_printing)
        return;
    // The suggested file name is the translated word for the dashboard plus ".pdf"; an empty path
    // means the panel was cancelled.
    const QString path = PdfSavePanel::choose(view()->window(), qv::localized("Save as PDF"),
                                              qv::localized("Dashboard") + QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    m_printing = true;
    updateButtons();
    QPointer<DashboardViewController> self(this);
    // The path is captured for the saved notice, which names the file.
    writePDF(path, [self, path](const QString &error) {
        if (!self || self->m_closing)
            return;
        self->m_printing = false;
        self->updateButtons();
        if (error.isEmpty())
            PdfSavePanel::tellSaved(qv::localize(QStringLiteral("The dashboard was saved")), path,
                                    self->view()->window());
        else
            LibraryPresenter::ask({LibraryPresenter::Style::Critical,
                                   qv::localized("The PDF could not be saved."),
                                   error,
                                   {qv::localized("OK")},
                                   nullptr,
                                   self->view()->window()});
    });
}

// Export and report share runOutputService and differ only in the role they pass.
void DashboardViewController::doExport(QObject *sender)
{
    Q_UNUSED(sender)
    runOutputService(int(LibraryServices::Role::Export));
}

void DashboardViewController::doReport(QObject *sender)
{
    Q_UNUSED(sender)
    runOutputService(int(LibraryServices::Role::Report));
}

void DashboardViewController::doTax(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_showsTaxButton || !arrayControllerOf(representedObject()))
        return;
    // Passes the selected documents, or the whole list when none is selected, together with the
    // pane's window.
    VatHandOff::doTax(selectedObjects(), view()->window());
}

void DashboardViewController::runOutputService(int role)
{
    QVOrdaloLibrary *lib = library();
    // Falls back to the whole list when nothing is selected, so this is empty only when the list
    // itself is.
    const QList<DocumentEntity *> documents = selectedObjects();
    if (!lib || documents.isEmpty())
        return;
    const auto *list = arrayControllerOf(representedObject());
    // Decided again from the list's own selection, telling the service whether the documents are
    // the selection or the whole list.
    const bool selection = list && !list->selectedObjects().isEmpty();
    // Nothing runs when the library has no service for the role or it is not a
    // LibraryOutputService.
    if (auto *service = qobject_cast<LibraryOutputService *>(lib->service(LibraryServices::Role(role))))
        service->runForPositions(documents, selection ? LibraryOutputService::Scope::Selection
                                                      : LibraryOutputService::Scope::List);
}

void DashboardViewController::updateButtons()
{
    // Print and PDF need a loaded page and no job running; export, report and tax need only a
    // document list, even an empty one.
    const bool printable = m_pageLoaded && !m_printing;
    const bool documents = arrayControllerOf(representedObject()) != nullptr;
    for (const auto &[button, enabled] :
         {std::pair{m_printButton, printable}, std::pair{m_pdfButton, printable}, std::pair{m_exportButton, documents},
          std::pair{m_reportButton, documents}, std::pair{m_taxButton, documents}})
        if (button)
            button->setEnabled(enabled);
}
