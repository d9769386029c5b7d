/*
 * Drives the sidebar outline and the pane beside it. setContent loads a new tree into the model,
 * expands the remembered nodes and restores a selection; every selection goes through
 * setSelectedNode, which tells the library the current uid and sets up the destination controller.
 * User defaults keep what the user leaves: the selected uid, both globally and per library package
 * path, and the set of expanded uids. connectViews binds the views once, before content arrives,
 * and the destructor detaches them and drops the observers. While a tree is being loaded,
 * m_settingContent makes the selection and expansion handlers ignore the view's signals, so they
 * do not overwrite the stored state.
 */
#include "window/sidebar/QVTreeController.h"

#include "window/sidebar/DestinationPlaceholderViewController.h"
#include "window/sidebar/QVSettingsPopoverViewController.h"
#include "window/sidebar/QVTreeTableCellView.h"

#include "window/controls/QVOutlineView.h"

#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVView.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>

// Past this many remembered libraries, those no longer there are forgotten.
constexpr qsizetype kRememberedLibraries = 20;

// The model and the cell delegate are children of this controller; a cell's action button opens
// the entity's popover.
QVTreeController::QVTreeController(QObject *parent)
    : QObject(parent), m_model(new TreeModel(this)), m_cellView(new QVTreeTableCellView(this))
{
    configure();
    connect(m_cellView, &QVTreeTableCellView::actionRequested, this, &QVTreeController::openPopover);
}

QVTreeController::~QVTreeController()
{
    removeObservers();
}

void QVTreeController::configure()
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    const QString stored = defaults.stringForKey(kSelectionKey);
    // When no selection is stored, the sidebar starts on "all".
    m_nextUIDToBeSelected = stored.isEmpty() ? QStringLiteral("all") : stored;
    const QVariant expansion = defaults.objectForKey(kExpansionKey);
    m_expandedItemsUID.clear();
    // A stored list, even an empty one, replaces the defaults; only a missing key expands the four
    // top groups.
    if (expansion.isValid()) {
        for (const QVariant &uid : expansion.toList())
            m_expandedItemsUID.insert(uid.toString());
    } else {
        m_expandedItemsUID = {QStringLiteral("journal"), QStringLiteral("senders"), QStringLiteral("categories"),
                              QStringLiteral("tags")};
    }
}

void QVTreeController::connectViews(QVOutlineView *treeView, QVView *destinationView)
{
    // Only the first call binds; later calls are ignored, whatever views they pass.
    if (m_connected)
        return;
    m_connected = true;
    QVAssert(!!(!!treeView));
    m_treeView = treeView;
    m_destinationView = destinationView;
    if (treeView) {
        treeView->setModel(m_model);
        treeView->setItemDelegate(m_cellView);
        treeView->setMouseTracking(true);
        // The outline takes drops but never starts drags, and rows are renamed only through the
        // edit key.
        treeView->setDragDropMode(QAbstractItemView::DropOnly);
        treeView->setAcceptDrops(true);
        treeView->setDropIndicatorShown(true);
        treeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
        connect(treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QVTreeController::handleSelectionChanged);
        connect(treeView, &QTreeView::expanded, this,
                [this](const QModelIndex &index) { handleExpansion(index, true); });
        connect(treeView, &QTreeView::collapsed, this,
                [this](const QModelIndex &index) { handleExpansion(index, false); });
    }
    // The built-in placeholder is made first, and a registered class of that name replaces it.
    m_placeholderViewController =
        std::make_unique<DestinationPlaceholderViewController>(QStringLiteral("QVPlaceholderViewController"));
    if (auto made = QVClassRegistry::makeViewController(QStringLiteral("QVPlaceholderViewController")))
        m_placeholderViewController = std::move(made);
    // The notification only records the uid; the node is selected at the next setContent.
    QVNotificationCenter::defaultCenter().addObserver(this, NOTIFICATION_shouldOpenTreeItem,
                                                      [this](const QVNotification &notification) {
                                                          QVAssertMainThread();
                                                          const QString uid = notification.object.toString();
                                                          if (!uid.isEmpty())
                                                              m_nextUIDToBeSelected = uid;
                                                      });
}

void QVTreeController::removeObservers()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    // The destination view is detached before the controllers it may be showing are destroyed.
    if (m_destinationView)
        m_destinationView->setViewController(nullptr);
    m_popover.reset();
    m_destinationViewController.reset();
    m_placeholderViewController.reset();
}

void QVTreeController::setLibrary(QVOrdaloLibrary *library)
{
    m_library = library;
    m_model->setDropContext(library ? library->moc() : nullptr);
    // The last selection of any library is the user default; the one left in this library, when it was open
    // before, wins: switching libraries and back returns to the node the user left.
    const QString left =
        QVUserDefaults::standardUserDefaults().dictionaryForKey(kLibrarySelectionsKey).value(libraryKey()).toString();
    // This applies only while no tree has been shown, so a uid already pending is not replaced
    // once content exists.
    if (!m_hadContent && !left.isEmpty())
        m_nextUIDToBeSelected = left;
}

QString QVTreeController::libraryKey() const
{
    const QVOrdaloLibrary *lib = library();
    // The canonical path lets two paths to the same package share one entry, and the absolute path
    // is used when the canonical one cannot be resolved. A library without a path gives an empty
    // key, so nothing is stored for it.
    if (!lib || lib->packagePath().isEmpty())
        return {};
    const QFileInfo package(lib->packagePath());
    const QString canonical = package.canonicalFilePath();
    return canonical.isEmpty() ? package.absoluteFilePath() : canonical;
}

QVOrdaloLibrary *QVTreeController::library() const
{
    return qobject_cast<QVOrdaloLibrary *>(m_library.data());
}

void QVTreeController::setContent(const QVTreeNodes &nodes)
{
    QVAssertMainThread();
    QScrollBar *scroll = m_treeView ? m_treeView->verticalScrollBar() : nullptr;
    // The scroll position is saved so the rebuilt tree is shown where the user left it.
    const int scrollPosition = scroll ? scroll->value() : 0;
    const QVTreeObjectPtr previous = selectedNode();
    // With nothing selected, the uid last stored by storeSelection is used.
    const QString remembered = previous ? previous->uid() : m_currentSelectionUID;

    // Expanding and selecting below emit the view's signals, and this flag makes their handlers
    // return early.
    m_settingContent = true;
    if (m_treeView)
        m_treeView->setUpdatesEnabled(false);
    m_model->setContent(nodes);
    if (m_treeView) {
        // Each remembered node is expanded together with its parent. Uids missing from this tree
        // stay remembered for later trees.
        for (const QString &uid : QSet<QString>(m_expandedItemsUID)) {
            const QModelIndex index = m_model->indexForUID(uid);
            if (!index.isValid())
                continue;
            if (index.parent().isValid())
                m_treeView->expand(index.parent());
            m_treeView->expand(index);
        }
    }
    // A pending uid (stored at start, sent by notification, or left in this library) wins over the
    // node selected before.
    const QString wanted = !m_nextUIDToBeSelected.isEmpty() ? m_nextUIDToBeSelected : remembered;
    const bool first = !m_hadContent;
    m_hadContent = true;
    if (!wanted.isEmpty()) {
        QModelIndex index = m_model->indexForUID(wanted);
        // A library's first tree without the node asked for (the last one selected in another library): it
        // opens on all its documents, not on an empty list with nothing selected.
        if (!index.isValid() && first && !previous)
            index = m_model->indexForUID(QStringLiteral("all"));
        // A pending uid is cleared only once it is found, so a node that is not there yet is tried
        // again at the next setContent.
        if (index.isValid()) {
            m_nextUIDToBeSelected.clear();
            if (m_treeView)
                m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            if (m_nextActivateEditing) {
                // Editing waits for the next main-queue turn, and the QPointer skips it if the
                // controller has been destroyed by then.
                QVMainQueue::async([self = QPointer<QVTreeController>(this)] {
                    if (self) {
                        self->m_nextActivateEditing = false;
                        self->startEditingSelectedRow();
                    }
                });
            }
            setSelectedNode(m_model->nodeForIndex(index));
        } else if (previous && m_treeView) {
            // The node asked for is not (yet) there: the list keeps showing the previous one, unselected.
            m_treeView->selectionModel()->clearSelection();
        }
        // The scroll position is restored only when a selection was sought.
        if (scroll)
            scroll->setValue(scrollPosition);
    }
    if (m_treeView)
        m_treeView->setUpdatesEnabled(true);
    m_settingContent = false;
}

void QVTreeController::setSelectedNode(const QVTreeObjectPtr &node)
{
    // A node with uid "top" counts as no selection.
    QVTreeObjectPtr wanted = node && node->uid() == QLatin1String("top") ? nullptr : node;
    const QVTreeObjectPtr current = selectedNode();
    // Nodes match either as the same object or through isEqual. A rebuilt node equal to the old
    // one is stored, because it is the current object, but no change signal is emitted.
    const bool same = current == wanted || (current && wanted && current->isEqual(*wanted));
    if (!same || current != wanted) {
        m_selectedNode = wanted;
        if (!same)
            emit selectedNodeChanged();
    }
    // The library and the destination are updated even when the node did not change, so selecting
    // the same node again refreshes them.
    if (auto *lib = library())
        lib->setCurrentTreeObjectUID(wanted ? wanted->uid() : QString());
    doShowViewController();
}

void QVTreeController::selectNodeByUID(const QString &uid)
{
    const QModelIndex index = m_model->indexForUID(uid);
    if (!index.isValid() || !m_treeView)
        return;
    m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Selecting the selected row again still refreshes what is shown.
    setSelectedNode(m_model->nodeForIndex(index));
}

void QVTreeController::handleSelectionChanged()
{
    if (m_settingContent || !m_treeView)
        return;
    // With several rows selected, the last one is used; an empty selection keeps the current node.
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    setSelectedNode(m_model->nodeForIndex(rows.last()));
    storeSelection();
}

void QVTreeController::storeSelection()
{
    const QVTreeObjectPtr node = selectedNode();
    m_currentSelectionUID = node ? node->uid() : QString();
    if (const QString key = libraryKey(); !key.isEmpty()) {
        auto &defaults = QVUserDefaults::standardUserDefaults();
        QVariantMap left = defaults.dictionaryForKey(kLibrarySelectionsKey);
        // Libraries deleted or moved since are forgotten once the list grows.
        if (left.size() > kRememberedLibraries) {
            for (auto it = left.begin(); it != left.end();)
                it = QFileInfo::exists(it.key()) ? std::next(it) : left.erase(it);
        }
        // An empty selection removes this library's entry instead of storing an empty uid.
        if (m_currentSelectionUID.isEmpty())
            left.remove(key);
        else
            left.insert(key, m_currentSelectionUID);
        defaults.setObjectForKey(left, kLibrarySelectionsKey);
    }
    storeSelectionWithUID(m_currentSelectionUID);
}

void QVTreeController::storeSelectionWithUID(const QString &uid)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    if (uid.isEmpty())
        defaults.removeObjectForKey(kSelectionKey);
    else
        defaults.setObjectForKey(uid, kSelectionKey);
    defaults.synchronize();
}

void QVTreeController::restoreSelection()
{
    selectNodeByUID(QVUserDefaults::standardUserDefaults().stringForKey(kSelectionKey));
}

void QVTreeController::handleExpansion(const QModelIndex &index, bool expanded)
{
    if (m_settingContent)
        return;
    const QVTreeObjectPtr node = m_model->nodeForIndex(index);
    // Only nodes with a stored uid are remembered.
    if (!node || node->storedUid().isEmpty())
        return;
    if (expanded)
        m_expandedItemsUID.insert(node->uid());
    else
        m_expandedItemsUID.remove(node->uid());
    storeExpansion();
}

void QVTreeController::storeExpansion() const
{
    // Sorting keeps the stored list the same for the same set of uids.
    QStringList uids(m_expandedItemsUID.begin(), m_expandedItemsUID.end());
    uids.sort();
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.setObjectForKey(uids, kExpansionKey);
    defaults.synchronize();
}

void QVTreeController::becomeFirstResponderAtRow(int row)
{
    if (!m_treeView || row < 0)
        return;
    // Rows count as the outline shows them, expanded children included.
    QModelIndex index = m_model->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = m_treeView->indexBelow(index);
    if (!index.isValid())
        return;
    m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    startEditingSelectedRow();
}

void QVTreeController::startEditingSelectedRow()
{
    if (!m_treeView)
        return;
    const QModelIndex index = m_treeView->currentIndex();
    // Rows the model does not flag as editable are left alone.
    if (index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable)) {
        m_treeView->setFocus();
        // A new tag comes at the foot of the sidebar: the row is typed into where the user sees it.
        m_treeView->scrollTo(index);
        m_treeView->edit(index);
        // The whole name is selected, so typing replaces "Untitled" instead of adding to it.
        if (auto *field = qobject_cast<QLineEdit *>(m_treeView->indexWidget(index)))
            field->selectAll();
    }
}

bool QVTreeController::libraryIsEmpty() const
{
    auto *lib = library();
    // No library, or a count below 1, counts as empty.
    return !lib || lib->count() < 1;
}

std::unique_ptr<QVViewController> QVTreeController::makeDestination(const QString &className) const
{
    if (auto made = QVClassRegistry::makeViewController(className))
        return made;
    // A class that is not registered gets a placeholder that keeps the wanted class name.
    return std::make_unique<DestinationPlaceholderViewController>(className);
}

static QString classNameOf(const QVViewController *controller)
{
    if (!controller)
        return {};
    // A placeholder answers with the class it stands for, so an unregistered class is not made
    // again on every show.
    if (auto *placeholder = qobject_cast<const DestinationPlaceholderViewController *>(controller))
        return placeholder->standsFor();
    return QString::fromLatin1(controller->metaObject()->className());
}

void QVTreeController::doShowViewController(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_destinationView)
        return;
    if (libraryIsEmpty()) {
        // The real destination is dropped while the library is empty and made again once it has
        // documents.
        m_destinationView->setViewController(m_placeholderViewController.get());
        m_destinationViewController.reset();
        return;
    }
    // ViewMode 1 selects the table; any other value, or a missing one, selects the list.
    const QString wanted = QVUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ViewMode")) == 1
                               ? QStringLiteral("QVDocumentTableViewController")
                               : QStringLiteral("QVDocumentListViewController");
    if (classNameOf(m_destinationViewController.get()) != wanted) {
        // The view is detached before the old controller is replaced, so it never holds a
        // destroyed controller.
        m_destinationView->setViewController(nullptr);
        m_destinationViewController = makeDestination(wanted);
    }
    m_destinationViewController->setRepresentedObject(QVariant::fromValue(selectedNode()));
    // The optional presenter gets the controller and the node before the view shows it.
    if (m_nodePresenter)
        m_nodePresenter(m_destinationViewController.get(), selectedNode());
    m_destinationView->setViewController(m_destinationViewController.get());
}

void QVTreeController::doUpdatePlaceholder(QObject *sender)
{
    Q_UNUSED(sender)
    const bool showsPlaceholder =
        m_destinationView && m_destinationView->viewController() == m_placeholderViewController.get();
    // The view is switched only when emptiness and what is shown disagree, e.g. after the first
    // import into an empty library.
    if (libraryIsEmpty() != showsPlaceholder)
        doShowViewController();
}

void QVTreeController::openPopover(const QModelIndex &index, const QRect &buttonRect)
{
    const QVTreeObjectPtr node = m_model->nodeForIndex(index);
    if (!node || node->settingsViewControllerClass().isEmpty() || !node->entity() || !m_treeView)
        return;
    auto made = QVClassRegistry::makeViewController(node->settingsViewControllerClass());
    auto *popover = qobject_cast<QVSettingsPopoverViewController *>(made.get());
    // Only popover controllers are used; any other class that was made is discarded.
    if (!popover)
        return;
    popover->setEntity(node->entity());
    // Only one popover is kept, and storing a new one destroys the previous one along with its
    // frame.
    m_popover = std::move(made);
    popover->showRelativeTo(m_treeView->viewport(), buttonRect);
}
