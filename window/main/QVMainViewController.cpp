/*
 * Runs the library window's main view: the sidebar tree, the right-hand pane, the progress bar and
 * Stop button, the search-index note and the launcher badge. While observing, from viewDidAppear
 * until removeObservers, tree rebuilds and badge counts run on two single-lane operation queues.
 * Each lane reads through a private context made from the library's main context by way of the
 * shared LaneSource, and posts its result back to the main queue. Generation counters drop any
 * result that a newer request or removeObservers has overtaken. A one-second timer recounts
 * flagged badges and refreshes the index note, and sidebar commands are routed by name to
 * invokable methods that take the sender.
 */
#include "window/main/QVMainViewController.h"

#include "window/main/DockBadge.h"
#include "window/main/QVLibraryWindow.h"

#include "window/controls/QVOutlineView.h"
#include "window/list/QVDocumentListArrayController.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVFilterViewController.h"
#include "window/sidebar/DestinationPlaceholderViewController.h"
#include "window/sidebar/ListNodeResolver.h"
#include "window/sidebar/QVTreeController.h"
#include "window/sidebar/QVTreeFactory.h"

#include "app/MainMenu.h"

#include "gui/widgets/KeptLayout.h"
#include "gui/widgets/QVWindow.h"

#include "import/QVPasteboardHelper.h"

#include "model/BaseEntity.h"
#include "model/CategoryEntity.h"
#include "model/ContactEntity.h"
#include "model/LibraryPresenter.h"
#include "model/LibraryServices.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVTreeDataObserver.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVOperationQueue.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPalette>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>

// What the lanes may reach of the library: its main context, to make their work contexts from, under a lock the
// main thread also takes when the window lets go of the library.
struct QVMainViewController::LaneSource {
    // Held while moc is set, cleared or used to make a work context, so a lane never builds from a
    // context that the main thread is letting go of.
    QMutex lock;
    QPointer<QVManagedObjectContext> moc;

    // Returns null once the window has let go of the library; each lane treats that as the end of
    // its work.
    std::unique_ptr<QVPrivateManagedObjectContext> workContext()
    {
        QMutexLocker locker(&lock);
        return moc ? qv::privateMOC(*moc) : nullptr;
    }
};

namespace {
// The lane timing lines, at the verbose level.
void laneTimer(const QElapsedTimer &request, QElapsedTimer &step, const char *name)
{
    // Logs the step's seconds and the total since the request, for example "Timer [0.0123s of
    // 0.0456s] Generated content", then restarts the step so the next line measures only what came
    // after.
    QVLogVerbose(QStringLiteral("Timer [%1s of %2s] %3")
                     .arg(double(step.nsecsElapsed()) / 1e9, 0, 'f', 4)
                     .arg(double(request.nsecsElapsed()) / 1e9, 0, 'f', 4)
                     .arg(QString::fromLatin1(name)));
    step.restart();
}
} // namespace

QVMainViewController::QVMainViewController(QObject *parent)
    : QVViewController(parent), m_treeController(std::make_unique<QVTreeController>()),
      m_dockBadge(std::make_unique<DockBadge>()), m_laneSource(std::make_shared<LaneSource>())
{
    // One tick a second drives handleUITimer; addObservers starts it and removeObservers stops it.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &QVMainViewController::handleUITimer);
    connect(this, &QVViewController::representedObjectChanged, this, [this] {
        // The library clears the represented object before it closes: let go of it at once.
        if (representedObject().isNull() || !representedObject().isValid())
            removeObservers();
    });
}

QVMainViewController::~QVMainViewController()
{
    // The library must have cleared the represented object by now; removeObservers returns at once
    // if the changed-object handler has already let go.
    QVAssert(representedObject().isNull() || !representedObject().isValid());
    removeObservers();
}

QVOutlineView *QVMainViewController::treeView() const
{
    // Looked up by object name on each call; null before the view loads or when the layout has no
    // such child.
    return viewIfLoaded() ? viewIfLoaded()->findChild<QVOutlineView *>(QStringLiteral("treeView")) : nullptr;
}

QVView *QVMainViewController::destinationView() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QVView *>(QStringLiteral("destinationView")) : nullptr;
}

QVView *QVMainViewController::rightPaneView() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QVView *>(QStringLiteral("rightPaneView")) : nullptr;
}

QAbstractButton *QVMainViewController::archivedButton() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QAbstractButton *>(QStringLiteral("archivedButton")) : nullptr;
}

void QVMainViewController::setRightPaneViewController(QVViewController *controller)
{
    // A null controller puts the placeholder back, so the pane never stays empty; nothing happens
    // before the view has loaded.
    if (QVView *pane = rightPaneView())
        pane->setViewController(controller ? controller : m_rightPanePlaceholder.get());
}

void QVMainViewController::setProgressViews(QProgressBar *progressIndicator, QAbstractButton *progressStop)
{
    // Both start hidden, and handleProgress shows them while work runs.
    m_progressIndicator = progressIndicator;
    m_progressStop = progressStop;
    if (m_progressIndicator)
        m_progressIndicator->hide();
    if (m_progressStop) {
        m_progressStop->hide();
        connect(m_progressStop, &QAbstractButton::clicked, this, [this] { doStopImport(m_progressStop); });
    }
}

void QVMainViewController::setSearchIndexStatusView(QWidget *status)
{
    m_searchIndexStatus = status;
    // A quiet note, readable on light and dark desktops alike (the palette's mid grey is not on a light one).
    if (status)
        status->setForegroundRole(QPalette::PlaceholderText);
    updateSearchIndexStatus();
}

void QVMainViewController::updateSearchIndexStatus()
{
    if (!m_searchIndexStatus)
        return;
    const QVOrdaloLibrary *lib = library();
    const QVManagedObjectContext *moc = lib ? lib->moc() : nullptr;
    const QVPersistentStoreCoordinator *store = moc ? moc->persistentStoreCoordinator() : nullptr;
    // The check of the store's pages and the build's backup come first: until they answer, changes are not saved.
    const bool checking = lib && lib->isCheckingStore();
    const bool backingUp = lib && lib->isBackingUpStore();
    // Only a QLabel gets the text and tooltip; any other widget is only shown or hidden.
    if (auto *label = qobject_cast<QLabel *>(m_searchIndexStatus.data())) {
        label->setText(backingUp  ? qv::localized("Backing up the library…")
                       : checking ? qv::localized("Checking the library…")
                                  : qv::localized("Building the search index…"));
        label->setToolTip(backingUp  ? qv::localized("Changes are saved once the library is backed up.")
                          : checking ? qv::localized("Changes are saved once the library is checked.")
                                     : qv::localized("Searches take longer until the index is built."));
    }
    m_searchIndexStatus->setVisible(checking || (store && !store->isSearchIndexBuilt()));
}

void QVMainViewController::viewDidLoad()
{
    // Made here, which is why addObservers loads the view first when it runs before viewDidLoad.
    m_treeFactory = std::make_unique<QVTreeFactory>();
    m_treeDataObserver = std::make_unique<QVTreeDataObserver>();
    QVOutlineView *outline = treeView();
    if (outline) {
        outline->setMenuDelegate(this, this);
        outline->setObjectName(QStringLiteral("treeView"));
    }
    m_treeController->connectViews(outline, destinationView());
    // The document list shows the node's documents and puts the detail, dashboard or placeholder on the right.
    m_treeController->setNodePresenter([this](QVViewController *controller, const QVTreeObjectPtr &node) {
        // Called with each controller the tree shows for a node; only a document list gets the
        // right pane and the node as ListNodeResolver reads it.
        if (auto *list = qobject_cast<QVDocumentListViewController *>(controller)) {
            list->setDestinationView(rightPaneView());
            list->setNode(ListNodeResolver::listNode(node));
        }
    });
    m_rightPanePlaceholder = std::make_unique<DestinationPlaceholderViewController>(QStringLiteral("rightPane"));
    // Set before any node is shown, so the right pane starts with the placeholder.
    setRightPaneViewController(nullptr);
    // The add button's menu offers the three entity kinds; each item goes through the same
    // addEntity path as the menu bar's commands.
    if (auto *add = viewIfLoaded()->findChild<QToolButton *>(QStringLiteral("addButton"))) {
        auto *menu = new QMenu(add);
        menu->addAction(qv::localized("New Contact"), this, [this] { doAddSender(); });
        menu->addAction(qv::localized("New Category"), this, [this] { doAddCategory(); });
        menu->addAction(qv::localized("New Tag"), this, [this] { doAddTag(); });
        add->setMenu(menu);
    }
    if (auto *archived = archivedButton())
        connect(archived, &QAbstractButton::clicked, this, [this, archived] { doToggleArchiveVisibility(archived); });
    if (auto *splitter = viewIfLoaded()->findChild<QSplitter *>(QStringLiteral("splitView"))) {
        // Room the window gains goes to the right-hand pane, where the document's page is read; the sidebar and
        // the list keep the widths the user gave them. The list starts at most wide enough for the filter bar's
        // buttons with their whole names, the longer German ones too, and at a third of the window less: at the
        // first start's 1360 px it left the page 330 px, too little to read.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 0);
        splitter->setStretchFactor(2, 1);
        // Example: for 1220 px the list gets clamp(366, 360, 480) = 366 and the page 1220 - 210 -
        // 366 = 644; for 2000 px the list is capped at 480 and the page gets 1310.
        const auto firstSizes = [](int length) {
            constexpr int kSidebar = 210;
            const int list = std::clamp(length * 3 / 10, 360, 480);
            return QList<int>{kSidebar, list, std::max(length - kSidebar - list, 0)};
        };
        // The splitter may not have its final width yet; anything below 1220 px is sized as if it
        // were 1220, and the same function goes to KeptLayout.
        splitter->setSizes(firstSizes(std::max(splitter->width(), 1220)));
        KeptLayout::keepSplitter(splitter, kSplitKey, 2, firstSizes);
    }
}

void QVMainViewController::viewDidAppear()
{
    // Runs once per observation: a second appearance while observing, or an appearance without a
    // library, does nothing.
    if (m_observing || !library())
        return;
    m_cancelled = false;
    addObservers();
    // Lets the window route commands here while the view is shown; viewWillDisappear unregisters
    // it.
    if (auto *window = qobject_cast<QVWindow *>(view()->window()))
        window->registerSupplementalTarget(this);
    m_treeController->doShowViewController();
    // Pending imports start only after the tree and its first view controller are in place.
    if (auto *import = library()->importService())
        import->kickOffImports();
}

void QVMainViewController::viewWillDisappear()
{
    if (auto *window = qobject_cast<QVWindow *>(viewIfLoaded() ? viewIfLoaded()->window() : nullptr))
        window->unregisterSupplementalTarget(this);
    removeObservers();
}

void QVMainViewController::addObservers()
{
    QVOrdaloLibrary *lib = library();
    // Needs the library's main context: without one nothing is observed, and viewDidAppear will
    // try again on the next appearance.
    if (m_observing || !lib || !lib->moc())
        return;
    m_observing = true;
    // Loading the view makes the tree factory and the data observer that the following lines use.
    if (!m_treeFactory)
        view();
    {
        // Set under the lane lock, so a lane making its work context sees either null or this
        // context.
        QMutexLocker locker(&m_laneSource->lock);
        m_laneSource->moc = lib->moc();
    }
    m_treeDataObserver->setLibrary(lib);
    m_cancelled = false;
    m_treeFactory->setLibrary(lib);
    m_treeFactory->setJournalViewPerYear(
        qv::toInt(lib->settings() ? lib->settings()->objectForKey(QStringLiteral("JournalViewPerYear")) : QVariant()));
    m_treeController->setLibrary(lib);
    // The first tree is built at once, so the window never opens on an empty sidebar.
    m_treeContent = m_treeFactory->generateContent();
    m_treeFactory->updateBadgesForNodes(m_treeContent);
    m_treeController->setContent(m_treeContent);
    m_renderQueue = std::make_unique<QVOperationQueue>(QStringLiteral("Sidebar Content"));
    // One operation at a time per lane, and each new request cancels the queued one rather than
    // running next to it.
    m_renderQueue->setMaxConcurrentOperationCount(1);
    m_badgeQueue = std::make_unique<QVOperationQueue>(QStringLiteral("Sidebar Badges"));
    m_badgeQueue->setMaxConcurrentOperationCount(1);
    // The first badges are counted at once: left to the interface's timer, they came a second after the window.
    updateBadges();
    connect(lib, &QVLibrary::storeChecked, this, [this] { updateSearchIndexStatus(); });

    auto &center = QVNotificationCenter::defaultCenter();
    // Selects the node whose uid arrives as the notification's object, unless that node is already
    // selected; objects that are not strings are ignored.
    center.addObserver(this, NOTIFICATION_shouldSelectTreeNode, [this](const QVNotification &notification) {
        QVAssertMainThread();
        if (notification.object.typeId() != QMetaType::QString)
            return;
        const QString uid = notification.object.toString();
        const QVTreeObjectPtr selected = m_treeController->selectedNode();
        if (!selected || selected->uid() != uid)
            refreshDocumentsForUID(uid);
    });
    center.addObserver(this, NOTIFICATION_shouldUpdateProgressUI,
                       [this](const QVNotification &notification) { handleProgress(notification.object.toMap()); });
    center.addObserver(this, NOTIFICATION_shouldUpdateTree, [this](const QVNotification &notification) {
        // Forced only when the object is the bool true; any other object asks for a rebuild that
        // replaces the tree only if it changed.
        updateContentForce(notification.object.typeId() == QMetaType::Bool && notification.object.toBool());
    });
    center.addObserver(this, NOTIFICATION_shouldUpdateBadge,
                       [this](const QVNotification &) { m_needsBadgeUpdate = true; });
    center.addObserver(this, NOTIFICATION_shouldUpdateView,
                       [this](const QVNotification &) { updateContentForce(true); });
    center.addObserver(this, NOTIFICATION_didUndoChangeNotification,
                       [this](const QVNotification &) { updateContentForce(false); });
    center.addObserver(this, NOTIFICATION_didChangeDocumentCount,
                       [this](const QVNotification &) { m_treeController->doUpdatePlaceholder(); });
    startUITimer();
    updateSearchIndexStatus();
    // The Archived button follows the library's stored "ShowArchived" setting, read again on each
    // observation.
    if (auto *archived = archivedButton())
        archived->setChecked(
            qv::toBool(lib->settings() ? lib->settings()->objectForKey(QStringLiteral("ShowArchived")) : QVariant()));
}

void QVMainViewController::removeObservers()
{
    // Returns at once when not observing, so the destructor, viewWillDisappear and the
    // represented-object handler can all call it.
    if (!m_observing)
        return;
    m_observing = false;
    QVNotificationCenter::defaultCenter().removeObserver(this);
    stopUITimer();
    // Results still on their way find a newer generation and are dropped.
    ++m_renderGeneration;
    ++m_badgeGeneration;
    if (m_renderQueue)
        m_renderQueue->cancelAllOperations();
    m_renderQueue.reset();
    if (m_badgeQueue)
        m_badgeQueue->cancelAllOperations();
    m_badgeQueue.reset();
    {
        // Cleared under the lane lock, so a lane inside workContext either finishes making its
        // context first or gets null and returns.
        QMutexLocker locker(&m_laneSource->lock);
        m_laneSource->moc = nullptr;
    }
    if (m_treeFactory)
        m_treeFactory->setLibrary(nullptr);
    if (m_treeDataObserver)
        m_treeDataObserver->setLibrary(nullptr);
    m_treeController->setLibrary(nullptr);
}

bool QVMainViewController::lanesIdle() const
{
    // True when neither lane holds an operation, including when the lanes do not exist because
    // nothing is observed.
    return (!m_renderQueue || m_renderQueue->operationCount() == 0) &&
           (!m_badgeQueue || m_badgeQueue->operationCount() == 0);
}

void QVMainViewController::updateContentForce(bool force)
{
    QVAssertMainThread();
    // Needs the lanes, so nothing happens before addObservers or after removeObservers.
    if (!m_observing || !m_renderQueue)
        return;
    QElapsedTimer request;
    request.start();
    QElapsedTimer step;
    step.start();
    // Badge work is cancelled too, because its counts belong to the old tree's nodes; applyContent
    // starts a fresh count.
    m_badgeQueue->cancelAllOperations();
    m_renderQueue->cancelAllOperations();
    laneTimer(request, step, "Cancel all previous operations");
    // A force stays pending until a rebuild carrying it is applied, so when a forced request is
    // cancelled by an unforced one, the later one still replaces the tree.
    m_needsForce = m_needsForce || force;
    if (auto *archived = archivedButton(); archived && library() && library()->settings())
        archived->setChecked(qv::toBool(library()->settings()->objectForKey(QStringLiteral("ShowArchived"))));
    const QVTreeFactory::Options options = m_treeFactory->currentOptions();
    // The generation this request must still hold when its result reaches the main queue.
    const quint64 generation = ++m_renderGeneration;
    const bool needsForce = m_needsForce;
    // Everything the lane needs is copied here; the lane touches only the shared LaneSource and
    // reaches back only through the guarded pointer on the main queue.
    const QVTreeNodes current = m_treeContent;
    const std::shared_ptr<LaneSource> source = m_laneSource;
    const QPointer<QVMainViewController> self(this);
    m_renderQueue->addOperation(QVBlockOperation::create([=](QVBlockOperation &operation) mutable {
        QElapsedTimer laneStep;
        laneStep.start();
        if (operation.isCancelled())
            return;
        laneTimer(request, laneStep, "Operation starts");
        auto context = source->workContext();
        // Null once the window has let go of the library: the operation ends without a result.
        if (!context)
            return;
        QVTreeNodes fresh = QVTreeFactory::generateContent(*context, options);
        laneTimer(request, laneStep, "Generated content");
        // An unchanged tree is not handed to the tree controller again; fresh is emptied so no
        // copy of it travels back.
        const bool replace = needsForce || !QVTreeObject::treesEqual(current, fresh);
        if (!replace)
            fresh.clear();
        if (operation.isCancelled())
            return;
        QVMainQueue::async([self, fresh, replace, generation, request]() {
            // Dropped when the controller is gone, when a newer rebuild was requested, or when
            // observing has stopped.
            if (!self || generation != self->m_renderGeneration || !self->m_observing)
                return;
            QElapsedTimer mainStep;
            mainStep.start();
            laneTimer(request, mainStep, "Main Queue");
            self->applyContent(fresh, replace);
            laneTimer(request, mainStep, "Update treeView.content");
        });
    }));
}

void QVMainViewController::applyContent(const QVTreeNodes &fresh, bool replace)
{
    // Lane-built nodes are resolved against the main context and given badges before the tree
    // controller sees them.
    if (replace) {
        if (auto *lib = library(); lib && lib->moc())
            QVTreeFactory::resolveEntities(fresh, *lib->moc());
        m_treeFactory->updateBadgesForNodes(fresh);
        m_treeContent = fresh;
        m_treeController->setContent(m_treeContent);
        ++m_appliedRebuilds;
        // A forced rebuild, once applied, forces nothing further.
        m_needsForce = false;
    }
    // Badges are recounted after every result, replaced or not, which also gives a new tree its
    // first counts.
    updateBadges();
}

void QVMainViewController::updateBadges()
{
    QVAssertMainThread();
    if (!m_observing || !m_badgeQueue)
        return;
    QElapsedTimer request;
    request.start();
    m_badgeQueue->cancelAllOperations();
    // The requests are taken from the tree on the main thread, so the lane counts them without
    // reading the nodes.
    const QList<QVTreeFactory::BadgeRequest> requests = QVTreeFactory::badgeRequests(m_treeContent);
    const quint64 generation = ++m_badgeGeneration;
    const std::shared_ptr<LaneSource> source = m_laneSource;
    const QPointer<QVMainViewController> self(this);
    m_badgeQueue->addOperation(QVBlockOperation::create([=](QVBlockOperation &operation) {
        QElapsedTimer step;
        step.start();
        if (operation.isCancelled())
            return;
        auto context = source->workContext();
        if (!context)
            return;
        // The launcher shows how many documents match the unconfirmed predicate, counted in the
        // same pass as the sidebar badges.
        const qint64 dockCount =
            qv::count(*context, QStringLiteral("DocumentEntity"), QVTreeFactory::unconfirmedPredicate());
        laneTimer(request, step, "Calc dock badge");
        if (operation.isCancelled())
            return;
        const QHash<QString, qint64> counts =
            QVTreeFactory::countBadges(requests, *context, [&operation] { return operation.isCancelled(); });
        laneTimer(request, step, "Calc badges for existing nodes");
        if (operation.isCancelled())
            return;
        // Carries the counts and the generation: a count that a newer request or removeObservers
        // has overtaken is never applied.
        QVMainQueue::async([self, counts, dockCount, generation, request] {
            if (!self || generation != self->m_badgeGeneration || !self->m_observing)
                return;
            QElapsedTimer mainStep;
            mainStep.start();
            self->applyBadges(counts, dockCount);
            laneTimer(request, mainStep, "Update existing badges");
        });
    }));
}

void QVMainViewController::applyBadges(const QHash<QString, qint64> &counts, qint64 dockCount)
{
    // Cleared when counts arrive, so a flag set after the count was requested still triggers
    // another count on the next tick.
    m_needsBadgeUpdate = false;
    m_treeFactory->updateBadgeCounts(counts);
    m_treeFactory->updateBadgesForNodes(m_treeContent);
    // Zero unconfirmed documents clears the launcher's count.
    m_dockBadge->setCount(dockCount);
    // The whole model is refreshed, so every row redraws with its new count.
    m_treeController->model()->refreshAll();
    ++m_appliedBadgeCounts;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTreeCell);
}

void QVMainViewController::refreshDocumentsForUID(const QString &uid)
{
    QString wanted = uid;
    // An empty uid reselects the current node, which refreshes its documents; with nothing
    // selected there is nothing to do.
    if (wanted.isEmpty()) {
        const QVTreeObjectPtr selected = m_treeController->selectedNode();
        if (!selected)
            return;
        wanted = selected->uid();
    }
    m_treeController->selectNodeByUID(wanted);
}

void QVMainViewController::startUITimer()
{
    // Stopping first restarts a running timer, so the next tick comes a full second later.
    stopUITimer();
    m_timer.start();
}

void QVMainViewController::stopUITimer()
{
    m_timer.stop();
}

void QVMainViewController::handleUITimer()
{
    QVAssertMainThread();
    // Runs at most one count a second, however often badge updates were asked for.
    if (m_needsBadgeUpdate)
        updateBadges();
    updateSearchIndexStatus();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDashboard);
}

void QVMainViewController::handleProgress(const QVariantMap &progress)
{
    QVAssertMainThread();
    const double max = qv::toDouble(progress.value(QStringLiteral("max")));
    const double value = qv::toDouble(progress.value(QStringLiteral("value")));
    if (QProgressBar *bar = m_progressIndicator) {
        // Indeterminate while a stop is under way or before the first step. Example: max 10 and
        // value 3 show 3 of 10; value 10 hides the bar; max 0 and value 0 hide it too, since 0 < 0
        // is false.
        const bool indeterminate = m_cancelled || value == 0;
        bar->setMinimum(0);
        // A busy bar (both ends 0) is how an indeterminate, animating bar looks here.
        bar->setMaximum(indeterminate ? 0 : int(max));
        bar->setValue(indeterminate ? 0 : int(value));
        bar->setVisible(value < max);
    }
    if (QAbstractButton *stop = m_progressStop)
        stop->setVisible(!m_cancelled && m_progressIndicator && m_progressIndicator->isVisibleTo(view()->window()));
}

void QVMainViewController::doStopImport(QObject *sender)
{
    Q_UNUSED(sender)
    m_cancelled = true;
    if (m_progressStop)
        m_progressStop->hide();
    if (m_progressIndicator) {
        // The effect is parented to the bar; setting a null effect later deletes it and restores
        // full opacity.
        auto *dim = new QGraphicsOpacityEffect(m_progressIndicator);
        dim->setOpacity(0.5);
        m_progressIndicator->setGraphicsEffect(dim);
        m_progressIndicator->setMaximum(0);
    }
    // The one Stop button stops what the bar shows: the imports and a running export.
    if (auto *exporter = library()
                             ? qobject_cast<LibraryOutputService *>(library()->service(LibraryServices::Role::Export))
                             : nullptr)
        exporter->stopAll();
    auto *import = library() ? library()->importService() : nullptr;
    const QPointer<QVMainViewController> self(this);
    // Goes through the main queue wherever and whenever stopAll calls it; without an import
    // service it runs at once, still through the queue.
    auto finished = [self] {
        QVMainQueue::async([self] {
            if (!self)
                return;
            if (self->m_progressIndicator) {
                self->m_progressIndicator->hide();
                self->m_progressIndicator->setGraphicsEffect(nullptr);
            }
            if (self->m_progressStop)
                self->m_progressStop->hide();
            // Only now can handleProgress show a determinate bar and the Stop button again.
            self->m_cancelled = false;
        });
    };
    if (import)
        import->stopAll(finished);
    else
        finished();
}

void QVMainViewController::addEntity(const QString &entityName, bool collection)
{
    QVOrdaloLibrary *lib = library();
    if (!lib || !lib->moc())
        return;
    QVManagedObject *object = lib->moc()->insertObject(entityName);
    // Entities that are not BaseEntity are left alone: nothing is saved and the tree is not
    // rebuilt.
    auto *entity = dynamic_cast<BaseEntity *>(object);
    if (!entity)
        return;
    qv::saveAndHandleError(*lib->moc());
    // Only a collection gets the search text as its name; the other kinds keep the name
    // insertObject gave them.
    if (collection)
        entity->setName(lib->searchString());
    // The forced rebuild below brings the new entity into the tree, and the controller then
    // selects it by uid and opens it for editing.
    m_treeController->setNextActivateEditing(true);
    m_treeController->setNextUIDToBeSelected(entity->uid());
    updateContentForce(true);
}

void QVMainViewController::doAddSender(QObject *)
{
    addEntity(SenderEntity::entityName(), false);
}

void QVMainViewController::doAddCategory(QObject *)
{
    addEntity(CategoryEntity::entityName(), false);
}

void QVMainViewController::doAddTag(QObject *)
{
    addEntity(TagEntity::entityName(), false);
}

void QVMainViewController::doAddCollection(QObject *)
{
    addEntity(QStringLiteral("ContactEntity"), true);
}

bool QVMainViewController::canDelete() const
{
    const QVTreeObjectPtr node = m_treeController->selectedNode();
    return node && node->entity();
}

bool QVMainViewController::sidebarHasFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    QVOutlineView *outline = treeView();
    return outline && focus && (focus == outline || outline->isAncestorOf(focus));
}

void QVMainViewController::performDelete(QObject *sender)
{
    Q_UNUSED(sender)
    if (!canDelete()) {
        LibraryPresenter::Alert alert = LibraryPresenter::alertWithError(
            QVError(QStringLiteral("com.morvask.error"), 0, qv::localized("This entry cannot be deleted!")));
        LibraryPresenter::ask(alert);
    }
    deleteItem(m_treeController->selectedNode());
}

bool QVMainViewController::respondsToAction(const QString &action) const
{
    const QString name = QVActionRouter::normalizedAction(action);
    // Delete is claimed only while the focus is in the sidebar, so the key goes elsewhere when
    // another pane has the focus.
    if (name == QLatin1String("delete"))
        return sidebarHasFocus();
    // The commands: the invokable methods taking the sender.
    return metaObject()->indexOfMethod(QStringLiteral("%1(QObject*)").arg(name).toLatin1().constData()) >= 0;
}

void QVMainViewController::performAction(const QString &action, const QVariant &argument)
{
    const QString name = QVActionRouter::normalizedAction(action);
    QObject *sender = argument.value<QObject *>();
    if (name == QLatin1String("delete")) {
        performDelete(sender);
        return;
    }
    // Runs the method respondsToAction found, directly and with the sender from the argument, or
    // null when there is none.
    QMetaObject::invokeMethod(this, name.toLatin1().constData(), Qt::DirectConnection, Q_ARG(QObject *, sender));
}

bool QVMainViewController::validateUserInterfaceItem(const QString &action, QObject *item)
{
    // The action name is ignored; the item's own "action" property decides.
    Q_UNUSED(action)
    return validateUserInterfaceItem(item);
}

void QVMainViewController::doDelete(QObject *)
{
    deleteItem(m_treeController->selectedNode());
}

void QVMainViewController::doDeleteFromContextMenu(QObject *)
{
    deleteItem(selectedNodeFromContextMenu());
}

void QVMainViewController::deleteItem(const QVTreeObjectPtr &node)
{
    // Only rows backed by an entity can be deleted; fixed nodes and a missing node are ignored.
    if (!node || !node->entity())
        return;
    BaseEntity *entity = node->entity();
    QVOrdaloLibrary *lib = library();
    // The question depends on the documents the entity still has, counted now: a badge only counts some.
    const qint64 documents = lib && lib->moc() && node->predicate()
                                 ? qv::count(*lib->moc(), QStringLiteral("DocumentEntity"), node->predicate())
                                 : 0;
    if (documents < 1) {
        deleteEntity(entity);
        return;
    }
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Warning;
    alert.message =
        qv::localized("Are you sure you want to delete \"%@\"?").replace(QStringLiteral("%@"), node->title());
    // What the deletion touches, and the safe answer as the default: Return keeps everything.
    alert.informativeText = qv::localizeCount(
        QStringLiteral("%n document is filed under it. It stays in the library, without it."),
        QStringLiteral("%n documents are filed under it. They stay in the library, without it."), documents);
    const QString remove = qv::localized("Delete");
    alert.buttons = {qv::localized("Cancel"), remove};
    alert.window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
    const QPointer<QVMainViewController> self(this);
    // Only the object ID passes into the answer: the entity is fetched again afterwards, so an
    // entity deleted while the sheet was open leads to nothing.
    const QVManagedObjectID id = node->objectID();
    LibraryPresenter::askAsSheet(alert, [self, remove, id](const QString &answer) {
        if (answer != remove)
            return;
        // Deleting waits for a pass of the main queue, after the sheet's answer has been handled.
        QVMainQueue::async([self, id] {
            if (!self || !self->library() || !self->library()->moc())
                return;
            if (auto *entity = dynamic_cast<BaseEntity *>(self->library()->moc()->existingObject(id)))
                self->deleteEntity(entity);
        });
    });
}

void QVMainViewController::deleteEntity(BaseEntity *entity)
{
    QVManagedObjectContext *moc = entity ? entity->managedObjectContext() : nullptr;
    if (!moc)
        return;
    moc->deleteObject(entity);
    qv::saveAndHandleError(*moc);
    // Unforced, since the deleted row makes the new tree differ from the current one anyway.
    updateContentForce(false);
}

void QVMainViewController::doRenameFromMenu(QObject *)
{
    // Only rows from 1 on can be renamed; menuForRow stored -1 for a click below the rows.
    if (m_selectedRowFromContextMenu > 0)
        m_treeController->becomeFirstResponderAtRow(m_selectedRowFromContextMenu);
}

void QVMainViewController::doToggleArchive(QObject *)
{
    const QVTreeObjectPtr node = selectedNodeFromContextMenu();
    BaseEntity *entity = node ? node->entity() : nullptr;
    if (!entity)
        return;
    // The change is saved and then forced into the tree, which moves the node between its archived
    // and live places.
    entity->setArchived(!entity->isArchived());
    if (auto *moc = entity->managedObjectContext())
        qv::saveAndHandleError(*moc);
    updateContentForce(true);
}

void QVMainViewController::doToggleArchiveVisibility(QObject *)
{
    QVOrdaloLibrary *lib = library();
    if (!lib || !lib->settings())
        return;
    // The setting is flipped, written at once and then applied by an unforced rebuild.
    const bool shown = qv::toBool(lib->settings()->objectForKey(QStringLiteral("ShowArchived")));
    lib->settings()->setObjectForKey(!shown, QStringLiteral("ShowArchived"));
    lib->settings()->synchronize();
    updateContentForce(false);
}

void QVMainViewController::doResetRecentList(QObject *)
{
    if (QVOrdaloLibrary *lib = library(); lib && lib->settings()) {
        // Stores now as the start of the recent list; doResetRecentList24h clears the date
        // instead.
        lib->settings()->setObjectForKey(QDateTime::currentDateTime(), QStringLiteral("recentImportDate"));
        lib->settings()->synchronize();
    }
    updateContentForce(true);
    // Reselects the recent node so the list shows the reset contents straight away.
    refreshDocumentsForUID(QStringLiteral("filter/recent"));
}

void QVMainViewController::doResetRecentList24h(QObject *)
{
    if (QVOrdaloLibrary *lib = library(); lib && lib->settings()) {
        lib->settings()->setObjectForKey(QVariant(), QStringLiteral("recentImportDate"));
        lib->settings()->synchronize();
    }
    updateContentForce(true);
    refreshDocumentsForUID(QStringLiteral("filter/recent"));
}

int QVMainViewController::journalTag(QObject *sender) const
{
    // Reads the sender's integer "tag" property: a menu item tagged 1 gives 1, and a null sender
    // gives 0.
    return sender ? int(qv::toInt(sender->property("tag"))) : 0;
}

void QVMainViewController::doJournalView(QObject *sender)
{
    m_treeFactory->setJournalViewPerYear(journalTag(sender));
    updateContentForce(true);
}

void QVMainViewController::doUpdateViewMode(QObject *sender)
{
    // Only a menu action stores its tag as the mode; any other sender only shows the current mode
    // again.
    if (qobject_cast<QAction *>(sender)) {
        auto &defaults = QVUserDefaults::standardUserDefaults();
        defaults.setInteger(journalTag(sender), QStringLiteral("ViewMode"));
        defaults.synchronize();
    }
    // The other mode shows the same documents: the search and the selection go over to it.
    const QPointer<QVDocumentListViewController> before =
        qobject_cast<QVDocumentListViewController *>(m_treeController->destinationViewController());
    const QString search = library() ? library()->searchString() : QString();
    // Read before the switch, because doShowViewController may replace the list controller.
    const QList<QVManagedObjectID> selected =
        before ? before->arrayController()->selectedIDs() : QList<QVManagedObjectID>();
    m_treeController->doShowViewController();
    auto *after = qobject_cast<QVDocumentListViewController *>(m_treeController->destinationViewController());
    // Handed over only when the tree controller made a different list controller; the same one
    // keeps its own state.
    if (after && after != before)
        after->takeOver(search, selected);
}

void QVMainViewController::doEmptyTrash(QObject *)
{
    if (QVOrdaloLibrary *lib = library())
        lib->doEmptyTrash();
}

void QVMainViewController::paste(QObject *)
{
    QVLibraryWindow::takeItems(QApplication::clipboard()->mimeData(), library());
}

bool QVMainViewController::validateUserInterfaceItem(QObject *item)
{
    // Colons are dropped, so "doDelete:" and "doDelete" match alike.
    const QString action = item ? item->property("action").toString().remove(QLatin1Char(':')) : QString();
    auto &defaults = QVUserDefaults::standardUserDefaults();
    auto check = [item](bool on) {
        if (auto *menuItem = qobject_cast<QAction *>(item)) {
            menuItem->setCheckable(true);
            menuItem->setChecked(on);
        }
    };
    if (action == QLatin1String("delete") || action == QLatin1String("doDelete"))
        return canDelete();
    if (action == QLatin1String("doAddSender"))
        return defaults.boolForKey(QStringLiteral("showSender"));
    if (action == QLatin1String("doAddCategory"))
        return defaults.boolForKey(QStringLiteral("showCategory"));
    if (action == QLatin1String("doAddTag"))
        return defaults.boolForKey(QStringLiteral("showTags"));
    if (action == QLatin1String("doJournalView")) {
        // Ticks the item whose tag equals the current setting, so one item of the group carries
        // the check.
        check(journalTag(item) == m_treeFactory->journalViewPerYear());
        return true;
    }
    if (action == QLatin1String("doUpdateViewMode")) {
        check(journalTag(item) == defaults.integerForKey(QStringLiteral("ViewMode")));
        return true;
    }
    if (action == QLatin1String("paste"))
        return QVPasteboardHelper::containsSupportedType(QApplication::clipboard()->mimeData());
    return true;
}

std::optional<QMenu *> QVMainViewController::menuForView(QWidget *view, QContextMenuEvent *event)
{
    auto *outline = qobject_cast<QVOutlineView *>(view);
    if (!outline || !event)
        return std::nullopt;
    const QPoint point = outline->viewport()->mapFrom(outline, event->pos());
    const QModelIndex index = outline->indexAt(point);
    int row = -1;
    // Counts the visible rows above the hit index, so the row is its place among the expanded
    // rows: the third visible row gives 2, and a click below every row gives -1.
    if (index.isValid()) {
        row = 0;
        for (QModelIndex above = outline->indexAbove(index); above.isValid(); above = outline->indexAbove(above))
            ++row;
    }
    return menuForRow(row);
}

QMenu *QVMainViewController::menuForRow(int row)
{
    m_selectedRowFromContextMenu = row;
    QVTreeObjectPtr node;
    if (QVOutlineView *outline = treeView(); outline && row >= 0) {
        // The reverse of menuForView's count: starts at the model's first index and steps down row
        // visible rows.
        QModelIndex index = m_treeController->model()->index(0, 0);
        for (int i = 0; i < row && index.isValid(); ++i)
            index = outline->indexBelow(index);
        node = m_treeController->model()->nodeForIndex(index);
    }
    m_selectedNodeFromContextMenu = node;
    // Replaces and destroys the previous menu; the unique pointer keeps the newest one alive while
    // it shows.
    m_contextMenu = std::make_unique<QMenu>();
    QMenu *menu = m_contextMenu.get();
    const QString uid = node ? node->uid() : QString();
    auto add = [&](const char *title, void (QVMainViewController::*command)(QObject *)) {
        QAction *item = menu->addAction(qv::localized(title));
        // Each action calls its command with itself as the sender, as a menu bar item would.
        connect(item, &QAction::triggered, this, [this, command, item] { (this->*command)(item); });
    };
    if (!node) {
        // No row: no items.
    } else if (uid == QLatin1String("journal/trash")) {
        add("Empty Trash", &QVMainViewController::doEmptyTrash);
    } else if (uid == QLatin1String("senders") || uid == QLatin1String("senders/unassigned")) {
        add("New Contact", &QVMainViewController::doAddSender);
    } else if (uid == QLatin1String("categories") || uid == QLatin1String("category/unassigned")) {
        add("New Category", &QVMainViewController::doAddCategory);
    } else if (uid == QLatin1String("tags") || uid == QLatin1String("tags/unassigned")) {
        add("New Tag", &QVMainViewController::doAddTag);
    } else if (uid == QLatin1String("filter/recent")) {
        add("Reset List", &QVMainViewController::doResetRecentList);
        add("Last 24h group", &QVMainViewController::doResetRecentList24h);
    } else if (node->entity()) {
        // Any other entity-backed node gets Archive or Unarchive, Rename and Delete; fixed nodes
        // not named above get an empty menu.
        add(node->entity()->isArchived() ? "Unarchive" : "Archive", &QVMainViewController::doToggleArchive);
        add("Rename", &QVMainViewController::doRenameFromMenu);
        add("Delete", &QVMainViewController::doDeleteFromContextMenu);
    }
    // Each item with a letter of its own, as the menu bar's and the document rows' items have.
    MainMenu::addMnemonics(menu);
    return menu;
}
