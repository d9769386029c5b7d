// The library window on real libraries, offscreen: what a user sees at first start and what the window does with
// drops, arrow keys, quick requests, a close during a running pass and deletions.
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/SidebarFixture.h"

#include "window/main/DockBadge.h"
#include "window/main/LibraryWindowInstaller.h"
#include "window/main/QVLibraryWindow.h"
#include "window/main/QVMainViewController.h"
#include "window/main/QVOrdaloWindowController.h"

#include "gui/widgets/QVActionRouter.h"
#include "window/list/DocumentCellDelegate.h"
#include "window/list/DocumentListModel.h"
#include "window/list/QVDocumentListArrayController.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVDocumentTableViewController.h"
#include "window/list/QVFilterButton.h"
#include "window/list/QVFilterViewController.h"
#include "window/list/QVPlaceholderViewController.h"

#include "window/bank/QVInfoBank.h"
#include "window/inspector/QVComboBox.h"
#include "window/inspector/QVInfoViewController.h"
#include "window/pdfview/QVPDFDetailViewController.h"

#include "window/controls/QVOutlineView.h"
#include "window/controls/QVTableView.h"
#include "window/sidebar/QVTreeController.h"
#include "window/sidebar/QVTreeFactory.h"

#include "tests/support/TestSupport.h"

#include "app/ImportPanel.h"
#include "app/QVAppDelegate.h"

#include "export/service/QVExport.h"
#include "gui/sheets/QVExportController.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include "gui/widgets/QVClassRegistry.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFigures.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryServices.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVStorage.h"
#include "model/QVUndoManager.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "values/QVAmountTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QueueThreadPool.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The import service as the window sees it: what reached it.
class RecordingImport : public LibraryImportService {
    Q_OBJECT
public:
    using LibraryImportService::LibraryImportService;
    void importFiles(const QStringList &paths) override { imported += paths; }
    void stopAll(std::function<void()> completion) override { completion(); }
    static inline QStringList imported;
};

// Stands in for the document list: a table in the centre that takes the arrow-key commands.
class ListStandIn : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    Q_INVOKABLE void doMoveDown(QObject *sender) { table()->doMoveDown(sender); }
    Q_INVOKABLE void doMoveUp(QObject *sender) { table()->doMoveUp(sender); }
    QVTableView *table() { return view()->findChild<QVTableView *>(); }

protected:
    void loadView() override
    {
        auto *root = new QVView;
        auto *layout = new QVBoxLayout(root);
        auto *table = new QVTableView(root);
        auto *model = new QStandardItemModel(3, 1, table);
        table->setModel(model);
        layout->addWidget(table);
        setView(root);
    }
    void viewDidAppear() override
    {
        if (auto *window = qobject_cast<QVWindow *>(view()->window()))
            window->registerSupplementalTarget(this);
    }
};

class LibraryWindowTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        auto &defaults = QVUserDefaults::standardUserDefaults();
        defaults.registerDefaults(QVAppDelegate::registeredDefaults(QStringLiteral("1.0")));
        defaults.removeObjectForKey(QVTreeController::kSelectionKey);
        defaults.removeObjectForKey(QVTreeController::kExpansionKey);
        defaults.removeObjectForKey(QVTreeController::kLibrarySelectionsKey);
        defaults.removeObjectForKey(QStringLiteral("ViewMode"));
        defaults.removeObjectForKey(QVOrdaloWindowController::kGeometryKey);
        defaults.removeObjectForKey(QVMainViewController::kSplitKey);
        LibraryServices::registerMaker(LibraryServices::Role::Import, [] { return new RecordingImport; });
        RecordingImport::imported.clear();
        qv::installLibraryWindow();
    }
    // Opens a library with its window on screen; `fill` documents of the generated kind first.
    QVMainViewController *openWindow(int fill = 0, const QUrl &existing = {},
                                     const std::function<void(QVOrdaloLibrary &)> &make = {})
    {
        m_library = open(existing.isEmpty() ? create() : existing);
        EXPECT_TRUE(m_library);
        if (!m_library)
            return nullptr;
        if (fill > 0)
            sidebarfixture::fill(*m_library, {fill, 6, 4, 3, 5});
        if (make)
            make(*m_library);
        m_library->makeWindowControllers();
        m_controller = dynamic_cast<QVOrdaloWindowController *>(m_library->windowControllers().front().get());
        EXPECT_TRUE(m_controller);
        m_controller->setRepresentedObject(m_library);
        m_controller->showWindow();
        QVMainViewController *main = m_controller->mainViewController();
        EXPECT_TRUE(testsupport::waitUntil([main] { return main->appliedBadgeCount() > 0 && main->lanesIdle(); }));
        return main;
    }
    // The real document list in the window's centre, its table focused and the window active (shortcuts
    // reach a window's menus only while it is).
    QVDocumentListViewController *focusedList()
    {
        auto *list = qobject_cast<QVDocumentListViewController *>(
            m_controller->mainViewController()->treeController()->destinationViewController());
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        QWidget *window = m_controller->window();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(
            testsupport::waitUntil([list] { return !list->model()->isQuerying() && list->model()->count() > 0; }));
        list->tableView()->setFocus();
        return list;
    }
    // A left click on the row, as the mouse does it.
    static void clickRow(QVDocumentListViewController *list, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTableView *table = list->tableView();
        table->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), button, {}, table->visualRect(list->model()->index(row, 0)).center());
    }
    // The row's context menu opened with the mouse, and its item of that action chosen with the keyboard.
    static void chooseFromRowMenu(QVDocumentListViewController *list, int row, const QString &action)
    {
        QTableView *table = list->tableView();
        table->scrollTo(list->model()->index(row, 0));
        const QPoint at = table->visualRect(list->model()->index(row, 0)).center();
        QTimer::singleShot(0, [action] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction *item : menu->actions())
                if (item->objectName() == action)
                    menu->setActiveAction(item);
            ASSERT_TRUE(menu->activeAction()) << qPrintable(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(table->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QTest::qWait(0);
        // The desktop gives the window back its activation and the table its focus once the menu has gone.
        QApplication::setActiveWindow(table->window());
        table->setFocus(Qt::PopupFocusReason);
    }
    // An item of the File menu chosen with the keyboard: F10 opens the menu, Down goes to the item, Return
    // chooses it.
    void chooseFromFileMenu(const QString &action)
    {
        QTest::keyClick(m_controller->window(), Qt::Key_F10);
        for (int presses = 0; presses < 40; ++presses) {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu) << "no menu open";
            if (menu->activeAction() && menu->activeAction()->objectName() == action) {
                QTest::keyClick(menu, Qt::Key_Return);
                QTest::qWait(0);
                return;
            }
            QTest::keyClick(menu, Qt::Key_Down);
        }
        FAIL() << "no menu item " << qPrintable(action);
    }
    // The key as the user presses it on the window's focused widget; then one pass of the event loop, which
    // closes the undo group of the change.
    void press(QKeySequence::StandardKey key)
    {
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
        QTest::qWait(0);
    }
    // The value on every document of the library, saved.
    void setOnEveryDocument(const QString &key, const QVariant &value)
    {
        for (QVManagedObject *document :
             qv::fetch(*m_library->moc(), QStringLiteral("DocumentEntity")).value_or(QList<QVManagedObject *>()))
            document->setValue(key, value);
        m_library->moc()->save();
    }
    // A click on the sidebar's row of the node, as the mouse does it.
    void clickNode(const QString &uid)
    {
        QVOutlineView *outline = m_controller->mainViewController()->treeView();
        const QModelIndex index = m_controller->mainViewController()->treeController()->itemForUID(uid);
        ASSERT_TRUE(index.isValid()) << qPrintable(uid);
        outline->scrollTo(index);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(index).center());
    }
    QString selectedNodeUID() const
    {
        const QVTreeObjectPtr node = m_controller->mainViewController()->treeController()->selectedNode();
        return node ? node->uid() : QString();
    }
    QList<qsizetype> selectedRows(QVDocumentListViewController *list)
    {
        return list->arrayController()->selectionIndexes();
    }
    // A selected document shows as the program shows it, the page and the inspector beside it, until the answer
    // goes.
    [[nodiscard]] static auto showDetailWithInspector()
    {
        QVInfoViewController::registerClasses();
        QVClassRegistry::registerViewController<QVPDFDetailViewController>();
        QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Detail, [] {
            return std::unique_ptr<QVViewController>(qv::make<QVPDFDetailViewController>());
        });
        return qScopeGuard([] {
            QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Detail, {});
        });
    }
    // The list has its answer and the store every change (one turn of the event loop closes an undo group first).
    bool settled(const DocumentListModel *model) const
    {
        QTest::qWait(0);
        return testsupport::waitUntil([&] { return !model->isQuerying() && !m_library->moc()->hasChanges(); });
    }
    // The menu of the window's bar whose object name is given ("Edit", "Sidebar"), opened with a click on its title;
    // null when it is not there or did not open.
    QMenu *openMenu(const QString &menuName) const
    {
        QMenuBar *bar = m_controller->window()->menuBar();
        for (QAction *title : bar->actions())
            if (title->menu() && title->menu()->objectName() == menuName) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
                QMenu *menu = title->menu();
                return testsupport::waitUntil([menu] { return menu->isVisible(); }) ? menu : nullptr;
            }
        return nullptr;
    }
    QAction *menuItem(const QString &action) const
    {
        return m_controller->window()->menuBar()->findChild<QAction *>(action);
    }

    QVOrdaloLibrary *m_library = nullptr;
    QVOrdaloWindowController *m_controller = nullptr;
};

TEST_F(LibraryWindowTest, FirstStartSelectsAllAndExpandsTheFourGroups)
{
    QVMainViewController *main = openWindow(20);
    ASSERT_TRUE(main);
    QVTreeController *tree = main->treeController();
    ASSERT_TRUE(tree->selectedNode());
    EXPECT_EQ(tree->selectedNode()->uid(), QStringLiteral("all"));
    EXPECT_EQ(m_library->currentTreeObjectUID(), QStringLiteral("all"));
    for (const char *uid : {"journal", "senders", "categories", "tags"})
        EXPECT_TRUE(main->treeView()->isExpanded(tree->itemForUID(QString::fromLatin1(uid)))) << uid;
    // The window opens on the sidebar, with the library's name as its title.
    EXPECT_EQ(m_controller->window()->windowTitle(), QStringLiteral("Books"));

    // Collapsing Journal is remembered for the next start.
    main->treeView()->collapse(tree->itemForUID(QStringLiteral("journal")));
    QVTreeController next;
    EXPECT_FALSE(next.expandedItemsUID().contains(QStringLiteral("journal")));
    EXPECT_TRUE(next.expandedItemsUID().contains(QStringLiteral("tags")));
}

QStringList s_libraryWindowLogErrors;
void captureLibraryWindowErrors(qv::log::Level level, const char *, const QString &message)
{
    if (level == qv::log::Level::Error)
        s_libraryWindowLogErrors.append(message);
}

// Quitting closes the library under its open window: the window lets go of it without a failed check.
TEST_F(LibraryWindowTest, ClosingTheLibraryUnderItsWindowLogsNoError)
{
    ASSERT_TRUE(openWindow(3));
    s_libraryWindowLogErrors.clear();
    qv::log::setSink(&captureLibraryWindowErrors);
    QVLibraryController::sharedController()->closeAllDocuments();
    QTest::qWait(0);
    qv::log::setSink(nullptr);
    EXPECT_TRUE(s_libraryWindowLogErrors.isEmpty()) << s_libraryWindowLogErrors.join(QLatin1Char('\n')).toStdString();
}

// Tab goes in reading order: the sidebar's buttons, the filters above the list, the list, then the pane beside it.
TEST_F(LibraryWindowTest, TabReachesTheFiltersBeforeTheListTheyFilter)
{
    ASSERT_TRUE(openWindow(5));
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    QWidget *window = m_controller->window();
    const auto focusedName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    QTest::keyClick(list->tableView(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), QStringLiteral("buttonAmount"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list->tableView());
    window->findChild<QWidget *>(QStringLiteral("archivedButton"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("buttonPeriod"));
}

TEST_F(LibraryWindowTest, ADroppedFileReachesTheImportServiceAndTextIsRefused)
{
    openWindow();
    QVWindow *window = m_controller->window();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/receipt.pdf"))});
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    const QPointF centre(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enterText(centre.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enterText);
    EXPECT_FALSE(enterText.isAccepted());
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(centre, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(RecordingImport::imported, QStringList{QStringLiteral("/tmp/receipt.pdf")});
}

TEST_F(LibraryWindowTest, DownArrowInTheSearchFieldSelectsTheListsFirstRow)
{
    QVClassRegistry::registerViewController<ListStandIn>();
    QVClassRegistry::registerViewController(QStringLiteral("QVDocumentListViewController"),
                                            [] { return std::unique_ptr<QVViewController>(new ListStandIn); });
    QVMainViewController *main = openWindow(5);
    auto *list = qobject_cast<ListStandIn *>(main->treeController()->destinationViewController());
    ASSERT_TRUE(list);
    QLineEdit *search = m_controller->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("rent"));
    EXPECT_EQ(m_library->searchString(), QStringLiteral("rent"));
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_EQ(list->table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->table()->selectionModel()->selectedRows().first().row(), 0);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(list->table()->selectionModel()->selectedRows().first().row(), 2);
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(list->table()->selectionModel()->selectedRows().first().row(), 1);
    EXPECT_EQ(search->text(), QStringLiteral("rent"));
}

TEST_F(LibraryWindowTest, TwoQuickRebuildRequestsGiveOneAppliedRebuild)
{
    QVMainViewController *main = openWindow(300);
    const int before = main->appliedRebuildCount();
    main->updateContentForce(true);
    main->updateContentForce(true);
    ASSERT_TRUE(
        testsupport::waitUntil([main, before] { return main->lanesIdle() && main->appliedRebuildCount() > before; }));
    // Whatever was still on its way has arrived by now.
    QTest::qWait(200);
    EXPECT_EQ(main->appliedRebuildCount(), before + 1);
    // An unforced rebuild of an unchanged library replaces nothing.
    main->updateContentForce(false);
    QTest::qWait(300);
    EXPECT_EQ(main->appliedRebuildCount(), before + 1);
}

TEST_F(LibraryWindowTest, AWindowClosedDuringARunningPassNeitherCrashesNorAppliesAnything)
{
    QVMainViewController *main = openWindow(3000);
    int cellUpdates = 0;
    QVNotificationCenter::defaultCenter().addObserver(this, NOTIFICATION_shouldUpdateTreeCell,
                                                      [&](const QVNotification &) { ++cellUpdates; });
    main->updateContentForce(true);
    main->updateBadges();
    closeAll();
    QTest::qWait(1500);
    EXPECT_EQ(cellUpdates, 0);
    QVNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(LibraryWindowTest, DeletingACategoryWithDocumentsAsksFirst)
{
    QVMainViewController *main = openWindow(60);
    // A category with documents, and one made empty.
    auto nodeWithCount = [&](bool withDocuments) -> QVTreeObjectPtr {
        for (const auto &node :
             main->treeController()->itemForUID(QStringLiteral("categories")).isValid()
                 ? main->treeController()
                       ->model()
                       ->nodeForIndex(main->treeController()->itemForUID(QStringLiteral("categories")))
                       ->children()
                 : QVTreeNodes()) {
            if (!node->entity())
                continue;
            const qint64 n = qv::count(*m_library->moc(), QStringLiteral("DocumentEntity"), node->predicate());
            if ((n > 0) == withDocuments)
                return node;
        }
        return nullptr;
    };
    const QVTreeObjectPtr used = nodeWithCount(true);
    ASSERT_TRUE(used);
    m_presenter.answers = {QStringLiteral("Cancel")};
    main->deleteItem(used);
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message,
              QStringLiteral("Are you sure you want to delete \"%1\"?").arg(used->title()));
    const qint64 filed = qv::count(*m_library->moc(), QStringLiteral("DocumentEntity"), used->predicate());
    EXPECT_EQ(
        m_presenter.alerts.first().informativeText,
        filed == 1
            ? QStringLiteral("1 document is filed under it. It stays in the library, without it.")
            : QStringLiteral("%1 documents are filed under it. They stay in the library, without it.").arg(filed));
    EXPECT_EQ(m_presenter.alerts.first().buttons.first(), QStringLiteral("Cancel")) << "the default keeps it";
    QTest::qWait(50);
    EXPECT_TRUE(m_library->moc()->existingObject(used->objectID()));

    m_presenter.answers = {QStringLiteral("Delete")};
    main->deleteItem(used);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_library->moc()->existingObject(used->objectID()); }));

    // An entity without documents goes without a question.
    auto *lonely = m_library->moc()->insertObject(QStringLiteral("CategoryEntity"));
    lonely->setValue(QStringLiteral("title"), QStringLiteral("Lonely"));
    m_library->moc()->save();
    main->updateContentForce(true);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return main->treeController()->itemForUID(lonely->value(QStringLiteral("uid")).toString()).isValid(); }));
    const auto lonelyNode = main->treeController()->model()->nodeForIndex(
        main->treeController()->itemForUID(lonely->value(QStringLiteral("uid")).toString()));
    m_presenter.alerts.clear();
    main->deleteItem(lonelyNode);
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    EXPECT_FALSE(m_library->moc()->existingObject(lonelyNode->objectID()));

    // The standard delete on a node without an entity says so and deletes nothing.
    main->treeController()->selectNodeByUID(QStringLiteral("all"));
    main->performDelete();
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, QStringLiteral("This entry cannot be deleted!"));
}

TEST_F(LibraryWindowTest, TheToolbarSaysWhileTheSearchIndexIsBeingBuilt)
{
    QVMainViewController *main = openWindow(3);
    ASSERT_TRUE(main);
    auto *status = m_controller->window()->findChild<QWidget *>(QStringLiteral("searchIndexStatus"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isVisible());
    closeAll();

    // Rows left to fill into an index that cannot be written (a table of its own is gone): the build stops at the
    // first step, and the index stays unfinished for this open, as one being built does.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QDir(packagePath()).filePath(QVLibrary::kStoreFileName),
                                            QStringLiteral("INSERT INTO Z_METADATA VALUES "
                                                           "('searchIndexFilledTo:Z_SEARCH_DocumentEntity', '0'); "
                                                           "DELETE FROM Z_SEARCH_DocumentEntity; "
                                                           "DROP TABLE Z_SEARCH_DocumentEntity_docsize")});
    ASSERT_TRUE(shell.waitForFinished());
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    main = openWindow(0, QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(main);
    status = m_controller->window()->findChild<QWidget *>(QStringLiteral("searchIndexStatus"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
}

TEST_F(LibraryWindowTest, ProgressContextMenusAndLauncherCount)
{
    QVMainViewController *main = openWindow(10);
    QProgressBar *bar = main->progressIndicator();
    ASSERT_TRUE(bar && main->progressStop());
    main->handleProgress({{QStringLiteral("max"), 5}, {QStringLiteral("value"), 0}});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 0); // indeterminate
    EXPECT_TRUE(main->progressStop()->isVisible());
    main->handleProgress({{QStringLiteral("max"), 5}, {QStringLiteral("value"), 2}});
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 2);
    main->handleProgress({{QStringLiteral("max"), 5}, {QStringLiteral("value"), 5}});
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(main->progressStop()->isVisible());

    // "all" (row 0) and the Journal header have no context menu; Rename on row 0 does nothing.
    EXPECT_TRUE(main->menuForRow(0)->isEmpty());
    int journalRow = 0;
    for (QModelIndex i = main->treeController()->model()->index(0, 0);
         i.isValid() && main->treeController()->model()->nodeForIndex(i)->uid() != QLatin1String("journal");
         i = main->treeView()->indexBelow(i))
        ++journalRow;
    EXPECT_TRUE(main->menuForRow(journalRow)->isEmpty());
    // With its letter, as every item of a menu has one.
    EXPECT_EQ(main->menuForRow(journalRow - 1)->actions().first()->text(), QStringLiteral("&Empty Trash"));
    main->menuForRow(0);
    main->doRenameFromMenu();
    EXPECT_FALSE(main->treeView()->viewport()->findChild<QLineEdit *>());

    DockBadge badge;
    badge.setCount(7);
    EXPECT_EQ(badge.label(), QStringLiteral("7"));
    badge.setCount(0);
    EXPECT_EQ(badge.label(), QString());
    // The window's own count is the unconfirmed documents outside the trash.
    const qint64 unconfirmed =
        qv::count(*m_library->moc(), QStringLiteral("DocumentEntity"), QVTreeFactory::unconfirmedPredicate());
    EXPECT_EQ(main->dockBadge()->label(), unconfirmed > 0 ? QString::number(unconfirmed) : QString());
}

// An export shows in the toolbar's progress bar, and its Stop button, clicked, stops it: while it writes rows, or
// while a pool thread copies the documents' stored files. Nothing at the target and nothing beside it, the bar
// gone, no alert.
TEST_F(LibraryWindowTest, TheStopButtonStopsARunningExport)
{
    LibraryServices::registerMaker(LibraryServices::Role::Export, [] { return new QVExport; });
    QVMainViewController *main = openWindow(10);
    auto *exporter = qobject_cast<QVExport *>(m_library->service(LibraryServices::Role::Export));
    ASSERT_TRUE(exporter && main->progressStop());
    // Stored files large enough that their copies take a while.
    QVManagedObjectContext &moc = *m_library->moc();
    const QVStorage storage(m_library->fileURL().toLocalFile());
    for (DocumentEntity *document : m_library->exportDocuments()) {
        if (!document->documentFile())
            continue;
        auto *stored = FileStorageEntity::make(moc);
        document->documentFile()->setToOne(QStringLiteral("storage"), stored);
        QFile file(storage.storagePathForKey(stored->uid()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1 << 20, '%')) == 1 << 20);
    }
    ASSERT_TRUE(moc.save());
    const QString target = m_dir.filePath(QStringLiteral("Export"));
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Whether the run wrote a document's file in its hidden folder yet.
    auto written = [this] {
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (name.startsWith(QStringLiteral(".Export.")))
                return !QDir(m_dir.filePath(name + QStringLiteral("/Ordalo"))).isEmpty();
        return false;
    };
    exporter->setSliceMilliseconds(0);
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "copying the documents' files" : "writing rows");
        ExportOptions options;
        options.csv = options.json = true;
        options.xls = options.pdfFormatted = false;
        options.pdf = files;
        ASSERT_TRUE(exporter->startExport(m_library->exportDocuments(), target, options));
        QCoreApplication::processEvents();
        if (files) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return written() || !exporter->isRunning(); }));
        }
        ASSERT_TRUE(exporter->isRunning());
        ASSERT_TRUE(main->progressStop()->isVisible());
        QTest::mouseClick(main->progressStop(), Qt::LeftButton);
        EXPECT_FALSE(exporter->isRunning());
        EXPECT_TRUE(testsupport::waitUntil([main] { return !main->progressIndicator()->isVisible(); }));
        // What the run made goes away on a pool thread, after the file being copied, or once the run's end answers.
        auto beside = [this] {
            return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        EXPECT_TRUE(testsupport::waitUntil([&] { return beside() == before; })) << beside().join(u'|').toStdString();
    }
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

TEST_F(LibraryWindowTest, DeleteMovesToTheTrashAndUndoAndRedoTakeItBackAndForth)
{
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    clickRow(list, 1);
    ASSERT_EQ(selectedRows(list), QList<qsizetype>{1});
    DocumentEntity *document = list->model()->documentAt(1);
    const QVManagedObjectID id = document->objectID();
    const qsizetype before = list->model()->count();

    // The Edit menu asks the chain: Delete and Copy are the list's, Undo the window's store.
    EXPECT_TRUE(QVActionRouter::validateAction(QStringLiteral("delete"), menuItem(QStringLiteral("delete")),
                                               m_controller->window()));
    press(QKeySequence::Delete);
    EXPECT_TRUE(document->isArchived());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !list->model()->isQuerying() && list->model()->count() == before - 1; }));
    EXPECT_TRUE(QVActionRouter::validateAction(QStringLiteral("undo"), menuItem(QStringLiteral("undo")),
                                               m_controller->window()));

    press(QKeySequence::Undo);
    EXPECT_FALSE(document->isArchived()) << "Ctrl+Z brings the document back from the Trash";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->model()->isQuerying() && list->model()->rowOf(id) >= 0; }));
    press(QKeySequence::Redo);
    EXPECT_TRUE(document->isArchived()) << "Ctrl+Shift+Z moves it there again";
    // What undo and redo did is in the store, not only in memory.
    EXPECT_FALSE(m_library->moc()->hasChanges());
}

// After Delete the selection goes to the document that takes the deleted one's place (the one before it at the end
// of the list), not to the first row or to none; after Escape empties the search, the document chosen among the
// results stays selected and in view.
TEST_F(LibraryWindowTest, TheSelectionStaysNearAfterDeleteAndOnItsDocumentAfterEscape)
{
    openWindow(40);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    DocumentListModel *model = list->model();
    auto selected = [list] { return list->arrayController()->selectedObjects(); };
    auto settled = [model](qsizetype count) {
        return testsupport::waitUntil([=] { return !model->isQuerying() && model->count() == count; });
    };
    ASSERT_GT(model->count(), 10);

    // Delete in the middle: the next document.
    clickRow(list, 3);
    DocumentEntity *next = model->documentAt(4);
    qsizetype count = model->count();
    press(QKeySequence::Delete);
    ASSERT_TRUE(settled(--count));
    EXPECT_EQ(selected(), QList<DocumentEntity *>{next});
    EXPECT_EQ(list->arrayController()->pane(), QVDocumentListArrayController::Pane::Detail);
    // Delete again at once, from the keyboard: the one after it.
    DocumentEntity *after = model->documentAt(4);
    press(QKeySequence::Delete);
    ASSERT_TRUE(settled(--count));
    EXPECT_EQ(selected(), QList<DocumentEntity *>{after});

    // Delete the last row: the one before it.
    clickRow(list, int(count - 1));
    DocumentEntity *before = model->documentAt(count - 2);
    press(QKeySequence::Delete);
    ASSERT_TRUE(settled(--count));
    EXPECT_EQ(selected(), QList<DocumentEntity *>{before});

    // Among the results of a search, the document that stands lowest in the whole list.
    QHash<DocumentEntity *, qsizetype> rowInAll;
    for (qsizetype row = 0; row < model->count(); ++row)
        rowInAll.insert(model->documentAt(row), row);
    QLineEdit *search = m_controller->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Document 2"));
    ASSERT_TRUE(testsupport::waitUntil([=] { return !model->isQuerying() && model->count() < count; }));
    qsizetype lowest = 0;
    for (qsizetype row = 0; row < model->count(); ++row)
        if (rowInAll.value(model->documentAt(row)) > rowInAll.value(model->documentAt(lowest)))
            lowest = row;
    DocumentEntity *chosen = model->documentAt(lowest);
    clickRow(list, int(lowest));
    ASSERT_EQ(selected(), QList<DocumentEntity *>{chosen});
    ASSERT_GT(rowInAll.value(chosen), 10) << "below the first screen of the whole list";

    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(settled(count));
    EXPECT_EQ(selected(), QList<DocumentEntity *>{chosen});
    QTableView *table = list->tableView();
    const QRect shown = table->visualRect(model->index(int(model->rowOf(chosen->objectID())), 0));
    EXPECT_TRUE(table->viewport()->rect().intersects(shown)) << "the selected row is in view";
}

// Choosing another node ends the search: the field is emptied with it, so it never shows a text the list no longer
// filters by.
TEST_F(LibraryWindowTest, ChoosingAnotherNodeEmptiesTheSearchField)
{
    openWindow(12);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    QLineEdit *search = m_controller->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Document 2"));
    ASSERT_EQ(m_library->searchString(), QStringLiteral("Document 2"));
    clickNode(QStringLiteral("journal/trash"));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return m_library->currentTreeObjectUID() == QLatin1String("journal/trash"); }));
    EXPECT_TRUE(m_library->searchString().isEmpty());
    EXPECT_TRUE(search->text().isEmpty());
    // Typing again searches again.
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_EQ(m_library->searchString(), QStringLiteral("x"));
}

// File > Export… with two rows selected: the sheet says it writes the two selected documents, and the export holds
// exactly those two. With no row selected it says it writes the whole list.
TEST_F(LibraryWindowTest, FileExportWritesTheSelectionAndTheSheetSaysHowMany)
{
    LibraryServices::registerMaker(LibraryServices::Role::Export, [] { return new QVExport; });
    QVExportController::installPrompt();
    const QString target = m_dir.filePath(QStringLiteral("Chosen"));
    QVExportController::setDestinationChooser([target](bool, QWidget *) { return target; });
    auto &defaults = QVUserDefaults::standardUserDefaults();
    const QStringList switches{QStringLiteral("ExportPDF"),   QStringLiteral("ExportXLS"),
                               QStringLiteral("ExportCSV"),   QStringLiteral("ExportJSON"),
                               QStringLiteral("ExportDATEV"), QStringLiteral("ExportOriginal"),
                               QStringLiteral("ExportZIP")};
    for (const QString &key : switches)
        defaults.setBool(key == QLatin1String("ExportJSON"), key);
    const auto restore = qScopeGuard([&] {
        for (const QString &key : switches)
            defaults.removeObjectForKey(key);
        QVExportController::setDestinationChooser({});
    });
    openWindow(7);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    const qsizetype shown = list->model()->count();
    ASSERT_GE(shown, 3);
    clickRow(list, 0);
    QTableView *table = list->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(list->model()->index(2, 0)).center());
    ASSERT_EQ(selectedRows(list), (QList<qsizetype>{0, 2}));
    const QStringList selected{list->model()->documentAt(0)->uid(), list->model()->documentAt(2)->uid()};

    // The sheet as the user meets it: what it says, then Start or Cancel. Looked for from a timer while the menu's
    // command runs the sheet's own loop.
    QString said;
    bool start = true;
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !top->findChild<QLabel *>(QStringLiteral("scopeLabel")))
                continue;
            answerer.stop();
            said = top->findChild<QLabel *>(QStringLiteral("scopeLabel"))->text();
            QTest::mouseClick(
                top->findChild<QPushButton *>(start ? QStringLiteral("startButton") : QStringLiteral("cancelButton")),
                Qt::LeftButton);
            return;
        }
    });
    const auto answerSheet = [&](bool startIt) {
        said.clear();
        start = startIt;
        answerer.start();
    };
    answerSheet(true);
    chooseFromFileMenu(QStringLiteral("doExport"));
    ASSERT_TRUE(testsupport::waitUntil([&said] { return !said.isEmpty(); })) << "no export sheet";
    EXPECT_EQ(said, QStringLiteral("<b>The 2 selected documents will be exported.</b>"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return !m_presenter.alerts.isEmpty(); }));
    EXPECT_EQ(m_presenter.alerts.first().message, QStringLiteral("2 documents exported"));
    EXPECT_EQ(m_presenter.alerts.first().buttons,
              (QStringList{QStringLiteral("OK"), QStringLiteral("Show in Folder")}));
    QFile json(QDir(target).filePath(QStringLiteral("Ordalo.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    QStringList written;
    for (const QJsonValue &object : QJsonDocument::fromJson(json.readAll()).array())
        written.append(object.toObject().value(QStringLiteral("id")).toString());
    EXPECT_EQ(written, selected) << "exactly the two selected documents";

    // A click below the last row empties the selection.
    QApplication::setActiveWindow(m_controller->window());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(10, table->viewport()->height() - 5));
    ASSERT_TRUE(selectedRows(list).isEmpty());
    answerSheet(false);
    chooseFromFileMenu(QStringLiteral("doExport"));
    ASSERT_TRUE(testsupport::waitUntil([&said] { return !said.isEmpty(); })) << "no export sheet";
    EXPECT_EQ(said, QStringLiteral("<b>All %1 documents of the list will be exported.</b>").arg(shown));
    // Back in the list, as the user goes on.
    QApplication::setActiveWindow(m_controller->window());
    clickRow(list, 0);
}

// Cut and paste inside the library: Ctrl+X takes the document out of the list (into the Trash), Ctrl+V puts it
// back, selected. A copied document pasted into its own library is not imported again, and the paste says so.
TEST_F(LibraryWindowTest, CutAndPasteInsideTheLibraryPutsTheDocumentBackAndACopyIsSaidToBeThere)
{
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    const qsizetype before = list->model()->count();
    clickRow(list, 1);
    DocumentEntity *document = list->model()->documentAt(1);
    const QVManagedObjectID id = document->objectID();
    press(QKeySequence::Cut);
    EXPECT_TRUE(document->isArchived());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !list->model()->isQuerying() && list->model()->count() == before - 1; }));

    press(QKeySequence::Paste);
    EXPECT_FALSE(document->isArchived()) << "back from the Trash";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->model()->isQuerying() && list->model()->rowOf(id) >= 0; }));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return list->arrayController()->selectedObjects() == QList<DocumentEntity *>{document}; }));
    EXPECT_EQ(list->model()->count(), before);
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    EXPECT_FALSE(m_library->moc()->hasChanges());

    // Pasted once more, or copied and pasted: the document is here already.
    press(QKeySequence::Paste);
    clickRow(list, 0);
    press(QKeySequence::Copy);
    press(QKeySequence::Paste);
    EXPECT_EQ(m_presenter.messages(), (QStringList{QStringLiteral("The document is already in this library."),
                                                   QStringLiteral("The document is already in this library.")}));
    EXPECT_EQ(qv::count(*m_library->moc(), QStringLiteral("DocumentEntity")), 20);
}

// A starred document moved to the Trash and put back from there is starred again: the star is the user's own mark.
TEST_F(LibraryWindowTest, TheStarStaysThroughTheTrashAndPutBack)
{
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    qsizetype row = 0;
    while (list->model()->documentAt(row)->value(QStringLiteral("inbox")).toBool())
        ++row;
    DocumentEntity *document = list->model()->documentAt(row);
    const QVManagedObjectID id = document->objectID();
    chooseFromRowMenu(list, int(row), QStringLiteral("doFlag"));
    ASSERT_TRUE(document->value(QStringLiteral("inbox")).toBool());

    clickRow(list, int(row));
    ASSERT_EQ(list->arrayController()->selectedObjects(), QList<DocumentEntity *>{document});
    press(QKeySequence::Delete);
    ASSERT_TRUE(document->isArchived());

    clickNode(QStringLiteral("journal/trash"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return m_library->currentTreeObjectUID() == QLatin1String("journal/trash") && !list->model()->isQuerying() &&
               list->model()->rowOf(id) >= 0;
    }));
    chooseFromRowMenu(list, int(list->model()->rowOf(id)), QStringLiteral("doMenuRestore"));
    EXPECT_FALSE(document->isArchived());
    EXPECT_TRUE(document->value(QStringLiteral("inbox")).toBool()) << "put back with its star";
    EXPECT_FALSE(m_library->moc()->hasChanges());
}

TEST_F(LibraryWindowTest, OneUndoTakesBackAWholeImportAndACategoryChangeAlone)
{
    openWindow(6);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    QVManagedObjectContext &moc = *m_library->moc();
    QVUndoManager *undo = m_library->undoManager();
    const qint64 documents = qv::count(moc, QStringLiteral("DocumentEntity"));
    // As the import service does it: a long group around changes saved over several turns of the loop.
    undo->beginLongGroup();
    EXPECT_FALSE(QVActionRouter::validateAction(QStringLiteral("undo"), menuItem(QStringLiteral("undo")),
                                                m_controller->window()))
        << "no Undo while an import runs";
    for (int i = 0; i < 3; ++i) {
        moc.insertObject(QStringLiteral("DocumentEntity"))
            ->setValue(QStringLiteral("title"), QStringLiteral("New %1").arg(i));
        moc.save();
        QTest::qWait(0);
    }
    undo->endLongGroup();
    ASSERT_EQ(qv::count(moc, QStringLiteral("DocumentEntity")), documents + 3);

    // A category changed by hand afterwards is its own step.
    auto *category = dynamic_cast<CategoryEntity *>(moc.insertObject(QStringLiteral("CategoryEntity")));
    category->setValue(QStringLiteral("title"), QStringLiteral("Insurance"));
    moc.save();
    QTest::qWait(0);
    DocumentEntity *document = list->model()->documentAt(0);
    CategoryEntity *oldCategory = document->category();
    ASSERT_NE(oldCategory, category);
    document->setCategory(category);
    moc.save();
    QTest::qWait(0);

    press(QKeySequence::Undo);
    EXPECT_EQ(document->category(), oldCategory);
    press(QKeySequence::Undo); // the category
    press(QKeySequence::Undo); // the whole import
    EXPECT_EQ(qv::count(moc, QStringLiteral("DocumentEntity")), documents);
    press(QKeySequence::Redo);
    EXPECT_EQ(qv::count(moc, QStringLiteral("DocumentEntity")), documents + 3) << "one Redo brings all three back";
}

TEST_F(LibraryWindowTest, ARightClickLeavesTheSelectionAndItsMenuActsOnTheRowClicked)
{
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    clickRow(list, 0);
    ASSERT_EQ(selectedRows(list), QList<qsizetype>{0});
    DocumentEntity *selected = list->model()->documentAt(0);
    DocumentEntity *clicked = list->model()->documentAt(2);
    const bool selectedStar = selected->value(QStringLiteral("inbox")).toBool();
    const bool clickedStar = clicked->value(QStringLiteral("inbox")).toBool();

    clickRow(list, 2, Qt::RightButton);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{0}) << "the right button's press selects nothing";

    // The menu the right click opens stars the clicked row's document only.
    QTableView *table = list->tableView();
    const QPoint at = table->visualRect(list->model()->index(2, 0)).center();
    // While the menu is open, the row it acts on is outlined in the selection colour.
    const QRect clickedRow = table->visualRect(list->model()->index(2, 0));
    QColor outline;
    bool marked = false;
    QTimer::singleShot(0, [&] {
        const QImage shown = table->viewport()->grab().toImage();
        outline = shown.pixelColor(1, clickedRow.center().y());
        auto *mark = table->viewport()->findChild<QWidget *>(QStringLiteral("contextMenuRowMark"));
        marked = mark && mark->isVisible();
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction *item : menu->actions())
            if (item->objectName() == QLatin1String("doFlag"))
                menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    QTest::qWait(0);
    EXPECT_EQ(clicked->value(QStringLiteral("inbox")).toBool(), !clickedStar);
    EXPECT_EQ(selected->value(QStringLiteral("inbox")).toBool(), selectedStar);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{0});
    EXPECT_FALSE(list->hasContextMenuDocuments()) << "after the menu the commands act on the selection again";
    EXPECT_TRUE(marked);
    EXPECT_EQ(outline, table->palette().color(QPalette::Highlight));
    EXPECT_NE(table->viewport()->grab().toImage().pixelColor(1, clickedRow.center().y()),
              table->palette().color(QPalette::Highlight))
        << "the outline goes with the menu";
}

// Sort By Amount orders amounts of every currency by their value in the library's currency (read by the store);
// those without one (no exchange rate) come together before the rest, by currency and gross (after them,
// descending).
TEST_F(LibraryWindowTest, TheSortByAmountComparesAmountsInTheLibrarysCurrency)
{
    openWindow(0);
    QVManagedObjectContext &moc = *m_library->moc();
    const QString euro = m_library->settingForKey(QStringLiteral("QVDefaultCurrency")).toString();
    ASSERT_FALSE(euro.isEmpty());
    const auto add = [&](const char *title, const char *currency, const char *gross, const char *amount = nullptr) {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc);
        document->setTitle(QString::fromLatin1(title));
        document->setCurrencyCode(QString::fromLatin1(currency));
        document->setGross(QVDecimal::fromString(QString::fromLatin1(gross)));
        if (amount) {
            document->setAmount(QVDecimal::fromString(QString::fromLatin1(amount)));
            document->setExchangeRate(*document->amount() / *document->gross());
        }
        return document;
    };
    add("Pounds 50 (58.00)", "GBP", "50.00", "58.00");
    // The converted amount of a time when the library kept another currency: in the library's currency the gross
    // counts, in the store's order as in the document's.
    add("Euros 55", euro.toLatin1().constData(), "55.00")->setAmount(QVDecimal::fromString(QStringLiteral("999.00")));
    add("Pounds 90 (104.40)", "GBP", "90.00", "104.40");
    add("Euros 100", euro.toLatin1().constData(), "100.00");
    add("Dollars 70, no rate", "USD", "70.00");
    add("Pounds 20, no rate", "GBP", "20.00");
    ASSERT_TRUE(moc.save());
    m_library->handleDocumentsCount();
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    auto *sort = m_controller->window()->menuBar()->findChild<QMenu *>(QStringLiteral("SortBy"));
    ASSERT_TRUE(sort);
    auto item = [sort](const char *action) { return sort->findChild<QAction *>(QString::fromLatin1(action)); };
    const auto titles = [list] {
        QStringList shown;
        for (qsizetype row = 0; row < list->model()->count(); ++row)
            shown.append(list->model()->documentAt(row)->title());
        return shown;
    };
    const QStringList ascending{QStringLiteral("Pounds 20, no rate"), QStringLiteral("Dollars 70, no rate"),
                                QStringLiteral("Euros 55"),           QStringLiteral("Pounds 50 (58.00)"),
                                QStringLiteral("Euros 100"),          QStringLiteral("Pounds 90 (104.40)")};
    item("doSortByGross")->trigger();
    item("doSortAscending")->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->model()->isQuerying() && titles() == ascending; }))
        << titles().join(u" | ").toStdString();
    item("doSortDescending")->trigger();
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !list->model()->isQuerying() && titles() == descending; }))
        << titles().join(u" | ").toStdString();
}

TEST_F(LibraryWindowTest, TheSortMenuOrdersTheListAndShowsTheOrderInUse)
{
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    auto *sort = m_controller->window()->menuBar()->findChild<QMenu *>(QStringLiteral("SortBy"));
    ASSERT_TRUE(sort);
    auto item = [sort](const char *action) { return sort->findChild<QAction *>(QString::fromLatin1(action)); };
    auto grossInOrder = [list] {
        QList<double> values;
        for (qsizetype row = 0; row < list->model()->count(); ++row)
            values.append(list->model()->documentAt(row)->value(QStringLiteral("gross")).toDouble());
        return values;
    };
    for (const bool ascending : {true, false}) {
        item("doSortByGross")->trigger();
        item(ascending ? "doSortAscending" : "doSortDescending")->trigger();
        ASSERT_TRUE(testsupport::waitUntil([list] { return !list->model()->isQuerying(); }));
        QList<double> expected = grossInOrder();
        std::sort(expected.begin(), expected.end());
        if (!ascending)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(grossInOrder(), expected) << (ascending ? "ascending" : "descending");
        QVActionRouter::validateMenu(sort, m_controller->window());
        EXPECT_TRUE(item("doSortByGross")->isChecked());
        EXPECT_FALSE(item("doSortByDate")->isChecked());
        EXPECT_EQ(item("doSortAscending")->isChecked(), ascending);
        EXPECT_EQ(item("doSortDescending")->isChecked(), !ascending);
    }
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("sortByField")),
              QStringLiteral("gross"));
    // One of many, and drawn so: the fields are one exclusive group (radio items), the directions another.
    QActionGroup *fields = item("doSortByDate")->actionGroup();
    QActionGroup *directions = item("doSortAscending")->actionGroup();
    ASSERT_TRUE(fields && directions);
    EXPECT_NE(fields, directions);
    EXPECT_TRUE(fields->isExclusive() && directions->isExclusive());
    for (const char *action : {"doSortByPaymentDate", "doSortByGross", "doSortByCurrency", "doSortByProvider",
                               "doSortByCategory", "doSortByUpdated"})
        EXPECT_EQ(item(action)->actionGroup(), fields) << action;
    EXPECT_EQ(item("doSortDescending")->actionGroup(), directions);
    // Chosen from the open menu with the keyboard: the field before is no longer marked.
    QTimer::singleShot(0, [sort, &item] {
        sort->setActiveAction(item("doSortByDate"));
        QTest::keyClick(sort, Qt::Key_Return);
    });
    sort->exec(QPoint(0, 0));
    EXPECT_TRUE(item("doSortByDate")->isChecked());
    EXPECT_FALSE(item("doSortByGross")->isChecked());
}

TEST_F(LibraryWindowTest, TitleFullScreenAndTheKeysOfTheListAndTheSearchField)
{
    openWindow(20);
    QVWindow *window = m_controller->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Books"));
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.setBool(false, QStringLiteral("showWindowTitle"));
    EXPECT_TRUE(testsupport::waitUntil([window] { return window->windowTitle().isEmpty(); }));
    defaults.setBool(true, QStringLiteral("showWindowTitle"));
    EXPECT_TRUE(testsupport::waitUntil([window] { return window->windowTitle() == QLatin1String("Books"); }));

    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    QTableView *table = list->tableView();
    QTest::keyClick(table, Qt::Key_End);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{list->model()->count() - 1});
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{0});
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{0}) << "Tab moves the focus, not the selection";
    EXPECT_NE(QApplication::focusWidget(), table);

    // Ctrl+F goes to the search field, Escape empties it.
    table->setFocus();
    press(QKeySequence::Find);
    QLineEdit *search = m_controller->searchField();
    EXPECT_EQ(QApplication::focusWidget(), search);
    list->arrayController()->setSelectionIndexes({});
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{0}) << "the arrow keys of the field move the real list";
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{1});
    QTest::keyClicks(search, QStringLiteral("rent"));
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    EXPECT_TRUE(testsupport::waitUntil([window] { return window->isFullScreen(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    EXPECT_TRUE(testsupport::waitUntil([window] { return !window->isFullScreen(); }));

    // Every menu has a mnemonic of its own.
    QSet<QString> mnemonics;
    for (QAction *entry : window->menuBar()->actions()) {
        const QString text = entry->text();
        const qsizetype amp = text.indexOf(u'&');
        ASSERT_GE(amp, 0) << qPrintable(text);
        EXPECT_FALSE(mnemonics.contains(text.mid(amp + 1, 1).toLower())) << qPrintable(text);
        mnemonics.insert(text.mid(amp + 1, 1).toLower());
    }
}

// A new contact opens its title for editing with the whole title selected, and it stays selected while the sidebar
// takes in the save: typing replaces "Untitled".
TEST_F(LibraryWindowTest, ANewContactsTitleIsSelectedForTyping)
{
    QVMainViewController *main = openWindow(5);
    ASSERT_TRUE(main);
    QWidget *window = m_controller->window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    main->doAddSender();
    QVOutlineView *tree = main->treeView();
    const auto editor = [] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor() && tree->isAncestorOf(editor()); }));
    // The sidebar's updates after the save (coalesced, then its lanes) come and go.
    QTest::qWait(400);
    EXPECT_TRUE(testsupport::waitUntil([main] { return main->lanesIdle(); }));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->selectedText(), editor()->text());
    QTest::keyClicks(editor(), QStringLiteral("Neu"));
    EXPECT_EQ(editor()->text(), QStringLiteral("Neu"));
    QTest::keyClick(editor(), Qt::Key_Return);

    // A new tag at the foot of a short sidebar is scrolled into view to be typed into.
    window->resize(window->minimumSize());
    ASSERT_TRUE(testsupport::waitUntil([window] { return window->size() == window->minimumSize(); }));
    tree->scrollToTop();
    main->doAddTag();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return editor() && tree->isAncestorOf(editor()) && editor()->text() != QStringLiteral("Neu"); }));
    EXPECT_TRUE(tree->viewport()->rect().contains(editor()->geometry())) << editor()->geometry().y();
}

// The table's header menu lists the columns in the order the header shows them, so an item names the column it
// shows or hides where the user sees it.
TEST_F(LibraryWindowTest, TheTableHeaderMenuFollowsTheColumnsOrder)
{
    QVUserDefaults::standardUserDefaults().setObjectForKey(1, QStringLiteral("ViewMode"));
    QVMainViewController *main = openWindow(5);
    ASSERT_TRUE(main);
    auto *table = qobject_cast<QVDocumentTableViewController *>(main->treeController()->destinationViewController());
    ASSERT_TRUE(table);
    QHeaderView *header = table->tableView()->horizontalHeader();
    header->moveSection(header->visualIndex(DocumentListModel::Gross), 1);
    QStringList shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column != DocumentListModel::Document)
            shown.append(table->model()->headerData(column, Qt::Horizontal).toString());
    }
    std::unique_ptr<QMenu> menu = table->makeHeaderMenu();
    QStringList listed;
    for (const QAction *item : menu->actions())
        listed.append(item->text());
    EXPECT_EQ(listed, shown);
    // The first item is the moved column (the hidden document column before it has none); choosing it hides it.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(table->tableView()->isColumnHidden(DocumentListModel::Gross));
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ViewMode"));
}

TEST_F(LibraryWindowTest, TheTablesAmountColumnSortsByTheFigureItShows)
{
    QVUserDefaults::standardUserDefaults().setObjectForKey(1, QStringLiteral("ViewMode"));
    const auto restore =
        qScopeGuard([] { QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ViewMode")); });
    QVMainViewController *main = openWindow(0);
    ASSERT_TRUE(main);
    QVManagedObjectContext &moc = *m_library->moc();
    const auto add = [&](const char *title, const char *currency, const char *gross) {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc);
        document->setTitle(QString::fromLatin1(title));
        document->setCurrencyCode(QString::fromLatin1(currency));
        document->setGross(QVDecimal::fromString(QString::fromLatin1(gross)));
        return document;
    };
    // A converted amount without its rate, a rate without a converted amount (its figure: 90.00) and neither.
    add("Stored", "GBP", "50.00")->setAmount(QVDecimal::fromString(QStringLiteral("58.00")));
    add("Rate only", "USD", "100.00")->setExchangeRate(QVDecimal::fromString(QStringLiteral("0.9")));
    add("Neither", "JPY", "5000");
    ASSERT_TRUE(moc.save());
    m_library->handleDocumentsCount();
    auto *table = qobject_cast<QVDocumentTableViewController *>(main->treeController()->destinationViewController());
    ASSERT_TRUE(table);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !table->model()->isQuerying() && table->model()->count() == 3; }));
    const auto shown = [table] {
        QStringList rows;
        for (int row = 0; row < int(table->model()->count()); ++row)
            rows.append(table->model()->index(row, DocumentListModel::Title).data().toString() + u' ' +
                        table->model()->index(row, DocumentListModel::Amount).data().toString());
        return rows;
    };
    const QString euro = m_library->settingForKey(QStringLiteral("QVDefaultCurrency")).toString();
    const auto money = [&](const char *value) {
        return DocumentFigures::moneyText(QVDecimal::fromString(QString::fromLatin1(value)), euro);
    };
    const QStringList ascending{QStringLiteral("Neither "), QStringLiteral("Stored ") + money("58.00"),
                                QStringLiteral("Rate only ") + money("90.00")};
    QHeaderView *header = table->tableView()->horizontalHeader();
    const int column = DocumentListModel::Amount;
    for (const bool up : {true, false}) {
        table->tableView()->scrollTo(table->model()->index(0, column));
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2});
        ASSERT_EQ(header->sortIndicatorSection(), column);
        if ((header->sortIndicatorOrder() == Qt::AscendingOrder) != up)
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2});
        QStringList expected = ascending;
        if (!up)
            std::reverse(expected.begin(), expected.end());
        EXPECT_TRUE(testsupport::waitUntil([&] { return !table->model()->isQuerying() && shown() == expected; }))
            << shown().join(u" | ").toStdString();
    }
}

TEST_F(LibraryWindowTest, TheWindowHasASmallestSizeAndBelowItNoPaneSlidesUnderAnother)
{
    openWindow(20);
    QVWindow *window = m_controller->window();
    auto *sidebar = window->findChild<QWidget *>(QStringLiteral("sidebarView"));
    auto *list = window->findChild<QWidget *>(QStringLiteral("destinationView"));
    auto *right = window->findChild<QWidget *>(QStringLiteral("rightPaneView"));
    ASSERT_TRUE(sidebar && list && right);
    // The panes' own minimums settle as their contents load; the window's follows at its next layout.
    const auto panes = [&] { return sidebar->minimumWidth() + list->minimumWidth() + right->minimumWidth(); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return window->minimumWidth() >= panes(); }))
        << "the desktop keeps the window this wide: " << window->minimumWidth() << " < " << panes();
    EXPECT_GE(window->minimumHeight(), 320);

    // A window manager that ignores the minimum: the panes keep their widths side by side and the window cuts them.
    window->windowHandle()->resize(480, 320);
    ASSERT_TRUE(testsupport::waitUntil([window] { return window->width() == 480; })) << window->width();
    const auto inWindow = [window](QWidget *pane) { return QRect(pane->mapTo(window, QPoint(0, 0)), pane->size()); };
    EXPECT_FALSE(inWindow(sidebar).intersects(inWindow(list)));
    EXPECT_FALSE(inWindow(list).intersects(inWindow(right)));
    EXPECT_GE(list->width(), list->minimumWidth());
    EXPECT_GE(sidebar->width(), sidebar->minimumWidth());

    // The list pane at its smallest still shows each of the filter bar's buttons whole.
    auto *filterBar = list->findChild<QWidget *>(QStringLiteral("filterView"));
    ASSERT_TRUE(filterBar);
    const QList<QPushButton *> buttons = filterBar->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton *button : buttons) {
        if (!button->isVisibleTo(window))
            continue;
        EXPECT_LE(inWindow(button).right(), inWindow(list).right()) << qPrintable(button->text());
    }
}

// A pane that asks for more once shown (the document's detail, page and inspector, asks its pane for their width):
// the smallest window grows with it, so the desktop never squeezes the list over the page or cuts the inspector.
TEST_F(LibraryWindowTest, APaneThatAsksForMoreWidensTheSmallestWindow)
{
    openWindow(5);
    QVWindow *window = m_controller->window();
    auto *sidebar = window->findChild<QWidget *>(QStringLiteral("sidebarView"));
    auto *list = window->findChild<QWidget *>(QStringLiteral("destinationView"));
    auto *right = window->findChild<QWidget *>(QStringLiteral("rightPaneView"));
    ASSERT_TRUE(sidebar && list && right);
    right->setMinimumWidth(right->minimumWidth() + 240);
    const auto panes = [&] { return sidebar->minimumWidth() + list->minimumWidth() + right->minimumWidth(); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return window->minimumWidth() >= panes(); }))
        << window->minimumWidth() << " < " << panes();
}

// What the user made of the window, its size and the widths of the sidebar and the list, is there at the next
// start; room the window gains goes to the right-hand pane, where the page is read.
TEST_F(LibraryWindowTest, TheWindowsSizeAndItsPanesWidthsAreKeptForTheNextStart)
{
    const QUrl url = create();
    openWindow(5, url);
    QVWindow *window = m_controller->window();
    auto *splitter = window->findChild<QSplitter *>(QStringLiteral("splitView"));
    ASSERT_TRUE(splitter);
    window->windowHandle()->resize(1500, 900);
    ASSERT_TRUE(testsupport::waitUntil([window] { return window->width() == 1500; }));
    const QList<int> wide = splitter->sizes();
    window->windowHandle()->resize(1300, 900);
    ASSERT_TRUE(testsupport::waitUntil([window] { return window->width() == 1300; }));
    EXPECT_EQ(splitter->sizes().mid(0, 2), wide.mid(0, 2)) << "the sidebar and the list keep their widths";
    EXPECT_EQ(splitter->sizes().at(2), wide.at(2) - 200);

    // The handle between the list and the right-hand pane, dragged 60 pixels to the right.
    QSplitterHandle *handle = splitter->handle(2);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
    const QList<int> dragged = splitter->sizes();
    ASSERT_EQ(dragged.at(1), wide.at(1) + 60);
    const QSize size = window->size();
    closeAll();

    openWindow(0, url);
    window = m_controller->window();
    splitter = window->findChild<QSplitter *>(QStringLiteral("splitView"));
    ASSERT_TRUE(splitter);
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(splitter->sizes(), dragged);
}

// Each library opens on the node the user left in it: switching to another library and back returns to it, and a
// library that never had the node selected in the other opens on all its documents.
TEST_F(LibraryWindowTest, EachLibraryOpensOnTheNodeLeftInIt)
{
    const QUrl first = create(QStringLiteral("First.ordalo"));
    QVMainViewController *main = openWindow(6, first);
    ASSERT_TRUE(main);
    QVTreeObjectPtr categories;
    for (const QVTreeObjectPtr &node : main->treeController()->content())
        if (node->uid() == QLatin1String("categories"))
            categories = node;
    ASSERT_TRUE(categories && !categories->children().isEmpty());
    const QString category = categories->children().front()->uid();
    clickNode(category);
    ASSERT_EQ(selectedNodeUID(), category);
    closeAll();

    const QUrl second = create(QStringLiteral("Second.ordalo"));
    ASSERT_TRUE(openWindow(3, second));
    EXPECT_EQ(selectedNodeUID(), QStringLiteral("all")) << "the other library's category is not here";
    clickNode(QStringLiteral("tags/unassigned"));
    ASSERT_EQ(selectedNodeUID(), QStringLiteral("tags/unassigned"));
    closeAll();

    ASSERT_TRUE(openWindow(0, first));
    EXPECT_EQ(selectedNodeUID(), category);
    EXPECT_EQ(m_library->currentTreeObjectUID(), category);
    closeAll();
    ASSERT_TRUE(openWindow(0, second));
    EXPECT_EQ(selectedNodeUID(), QStringLiteral("tags/unassigned"));
}

// The keyboard focus shows where it goes: a Tab out of the list reaches the document's first field (not an area
// around the panes that shows nothing), and Confirm, moving on to the next document, keeps the focus on its button
// (it went on to the search field).
TEST_F(LibraryWindowTest, TabFromTheListReachesTheFieldsAndConfirmKeepsTheFocus)
{
    const auto forget = showDetailWithInspector();
    openWindow(6);
    setOnEveryDocument(QStringLiteral("confirmed"), false);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    clickRow(list, 0);
    QWidget *window = m_controller->window();
    auto *inspector = window->findChild<QWidget *>(QStringLiteral("QVInfoViewController"));
    ASSERT_TRUE(inspector);
    auto *confirm = inspector->findChild<QPushButton *>(QStringLiteral("confirmButton"));
    ASSERT_TRUE(confirm && confirm->isEnabled());

    QTest::keyClick(list->tableView(), Qt::Key_Tab); // the page
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && inspector->isAncestorOf(focus));
    EXPECT_FALSE(qobject_cast<QAbstractScrollArea *>(focus) && !qobject_cast<QAbstractItemView *>(focus) &&
                 !qobject_cast<QPlainTextEdit *>(focus))
        << "the first stop is a field, not " << qPrintable(focus->objectName());

    DocumentEntity *first = list->model()->documentAt(0);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::qWait(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->model()->isQuerying(); }));
    QTest::qWait(0);
    EXPECT_TRUE(first->value(QStringLiteral("confirmed")).toBool());
    EXPECT_EQ(selectedRows(list), QList<qsizetype>{1});
    EXPECT_EQ(QApplication::focusWidget(), confirm);
    // And so on: Space on the button confirms the next.
    DocumentEntity *second = list->model()->documentAt(1);
    QTest::keyClick(confirm, Qt::Key_Space);
    QTest::qWait(0);
    EXPECT_TRUE(second->value(QStringLiteral("confirmed")).toBool());
    EXPECT_EQ(QApplication::focusWidget(), confirm);
}

// The page is readable at the first start's 1360 px (the list took so much that 330 px were left). Narrowed until
// the page is gone, the window says so, and Show Page, reached by Tab from the list in place of the invisible
// page, brings the page back with the focus on it: at 1,000 px and below the page disappeared without a word.
TEST_F(LibraryWindowTest, ThePageIsReadableAtFirstAndANarrowWindowOffersToShowIt)
{
    const auto forget = showDetailWithInspector();
    openWindow(6);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    clickRow(list, 0);
    QWidget *window = m_controller->window();
    ASSERT_EQ(window->width(), 1360) << "the first start's width on this 1600 px screen";
    auto *page = window->findChild<QWidget *>(QStringLiteral("dropImage"));
    auto *bar = window->findChild<QWidget *>(QStringLiteral("pageHiddenBar"));
    auto *show = window->findChild<QPushButton *>(QStringLiteral("showPageButton"));
    ASSERT_TRUE(page && bar && show);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->isVisible(); }));
    EXPECT_GE(page->width(), 400);
    EXPECT_FALSE(bar->isVisible());

    // So narrow that no pane can give the page enough: the bar says why, with no button that would do nothing.
    window->windowHandle()->resize(780, 700);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->width() == 780 && bar->isVisible(); }))
        << "the page is " << page->width() << " px";
    EXPECT_FALSE(show->isVisible());
    // Wider, the sidebar and the list take the room back, and Show Page can make room for the page.
    window->windowHandle()->resize(920, 700);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->width() == 920 && show->isVisible(); }))
        << "the page is " << page->width() << " px";
    QTest::keyClick(list->tableView(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), show) << "not the page nobody sees";
    QTest::keyClick(show, Qt::Key_Space);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bar->isVisible(); })) << "the page is " << page->width() << " px";
    EXPECT_GE(page->width(), 80);
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()))
        << "the focus went to " << qPrintable(QApplication::focusWidget()->objectName());
}

// The inspector's buttons hold their texts within their frames and the style's margins, Confirm its longest ones,
// "Confirm and Next" and with Alt "Confirm and Paid", in English and in German at the first start's width:
// "Bestätigen und weiter" touched the button's border.
TEST_F(LibraryWindowTest, TheInspectorsButtonsHoldTheirTextsWithinTheirFramesInEveryLanguage)
{
    const auto forget = showDetailWithInspector();
    QVUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("showPayment"));
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        SCOPED_TRACE(language.toStdString());
        ASSERT_TRUE(qv::setLocalizationLanguage(language) || language == QLatin1String("en"));
        openWindow(3);
        QVDocumentListViewController *list = focusedList();
        ASSERT_TRUE(list);
        clickRow(list, 0);
        auto *confirm = m_controller->window()->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        auto *trash = m_controller->window()->findChild<QPushButton *>(QStringLiteral("rejectButton"));
        ASSERT_TRUE(confirm && trash);
        const auto fitsIn = [](const QPushButton *button) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
            option.text = button->text();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
            return button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin <= contents.width();
        };
        const auto fits = [&] { return fitsIn(confirm) && fitsIn(trash); };
        // Alt held, then let go, as the user does; each text once the layout has settled, the button as wide with
        // either (it does not jump under the pointer).
        QTest::keyPress(list->tableView(), Qt::Key_Alt, Qt::AltModifier);
        ASSERT_EQ(confirm->text(), qv::localize(QStringLiteral("Confirm and Paid")));
        EXPECT_TRUE(testsupport::waitUntil(fits)) << confirm->text().toStdString() << " in " << confirm->width();
        const int held = confirm->width();
        QTest::keyRelease(list->tableView(), Qt::Key_Alt, {});
        ASSERT_EQ(confirm->text(), qv::localize(QStringLiteral("Confirm and Next")));
        EXPECT_TRUE(testsupport::waitUntil(fits)) << confirm->text().toStdString() << " in " << confirm->width();
        EXPECT_EQ(confirm->width(), held);
        closeAll();
    }
}

// A contact or category typed into the inspector that the library does not have yet is made, and the document
// stays selected and shown with it, whether Return or Tab ends the typing (the new object's save asked the list
// again and the document's detail gave way to the dashboard).
TEST_F(LibraryWindowTest, ANewContactOrCategoryTypedInTheInspectorKeepsTheDocumentShown)
{
    const auto forget = showDetailWithInspector();
    openWindow(6);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    QVDocumentListArrayController *rows = list->arrayController();
    const struct {
        const char *pane;
        bool contact;
        Qt::Key end;
        const char *typed;
    } cases[] = {
        {"QVInfoSender", true, Qt::Key_Return, "Neuer Kontakt"},
        {"QVInfoSender", true, Qt::Key_Tab, "Another Contact"},
        {"QVInfoCategory", false, Qt::Key_Return, "Neue Kategorie"},
        {"QVInfoCategory", false, Qt::Key_Tab, "Another Category"},
        // An existing one, for comparison.
        {"QVInfoCategory", false, Qt::Key_Return, "Category 001"},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pane) + " " + c.typed);
        clickRow(list, row++);
        ASSERT_EQ(rows->selectionIndexes().size(), 1);
        const QVManagedObjectID shown = rows->selectedIDs().first();
        ASSERT_EQ(rows->pane(), QVDocumentListArrayController::Pane::Detail);
        auto *inspector = m_controller->window()->findChild<QWidget *>(QStringLiteral("QVInfoViewController"));
        ASSERT_TRUE(inspector);
        auto *pane = inspector->findChild<QWidget *>(QString::fromLatin1(c.pane));
        ASSERT_TRUE(pane);
        auto *box = pane->findChild<QVComboBox *>(QStringLiteral("comboBox"));
        ASSERT_TRUE(box);
        ASSERT_TRUE(testsupport::waitUntil([box] { return box->isVisible(); }));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(box->lineEdit(), c.end);
        // The save's new answer of the list, and the sidebar taking in the new contact or category.
        QTest::qWait(300);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !list->model()->isQuerying() && m_controller->mainViewController()->lanesIdle(); }));
        QTest::qWait(0);
        auto *document = dynamic_cast<DocumentEntity *>(m_library->moc()->existingObject(shown));
        ASSERT_TRUE(document);
        const QVManagedObject *assigned = c.contact ? static_cast<const QVManagedObject *>(document->sender())
                                                    : static_cast<const QVManagedObject *>(document->category());
        ASSERT_TRUE(assigned);
        EXPECT_EQ(assigned->value(QStringLiteral("title")).toString(), QString::fromLatin1(c.typed));
        EXPECT_EQ(rows->selectedIDs(), QList<QVManagedObjectID>{shown});
        EXPECT_EQ(rows->pane(), QVDocumentListArrayController::Pane::Detail);
        auto *detail = rows->paneController(QVDocumentListArrayController::Pane::Detail);
        ASSERT_TRUE(detail);
        EXPECT_EQ(qvariant_cast<QVManagedObjectID>(detail->representedObject()), shown);
    }
}

// Several documents selected keep their selection and the dashboard over them when another document gets a new
// contact (an import guessing one) and the sidebar takes it in.
TEST_F(LibraryWindowTest, SeveralSelectedDocumentsStaySelectedWhenTheSidebarTakesInANewContact)
{
    openWindow(6);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    clickRow(list, 1);
    QTableView *table = list->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(list->model()->index(3, 0)).center());
    QVDocumentListArrayController *rows = list->arrayController();
    const QList<QVManagedObjectID> selected = rows->selectedIDs();
    ASSERT_EQ(selected.size(), 2);
    ASSERT_EQ(rows->pane(), QVDocumentListArrayController::Pane::Dashboard);
    const QString uid = m_controller->mainViewController()->treeController()->selectedNode()->uid();

    auto *contact = dynamic_cast<SenderEntity *>(m_library->moc()->insertObject(SenderEntity::entityName()));
    ASSERT_TRUE(contact);
    contact->setValue(QStringLiteral("title"), QStringLiteral("Neu aus dem Import"));
    list->model()->documentAt(5)->setSender(contact);
    ASSERT_TRUE(m_library->moc()->save());
    const QString contactUID = contact->value(QStringLiteral("uid")).toString();
    ASSERT_FALSE(contactUID.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return m_controller->mainViewController()->treeController()->itemForUID(contactUID).isValid() &&
               !list->model()->isQuerying() && m_controller->mainViewController()->lanesIdle();
    }));
    QTest::qWait(0);
    EXPECT_EQ(selectedNodeUID(), uid);
    EXPECT_EQ(rows->selectedIDs(), selected);
    EXPECT_EQ(rows->pane(), QVDocumentListArrayController::Pane::Dashboard);
}

// An empty library offers the way in: the Import Files… button opens the import panel; the page about importing is
// offered only when it has an address (drawn disabled with a developer's note, it told the user nothing).
TEST_F(LibraryWindowTest, AnEmptyLibraryOffersItsImport)
{
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ImportHelpURL"));
    QVClassRegistry::registerViewController<QVPlaceholderViewController>();
    ASSERT_TRUE(openWindow(0));
    QWidget *window = m_controller->window();
    auto *placeholder = qobject_cast<QVPlaceholderViewController *>(
        m_controller->mainViewController()->treeController()->destinationView()->viewController());
    ASSERT_TRUE(placeholder);
    ASSERT_TRUE(placeholder->importButton() && placeholder->helpButton());
    EXPECT_TRUE(placeholder->importButton()->isVisibleTo(window));
    EXPECT_TRUE(placeholder->importButton()->isEnabled());
    EXPECT_FALSE(placeholder->helpButton()->isVisibleTo(window)) << "no page to open";

    QTest::mouseClick(placeholder->importButton(), Qt::LeftButton);
    auto *panel = window->findChild<ImportPanel *>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    panel->reject();

    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("https://example.org/import"),
                                                           QStringLiteral("ImportHelpURL"));
    placeholder->setRepresentedObject(QVariant());
    EXPECT_TRUE(placeholder->helpButton()->isVisibleTo(window));
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ImportHelpURL"));
}

// Share acts on the documents in view: it is disabled while the list shown has none (the empty Trash), where it
// looked enabled and did nothing.
TEST_F(LibraryWindowTest, ShareIsDisabledWhileTheListIsEmpty)
{
    openWindow(5);
    setOnEveryDocument(QStringLiteral("archived"), false);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    auto *share = m_controller->window()->findChild<QAbstractButton *>(QStringLiteral("shareButton"));
    ASSERT_TRUE(share);
    clickNode(QStringLiteral("journal/trash"));
    ASSERT_TRUE(testsupport::waitUntil([list] { return !list->model()->isQuerying() && list->model()->count() == 0; }));
    EXPECT_FALSE(share->isEnabled());
    clickNode(QStringLiteral("all"));
    ASSERT_TRUE(testsupport::waitUntil([list] { return !list->model()->isQuerying() && list->model()->count() > 0; }));
    EXPECT_TRUE(share->isEnabled());
}

// The Share button's menu gives each item a letter of its own in both languages, and the letter pressed in the open
// menu chooses its item: the menu had none, so a keyboard user had to walk it with the arrows.
TEST_F(LibraryWindowTest, TheShareMenuGivesEachItemALetterOfItsOwnThatChoosesIt)
{
    openWindow(3);
    setOnEveryDocument(QStringLiteral("archived"), false);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(testsupport::waitUntil([list] { return !list->model()->isQuerying() && list->model()->count() > 0; }));
    auto *share = m_controller->window()->findChild<QAbstractButton *>(QStringLiteral("shareButton"));
    ASSERT_TRUE(share);
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        ASSERT_TRUE(qv::setLocalizationLanguage(language) || language == QLatin1String("en"));
        // What the menu showed, each item's letter checked; the letter of Report pressed, its item's own run
        // replaced by a note of it, so that no sheet opens.
        QString shown;
        QString chosen;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                shown = QStringLiteral("no menu");
                return;
            }
            QSet<int> letters;
            int report = 0;
            for (QAction *item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                const int key = QKeySequence::mnemonic(item->text())[0].key();
                shown += item->text();
                if (key == 0 || letters.contains(key))
                    shown += QStringLiteral("  <- no letter of its own");
                shown += QLatin1Char('\n');
                letters.insert(key);
                if (item->objectName() == QLatin1String("doReport")) {
                    report = key;
                    QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
                    QObject::connect(item, &QAction::triggered, item, [&chosen, item] { chosen = item->objectName(); });
                }
            }
            if (report)
                QTest::keyClick(menu, Qt::Key(report));
            else
                menu->close();
        });
        QTest::mouseClick(share, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shown.isEmpty(); })) << language.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("no letter"))) << shown.toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen.isEmpty(); })) << shown.toStdString();
        EXPECT_EQ(chosen, QStringLiteral("doReport"));
    }
}
} // namespace

#include "QVLibraryWindowTest.moc"

TEST_F(LibraryWindowTest, TheTaxActionReachesTheWindowControllerFromAnyFocus)
{
    ASSERT_TRUE(openWindow(3));
    QWidget *window = m_controller->window();
    EXPECT_EQ(QVActionRouter::targetForAction(QStringLiteral("doTax"), window), m_controller);
    // No tax-return application here: the hand-off offers its homepage and hands nothing over.
    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_TRUE(QVActionRouter::sendAction(QStringLiteral("doTax"), nullptr, nullptr, window));
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, QStringLiteral("VAT-Tax"));
    // The File menu leads to it in any country (the dashboard's button shows only where it is likely), and says
    // why it cannot go on without the application.
    QAction *item = menuItem(QStringLiteral("doTax"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Cancel")};
    item->trigger();
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("third party app")));
}

// The page's value pick-up and the confirm button follow the modifier keys through the window's notice: a key let
// go in another window of the program, or outside it while the window was inactive (told when the window loses
// activation, or while the pointer rests on it), is told too, read from the keyboard, not from the last key event.
TEST_F(LibraryWindowTest, ModifierKeysLetGoOutsideTheWindowAreToldToo)
{
    QVLibraryWindow window;
    auto *field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QList<Qt::KeyboardModifiers> told;
    const quint64 observer = QVNotificationCenter::defaultCenter().addObserver(
        this, NOTIFICATION_shouldUpdateConfirmButton,
        [&told](const QVNotification &) { told.append(QGuiApplication::queryKeyboardModifiers()); });

    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(told, QList<Qt::KeyboardModifiers>{Qt::AltModifier});
    // The keys go to another window of the program, where Alt is let go.
    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyRelease(&other, Qt::Key_Alt, {});
    EXPECT_EQ(told, (QList<Qt::KeyboardModifiers>{Qt::AltModifier, {}}));

    // Alt held in the window, then let go where the program sees no key: told when the window loses activation.
    told.clear();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(told, QList<Qt::KeyboardModifiers>{Qt::AltModifier});
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier)
        << "the keyboard's state as the desktop has it";
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(told, (QList<Qt::KeyboardModifiers>{Qt::AltModifier, {}}));

    // Inactive with the pointer over it: Alt held and let go in another program is followed without a key event.
    told.clear();
    QTest::keyPress(&other, Qt::Key_Alt, Qt::AltModifier);
    QTest::mouseMove(field, QPoint(20, 20));
    ASSERT_TRUE(window.underMouse());
    ASSERT_FALSE(window.isActiveWindow());
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(testsupport::waitUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (QList<Qt::KeyboardModifiers>{Qt::AltModifier, {}}));
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(20, 20));
    QVNotificationCenter::defaultCenter().removeObserver(observer);
}

// A laptop's or a half screen's window: with a document's page and fields shown, the German window (the longest
// names) can be made 800 px wide, the page giving way first and the filter bar's buttons eliding their names,
// each still in the bar and named whole in its tooltip.
TEST_F(LibraryWindowTest, TheGermanWindowCanBeMadeNarrowAndItsFilterButtonsElideTheirNames)
{
    QVInfoViewController::registerClasses();
    QVClassRegistry::registerViewController<QVPDFDetailViewController>();
    QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Detail, [] {
        return std::unique_ptr<QVViewController>(qv::make<QVPDFDetailViewController>());
    });
    const auto forget = qScopeGuard([] {
        QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Detail, {});
        qv::setLocalizationLanguage(QStringLiteral("en"));
    });
    ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de_DE")));
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    clickRow(list, 0);
    QVWindow *window = m_controller->window();
    auto *inspector = window->findChild<QWidget *>(QStringLiteral("QVInfoViewController"));
    ASSERT_TRUE(inspector && inspector->isVisible());
    auto *listPane = window->findChild<QWidget *>(QStringLiteral("destinationView"));
    auto *filterBar = window->findChild<QWidget *>(QStringLiteral("filterView"));
    ASSERT_TRUE(listPane && filterBar);
    QList<QPushButton *> buttons;
    for (QPushButton *button : filterBar->findChildren<QPushButton *>())
        if (button->isVisibleTo(window))
            buttons.append(button);
    ASSERT_EQ(buttons.size(), 5);

    const auto narrowest = [window] { return std::max(window->minimumWidth(), window->minimumSizeHint().width()); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return narrowest() <= 800; })) << narrowest();
    window->windowHandle()->resize(800, 600);
    ASSERT_TRUE(testsupport::waitUntil([window] { return window->width() == 800; })) << window->width();
    QTest::qWait(50);
    const auto inWindow = [window](QWidget *pane) { return QRect(pane->mapTo(window, QPoint(0, 0)), pane->size()); };
    int elided = 0;
    for (QPushButton *button : std::as_const(buttons)) {
        EXPECT_LE(inWindow(button).right(), inWindow(listPane).right()) << qPrintable(button->text());
        EXPECT_EQ(button->toolTip(), button->width() < button->sizeHint().width() ? button->text() : QString());
        elided += button->width() < button->sizeHint().width() ? 1 : 0;
    }
    EXPECT_GT(elided, 0);
    EXPECT_LE(inWindow(inspector).right(), window->width()) << "the fields stay whole";
}

// What a command does is named where the user chooses it, in both languages: the row menu stars or unstars, the Edit
// menu undoes the move to the Trash by its name, and the question before deleting for ever answers with "Delete".
TEST_F(LibraryWindowTest, CommandsAndTheirQuestionsNameWhatTheyDo)
{
    using namespace Qt::StringLiterals;
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    openWindow(20);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    // The title of the row menu's item without its letter's mark, the menu opened with the mouse and closed with
    // Escape.
    const auto rowMenuTitle = [list](qsizetype row, const QString &action) {
        QTableView *table = list->tableView();
        table->scrollTo(list->model()->index(int(row), 0));
        const QPoint at = table->visualRect(list->model()->index(int(row), 0)).center();
        QString title;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *item : menu->actions())
                if (item->objectName() == action)
                    title = item->text().remove(u'&');
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QTest::qWait(0);
        QApplication::setActiveWindow(table->window());
        table->setFocus(Qt::PopupFocusReason);
        return title;
    };
    // The Undo item of the Edit menu as the menu shows it once asked (it asks the chain as it opens).
    const auto undoTitle = [this] {
        QAction *undo = menuItem(QStringLiteral("undo"));
        EXPECT_TRUE(QVActionRouter::validateAction(QStringLiteral("undo"), undo, m_controller->window()));
        return undo->text().remove(u'&');
    };
    const struct {
        const char *language;
        QString star, unstar, undo, remove, cancel;
    } cases[] = {
        {"en", u"Star"_s, u"Unstar"_s, u"Undo Move to Trash"_s, u"Delete"_s, u"Cancel"_s},
        {"de_DE", u"Mit Stern markieren"_s, u"Stern entfernen"_s, u"Rückgängig: In den Papierkorb"_s, u"Löschen"_s,
         u"Abbrechen"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // English has no table: its texts are the program's own.
        ASSERT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(c.language)), qstrcmp(c.language, "en") != 0);
        clickNode(QStringLiteral("all"));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return m_library->currentTreeObjectUID() == QLatin1String("all") && !list->model()->isQuerying(); }));
        qsizetype row = 0;
        while (list->model()->documentAt(row)->value(QStringLiteral("inbox")).toBool())
            ++row;
        DocumentEntity *document = list->model()->documentAt(row);
        const QVManagedObjectID id = document->objectID();
        EXPECT_EQ(rowMenuTitle(row, QStringLiteral("doFlag")), c.star);
        chooseFromRowMenu(list, int(row), QStringLiteral("doFlag"));
        ASSERT_TRUE(document->value(QStringLiteral("inbox")).toBool());
        EXPECT_EQ(rowMenuTitle(list->model()->rowOf(id), QStringLiteral("doFlag")), c.unstar);

        clickRow(list, int(list->model()->rowOf(id)));
        press(QKeySequence::Delete);
        ASSERT_TRUE(document->isArchived());
        EXPECT_EQ(undoTitle(), c.undo);

        clickNode(QStringLiteral("journal/trash"));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return m_library->currentTreeObjectUID() == QLatin1String("journal/trash") &&
                   !list->model()->isQuerying() && list->model()->rowOf(id) >= 0;
        }));
        clickRow(list, int(list->model()->rowOf(id)));
        m_presenter.alerts.clear();
        m_presenter.answers = {c.cancel};
        press(QKeySequence::Delete);
        ASSERT_EQ(m_presenter.alerts.size(), 1);
        EXPECT_EQ(m_presenter.alerts.first().buttons, (QStringList{c.cancel, c.remove})) << "Cancel is the default";
        QTest::qWait(50);
        ASSERT_TRUE(m_library->moc()->existingObject(id)) << "kept on Cancel";
        m_presenter.answers = {c.remove};
        press(QKeySequence::Delete);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m_library->moc()->existingObject(id); }));
    }
}

// An edit that moves the shown document out of the node, the search or the filter bar leaves it listed, selected and
// shown until the user moves on: the next field typed into after Tab is still its own, in every language. The list
// dropped it on the Tab that ended the edit and selected its neighbour, whose field took the next keys (a tag and a
// note went to another document, a date field was typed on to "6/10/256/12/25").
TEST_F(LibraryWindowTest, AnEditThatMovesTheShownDocumentOutLeavesTheNextKeysOnIt)
{
    using namespace Qt::StringLiterals;
    const auto forget = showDetailWithInspector();
    QVInfoBank::registerClasses();
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    const auto day = [](int month, int dayOfMonth) { return QDateTime(QDate(2025, month, dayOfMonth), QTime(12, 0)); };
    // As the field shows a date, so the user types one.
    const auto typedDate = [](const QDateTime &date) {
        return QVValueTransformer::shared<QVShortDateTransformer>().transformedValue(date).toString();
    };
    const auto make = [&](QVOrdaloLibrary &library) {
        for (const auto &[title, date] :
             {std::pair{"a.pdf", day(6, 20)}, {"b.pdf", day(6, 10)}, {"c.pdf", day(6, 5)}}) {
            auto *document = qv::makeWithMOC<DocumentEntity>(*library.moc());
            document->setTitle(QString::fromLatin1(title));
            document->setDate(date);
            document->setCurrencyCode(QStringLiteral("EUR"));
            document->setGross(QVDecimal::fromString(QStringLiteral("10")));
            document->setValue(QStringLiteral("notes"), QStringLiteral("typed %1").arg(QLatin1String(title)));
        }
        ASSERT_TRUE(library.moc()->save());
        library.handleDocumentsCount();
    };
    // Everything a field of the inspector writes, to see that the neighbour kept it all.
    const auto values = [](const DocumentEntity &document) {
        QStringList tags;
        for (const TagEntity *tag : document.tags())
            tags.append(tag->title());
        return QStringList{document.date().toString(Qt::ISODate),
                           document.paymentDate().toString(Qt::ISODate),
                           document.grossString(),
                           document.credit() ? u"credit"_s : u"debit"_s,
                           document.notes(),
                           tags.join(u','),
                           document.category() ? document.category()->title() : QString(),
                           document.sender() ? document.sender()->title() : QString(),
                           document.iban()};
    };
    enum class Bar { None, Search, Debit };
    struct Step {
        const char *pane;
        const char *field;
        QString typed; // empty: Space on the switch
    };
    const struct {
        const char *node;
        Bar bar;
        Step out, next;
        std::function<QString(const DocumentEntity &)> read;
        QString stored;
    } cases[] = {
        {"filter/notpaid",
         Bar::None,
         {"QVInfoPayment", "textField", typedDate(day(6, 11))},
         {"QVInfoBank", "ibanField", u"DE89370400440532013000"_s},
         [](const DocumentEntity &d) {
             return d.paymentDate().toLocalTime().date().toString(Qt::ISODate) + u' ' + d.iban();
         },
         u"2025-06-11 DE89370400440532013000"_s},
        {"category/unassigned",
         Bar::None,
         {"QVInfoCategory", "comboBox", u"Food"_s},
         {"QVInfoTags", "tokenField", u"tone"_s},
         [](const DocumentEntity &d) {
             return (d.category() ? d.category()->title() : QString()) + u' ' +
                    (d.tags().isEmpty() ? QString() : d.tags().first()->title());
         },
         u"Food tone"_s},
        {"senders/unassigned",
         Bar::None,
         {"QVInfoSender", "comboBox", u"Kontakt"_s},
         {"QVInfoCategory", "comboBox", u"Waren"_s},
         [](const DocumentEntity &d) {
             return (d.sender() ? d.sender()->title() : QString()) + u' ' +
                    (d.category() ? d.category()->title() : QString());
         },
         u"Kontakt Waren"_s},
        {"journal/2025/6",
         Bar::None,
         {"QVInfoDate", "dateTextField", typedDate(day(5, 15))},
         {"QVInfoGross", "grossTextField", u"99"_s},
         [](const DocumentEntity &d) {
             return d.date().toLocalTime().date().toString(Qt::ISODate) + u' ' + d.grossString();
         },
         u"2025-05-15 "_s + QVValueTransformer::shared<QVAmountTransformer>()
                                .transformedValue(QVariant::fromValue(QVDecimal::fromString(u"99"_s)))
                                .toString()},
        {"all",
         Bar::Search,
         {"QVInfoNotes", "textView", u"plain"_s},
         {"QVInfoPayment", "textField", typedDate(day(6, 12))},
         [](const DocumentEntity &d) {
             return d.notes() + u' ' + d.paymentDate().toLocalTime().date().toString(Qt::ISODate);
         },
         u"plain 2025-06-12"_s},
        {"all",
         Bar::Debit,
         {"QVInfoInOut", "creditSwitch", QString()},
         {"QVInfoDate", "dateTextField", typedDate(day(6, 3))},
         [](const DocumentEntity &d) {
             return (d.credit() ? u"credit "_s : u"debit "_s) + d.date().toLocalTime().date().toString(Qt::ISODate);
         },
         u"credit 2025-06-03"_s},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        ASSERT_TRUE(qv::setLocalizationLanguage(language) || language == QLatin1String("en"));
        for (const auto &c : cases) {
            SCOPED_TRACE(language.toStdString() + " " + c.node + " " + c.out.pane);
            openWindow(0, {}, make);
            QVDocumentListViewController *list = focusedList();
            ASSERT_TRUE(list);
            DocumentListModel *model = list->model();
            const auto settled = [&] { return LibraryWindowTest::settled(model); };
            clickNode(QString::fromLatin1(c.node));
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return selectedNodeUID() == QLatin1String(c.node) && !model->isQuerying() && model->count() == 3;
            }));
            if (c.bar == Bar::Search) {
                QLineEdit *search = m_controller->searchField();
                search->setFocus();
                QSignalSpy asked(list, &QVDocumentListViewController::predicateChanged);
                QTest::keyClicks(search, QStringLiteral("typed"));
                // The list asks once the typing pauses.
                ASSERT_TRUE(testsupport::waitUntil([&] { return !asked.isEmpty(); }));
            } else if (c.bar == Bar::Debit) {
                QVFilterButton *features = list->filterViewController()->buttonAmount();
                ASSERT_TRUE(features && features->isVisible());
                const QString debit = qv::localize(QStringLiteral("Debit"));
                QTimer::singleShot(0, [debit] {
                    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    ASSERT_TRUE(menu);
                    for (QAction *item : menu->actions())
                        if (item->text() == debit)
                            menu->setActiveAction(item);
                    ASSERT_TRUE(menu->activeAction());
                    QTest::keyClick(menu, Qt::Key_Return);
                });
                QTest::mouseClick(features, Qt::LeftButton);
                ASSERT_TRUE(features->representedObject().has_value());
                // The desktop gives the window back its activation once the menu has gone.
                QApplication::setActiveWindow(m_controller->window());
            }
            ASSERT_TRUE(settled());
            ASSERT_EQ(model->count(), 3);
            clickRow(list, 0);
            DocumentEntity *shown = model->documentAt(0);
            DocumentEntity *neighbour = model->documentAt(1);
            ASSERT_TRUE(shown && neighbour);
            const QStringList neighbourBefore = values(*neighbour);
            QWidget *window = m_controller->window();
            auto *inspector = window->findChild<QWidget *>(QStringLiteral("QVInfoViewController"));
            ASSERT_TRUE(inspector);
            const auto field = [&](const Step &step) -> QWidget * {
                QWidget *pane = inspector->objectName() == QLatin1String(step.pane)
                                    ? inspector
                                    : inspector->findChild<QWidget *>(QString::fromLatin1(step.pane));
                return pane ? pane->findChild<QWidget *>(QString::fromLatin1(step.field)) : nullptr;
            };

            // Into the field as the user gets there, the value typed over what it holds, Tab.
            // The panes made for the document show at the next turn of the event loop.
            ASSERT_TRUE(testsupport::waitUntil([&] { return field(c.out) && field(c.out)->isVisible(); }));
            QWidget *out = field(c.out);
            out->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return out->isAncestorOf(QApplication::focusWidget()) || out->hasFocus(); }));
            if (c.out.typed.isEmpty()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), c.out.typed);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(settled());
            EXPECT_EQ(list->arrayController()->selectedObjects(), QList<DocumentEntity *>{shown});
            // Once the search index has the edit too, the list knows it no longer matches, and says so.
            EXPECT_TRUE(testsupport::waitUntil([&] { return model->isHeldOut(model->rowOf(shown->objectID())); }));
            EXPECT_EQ(list->arrayController()->selectedObjects(), QList<DocumentEntity *>{shown});

            // The next field is the same document's, and takes what is typed next. The focus moves by events of
            // its own (and the panes may be laid out again after the edit), so it is waited for, not read at once.
            const auto focusInNext = [&] {
                QWidget *next = field(c.next);
                QWidget *focus = QApplication::focusWidget();
                return next && focus && (focus == next || next->isAncestorOf(focus));
            };
            const bool arrived = testsupport::waitUntil(focusInNext);
            QWidget *next = field(c.next);
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(next) << "the focus is on " << qPrintable(focus ? focus->objectName() : u"nothing"_s);
            ASSERT_TRUE(arrived) << "the focus went to " << qPrintable(focus ? focus->objectName() : u"nothing"_s);
            if (c.next.typed.isEmpty()) {
                QTest::keyClick(focus, Qt::Key_Space);
            } else {
                QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(focus, c.next.typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            ASSERT_TRUE(settled());
            EXPECT_EQ(c.read(*shown), c.stored);
            EXPECT_EQ(values(*neighbour), neighbourBefore);
            EXPECT_FALSE(neighbour->value(u"confirmed"_s).toBool());
            if (!c.next.typed.isEmpty()) {
                EXPECT_EQ(list->arrayController()->selectedObjects(), QList<DocumentEntity *>{shown});
            }

            // Leaving it for another row lets it go.
            clickRow(list, int(model->rowOf(neighbour->objectID())));
            ASSERT_TRUE(settled());
            EXPECT_EQ(model->rowOf(shown->objectID()), -1);
            EXPECT_EQ(list->arrayController()->selectedObjects(), QList<DocumentEntity *>{neighbour});
            closeAll();
        }
    }
}

namespace {
// What the list's view was told of each document's row: its marks and whether it still matches, read as the row's
// painter reads them at each signal on which a view paints rows anew, and only then.
class ToldRows : public QObject {
public:
    struct Row {
        bool heldOut = false;
        QString unpaid;
        QString days;
        bool operator==(const Row &) const = default;
        friend void PrintTo(const Row &row, std::ostream *out)
        {
            *out << (row.heldOut ? "no longer matches, " : "matches, ") << '"' << row.unpaid.toStdString() << "\" \""
                 << row.days.toStdString() << '"';
        }
    };
    explicit ToldRows(QVDocumentListViewController *list)
        : m_model(list->model()), m_painter(qobject_cast<DocumentCellDelegate *>(
                                      list->tableView()->itemDelegateForColumn(DocumentListModel::Document)))
    {
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { readRows(0, int(m_model->count()) - 1); });
        connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { readRows(0, int(m_model->count()) - 1); });
        connect(m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) { readRows(from.row(), to.row()); });
        readRows(0, int(m_model->count()) - 1);
    }
    Row told(const DocumentEntity *document) const { return m_told.value(document->objectID().pk()); }
    // The same read now: what a paint of the row shows.
    Row now(const DocumentEntity *document) const { return read(int(m_model->rowOf(document->objectID()))); }

private:
    Row read(int row) const
    {
        const QModelIndex index = m_model->index(row, DocumentListModel::Document);
        const DocumentMarks marks = m_painter->marksForIndex(index);
        return {index.data(DocumentListModel::HeldOutRole).toBool(), marks.unpaidImage, marks.dueDays};
    }
    void readRows(int from, int to)
    {
        for (int row = from; row <= to; ++row)
            m_told.insert(m_model->idAt(row).pk(), read(row));
    }

    DocumentListModel *m_model;
    DocumentCellDelegate *m_painter;
    QHash<qint64, Row> m_told;
};

// A step of a row's menu that moves its documents out of the node marks them "No longer matches" with its own
// answer, not one change later, and Undo takes the mark away as the documents match again; paid in Not Paid, they
// lose their unpaid mark and their days at once (they kept "498d" until they left).
TEST_F(LibraryWindowTest, ARowMenusStepAndItsUndoShowOnTheRowsAtOnce)
{
    using namespace Qt::StringLiterals;
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-498);
    openWindow(0, {}, [&](QVOrdaloLibrary &library) {
        for (const auto &[title, confirmed] :
             {std::pair{"Gas", true}, {"Water", true}, {"Rent", false}, {"Phone", false}}) {
            auto *document = qv::makeWithMOC<DocumentEntity>(*library.moc());
            document->setTitle(QString::fromLatin1(title));
            document->setDate(longAgo);
            document->setCurrencyCode(QStringLiteral("EUR"));
            document->setGross(QVDecimal::fromString(QStringLiteral("10")));
            document->setValue(QStringLiteral("confirmed"), confirmed);
        }
        ASSERT_TRUE(library.moc()->save());
        library.handleDocumentsCount();
    });
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    DocumentListModel *model = list->model();
    const auto settled = [&] { return LibraryWindowTest::settled(model); };
    const ToldRows::Row unpaid{false, u"Unpaid-Red"_s, u"498d"_s};
    const struct {
        const char *node;
        QStringList titles; // selected, the row menu opened on the first
        const char *action;
        ToldRows::Row before, after;
    } cases[] = {
        {"filter/notpaid", {u"Gas"_s, u"Water"_s}, "doMenuPaidToday", unpaid, {true, {}, {}}},
        {"filter/inbox", {u"Rent"_s}, "doConfirm", {}, {true, u"Unpaid"_s, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node);
        clickNode(QString::fromLatin1(c.node));
        ASSERT_TRUE(testsupport::waitUntil([&] { return selectedNodeUID() == QLatin1String(c.node); }));
        ASSERT_TRUE(settled());
        ToldRows told(list);
        QList<DocumentEntity *> documents;
        for (const QString &title : c.titles) {
            const auto all = model->allDocuments();
            const auto found = std::find_if(all.cbegin(), all.cend(), [&](auto *d) { return d->title() == title; });
            ASSERT_NE(found, all.cend()) << qPrintable(title);
            documents.append(*found);
            const int row = int(model->rowOf((*found)->objectID()));
            QTest::mouseClick(list->tableView()->viewport(), Qt::LeftButton,
                              documents.size() > 1 ? Qt::ControlModifier : Qt::NoModifier,
                              list->tableView()->visualRect(model->index(row, 0)).center());
        }
        ASSERT_EQ(list->arrayController()->selectedObjects().size(), documents.size());
        for (const DocumentEntity *document : documents)
            EXPECT_EQ(told.told(document), c.before) << qPrintable(document->title());

        chooseFromRowMenu(list, int(model->rowOf(documents.first()->objectID())), QString::fromLatin1(c.action));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return model->isHeldOut(model->rowOf(documents.last()->objectID())); }));
        for (const DocumentEntity *document : documents) {
            EXPECT_EQ(told.now(document), c.after) << qPrintable(document->title());
            EXPECT_EQ(told.told(document), told.now(document)) << qPrintable(document->title()) << " not repainted";
        }

        press(QKeySequence::Undo);
        ASSERT_TRUE(settled());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !model->isHeldOut(model->rowOf(documents.last()->objectID())); }));
        for (const DocumentEntity *document : documents) {
            EXPECT_EQ(told.now(document), c.before) << qPrintable(document->title());
            EXPECT_EQ(told.told(document), told.now(document)) << qPrintable(document->title()) << " not repainted";
        }
    }
}

// In the Trash the inspector's button deletes for good, after a question: it says so ("Move to Trash" asked to delete
// permanently there), and the question's default is Cancel, so that Return deletes nothing.
TEST_F(LibraryWindowTest, InTheTrashTheInspectorsButtonSaysItDeletesPermanentlyAndCancelIsTheDefault)
{
    const auto detail = showDetailWithInspector();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        SCOPED_TRACE(language.toStdString());
        ASSERT_TRUE(qv::setLocalizationLanguage(language) || language == QLatin1String("en"));
        openWindow(0, {}, [&](QVOrdaloLibrary &library) {
            for (const bool trashed : {false, true}) {
                auto *document = qv::makeWithMOC<DocumentEntity>(*library.moc());
                document->setTitle(trashed ? QStringLiteral("Trashed") : QStringLiteral("Kept"));
                document->setArchived(trashed);
            }
            ASSERT_TRUE(library.moc()->save());
            library.handleDocumentsCount();
        });
        QVDocumentListViewController *list = focusedList();
        ASSERT_TRUE(list);
        const auto button = [&]() -> QAbstractButton * {
            for (auto *shown : m_controller->window()->findChildren<QAbstractButton *>(QStringLiteral("rejectButton")))
                if (shown->isVisible())
                    return shown;
            return nullptr;
        };
        for (const auto &step : {std::pair{"all", "Move to Trash"}, {"journal/trash", "Delete Permanently…"}}) {
            const char *node = step.first;
            const char *title = step.second;
            SCOPED_TRACE(node);
            clickNode(QString::fromLatin1(node));
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return selectedNodeUID() == QLatin1String(node) && !list->model()->isQuerying() &&
                       list->model()->count() == 1;
            }));
            clickRow(list, 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return button() && button()->isEnabled(); }));
            EXPECT_EQ(button()->text(), qv::localize(QString::fromUtf8(title)));
        }
        m_presenter.alerts.clear();
        m_presenter.answers = {qv::localize(QStringLiteral("Cancel"))};
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }));
        EXPECT_EQ(m_presenter.alerts.first().buttons,
                  (QStringList{qv::localize(QStringLiteral("Cancel")), qv::localize(QStringLiteral("Delete"))}))
            << "Cancel first: the default";
        QTest::qWait(0);
        EXPECT_EQ(list->model()->count(), 1) << "Cancel deletes nothing";
        closeAll();
    }
    qv::setLocalizationLanguage(QStringLiteral("en"));
}

// Each step of a row's menu names itself in the Edit menu, as inspector edits and imports do ("Undo Paid Today"), in
// either language; Undo chosen there takes it back, and Redo names it in turn. The menu said only "Undo".
TEST_F(LibraryWindowTest, EachRowMenuStepNamesItsUndoInTheEditMenu)
{
    const struct {
        const char *node;
        const char *title; // of the row
        const char *action;
        const char *name;
    } cases[] = {
        {"all", "Rent", "doConfirm", "Confirm"},
        {"all", "Rent", "doConfirmAndPaid", "Confirm and Paid"},
        {"all", "Gas", "doUnconfirm", "Unconfirm"},
        {"all", "Gas", "doFlag", "Star"},
        {"all", "Gas", "doMenuCredit", "Credit"},
        {"all", "Gas", "doMenuPaid", "Paid on Document Date"},
        {"all", "Gas", "doMenuPaidToday", "Paid Today"},
        {"all", "Gas", "doDuplicateEntry", "Duplicate"},
        {"journal/trash", "Old", "doMenuRestore", "Put Back"},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        ASSERT_TRUE(qv::setLocalizationLanguage(language) || language == QLatin1String("en"));
        openWindow(0, {}, [&](QVOrdaloLibrary &library) {
            for (const char *title : {"Gas", "Rent", "Old"}) {
                auto *document = qv::makeWithMOC<DocumentEntity>(*library.moc());
                document->setTitle(QString::fromLatin1(title));
                document->setDate(QDateTime::currentDateTime().addDays(-30));
                document->setValue(QStringLiteral("confirmed"), qstrcmp(title, "Rent") != 0);
                document->setArchived(qstrcmp(title, "Old") == 0);
            }
            ASSERT_TRUE(library.moc()->save());
            library.handleDocumentsCount();
        });
        QVDocumentListViewController *list = focusedList();
        ASSERT_TRUE(list);
        // The Edit menu opened with the mouse, as the user looks at it: its Undo and Redo items as they read then.
        QMainWindow *window = m_controller->window();
        const auto itemText = [&](const char *action) {
            return menuItem(QString::fromLatin1(action))->text().remove(u'&');
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(language.toStdString() + " " + c.action);
            clickNode(QString::fromLatin1(c.node));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return selectedNodeUID() == QLatin1String(c.node) && !list->model()->isQuerying(); }));
            int row = 0;
            while (row < list->model()->count() && list->model()->documentAt(row)->title() != QLatin1String(c.title))
                ++row;
            ASSERT_LT(row, list->model()->count());
            const qsizetype before = qv::fetchAll(*m_library->moc(), DocumentEntity::entityName())->size();
            chooseFromRowMenu(list, row, QString::fromLatin1(c.action));
            ASSERT_TRUE(settled(list->model()));

            const QString name = qv::localize(QString::fromLatin1(c.name));
            QMenu *edit = openMenu(QStringLiteral("Edit"));
            ASSERT_TRUE(edit);
            EXPECT_EQ(itemText("undo"), qv::localize(QStringLiteral("Undo %1")).arg(name));
            QTest::mouseClick(edit, Qt::LeftButton, {},
                              edit->actionGeometry(menuItem(QStringLiteral("undo"))).center());
            ASSERT_TRUE(settled(list->model()));
            EXPECT_EQ(qv::fetchAll(*m_library->moc(), DocumentEntity::entityName())->size(), before);
            ASSERT_TRUE(openMenu(QStringLiteral("Edit")));
            EXPECT_EQ(itemText("redo"), qv::localize(QStringLiteral("Redo %1")).arg(name));
            edit->close();
            QApplication::setActiveWindow(window);
        }
        closeAll();
    }
    qv::setLocalizationLanguage(QStringLiteral("en"));
}

// Show as Table (and back) from the Sidebar menu shows the same documents: the search and the selection stay, where
// the table came up with the search cleared and its first row selected. The table, like the list, shows the document
// selected in it again at the next start.
TEST_F(LibraryWindowTest, ShowAsTableKeepsTheSearchAndTheSelectionAndShowsItAgainAtTheNextStart)
{
    openWindow(12);
    QVDocumentListViewController *list = focusedList();
    ASSERT_TRUE(list);
    const QUrl url = m_library->fileURL();
    QLineEdit *search = m_controller->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Document 1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->model()->isQuerying() && list->model()->count() < 12; }));
    ASSERT_GT(list->model()->count(), 2);
    clickRow(list, 1);
    QTest::mouseClick(list->tableView()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->tableView()->visualRect(list->model()->index(2, 0)).center());
    const QList<QVManagedObjectID> selected = list->arrayController()->selectedIDs();
    ASSERT_EQ(selected.size(), 2);
    const qsizetype found = list->model()->count();
    // The item of the Sidebar menu chosen with the mouse; the list of that mode, with its answer.
    const auto show = [&](const char *mode, bool table) -> QVDocumentListViewController * {
        QMainWindow *window = m_controller->window();
        QMenu *sidebar = openMenu(QStringLiteral("Sidebar"));
        EXPECT_TRUE(sidebar);
        if (!sidebar)
            return nullptr;
        for (QAction *item : sidebar->actions())
            if (item->text().remove(u'&') == qv::localize(QString::fromLatin1(mode)))
                QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->actionGeometry(item).center());
        QApplication::setActiveWindow(window);
        QVDocumentListViewController *shown = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            shown = qobject_cast<QVDocumentListViewController *>(
                m_controller->mainViewController()->treeController()->destinationViewController());
            return shown && (qobject_cast<QVDocumentTableViewController *>(shown) != nullptr) == table &&
                   !shown->model()->isQuerying() && !shown->arrayController()->selectedIDs().isEmpty();
        })) << mode;
        return shown;
    };
    for (const auto &[mode, table] :
         {std::pair{"Show as Table", true}, {"Show as List", false}, {"Show as Table", true}}) {
        SCOPED_TRACE(mode);
        list = show(mode, table);
        ASSERT_TRUE(list);
        EXPECT_EQ(search->text(), QStringLiteral("Document 1"));
        EXPECT_EQ(m_library->searchString(), QStringLiteral("Document 1"));
        EXPECT_EQ(list->model()->count(), found);
        EXPECT_EQ(list->arrayController()->selectedIDs(), selected);
    }

    // The next start, in table mode: the document selected last.
    QTableView *table = list->tableView();
    const QModelIndex last = list->model()->index(int(list->model()->rowOf(selected.last())), DocumentListModel::Title);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(last).center());
    ASSERT_EQ(list->arrayController()->selectedIDs(), QList{selected.last()});
    const QString uid = list->arrayController()->selectedObjects().constFirst()->uid();
    closeAll();
    openWindow(0, url);
    list = qobject_cast<QVDocumentTableViewController *>(
        m_controller->mainViewController()->treeController()->destinationViewController());
    ASSERT_TRUE(list);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const QList<DocumentEntity *> shown = list->arrayController()->selectedObjects();
        return !list->model()->isQuerying() && shown.size() == 1 && shown.first()->uid() == uid;
    }));
}
} // namespace
