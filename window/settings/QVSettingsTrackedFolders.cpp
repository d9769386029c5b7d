/*
 * Runs the watched-folders pane. While the pane is shown, attach builds an array controller over
 * the library's SourceEntity objects, sorted by folder path, and wraps it in SourceStateModel,
 * which asks the pane for each row's paused flag and state text. The sources service, when the
 * library has one, does adding, starting and removing. Without it the pane stores sources itself
 * and runs a one-off import, with m_importing marking folders whose import has not called back
 * yet. Each change ends in handleFolderUpdate, which reloads the controller and repaints the
 * table.
 */
#include "window/settings/QVSettingsTrackedFolders.h"

#include "window/settings/QVSourceTableCellView.h"

#include "import/QVImport.h"

#include "model/LibraryServices.h"
#include "model/LibraryWindowHooks.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVArrayController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SourceEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTableView>
#include <QUrl>

namespace {

// Function-local static holding the folder picker. It defaults to a window-modal directory dialog
// that returns the first chosen folder, or an empty string on cancel. setFolderChooser replaces
// it.
QVSettingsTrackedFolders::FolderChooser &chooser()
{
    static QVSettingsTrackedFolders::FolderChooser s_chooser = [](QWidget *parent) {
        QFileDialog dialog(
            parent, qv::localizeWithPrefix(QStringLiteral("Watch Folder"), QStringLiteral("QVSettingsTrackedFolders")));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setWindowModality(Qt::WindowModal);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    return s_chooser;
}

// The sources as the table shows them: the folder as display text and the state for the cell's second line.
class SourceStateModel : public QIdentityProxyModel {
public:
    explicit SourceStateModel(QVSettingsTrackedFolders *pane) : m_pane(pane) {}

    // Answers only the display, tooltip, paused and state roles itself. State is the fall-through,
    // so any other of these four that is not matched earlier gets stateOfSource. Other roles pass
    // to the source model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != QVSourceTableCellView::StateRole &&
            role != QVSourceTableCellView::PausedRole && role != Qt::ToolTipRole)
            return QIdentityProxyModel::data(index, role);
        auto *controller = qobject_cast<QVArrayController *>(sourceModel());
        auto *source = controller ? dynamic_cast<SourceEntity *>(controller->objectAtIndex(index.row())) : nullptr;
        // A row that is not a SourceEntity gets empty data for these roles.
        if (!source)
            return {};
        if (role == Qt::DisplayRole)
            return source->subTitle();
        if (role == Qt::ToolTipRole)
            return source->folderPath();
        if (role == QVSourceTableCellView::PausedRole)
            return m_pane->isPaused(*source);
        return m_pane->stateOfSource(*source);
    }

private:
    QVSettingsTrackedFolders *m_pane;
};

} // namespace

QVSettingsTrackedFolders::QVSettingsTrackedFolders() = default;

QVSettingsTrackedFolders::~QVSettingsTrackedFolders()
{
    // Detaches so the table drops its model before the proxy and controller are destroyed.
    attach(nullptr);
}

void QVSettingsTrackedFolders::setFolderChooser(FolderChooser newChooser)
{
    chooser() = std::move(newChooser);
}

QTableView *QVSettingsTrackedFolders::tableView() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QTableView *>(QStringLiteral("tableView")) : nullptr;
}

void QVSettingsTrackedFolders::viewDidLoad()
{
    QTableView *table = tableView();
    if (!table)
        return;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Two lines a row, as the cell draws them.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Example: a 14 px font gives rows 2 * 14 + 16 = 44 px high.
    table->verticalHeader()->setDefaultSectionSize(2 * table->fontMetrics().height() + 16);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    auto *cell = new QVSourceTableCellView(table);
    table->setItemDelegate(cell);
    connect(cell, &QVSourceTableCellView::deleteClicked, this,
            [this](const QModelIndex &index) { removeRows({index.row()}); });
    connect(cell, &QVSourceTableCellView::startClicked, this,
            [this](const QModelIndex &index) { startRow(index.row()); });
    connect(table, &QTableView::doubleClicked, this, [this] { doDoubleClick(); });
    // The view may be shown before it was loaded.
    if (view()->isVisible())
        viewDidAppear();
}

void QVSettingsTrackedFolders::viewDidAppear()
{
    // Attaching again to the same context only refreshes. The observer is added once and keeps its
    // id so viewWillDisappear can remove it.
    attach(library() ? library()->moc() : nullptr);
    if (!m_observer)
        m_observer = QVNotificationCenter::defaultCenter().addObserver(
            this, NOTIFICATION_willUpdateWatchedFoldersList, [this](const QVNotification &) { handleFolderUpdate(); });
}

void QVSettingsTrackedFolders::viewWillDisappear()
{
    attach(nullptr);
    if (m_observer) {
        QVNotificationCenter::defaultCenter().removeObserver(m_observer);
        m_observer = 0;
    }
}

void QVSettingsTrackedFolders::attach(QVManagedObjectContext *context)
{
    // The early return needs both the same context and a controller that exists exactly when a
    // context does. Otherwise the models are rebuilt from scratch.
    if (context == m_moc && (context != nullptr) == (m_arrayController != nullptr))
        return handleFolderUpdate();
    QTableView *table = tableView();
    // Teardown runs from the table inward: the table lets go of the proxy, the proxy goes before
    // the controller it wraps, and only then is the controller freed.
    if (table)
        table->setModel(nullptr);
    m_stateModel.reset();
    m_arrayController.reset();
    m_moc = context;
    // A null context leaves the table empty.
    if (!context)
        return;
    m_arrayController = QVArrayController::arrayControllerWithMOC(context, SourceEntity::entityName(), std::nullopt,
                                                                  {QVSortDescriptor::by(QStringLiteral("folderPath"))});
    m_arrayController->setDisplayKey(QStringLiteral("folderPath"));
    auto *states = new SourceStateModel(this);
    states->setSourceModel(m_arrayController.get());
    m_stateModel.reset(states);
    if (table)
        table->setModel(states);
}

void QVSettingsTrackedFolders::handleFolderUpdate()
{
    if (m_arrayController)
        m_arrayController->forceLoad();
    if (QTableView *table = tableView())
        table->viewport()->update();
}

QString QVSettingsTrackedFolders::stateOfSource(const SourceEntity &source) const
{
    auto text = [](const char *english) {
        return qv::localizeWithPrefix(QString::fromUtf8(english), QStringLiteral("QVSettingsTrackedFolders"));
    };
    // Paused wins over every other state. A folder that is gone or not a directory shows as
    // missing before any import state is checked.
    if (isPaused(source))
        return text("Paused");
    const QString path = source.folderPath();
    if (path.isEmpty() || !qv::qvIsDir(path))
        return text("Missing");
    if (m_importing.contains(path))
        return text("Importing\u2026");
    return text("Watching");
}

bool QVSettingsTrackedFolders::isPaused(const SourceEntity &source) const
{
    // With a sources service, paused means the service is not running the source. Without one it
    // means the source's own inactive flag.
    if (auto *service = qobject_cast<LibrarySourcesService *>(sourcesService()))
        return !service->isRunning(source);
    return !source.isActive();
}

void QVSettingsTrackedFolders::startRow(int row)
{
    auto *service = qobject_cast<LibrarySourcesService *>(sourcesService());
    auto *source = m_arrayController ? dynamic_cast<SourceEntity *>(m_arrayController->objectAtIndex(row)) : nullptr;
    // Without a service or a valid row nothing starts, but the table still refreshes.
    if (service && source)
        service->startSource(source);
    handleFolderUpdate();
}

QObject *QVSettingsTrackedFolders::sourcesService() const
{
    return library() ? library()->service(LibraryServices::Role::Sources) : nullptr;
}

void QVSettingsTrackedFolders::doAddSource(QObject *)
{
    const QString path = chooser()(view()->window());
    if (!path.isEmpty())
        addFolder(path);
}

bool QVSettingsTrackedFolders::addFolder(const QString &chosen)
{
    QVOrdaloLibrary *library = this->library();
    // The path is made absolute first, so the duplicate check and m_importing compare the same
    // form.
    const QString path = QDir(chosen).absolutePath();
    if (!library || !library->moc() || !qv::qvIsDir(path))
        return false;
    if (auto *service = qobject_cast<LibrarySourcesService *>(sourcesService())) {
        // With a service, it both stores and watches the folder, and the pane only refreshes.
        service->addTrackedFolder(path, true);
        handleFolderUpdate();
        return true;
    }
    // No watched-folder service: keep the source and import the folder once.
    QVManagedObjectContext *context = library->moc();
    for (QVManagedObject *object : context->fetch(SourceEntity::fetchRequest()).value_or(QList<QVManagedObject *>())) {
        // A folder already stored is not added twice, and the call still counts as a success.
        if (auto *source = dynamic_cast<SourceEntity *>(object); source && source->folderPath() == path) {
            handleFolderUpdate();
            return true;
        }
    }
    // Stores the folder as an active files source and saves before importing.
    auto *source = qv::makeWithMOC<SourceEntity>(*context);
    source->setFolderPath(path);
    source->setMode(SourceEntity::Files);
    source->setActive(true);
    qv::saveAndHandleError(*context);
    // The import calls back only when it queued something: an empty folder is not importing.
    auto *import = qobject_cast<QVImport *>(library->importService());
    if (import && !qv::qvListAllVisibleFilesInSubFolders(path).isEmpty()) {
        // The path stays marked as importing until the import calls back. The guarded pointer
        // skips the callback if the pane is gone by then.
        m_importing.insert(path);
        QPointer<QVSettingsTrackedFolders> self(this);
        import->importFiles(QVariantList{path}, {}, [self, path] {
            if (!self)
                return;
        self->m_importing.remove(path);
        self->handleFolderUpdate();
    });
}
// Reached whether or not an import started.
handleFolderUpdate();
return true;
}

void QVSettingsTrackedFolders::doRemoveSource(QObject *)
{
    QTableView *table = tableView();
    if (!table || !table->selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    removeRows(rows);
}

void QVSettingsTrackedFolders::removeRows(const QList<int> &rows)
{
    if (!m_arrayController || !m_moc)
        return;
    // Rows whose index yields no object are skipped, and with none left nothing is deleted or
    // saved.
    QList<QVManagedObject *> doomed;
    for (int row : rows) {
        if (QVManagedObject *object = m_arrayController->objectAtIndex(row))
            doomed.append(object);
    }
    if (doomed.isEmpty())
        return;
    for (QVManagedObject *object : std::as_const(doomed))
        m_moc->deleteObject(object);
    // The service saves before it points the watch at the folders that are left.
    if (auto *service = qobject_cast<LibrarySourcesService *>(sourcesService()))
        service->updateFileObservers();
    else
        qv::saveAndHandleError(*m_moc);
    handleFolderUpdate();
}

void QVSettingsTrackedFolders::doDoubleClick(QObject *)
{
    QTableView *table = tableView();
    if (!table || !table->selectionModel() || !m_arrayController)
        return;
    // Only the first selected row's folder is opened in the desktop file browser.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    auto *source = dynamic_cast<SourceEntity *>(m_arrayController->objectAtIndex(rows.first().row()));
    if (source && !source->folderPath().isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(source->folderPath()));
}

void QVSettingsTrackedFolders::doOpenHelp(QObject *)
{
    // The address goes through localization, so each language can point to its own help page.
    LibraryWindowHooks::openURL(
        QUrl(qv::localizeWithPrefix(QStringLiteral("https://www.morvask.com/ordalo/help/watched-folders.html"),
                                    QStringLiteral("QVSettingsTrackedFolders"))));
}
