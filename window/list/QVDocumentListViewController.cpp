/*
 * Runs one document list: viewDidLoad makes a DocumentListModel, the QVDocumentListArrayController
 * that owns its selection and the right-hand pane, a ListSelectionMemory and the filter bar, and
 * ties the table to them. setNode picks the node, and applyPredicate folds its predicate, the
 * library's search text and the filter bar into the model's fetch request. Commands arrive by name
 * through respondsToAction and performAction, and validate decides what is enabled or hidden for
 * menus, buttons and the context menu alike. selectedDocs answers a context menu's documents while
 * they are set, else the selection, and steps that need the model's next answer wait through
 * afterQuery.
 */
#include "window/list/QVDocumentListViewController.h"

#include "window/list/DocumentCellDelegate.h"
#include "window/list/DocumentListQuery.h"
#include "window/list/DocumentTableView.h"
#include "window/list/QVFilterViewController.h"

#include "window/controls/ContextMenuRowMark.h"
#include "window/controls/FocusMark.h"
#include "window/controls/RightClickKeepsSelection.h"

#include "app/MainMenu.h"

#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/LibraryPresenter.h"
#include "model/LibraryServices.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/ShowInFolder.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/share/QVSharingService.h"

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVWindow.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>

#include <sys/stat.h>

using Commands = DocumentListCommands::FileKind;

namespace {
QVUserDefaults &defaults()
{
    return QVUserDefaults::standardUserDefaults();
}

// The title is a translation id that contextMenuForRow runs through QString::fromUtf8 and
// qv::localize when the menu is built; the action is the name performAction looks up.
struct CommandInfo {
    const char *action;
    const char *title;
};
} // namespace

// Observers go first, so no notification reaches a controller being torn down. Clearing the array
// controller's destination view means its own destructor, which runs later with the members,
// leaves that view's controller as it is.
QVDocumentListViewController::~QVDocumentListViewController()
{
    removeObservers();
    if (m_arrayController)
        m_arrayController->setDestinationView(nullptr);
}

void QVDocumentListViewController::configure()
{
    QVFilterViewController::registerClasses();
    QVClassRegistry::registerWidget<DocumentTableView>();
}

void QVDocumentListViewController::viewDidLoad()
{
    QWidget *root = view();
    // Found by object name. Without a child called "tableView" the list still queries and selects,
    // but it has no context menu, key handling, double click or scrolling.
    m_tableView = root->findChild<QTableView *>(QStringLiteral("tableView"));
    m_filterViewController = qv::make<QVFilterViewController>();
    if (auto *container = root->findChild<QVView *>(QStringLiteral("filterContainer")))
        container->setViewController(m_filterViewController.get());
    // The model works on the library's context, or on none without a library. The array controller
    // is made on this model, so its selection model covers the same rows the table shows.
    m_model = std::make_unique<DocumentListModel>(library() ? library()->moc() : nullptr);
    m_arrayController = std::make_unique<QVDocumentListArrayController>(m_model.get());
    // The placeholder calls back for its texts each time it is shown, so they follow the search
    // and filters of that moment.
    m_arrayController->setEmptyState([this] { return QVariant(emptyState()); });
    // A shown document an edit moved out of the node stays listed until the user leaves it; one moved into or out
    // of the Trash leaves at once.
    m_model->setHoldRule([this](const DocumentEntity &document) { return document.isArchived() == m_node.isTrash(); });
    // The window's own list, in either mode, shows the document it showed before a restart.
    m_selectionMemory =
        std::make_unique<ListSelectionMemory>(m_model.get(), m_arrayController.get(), [this] { return library(); });
    if (m_tableView) {
        m_tableView->setModel(m_model.get());
        // The table takes the array controller's selection model instead of its own, so clicks,
        // keys and setSelectedIDs all change one selection.
        m_tableView->setSelectionModel(m_arrayController->selectionModel());
        // Focus goes here when the right-hand pane switches documents while one of its fields has
        // the focus.
        m_arrayController->setFocusHome(m_tableView);
        // Every row is as high as the next: the view never measures rows.
        m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_tableView->verticalHeader()->hide();
        m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Rows are dragged out (to the sidebar or to other programs), never dropped in.
        m_tableView->setDragDropMode(QAbstractItemView::DragOnly);
        m_tableView->setDefaultDropAction(Qt::CopyAction);
        connect(m_tableView, &QWidget::customContextMenuRequested, this,
                &QVDocumentListViewController::showContextMenu);
        // A right click keeps the selection: the menu's commands act on the row clicked (see setContextMenuRow).
        RightClickKeepsSelection::install(m_tableView);
        FocusMark::install(m_tableView);
        // Tab leaves the list for the next control; Home and End go to the first and the last document.
        m_tableView->setTabKeyNavigation(false);
        // This controller's eventFilter takes Home, End, the first arrow press of an empty
        // selection and the keyboard context menu.
        m_tableView->installEventFilter(this);
        // Whether the share button is enabled depends on the list having rows, so it is asked
        // again after each answer.
        connect(m_model.get(), &DocumentListModel::queryFinished, this,
                &QVDocumentListViewController::validateShareButtons);
        connect(m_arrayController.get(), &QVDocumentListArrayController::selectionMovedInList, this, [this] {
            const QList<qsizetype> rows = m_arrayController->selectionIndexes();
            if (m_tableView && !rows.isEmpty()) {
                // NoUpdate moves only the current index and leaves the selection as the array
                // controller set it; the next arrow key then starts from the selected row.
                m_tableView->selectionModel()->setCurrentIndex(m_model->index(int(rows.first()), 0),
                                                               QItemSelectionModel::NoUpdate);
                m_tableView->scrollTo(m_model->index(int(rows.first()), 0));
            }
        });
        connect(m_tableView, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { handleDoubleClick(index.isValid() ? index.row() : -1); });
        configureTable();
    }
    // Only the left-side list reads its sort from the user defaults, and without a stored field it
    // sorts by "date". Any other list keeps the members' initial values.
    if (isLeftSide()) {
        const QString field = defaults().stringForKey(QStringLiteral("sortByField"));
        m_sortByField = field.isEmpty() ? QStringLiteral("date") : field;
        m_sortAscending = defaults().boolForKey(QStringLiteral("sortAscending"));
    }
    connect(m_filterViewController.get(), &QVFilterViewController::predicateChanged, this,
            &QVDocumentListViewController::applyPredicate);
    if (QVOrdaloLibrary *lib = library()) {
        m_searchDelay.setSingleShot(true);
        m_searchDelay.setInterval(kSearchDelayMs);
        connect(&m_searchDelay, &QTimer::timeout, this, &QVDocumentListViewController::applyPredicate);
        // Each change of the search text restarts the single-shot timer: five letters typed
        // quickly make one applyPredicate, kSearchDelayMs after the last.
        connect(lib, &QVOrdaloLibrary::searchStringChanged, this, [this] { m_searchDelay.start(); });
        // The currency comes from the library's "QVDefaultCurrency" setting, or is "EUR" when that
        // setting is empty or missing.
        if (m_model)
            m_model->setCurrencyCode(lib->settingForKey(QStringLiteral("QVDefaultCurrency")).toString().isEmpty()
                                         ? QStringLiteral("EUR")
                                         : lib->settingForKey(QStringLiteral("QVDefaultCurrency")).toString());
    }
}

QVariantMap QVDocumentListViewController::emptyState() const
{
    // Only the headline is localized here; callers pass the subline already localized, some with
    // the search text inserted. importHelp is true only for the recent imports and "all".
    auto state = [](const QString &headline, const QString &subline, bool importHelp = false) {
        return QVariantMap{{QStringLiteral("headline"), qv::localize(headline)},
                           {QStringLiteral("subline"), subline},
                           {QStringLiteral("importHelp"), importHelp}};
    };
    const QVOrdaloLibrary *lib = library();
    const QString search = lib ? lib->searchString().trimmed() : QString();
    // The checks go from the search to the filter bar to the kind of node: a search for "rent" in
    // the Trash shows "No Matches" with the trimmed search text, not "Trash is Empty".
    if (!search.isEmpty())
        return state(
            QStringLiteral("No Matches"),
            qv::localize(QStringLiteral("No document matches \u201C%@\u201D.")).replace(QStringLiteral("%@"), search));
    if (m_filterViewController && m_filterViewController->predicate())
        return state(QStringLiteral("No Matches"),
                     qv::localize(QStringLiteral("No document here passes the filters above the list.")));
    // Other kinds fall through to the test for "all" and then to the generic texts.
    switch (m_node.kind) {
    case ListNode::Kind::Trash:
        return state(QStringLiteral("Trash is Empty"),
                     qv::localize(QStringLiteral("Documents moved to the Trash wait here until it is emptied.")));
    case ListNode::Kind::Category:
    case ListNode::Kind::Sender:
    case ListNode::Kind::Tag:
        return state(QStringLiteral("No Documents"),
                     qv::localize(QStringLiteral("Drag documents onto it in the sidebar to file them here.")));
    case ListNode::Kind::Star:
        return state(QStringLiteral("No Starred Documents"),
                     qv::localize(QStringLiteral("Star a document to keep it here.")));
    case ListNode::Kind::Import:
        return state(QStringLiteral("No Recent Imports"),
                     qv::localize(QStringLiteral("Drop PDFs, images or mails here to import them.")), true);
    default:
        break;
    }
    if (m_node.uid == QLatin1String("all"))
        return state(QStringLiteral("No Documents"),
                     qv::localize(QStringLiteral("Drop PDFs, images or mails here to import them.")), true);
    return state(QStringLiteral("No Documents"), qv::localize(QStringLiteral("No document belongs here yet.")));
}

void QVDocumentListViewController::configureTable()
{
    // The delegate is parented to the table, which deletes it. It reads the node's uid through the
    // callback whenever it needs it, so a node change needs no call to it.
    m_delegate = new DocumentCellDelegate(m_tableView);
    m_delegate->setNodeUID([this] { return m_node.uid; });
    m_tableView->setItemDelegateForColumn(DocumentListModel::Document, m_delegate);
    // The row height matches the delegate's constant; together with the Fixed resize mode set in
    // viewDidLoad, no row is ever measured.
    m_tableView->verticalHeader()->setDefaultSectionSize(DocumentCellDelegate::kRowHeight);
    m_tableView->horizontalHeader()->hide();
    // Every column from 1 on is hidden; the Document column, which the delegate draws, is
    // stretched over the width.
    for (int column = 1; column < DocumentListModel::ColumnCount; ++column)
        m_tableView->setColumnHidden(column, true);
    m_tableView->horizontalHeader()->setSectionResizeMode(DocumentListModel::Document, QHeaderView::Stretch);
}

void QVDocumentListViewController::setDestinationView(QVView *destination)
{
    // view() loads the view if needed, so viewDidLoad has made m_arrayController before it is used
    // here; the pane is then shown at once in the new destination.
    view();
    m_arrayController->setDestinationView(destination);
    m_arrayController->showSelectedViewController();
}

namespace {
QVDocumentListViewController::NodeReader &nodeReader()
{
    // One reader serves every list in the process. It stays empty until setNodeReader installs
    // one, and setRepresentedObject checks it before calling.
    static QVDocumentListViewController::NodeReader reader;
    return reader;
}
} // namespace

void QVDocumentListViewController::setNodeReader(NodeReader reader)
{
    nodeReader() = std::move(reader);
}

void QVDocumentListViewController::setRepresentedObject(const QVariant &object)
{
    QVViewController::setRepresentedObject(object);
    // The exact type is required, not merely a convertible one, so any other value goes to the
    // reader. An invalid value, or one the reader cannot turn into a node, becomes an empty node,
    // and setNode then detaches the observers and asks no query.
    if (object.canConvert<ListNode>() && object.userType() == qMetaTypeId<ListNode>())
        setNode(object.value<ListNode>());
    else if (const auto node = object.isValid() && nodeReader() ? nodeReader()(object) : std::nullopt)
        setNode(*node);
    else
        setNode({});
}

void QVDocumentListViewController::holdRoomForFilters()
{
    QWidget *root = viewIfLoaded();
    QWidget *host = root ? root->parentWidget() : nullptr;
    // Raises the host's minimum width to the view's size hint and never lowers it: a minimum of
    // 200 with a hint of 340 becomes 340, and with a hint of 150 it stays 200. While the view has
    // no parent, nothing is held.
    if (host)
        host->setMinimumWidth(std::max(host->minimumWidth(), root->minimumSizeHint().width()));
}

void QVDocumentListViewController::viewDidAppear()
{
    holdRoomForFilters();
    // The toolbar's share button reaches the list through the window, wherever the focus is.
    if (auto *window = qobject_cast<QVWindow *>(view()->window()))
        window->registerSupplementalTarget(this);
    // The filters sit above the list: Tab reaches them before it, in reading order (set once both are in the
    // window, whose focus chain the order belongs to).
    if (const QList<QVFilterButton *> buttons = m_filterViewController->allButtons();
        m_tableView && !buttons.isEmpty() && buttons.constLast()->window() == m_tableView->window())
        QWidget::setTabOrder(buttons.constLast(), m_tableView);
}

void QVDocumentListViewController::viewWillDisappear()
{
    // Stopped before anything else, so what the list's teardown does to the selection is not
    // stored.
    if (m_selectionMemory)
        m_selectionMemory->stop();
    if (auto *window = qobject_cast<QVWindow *>(viewIfLoaded() ? viewIfLoaded()->window() : nullptr))
        window->unregisterSupplementalTarget(this);
    // A context menu's documents are dropped, so the next command acts on the selection again.
    forgetContextMenuDocuments();
}

void QVDocumentListViewController::setNow(const QDateTime &now)
{
    m_now = now;
    // view() makes sure the filter bar and the delegate exist; the delegate is still null in a
    // view without a table, where configureTable never ran.
    view();
    if (m_delegate)
        m_delegate->setNow(now);
    m_filterViewController->setNow(now);
}

std::optional<QVPredicate> QVDocumentListViewController::predicate() const
{
    const QVOrdaloLibrary *lib = library();
    // Without a library the search part is empty; without a filter bar no filter predicate joins.
    return DocumentListQuery::listPredicate(m_node.predicate, lib ? lib->searchString() : QString(),
                                            m_filterViewController ? m_filterViewController->predicate()
                                                                   : std::nullopt);
}

void QVDocumentListViewController::applyPredicate()
{
    if (!m_model || !m_node.isValid())
        return;
    // Every change of this turn (node, search text, five filter buttons) makes one query.
    m_model->setRequest(DocumentListQuery::fetchRequest(predicate(), sortDescriptor()));
    // Emitted after every request, also one equal to the last.
    emit predicateChanged();
}

QVSortDescriptor QVDocumentListViewController::sortDescriptor() const
{
    return DocumentListQuery::listSortDescriptor(m_sortByField, m_sortAscending);
}

void QVDocumentListViewController::setSortByField(const QString &field)
{
    // Stored for every list, though only the left-side one reads it back in viewDidLoad; the new
    // sort takes effect through a new request.
    m_sortByField = field;
    defaults().setObjectForKey(field, QStringLiteral("sortByField"));
    applyPredicate();
}

void QVDocumentListViewController::setSortAscending(bool ascending)
{
    m_sortAscending = ascending;
    defaults().setBool(ascending, QStringLiteral("sortAscending"));
    applyPredicate();
}

void QVDocumentListViewController::setNode(const ListNode &node)
{
    view();
    // The same valid node, chosen again, only asks the query anew and keeps the filters, the
    // search text and the selection.
    if (node.isValid() && node == m_node) {
        m_arrayController->rearrangeObjects();
        return;
    }
    const QString previousUID = m_node.uid;
    // The observers are detached before m_node changes and attached again only for a valid node.
    removeObservers();
    m_node = node;
    m_arrayController->setTitle(node.title);
    QVOrdaloLibrary *lib = library();
    // The library learns the node's uid, also for an empty node.
    if (lib)
        lib->setCurrentTreeObjectUID(node.uid);
    // The bar and the search text are reset before the node's documents are asked for, so the list never shows
    // an old search while the field is empty; all of it becomes one query at the end of this turn.
    m_filterViewController->setNode(node);
    holdRoomForFilters();
    if (!node.isValid())
        return;
    QVLogInfo(QStringLiteral("Showing %1").arg(node.uid));
    // The inbox and the recent imports select their first row once the answer is in, through the
    // array controller's select-first rule.
    const bool selectFirst = node.uid == QLatin1String("filter/inbox") || node.uid == QLatin1String("filter/recent");
    m_arrayController->setSelectFirstEntry(selectFirst);
    // Cleared while the observers are off. The searchStringChanged connection still starts the
    // search delay, which is stopped below.
    if (lib && !lib->searchString().isEmpty())
        lib->setSearchString(QString());
    addObservers();
    // Going from the inbox to a tag clears the selection, so the dashboard shows. A node with the
    // same uid that is not equal to the last keeps the selection, which the array controller
    // carries by document into the new answer.
    if (node.uid != previousUID && !selectFirst)
        m_arrayController->setSelectionIndexes({});
    m_searchDelay.stop(); // the cleared search text is part of this query
    applyPredicate();
}

void QVDocumentListViewController::addObservers()
{
    // A second call is ignored, so each notification reaches the list through one observer.
    if (m_observing)
        return;
    m_observing = true;
    auto &center = QVNotificationCenter::defaultCenter();
    // Each of these asks the same query again; the array controller keeps the selection by
    // document across the answer.
    for (const QString &name : {NOTIFICATION_didUndoChangeNotification, NOTIFICATION_shouldUpdateDocumentList,
                                NOTIFICATION_shouldUpdateView, NOTIFICATION_shouldUpdateTree})
        center.addObserver(this, name, [this](const QVNotification &) { m_arrayController->rearrangeObjects(); });
    // From the library the object is the search text (the query waits for the typing to pause); from a filter
    // button it is the button.
    center.addObserver(this, NOTIFICATION_didChangeSearchString, [this](const QVNotification &notification) {
        if (notification.object.typeId() == QMetaType::QString)
            m_searchDelay.start();
        else
            applyPredicate();
    });
    center.addObserver(this, NOTIFICATION_shouldSelectDocumentEntity, [this](const QVNotification &notification) {
        // Only a string is taken as a document's uid; any other object is ignored.
        if (notification.object.typeId() == QMetaType::QString)
            selectDocumentWithUID(notification.object.toString());
    });
    center.addObserver(this, NOTIFICATION_didImportItem,
                       [this](const QVNotification &notification) { handleDidImportItem(notification.object); });
}

void QVDocumentListViewController::removeObservers()
{
    if (!m_observing)
        return;
    m_observing = false;
    // Removes in one call every observer this object holds, so all those addObservers made go
    // together.
    QVNotificationCenter::defaultCenter().removeObserver(static_cast<QObject *>(this));
}

namespace {
DocumentEntity *liveDocumentWithUID(QVManagedObjectContext &context, const QString &uid)
{
    // Only documents outside the Trash count, and an unset archived value counts as outside. The
    // first match is taken; the result is null when there is none or when it is not a
    // DocumentEntity.
    const auto found =
        qv::fetch(context, DocumentEntity::entityName(),
                  *QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false) AND uid = %@"), {uid}));
    return found && !found->isEmpty() ? dynamic_cast<DocumentEntity *>(found->first()) : nullptr;
}

// Runs the step once the list's query has answered.
void afterQuery(DocumentListModel *model, QObject *context, std::function<void()> step)
{
    // With no query running, the step runs at once, before afterQuery returns.
    if (!model->isQuerying()) {
        step();
        return;
    }
    // The connection handle is shared with the lambda so that it can disconnect itself, and the
    // step runs at most once. With context as the receiver, the connection ends with context, and
    // a step that never ran is dropped.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, &DocumentListModel::queryFinished, context,
                                   [model, connection, step = std::move(step)] {
                                       // A queryFinished while another query is already running is
                                       // skipped; the step waits for the answer that leaves the
                                       // model idle.
                                       if (model->isQuerying())
                                           return;
                                       QObject::disconnect(*connection);
                                       step();
                                   });
}
} // namespace

// Finds the live document first, asks the query again so the answer is current, and selects the
// document once that answer is in. If the current node, search or filters do not list it, the
// sidebar is asked to show "all", the search is cleared, the filter bar is updated, and one retry
// runs with repeated set on a later turn of the main queue.
void QVDocumentListViewController::selectDocumentWithUID(const QString &uid, bool repeated)
{
    QVOrdaloLibrary *lib = library();
    if (!lib || !lib->moc())
        return;
    DocumentEntity *document = liveDocumentWithUID(*lib->moc(), uid);
    if (!document)
        return;
    const QVManagedObjectID id = document->objectID();
    m_model->requery();
    // The controller may be gone when the answer arrives, so each step checks the pointer first.
    QPointer<QVDocumentListViewController> self(this);
    afterQuery(m_model.get(), this, [self, id, uid, repeated] {
        if (!self)
            return;
        if (self->m_model->rowOf(id) >= 0) {
            // The list takes the focus before the selection changes, so the pane's leave step
            // finds no field of it holding the focus.
            if (self->m_tableView)
                self->m_tableView->setFocus();
            self->m_arrayController->setSelectedIDs({id});
            if (self->m_tableView)
                self->m_tableView->scrollTo(self->m_model->index(int(self->m_model->rowOf(id)), 0));
            return;
        }
        if (repeated)
            return; // the document stays hidden (a search, a filter or All already shown): give up
        // Once more after switching to All without search text and filters.
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode, QStringLiteral("all"));
        if (QVOrdaloLibrary *library = self->library(); library && !library->searchString().isEmpty())
            library->setSearchString(QString());
        self->m_filterViewController->updateFilters();
        // The retry comes on a later turn of the main queue, after the work this turn started.
        QVMainQueue::async([self, uid] {
            if (self)
                self->selectDocumentWithUID(uid, true);
        });
    });
}

// Takes over another list's search text and selection. A different search becomes part of the
// request asked now. The selection waits for the answer, keeps only the documents this list shows
// in the given order, and scrolls to the first of them.
void QVDocumentListViewController::takeOver(const QString &search, const QList<QVManagedObjectID> &selected)
{
    QVOrdaloLibrary *lib = library();
    if (lib && lib->searchString() != search) {
        lib->setSearchString(search);
        // Part of the node's first query, asked at the end of this turn.
        m_searchDelay.stop();
        applyPredicate();
    }
    if (selected.isEmpty())
        return;
    QPointer<QVDocumentListViewController> self(this);
    afterQuery(m_model.get(), this, [self, selected] {
        if (!self)
            return;
        QList<QVManagedObjectID> listed;
        for (const QVManagedObjectID &id : selected)
            if (self->m_model->rowOf(id) >= 0)
                listed.append(id);
        if (listed.isEmpty())
            return;
        self->m_arrayController->setSelectedIDs(listed);
        if (self->m_tableView)
            self->m_tableView->scrollTo(self->m_model->index(int(self->m_model->rowOf(listed.first())), 0));
    });
}

void QVDocumentListViewController::handleDidImportItem(const QVariant &object)
{
    const QVariantMap info = object.toMap();
    const auto session = info.value(QStringLiteral("session")).value<std::shared_ptr<QVImportSession>>();
    const QVariant uid = info.value(QStringLiteral("docUID"));
    // Only imports the user started, with a string uid, move the selection.
    if (!session || !session->isManual() || uid.typeId() != QMetaType::QString)
        return;
    const QList<DocumentEntity *> selected = m_arrayController->selectedObjects();
    // Once a document of a manual batch is selected, the batch's later documents find its
    // importGroupDate equal to the session's date and leave the selection where it is.
    if (!selected.isEmpty() &&
        selected.first()->value(QStringLiteral("importGroupDate")).toDateTime() == session->date())
        return; // already on a document of this batch
    QVOrdaloLibrary *lib = library();
    DocumentEntity *document = lib ? liveDocumentWithUID(*lib->moc(), uid.toString()) : nullptr;
    if (!document)
        return;
    const QVManagedObjectID id = document->objectID();
    // Asked anew so the imported document can be in the answer before it is selected.
    m_model->requery();
    QPointer<QVDocumentListViewController> self(this);
    afterQuery(m_model.get(), this, [self, id] {
        if (self)
            self->m_arrayController->setSelectedIDs({id});
    });
}

QList<DocumentEntity *> QVDocumentListViewController::selectedDocs() const
{
    // While a context menu's documents are set they replace the selection, even when the list is
    // empty: a menu opened below the last row acts on nothing.
    if (!m_contextMenuDocs)
        return m_arrayController ? m_arrayController->selectedObjects() : QList<DocumentEntity *>();
    QList<DocumentEntity *> documents;
    QVManagedObjectContext *context = m_model ? m_model->context() : nullptr;
    // Ids that existingObject no longer gives as a DocumentEntity are left out.
    for (const QVManagedObjectID &id : *m_contextMenuDocs)
        if (auto *document = context ? dynamic_cast<DocumentEntity *>(context->existingObject(id)) : nullptr)
            documents.append(document);
    return documents;
}

QStringList QVDocumentListViewController::currentDocumentPaths() const
{
    // Only the selection counts here, never a context menu's documents, and documents whose
    // handed-out URL is not a local file are left out.
    QStringList paths;
    // Private copies read through the package's folder: the form reads them later, when the names may hold links.
    for (const DocumentEntity *document : m_arrayController->selectedObjects())
        if (const QUrl copy = DocumentListCommands::urlToHandOut(*document, Commands::Stored); copy.isLocalFile())
            paths.append(copy.toLocalFile());
    return paths;
}

void QVDocumentListViewController::setContextMenuRow(int row)
{
    QList<QVManagedObjectID> ids;
    const QList<qsizetype> selected = m_arrayController->selectionIndexes();
    // With rows 2 and 3 selected, a right click on row 3 acts on both, one on row 5 acts on row 5
    // alone, and one outside the rows acts on nothing.
    if (row < 0 || row >= m_model->count())
        ids = {};
    else if (selected.contains(row))
        ids = m_arrayController->selectedIDs();
    else
        ids = {m_model->idAt(row)};
    m_contextMenuDocs = ids;
}

void QVDocumentListViewController::forgetContextMenuDocuments()
{
    // selectedDocs then answers the selection again.
    m_contextMenuDocs.reset();
}

namespace {
// The context menu's commands in order; null action: a separator.
const CommandInfo kMenu[] = {
    {"doConfirm", QT_TRID_NOOP("Confirm")},
    {"doConfirmAndPaid", QT_TRID_NOOP("Confirm and Paid")},
    {"doUnconfirm", QT_TRID_NOOP("Unconfirm")},
    {nullptr, nullptr},
    {"doFlag", QT_TRID_NOOP("Star")},
    {"doMenuCredit", QT_TRID_NOOP("Credit")},
    {"doMenuDebit", QT_TRID_NOOP("Debit")},
    {"doMenuPaid", QT_TRID_NOOP("Paid on Document Date")},
    {"doMenuPaidToday", QT_TRID_NOOP("Paid Today")},
    {nullptr, nullptr},
    {"doMenuOpenFiles", QT_TRID_NOOP("Open")},
    {"doMenuOpenOriginalFiles", QT_TRID_NOOP("Open Original")},
    {"doMenuOpenOriginalSourceFiles", QT_TRID_NOOP("Open Imported File")},
    {"doMenuOpenOriginalSourceURL", QT_TRID_NOOP("Open Web Address")},
    {"doMenuShowFiles", QT_TRID_NOOP("Show in Folder")},
    {"doMenuShowOriginalFiles", QT_TRID_NOOP("Show Original in Folder")},
    {"doMenuShowOriginalSourceFiles", QT_TRID_NOOP("Show Imported File in Folder")},
    {"doMenuShowIgnoredFiles", QT_TRID_NOOP("Show Skipped Duplicate")},
    {nullptr, nullptr},
    {"copy", QT_TRID_NOOP("Copy")},
    {"doDuplicateEntry", QT_TRID_NOOP("Duplicate")},
    {"doPrintDocuments", QT_TRID_NOOP("Print Documents…")},
    {"doPrintFormatted", QT_TRID_NOOP("Print Documents Formatted…")},
    {"doSendByMail", QT_TRID_NOOP("Send by E-Mail…")},
    {"doExport", QT_TRID_NOOP("Export…")},
    {"doReport", QT_TRID_NOOP("Report…")},
    {nullptr, nullptr},
    // In the Trash "delete" deletes for good (after a question); "doMenuDeleteFiles" would only repeat it.
    {"delete", QT_TRID_NOOP("Move to Trash")},
    {"doMenuRestore", QT_TRID_NOOP("Put Back")},
};
} // namespace

namespace {
using ListCommand = std::function<void(QVDocumentListViewController *)>;

// The commands the list answers by name; the context menu's items and the window's menus run the same ones.
const QHash<QString, ListCommand> &listCommands()
{
    // Built once, at the first call. The entries after the blank line appear in no context menu;
    // the window's menus and keys reach them. "doMenuDeleteFiles" runs the same doDelete as
    // "delete".
    static const QHash<QString, ListCommand> s_commands{
        {QStringLiteral("doConfirm"), [](auto *c) { c->doConfirm(false); }},
        {QStringLiteral("doConfirmAndPaid"), [](auto *c) { c->doConfirm(true); }},
        {QStringLiteral("doUnconfirm"), [](auto *c) { c->doUnconfirm(); }},
        {QStringLiteral("doFlag"), [](auto *c) { c->doFlag(); }},
        {QStringLiteral("doMenuCredit"), [](auto *c) { c->doMenuCredit(); }},
        {QStringLiteral("doMenuDebit"), [](auto *c) { c->doMenuDebit(); }},
        {QStringLiteral("doMenuPaid"), [](auto *c) { c->doMenuPaid(); }},
        {QStringLiteral("doMenuPaidToday"), [](auto *c) { c->doMenuPaidToday(); }},
        {QStringLiteral("doMenuOpenFiles"), [](auto *c) { c->doOpen(Commands::Stored); }},
        {QStringLiteral("doMenuOpenOriginalFiles"), [](auto *c) { c->doOpen(Commands::Original); }},
        {QStringLiteral("doMenuOpenOriginalSourceFiles"), [](auto *c) { c->doOpen(Commands::OriginalSource); }},
        {QStringLiteral("doMenuOpenOriginalSourceURL"), [](auto *c) { c->doOpen(Commands::SourceURL); }},
        {QStringLiteral("doMenuShowFiles"), [](auto *c) { c->doShow(Commands::Stored); }},
        {QStringLiteral("doMenuShowOriginalFiles"), [](auto *c) { c->doShow(Commands::Original); }},
        {QStringLiteral("doMenuShowOriginalSourceFiles"), [](auto *c) { c->doShow(Commands::OriginalSource); }},
        {QStringLiteral("doMenuShowIgnoredFiles"), [](auto *c) { c->doShow(Commands::Ignored); }},
        {QStringLiteral("copy"), [](auto *c) { c->arrayController()->copy(); }},
        {QStringLiteral("doDuplicateEntry"), [](auto *c) { c->doDuplicateEntry(); }},
        {QStringLiteral("doPrintDocuments"), [](auto *c) { c->doPrint(false); }},
        {QStringLiteral("doPrintFormatted"), [](auto *c) { c->doPrint(true); }},
        {QStringLiteral("doSendByMail"), [](auto *c) { c->doSendByMail(); }},
        {QStringLiteral("doExport"), [](auto *c) { c->doExport(); }},
        {QStringLiteral("doReport"), [](auto *c) { c->doReport(); }},
        {QStringLiteral("delete"), [](auto *c) { c->doDelete(); }},
        {QStringLiteral("doMenuDeleteFiles"), [](auto *c) { c->doDelete(); }},
        {QStringLiteral("doMenuRestore"), [](auto *c) { c->doMenuRestore(); }},

        {QStringLiteral("cut"), [](auto *c) { c->doCut(); }},
        {QStringLiteral("doNewEntry"), [](auto *c) { c->doNewEntry(); }},
        {QStringLiteral("doShowDashboard"), [](auto *c) { c->doShowDashboard(); }},
        {QStringLiteral("doMoveUp"), [](auto *c) { c->moveSelection(-1); }},
        {QStringLiteral("doMoveDown"), [](auto *c) { c->moveSelection(1); }},
        {QStringLiteral("doSortAscending"), [](auto *c) { c->setSortAscending(true); }},
        {QStringLiteral("doSortDescending"), [](auto *c) { c->setSortAscending(false); }},
    };
    return s_commands;
}

const QList<QPair<QString, QString>> &sortActions()
{
    // Pairs each sort command's name with the key path the list sorts by; entries are looked up by
    // name, so their order does not matter.
    static const QList<QPair<QString, QString>> s_fields{
        {QStringLiteral("doSortByDate"), QStringLiteral("date")},
        {QStringLiteral("doSortByPaymentDate"), QStringLiteral("paymentDate")},
        {QStringLiteral("doSortByGross"), QStringLiteral("gross")},
        {QStringLiteral("doSortByCurrency"), QStringLiteral("currencyCode")},
        {QStringLiteral("doSortByProvider"), QStringLiteral("sender.title")},
        {QStringLiteral("doSortByCategory"), QStringLiteral("category.title")},
        {QStringLiteral("doSortByUpdated"), QStringLiteral("dateUpdated")},
    };
    return s_fields;
}

bool isTextInput(const QWidget *widget)
{
    // Spin boxes include Qt's date and time edits, which derive from QAbstractSpinBox.
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}
} // namespace

QString QVDocumentListViewController::sortFieldOfAction(const QString &action)
{
    // A linear search of seven entries; an unknown action gives an empty string, which the callers
    // test.
    for (const auto &[name, field] : sortActions())
        if (name == action)
            return field;
    return {};
}

bool QVDocumentListViewController::validateSortingMenuItem(const QString &action, QObject *item) const
{
    // Stays empty for an action that is no sort command, which then answers false. A QAction is
    // made checkable and checked when it names the current choice: with "date" ascending,
    // "doSortByDate" and "doSortAscending" are checked.
    std::optional<bool> on;
    if (action == QLatin1String("doSortAscending"))
        on = m_sortAscending;
    else if (action == QLatin1String("doSortDescending"))
        on = !m_sortAscending;
    else if (const QString field = sortFieldOfAction(action); !field.isEmpty())
        on = m_sortByField == field;
    if (!on)
        return false;
    if (auto *menuItem = qobject_cast<QAction *>(item)) {
        menuItem->setCheckable(true);
        menuItem->setChecked(*on);
    }
    return true;
}

bool QVDocumentListViewController::respondsToAction(const QString &action) const
{
    const QString name = QVActionRouter::normalizedAction(action);
    // While a text input has the focus, Delete and Cut are not the list's, so the field edits its
    // own text.
    if (name == QLatin1String("delete") || name == QLatin1String("cut")) {
        const QWidget *focus = QApplication::focusWidget();
        if (focus && isTextInput(focus))
            return false;
    }
    if (listCommands().contains(name) || !sortFieldOfAction(name).isEmpty())
        return true;
    // Last comes any method of this class with the signature name(QObject*): for "doFoo" a method
    // doFoo(QObject*) answers, and performAction calls it the same way.
    return metaObject()->indexOfMethod(QStringLiteral("%1(QObject*)").arg(name).toLatin1().constData()) >= 0;
}

void QVDocumentListViewController::performAction(const QString &action, const QVariant &argument)
{
    const QString name = QVActionRouter::normalizedAction(action);
    // Follows the same order as respondsToAction: the command table, then the sort fields, then a
    // method that takes the sender.
    if (const auto it = listCommands().constFind(name); it != listCommands().constEnd()) {
        it.value()(this);
        return;
    }
    if (const QString field = sortFieldOfAction(name); !field.isEmpty()) {
        setSortByField(field);
        return;
    }
    // The argument's QObject, or null when it holds none.
    QObject *sender = argument.value<QObject *>();
    QMetaObject::invokeMethod(this, name.toLatin1().constData(), Qt::DirectConnection, Q_ARG(QObject *, sender));
}

bool QVDocumentListViewController::validateUserInterfaceItem(const QString &action, QObject *item)
{
    const QString name = QVActionRouter::normalizedAction(action);
    // Sort items are validated by their check marks. Cut needs copy to be enabled and a node other
    // than the Trash; a new entry needs only a library with a context; every other item must be
    // enabled and not hidden.
    if (name == QLatin1String("doSortAscending") || name == QLatin1String("doSortDescending") ||
        !sortFieldOfAction(name).isEmpty())
        return validateSortingMenuItem(name, item);
    if (name == QLatin1String("cut"))
        return !m_node.isTrash() && validate(QStringLiteral("copy")).enabled;
    if (name == QLatin1String("doNewEntry"))
        return library() && library()->moc();
    const Validation v = validate(name);
    return v.enabled && !v.hidden;
}

void QVDocumentListViewController::doCut()
{
    // In the Trash, delete means for good, so a cut there does nothing.
    if (m_node.isTrash() || selectedDocs().isEmpty())
        return;
    // Into the Trash, whence a paste in this library brings them back and a paste in another imports them.
    m_arrayController->copy(true);
    doDelete();
}

QVDocumentListViewController::Validation QVDocumentListViewController::validate(const QString &action) const
{
    // Decided on selectedDocs, so while a menu's documents are set, the context menu and the
    // window's menus see the same documents.
    const QList<DocumentEntity *> docs = selectedDocs();
    auto any = [&docs](const std::function<bool(const DocumentEntity &)> &test) {
        return std::any_of(docs.cbegin(), docs.cend(), [&](const DocumentEntity *d) { return test(*d); });
    };
    auto flag = [](const DocumentEntity &d, const char *key) { return d.value(QString::fromLatin1(key)).toBool(); };
    // By the path's bytes: an imported file's name need not be UTF-8.
    auto isFileAt = [](const QUrl &url) {
        return url.isValid() && url.isLocalFile() && qv::isFileAtNative(qv::nativePathOf(url));
    };
    Validation v;
    if (action == QLatin1String("delete") || action == QLatin1String("copy") ||
        action == QLatin1String("doDuplicateEntry") || action == QLatin1String("doFlag")) {
        // These four need only one document to act on.
        v.enabled = !docs.isEmpty();
    } else if (action == QLatin1String("doMenuShowIgnoredFiles")) {
        // Shown only in the recent imports, and enabled when the first document has the duplicate
        // status code.
        v.hidden = m_node.uid != QLatin1String("filter/recent");
        v.enabled = !v.hidden && !docs.isEmpty() &&
                    docs.first()->value(QStringLiteral("statusCode")).toInt() == DocumentEntity::kDuplicateStatusCode;
    } else if (action == QLatin1String("doMenuShowFiles") || action == QLatin1String("doMenuOpenFiles")) {
        // The any helper lets a command through when one document qualifies: of five selected
        // documents, one with a stored file enables Show and Open.
        v.enabled = any([](const DocumentEntity &d) { return !DocumentFiles::filePath(d).isEmpty(); });
    } else if (action == QLatin1String("doMenuShowOriginalFiles") ||
               action == QLatin1String("doMenuOpenOriginalFiles")) {
        // The original and the imported file must exist on disk, tested by the path's native
        // bytes; a stored path alone is not enough.
        v.enabled =
            any([&](const DocumentEntity &d) { return isFileAt(DocumentListCommands::urlOf(d, Commands::Original)); });
    } else if (action == QLatin1String("doMenuShowOriginalSourceFiles") ||
               action == QLatin1String("doMenuOpenOriginalSourceFiles")) {
        v.enabled = any([&](const DocumentEntity &d) {
            return isFileAt(DocumentListCommands::urlOf(d, Commands::OriginalSource));
        });
    } else if (action == QLatin1String("doMenuOpenOriginalSourceURL")) {
        v.enabled =
            any([](const DocumentEntity &d) { return !d.value(QStringLiteral("urlString")).toString().isEmpty(); });
        // Hidden, not just disabled, when no document has a web address.
        v.hidden = !v.enabled;
    } else if (action == QLatin1String("doConfirm")) {
        v.enabled = any([&](const DocumentEntity &d) { return !flag(d, "confirmed"); });
    } else if (action == QLatin1String("doConfirmAndPaid")) {
        // Confirm and Paid shows only when the user defaults turn payment on.
        v.hidden = !defaults().boolForKey(QStringLiteral("showPayment"));
        v.enabled = !v.hidden && any([&](const DocumentEntity &d) { return !flag(d, "confirmed"); });
    } else if (action == QLatin1String("doUnconfirm")) {
        v.enabled = any([&](const DocumentEntity &d) { return flag(d, "confirmed"); });
    } else if (action == QLatin1String("doMenuPaid") || action == QLatin1String("doMenuPaidToday")) {
        v.enabled = any([](const DocumentEntity &d) { return !d.paymentDate().isValid(); });
    } else if (action == QLatin1String("doMenuCredit")) {
        v.enabled = any([](const DocumentEntity &d) { return !d.credit(); });
    } else if (action == QLatin1String("doMenuDebit")) {
        v.enabled = any([](const DocumentEntity &d) { return d.credit(); });
    } else if (action == QLatin1String("doMenuDeleteFiles")) {
        // Only visibility is decided for these two: each shows when at least one document is on
        // the matching side of the Trash.
        v.hidden = !any([](const DocumentEntity &d) { return !d.isArchived(); });
    } else if (action == QLatin1String("doMenuRestore")) {
        v.hidden = !any([](const DocumentEntity &d) { return d.isArchived(); });
    } else if (action == QLatin1String("doSendByMail")) {
        QStringList paths;
        for (const DocumentEntity *document : docs)
            paths.append(DocumentFiles::filePath(*document));
        // Documents without a stored file still add an empty path. The item is enabled only when
        // the sharing services for these paths include mail.
        const QList<QVSharingService> services = QVSharingService::sharingServicesForItems(paths);
        v.enabled = std::any_of(services.cbegin(), services.cend(), [](const QVSharingService &service) {
            return service.identifier == QLatin1String(QVSharingService::kMail);
        });
    } else if (action == QLatin1String("doShare")) {
        // What it shares are the selected documents, else those in view: an empty list has nothing to offer.
        v.enabled = m_model && m_model->count() > 0;
    }
    return v;
}

void QVDocumentListViewController::validateShareButtons()
{
    // The window asks its buttons as the focus moves; the list's documents change without that (another node
    // shown from the sidebar, the last one moved to the Trash).
    QWidget *window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
    if (!window)
        return;
    // Every button in the window whose "action" property is "doShare" is validated again.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->property("action").toString() == QLatin1String("doShare"))
            QVActionRouter::validateItem(button, window);
}

QMenu *QVDocumentListViewController::contextMenuForRow(int row)
{
    setContextMenuRow(row);
    // Each new menu replaces the last one, which is destroyed.
    m_menu = std::make_unique<QMenu>();
    // Star takes the star off when every document it acts on has one.
    const QList<DocumentEntity *> docs = selectedDocs();
    // The star is read from the "inbox" value. The item reads Unstar only when every document has
    // it; with no documents it reads Star.
    const bool allStarred = !docs.isEmpty() && std::all_of(docs.cbegin(), docs.cend(), [](const DocumentEntity *d) {
        return d->value(QStringLiteral("inbox")).toBool();
    });
    for (const CommandInfo &info : kMenu) {
        if (!info.action) {
            m_menu->addSeparator();
            continue;
        }
        const QString action = QString::fromLatin1(info.action);
        const Validation v = validate(action);
        if (v.hidden)
            continue;
        // In the Trash, "delete" is titled Delete Permanently…, because doDelete asks and then
        // deletes for good there.
        const bool deletesForGood = action == QLatin1String("delete") && m_node.isTrash();
        const bool unstars = action == QLatin1String("doFlag") && allStarred;
        QAction *item = m_menu->addAction(qv::localize(deletesForGood ? QStringLiteral("Delete Permanently…")
                                                       : unstars      ? QStringLiteral("Unstar")
                                                                      : QString::fromUtf8(info.title)));
        // The object name is the action, so the item can be found by its command.
        item->setObjectName(action);
        item->setEnabled(v.enabled);
        // Runs by name through performAction, the same path as the window's menus; selectedDocs
        // still answers the menu's documents while the command runs.
        connect(item, &QAction::triggered, this, [this, action] { performAction(action, {}); });
    }
    // Each item with a letter of its own, as the menu bar's items have: the keys reach an item once the menu is open.
    MainMenu::addMnemonics(m_menu.get());
    return m_menu.get();
}

bool QVDocumentListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tableView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Home and End select the first or last row alone, and Shift or Alt leaves the key to the
        // table. In an empty list End gives -1, selectRowAlone ignores it, and the key is still
        // consumed.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            selectRowAlone(key->key() == Qt::Key_Home ? 0 : int(m_model->count()) - 1);
            return true;
        }
        // With nothing selected the arrows start at the first document, not next to a row selected before.
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            m_arrayController->selectionIndexes().isEmpty()) {
            selectRowAlone(0);
            return true;
        }
    }
    // The Menu key (and Shift+F10): the menu of the row the keys are on, beside it.
    if (watched == m_tableView && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        showKeyboardContextMenu();
        return true;
    }
    return QVViewController::eventFilter(watched, event);
}

void QVDocumentListViewController::moveSelection(int step)
{
    // An edit in progress ends first, so it is written to the document it began on before the
    // selection moves.
    if (auto *window = qobject_cast<QVWindow *>(m_tableView ? m_tableView->window() : nullptr))
        window->forceEndEditing();
    const QList<qsizetype> rows = m_arrayController->selectionIndexes();
    // Steps from the last selected row. With rows 4 to 6 selected, +1 selects row 7 alone and -1
    // selects row 5 alone; past either end nothing changes. With nothing selected, row 0 is
    // selected.
    if (rows.isEmpty())
        selectRowAlone(0);
    else if (const qsizetype row = rows.last() + step; row >= 0 && row < m_model->count())
        selectRowAlone(int(row));
}

void QVDocumentListViewController::selectRowAlone(int row)
{
    if (!m_tableView || row < 0 || row >= m_model->count())
        return;
    const QModelIndex index = m_model->index(row, 0);
    // The table's selection model is the array controller's, so the array controller sees the
    // change through selectionChanged; Rows selects every column of the row.
    m_tableView->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_tableView->scrollTo(index);
}

void QVDocumentListViewController::showContextMenu(const QPoint &position)
{
    showContextMenuFor(m_tableView->indexAt(position), position);
}

void QVDocumentListViewController::showKeyboardContextMenu()
{
    // The current row when it is selected, else the first selected; none with nothing selected.
    int row = m_tableView->currentIndex().row();
    const QList<qsizetype> rows = m_arrayController->selectionIndexes();
    if (row < 0 || !m_tableView->selectionModel()->isRowSelected(row, QModelIndex()))
        row = rows.isEmpty() ? -1 : int(rows.first());
    // The menu opens a quarter of the way across the list and halfway down the row; with no row,
    // it opens at the top of the list.
    QPoint at(m_tableView->viewport()->width() / 4, 0);
    if (row >= 0) {
        m_tableView->scrollTo(m_model->index(row, 0));
        at.setY(m_tableView->rowViewportPosition(row) + m_tableView->rowHeight(row) / 2);
    }
    showContextMenuFor(row >= 0 ? m_model->index(row, 0) : QModelIndex(), at);
}

void QVDocumentListViewController::showContextMenuFor(const QModelIndex &index, const QPoint &position)
{
    QMenu *menu = contextMenuForRow(index.isValid() ? index.row() : -1);
    // The row the menu acts on is marked while it is open, unless the selection it belongs to shows it already.
    ContextMenuRowMark *mark = ContextMenuRowMark::of(m_tableView);
    // A row outside the selection is marked alone; inside it, the selection already shows which
    // rows the menu acts on.
    const bool alone = index.isValid() && !m_tableView->selectionModel()->isRowSelected(index.row(), QModelIndex());
    if (mark)
        mark->mark(alone ? index : QModelIndex());
    // exec blocks until the menu closes.
    menu->exec(m_tableView->viewport()->mapToGlobal(position));
    if (mark)
        mark->mark({});
    // After the chosen command has run.
    QPointer<QVDocumentListViewController> self(this);
    QVMainQueue::async([self] {
        if (self)
            self->forgetContextMenuDocuments();
    });
}

void QVDocumentListViewController::doConfirm(bool paid)
{
    QVAssertMainThread();
    // Read before acting. A confirm from the context menu leaves the selection where it is; one
    // from the keyboard or the window's menus goes on to the next unconfirmed row.
    const bool fromMenu = m_contextMenuDocs && !m_contextMenuDocs->isEmpty();
    const QList<DocumentEntity *> docs = acted();
    if (docs.isEmpty())
        return;
    DocumentListCommands::confirm(docs, paid, now());
    if (!fromMenu)
        moveSelectionAfterConfirm();
}

void QVDocumentListViewController::moveSelectionAfterConfirm()
{
    // The confirmed documents may leave the list (the inbox): decide on the rows as they are now.
    const QList<qsizetype> selected = m_arrayController->selectionIndexes();
    // One flag per row, as the rows stand now, before the answer that may drop the confirmed
    // documents; a row with no document counts as unconfirmed.
    QList<bool> confirmed;
    confirmed.reserve(m_model->count());
    for (qsizetype row = 0; row < m_model->count(); ++row) {
        const DocumentEntity *document = m_model->documentAt(row);
        confirmed.append(document && document->value(QStringLiteral("confirmed")).toBool());
    }
    const qsizetype next =
        DocumentListCommands::nextUnconfirmedRow(confirmed, selected.isEmpty() ? -1 : selected.last());
    if (next < 0)
        return;
    const QVManagedObjectID id = m_model->idAt(next);
    // The user asked to go on: the field with the focus takes the next document's value.
    m_arrayController->carryFocus([&] { m_arrayController->setSelectedIDs({id}); });
    QPointer<QVDocumentListViewController> self(this);
    afterQuery(m_model.get(), this, [self, id] {
        if (!self)
            return;
        if (self->m_model->rowOf(id) >= 0 && self->m_arrayController->selectedIDs() != QList<QVManagedObjectID>{id})
            self->m_arrayController->carryFocus([&] { self->m_arrayController->setSelectedIDs({id}); });
        if (self->m_tableView && self->m_model->rowOf(id) >= 0)
            self->m_tableView->scrollTo(self->m_model->index(int(self->m_model->rowOf(id)), 0));
    });
}

void QVDocumentListViewController::doUnconfirm()
{
    DocumentListCommands::unconfirm(acted());
}

void QVDocumentListViewController::doFlag()
{
    DocumentListCommands::toggleStar(acted());
}

void QVDocumentListViewController::doMenuCredit()
{
    DocumentListCommands::setCredit(acted(), true);
}

void QVDocumentListViewController::doMenuDebit()
{
    DocumentListCommands::setCredit(acted(), false);
}

void QVDocumentListViewController::doMenuPaid()
{
    DocumentListCommands::markPaid(acted());
}

void QVDocumentListViewController::doMenuPaidToday()
{
    DocumentListCommands::markPaidOn(acted(), now());
}

void QVDocumentListViewController::doDelete()
{
    const QList<DocumentEntity *> docs = acted();
    if (docs.isEmpty())
        return;
    // Outside the Trash, documents move there at once, without a question.
    if (!m_node.isTrash()) {
        DocumentListCommands::moveToTrash(docs);
        return;
    }
    // Ids, not pointers, cross the sheet, whose answer comes later. The documents are read from
    // these ids again, and those no longer there are skipped.
    QList<QVManagedObjectID> ids;
    for (const DocumentEntity *document : docs)
        ids.append(document->objectID());
    // The button names what it does: nothing brings the documents back, so Return answers Cancel.
    const QString ok = qv::localize(QStringLiteral("Delete"));
    QPointer<QVDocumentListViewController> self(this);
    LibraryPresenter::askAsSheet(
        {LibraryPresenter::Style::Warning,
         qv::localize(QStringLiteral("This will delete permanently")),
         qv::localize(QStringLiteral("Continuing will also delete the corresponding file copies. This operation is "
                                     "not undoable")),
         {qv::localize(QStringLiteral("Cancel")), ok},
         nullptr,
         m_tableView ? m_tableView->window() : nullptr},
        [self, ids, ok](const QString &answer) {
            // Only the localized "Delete" answer goes on; Cancel or any other answer ends here.
            if (answer != ok)
                return;
            // The deletion runs on a later turn of the main queue, after the sheet's answer has
            // returned.
            QVMainQueue::async([self, ids] {
                if (!self || !self->m_model->context())
                    return;
                QList<DocumentEntity *> documents;
                for (const QVManagedObjectID &id : ids)
                    if (auto *d = dynamic_cast<DocumentEntity *>(self->m_model->context()->existingObject(id)))
                        documents.append(d);
                DocumentListCommands::deletePermanently(documents);
            });
        });
}

void QVDocumentListViewController::doMenuRestore()
{
    DocumentListCommands::restore(acted());
}

void QVDocumentListViewController::doNewEntry()
{
    QVOrdaloLibrary *lib = library();
    if (!lib || !lib->moc())
        return;
    DocumentEntity *document = DocumentListCommands::newEntry(*lib->moc(), m_node);
    // Selected through the notification, which every list with its observers on answers in
    // selectDocumentWithUID after a requery.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, document->uid());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateBadge);
}

void QVDocumentListViewController::doDuplicateEntry()
{
    const QList<DocumentEntity *> copies = DocumentListCommands::duplicate(acted());
    // The last copy is selected, through the same notification as a new entry.
    if (!copies.isEmpty())
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, copies.last()->uid());
}

void QVDocumentListViewController::openURL(const QUrl &url)
{
    QString why;
    // Every URL passes isOpenable first; a refused one is logged with the reason and not opened.
    if (!DocumentListCommands::isOpenable(url, &why)) {
        QVLogWarn(QStringLiteral("Not opened: %1 (%2)").arg(url.toDisplayString(), why));
        return;
    }
    QDesktopServices::openUrl(url);
}

void QVDocumentListViewController::doOpen(Commands kind)
{
    for (const DocumentEntity *document : acted())
        openHandedOut(*document, kind);
}

void QVDocumentListViewController::openHandedOut(const DocumentEntity &document, Commands kind)
{
    // A document without such a file has nothing to open; one whose stored file cannot be read says why in the log.
    if (!DocumentListCommands::urlOf(document, kind).isValid())
        return;
    QString why;
    // For a stored file the URL handed out is a private copy, not urlOf; why gets the reason when
    // none can be made.
    const QUrl url = DocumentListCommands::urlToHandOut(document, kind, &why);
    if (kind == Commands::SourceURL && !DocumentListCommands::isOpenable(url, &why)) {
        // The address came with the document, perhaps from elsewhere: the user sees it and may copy it.
        QVLogWarn(QStringLiteral("Not opened: %1 (%2)").arg(url.toDisplayString(), why));
        showNotOpened(document.value(QStringLiteral("urlString")).toString());
    } else if (url.isValid() && !url.isEmpty()) {
        openURL(url);
    } else
        QVLogWarn(QStringLiteral("Not opened: %1 (%2)").arg(document.uid(), why));
}

void QVDocumentListViewController::showNotOpened(const QString &address)
{
    // Bounded: a stored address can be of any length.
    constexpr qsizetype kShown = 500;
    // A 600-character address shows its first 500 characters and an ellipsis.
    const QString shown = address.size() > kShown ? address.left(kShown) + QChar(0x2026) : address;
    LibraryPresenter::askAsSheet(
        {LibraryPresenter::Style::Informational,
         qv::localize(QStringLiteral("The web address was not opened")),
         qv::localize(QStringLiteral("Ordalo opens web pages (http, https) and a mail address alone. The document's "
                                     "address is:\n\n%1"))
             .arg(shown),
         {qv::localize(QStringLiteral("OK"))},
         nullptr,
         m_tableView ? m_tableView->window() : nullptr},
        [](const QString &) {});
}

void QVDocumentListViewController::doShow(Commands kind)
{
    // The folders that hold the files, each once: the desktop's file manager shows a folder.
    QSet<QString> folders;
    for (const DocumentEntity *document : acted()) {
        const QUrl url = DocumentListCommands::urlOf(*document, kind);
        // The path kept whole where its name is not UTF-8 (an imported file's), which toLocalFile() would garble.
        const QByteArray native = qv::nativePathOf(url);
        struct stat info {};
        // Files that are not local or not found by stat on their native bytes are skipped.
        if (!url.isLocalFile() || ::stat(native.constData(), &info) != 0)
            continue;
        const QString path = qv::pathFromNative(native);
        const QString folder = QFileInfo(path).absolutePath();
        // Two documents in one folder show that folder once.
        if (folders.contains(folder))
            continue;
        folders.insert(folder);
        // Without a file manager the first says so, with its path; the others would say the same.
        if (!ShowInFolder::show(path, viewIfLoaded() ? viewIfLoaded()->window() : nullptr))
            break;
    }
}

void QVDocumentListViewController::handleDoubleClick(int row)
{
    // Opens the stored file only for a row that documentAt answers with a document.
    if (const DocumentEntity *document = m_model->documentAt(row))
        openHandedOut(*document, Commands::Stored);
}

void QVDocumentListViewController::doShowDashboard()
{
    // With nothing selected, showSelectedViewController shows the dashboard for a list with rows,
    // or the placeholder for an empty one.
    m_arrayController->setSelectionIndexes({});
}
