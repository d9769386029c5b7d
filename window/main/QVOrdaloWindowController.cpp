#include "window/main/QVOrdaloWindowController.h"

#include "window/main/QVLibraryWindow.h"
#include "window/main/QVMainViewController.h"

#include "window/bank/VatHandOff.h"
#include "window/controls/WindowControls.h"
#include "window/list/QVDocumentListArrayController.h"
#include "window/list/QVDocumentListViewController.h"

#include "app/MainMenu.h"

#include "gui/widgets/KeptLayout.h"
#include "gui/widgets/Layout.h"
#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/ViewKit.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

namespace {
// A first start fills most of a large screen, so the page beside the list can be read; the layout's size is the
// least it starts at.
QSize firstSize(QSize least)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return least;
    const QRect room = screen->availableGeometry();
    return least.expandedTo(room.size() * 0.85).boundedTo(room.size());
}
} // namespace

QVOrdaloWindowController::QVOrdaloWindowController(QObject *parent) : QVWindowController(parent) {}

QVOrdaloWindowController::~QVOrdaloWindowController()
{
    if (m_mainViewController) {
        m_mainViewController->setRepresentedObject(QVariant());
        if (QVLibraryWindow *window = qobject_cast<QVLibraryWindow *>(windowIfLoaded()))
            window->unregisterSupplementalTarget(m_mainViewController.get());
    }
    // The main view, which its controller owns, leaves the window first; the window (its menu bar and toolbar)
    // goes on the next turn of the event loop, since a command of its own menus may have closed the library.
    if (QVWindow *window = windowIfLoaded()) {
        if (m_mainViewController && m_mainViewController->viewIfLoaded())
            m_mainViewController->viewIfLoaded()->setParent(nullptr);
        qv::deleteWindowLater(window);
    }
}

QVLibraryWindow *QVOrdaloWindowController::libraryWindow()
{
    return qobject_cast<QVLibraryWindow *>(window());
}

void QVOrdaloWindowController::loadWindow()
{
    QWidget *root = qv::loadLayout(layoutName());
    auto *window = new QVLibraryWindow;
    window->setWindowController(this);
    window->resize(firstSize(root ? root->size() : QSize(1180, 740)));
    KeptLayout::keepWindowGeometry(window, kGeometryKey);
    if (root) {
        if (QWidget *contents = root->findChild<QWidget *>(QStringLiteral("toolbarContents"))) {
            auto *toolbar = new QVToolbar(window);
            toolbar->setObjectName(QStringLiteral("toolbar"));
            toolbar->setWindowTitle(qv::localized("Toolbar"));
            toolbar->addWidget(contents);
            window->addToolBar(Qt::TopToolBarArea, toolbar);
        }
        if (QWidget *mainView = root->findChild<QWidget *>(QStringLiteral("mainView")))
            window->setCentralWidget(mainView);
        delete root;
    }
    setWindow(window);
}

// Below this the list shows too few rows to work with.
constexpr int kSmallestContentHeight = 320;

void QVOrdaloWindowController::windowDidLoad()
{
    QVLibraryWindow *window = libraryWindow();
    MainMenu::installInto(window);
    addSortMenu();
    addTaxMenuItem();
    addSidebarMenu();
    window->doUpdateWindowTitle();

    m_mainViewController = std::make_unique<QVMainViewController>();
    m_mainViewController->configure();
    if (auto *host = qobject_cast<QVView *>(window->centralWidget())) {
        host->setViewController(m_mainViewController.get());
        // The panes at their smallest side by side: the desktop keeps the window at least that large, and a
        // window squeezed below it all the same (a window manager that ignores the minimum) cuts the panes at
        // its right and bottom edges instead of laying them over each other.
        // Again whenever a pane asks for more (the document's detail shown beside the list).
        m_contentsHost = host;
        holdSmallestContentSize();
        m_mainViewController->view()->installEventFilter(this);
    }
    m_mainViewController->setProgressViews(window->findChild<QProgressBar *>(QStringLiteral("progressIndicator")),
                                           window->findChild<QAbstractButton *>(QStringLiteral("progressStop")));
    if (auto *stop = window->findChild<QToolButton *>(QStringLiteral("progressStop")))
        stop->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
    m_mainViewController->setSearchIndexStatusView(window->findChild<QWidget *>(QStringLiteral("searchIndexStatus")));

    m_searchField = window->findChild<QLineEdit *>(QStringLiteral("searchField"));
    if (m_searchField) {
        m_searchField->installEventFilter(this);
        m_searchField->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
        connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (!m_updatingField)
                setSearchString(text);
        });
        m_searchField->setText(searchString());
        // The library clears its search when another node is chosen: the field shows what the list filters by.
        if (QVOrdaloLibrary *lib = library())
            connect(lib, &QVOrdaloLibrary::searchStringChanged, m_searchField, [this] {
                const QString text = searchString();
                if (m_searchField->text() == text)
                    return;
                m_updatingField = true;
                m_searchField->setText(text);
                m_updatingField = false;
            });
    }
    // The share menu opens as the button goes down, as a menu button does.
    if (auto *share = window->findChild<QToolButton *>(QStringLiteral("shareButton"))) {
        share->setIcon(QIcon::fromTheme(QStringLiteral("document-send")));
        share->setProperty("action", QStringLiteral("doShare"));
        connect(share, &QAbstractButton::pressed, share, [share] {
            QVActionRouter::sendAction(QStringLiteral("doShare"), nullptr, share);
            share->setDown(false);
        });
    }
    // The sidebar has the focus at first, so the arrow keys walk it.
    if (QWidget *outline = window->findChild<QWidget *>(QStringLiteral("treeView")))
        outline->setFocus(Qt::OtherFocusReason);
}

void QVOrdaloWindowController::addSortMenu()
{
    QMenuBar *bar = libraryWindow()->menuBar();
    QMenu *view = nullptr;
    for (QAction *item : bar->actions())
        if (item->menu() && item->menu()->objectName() == QLatin1String("View"))
            view = item->menu();
    if (!view)
        return;
    view->addSeparator();
    QMenu *sort = view->addMenu(qv::localized("Sort By"));
    sort->setObjectName(QStringLiteral("SortBy"));
    // One field and one direction are in use at a time: each a group of one-of-many items, shown as such.
    auto *fields = new QActionGroup(sort);
    auto *directions = new QActionGroup(sort);
    fields->setExclusive(true);
    directions->setExclusive(true);
    QActionGroup *group = fields;
    auto add = [sort, &group](const char *title, const char *action) {
        QAction *item = sort->addAction(qv::localized(title));
        item->setObjectName(QString::fromLatin1(action));
        item->setCheckable(true);
        group->addAction(item);
        QVActionRouter::connectAction(item, QString::fromLatin1(action));
    };
    add("Date", "doSortByDate");
    add("Payment Date", "doSortByPaymentDate");
    add("Amount", "doSortByGross");
    add("Currency", "doSortByCurrency");
    add("Contact", "doSortByProvider");
    add("Category", "doSortByCategory");
    add("Last Change", "doSortByUpdated");
    sort->addSeparator();
    group = directions;
    add("Ascending", "doSortAscending");
    add("Descending", "doSortDescending");
    QWidget *window = libraryWindow();
    connect(sort, &QMenu::aboutToShow, sort, [sort, window] { QVActionRouter::validateMenu(sort, window); });
}

void QVOrdaloWindowController::doTax(QObject *sender)
{
    Q_UNUSED(sender)
    QVLibraryWindow *window = libraryWindow();
    QList<DocumentEntity *> documents;
    bool listed = false;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (auto *list = qobject_cast<QVDocumentListViewController *>(QVViewController::controllerOfView(widget));
            list && list->arrayController()) {
            documents = list->arrayController()->updateCurrentDocuments();
            listed = true;
            break;
        }
    if (!listed && library())
        documents = library()->exportDocuments();
    VatHandOff::doTax(documents, window);
}

void QVOrdaloWindowController::addTaxMenuItem()
{
    // The dashboard shows its tax button only where the hand-off is likely (the tax-return application installed,
    // a German locale); the File menu offers it everywhere, and without the application says why it cannot go on.
    QMenuBar *bar = libraryWindow()->menuBar();
    QMenu *file = bar->findChild<QMenu *>(QStringLiteral("File"));
    QAction *report = file ? file->findChild<QAction *>(QStringLiteral("doReport")) : nullptr;
    if (!file || !report)
        return;
    const QList<QAction *> items = file->actions();
    const qsizetype at = items.indexOf(report);
    QAction *before = at >= 0 && at + 1 < items.size() ? items.at(at + 1) : nullptr;
    auto *item = new QAction(qv::localized("German VAT Return…"), file);
    item->setObjectName(QStringLiteral("doTax"));
    file->insertAction(before, item);
    QVActionRouter::connectAction(item, QStringLiteral("doTax"));
}

void QVOrdaloWindowController::addSidebarMenu()
{
    QVLibraryWindow *window = libraryWindow();
    QMenuBar *bar = window->menuBar();
    QAction *before = nullptr;
    for (QAction *item : bar->actions())
        if (item->menu() && item->menu()->objectName() == QLatin1String("Help"))
            before = item;
    auto *menu = new QMenu(qv::localized("Sidebar"), bar);
    menu->setObjectName(QStringLiteral("Sidebar"));
    bar->insertMenu(before, menu);
    auto add = [&](const char *title, const char *action, int tag = -1) {
        QAction *item = menu->addAction(qv::localized(title));
        if (tag >= 0)
            item->setProperty("tag", tag);
        QVActionRouter::connectAction(item, QString::fromLatin1(action));
        return item;
    };
    add("New Contact", "doAddSender");
    add("New Category", "doAddCategory");
    add("New Tag", "doAddTag");
    menu->addSeparator();
    auto *periods = new QActionGroup(menu);
    for (const auto &[title, months] :
         {std::pair{QT_TRID_NOOP("Journal by Month"), 1}, std::pair{QT_TRID_NOOP("Journal by Quarter"), 3},
          std::pair{QT_TRID_NOOP("Journal by Trimester"), 4}, std::pair{QT_TRID_NOOP("Journal by Half-Year"), 6}}) {
        QAction *item = add(title, "doJournalView", months);
        item->setCheckable(true);
        periods->addAction(item);
    }
    menu->addSeparator();
    auto *modes = new QActionGroup(menu);
    for (const auto &[title, mode] :
         {std::pair{QT_TRID_NOOP("Show as List"), 0}, std::pair{QT_TRID_NOOP("Show as Table"), 1}}) {
        QAction *item = add(title, "doUpdateViewMode", mode);
        item->setCheckable(true);
        modes->addAction(item);
    }
    menu->addSeparator();
    add("Hide Archived Entries", "doToggleArchiveVisibility");
    add("Empty Trash…", "doEmptyTrash");
    connect(menu, &QMenu::aboutToShow, menu, [menu, window] { QVActionRouter::validateMenu(menu, window); });
    MainMenu::addMnemonics(bar);
}

void QVOrdaloWindowController::holdSmallestContentSize()
{
    QWidget *contents = m_mainViewController ? m_mainViewController->viewIfLoaded() : nullptr;
    if (!contents || !m_contentsHost)
        return;
    const QSize smallest = contents->minimumSizeHint().expandedTo(QSize(0, kSmallestContentHeight));
    if (contents->minimumSize() == smallest)
        return;
    contents->setMinimumSize(smallest);
    m_contentsHost->setMinimumSize(smallest);
}

bool QVOrdaloWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && m_mainViewController &&
        watched == m_mainViewController->viewIfLoaded())
        holdSmallestContentSize();
    // The type first: the field's own destructor still sends it events, and the comparison casts to the field's
    // class, which by then it no longer is.
    if (event->type() == QEvent::KeyPress && watched == m_searchField) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape && !m_searchField->text().isEmpty()) {
            // Escape ends the search: the whole list again, the focus stays in the field.
            m_searchField->clear();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The list's selection moves and the text stays. Down goes on into the list, which takes the keys from
            // there (as the list below a search field does on the desktop); with Up the focus stays in the field.
            const QString action = key == Qt::Key_Up ? QStringLiteral("doMoveUp") : QStringLiteral("doMoveDown");
            QObject *list = QVActionRouter::targetForAction(action, windowIfLoaded());
            QVActionRouter::sendAction(action, nullptr, this, windowIfLoaded());
            const auto *controller = qobject_cast<QVViewController *>(list);
            QWidget *view = controller ? controller->viewIfLoaded() : nullptr;
            if (auto *rows = view ? view->findChild<QAbstractItemView *>() : nullptr; rows && key == Qt::Key_Down)
                rows->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QVWindowController::eventFilter(watched, event);
}

QString QVOrdaloWindowController::searchString() const
{
    return library() ? library()->searchString() : QString();
}

void QVOrdaloWindowController::setSearchString(const QString &text)
{
    if (QVOrdaloLibrary *lib = library())
        lib->setSearchString(text.isEmpty() ? QString() : text);
}

void QVOrdaloWindowController::doShowSearch(QObject *sender)
{
    Q_UNUSED(sender)
    if (m_searchField) {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    }
}

void QVOrdaloWindowController::performFindPanelAction(QObject *sender)
{
    doShowSearch(sender);
}

void QVOrdaloWindowController::setRepresentedObject(QObject *object)
{
    auto *lib = qobject_cast<QVOrdaloLibrary *>(object);
    if (lib)
        setLibrary(lib);
    QVWindowController::setRepresentedObject(object ? QVariant::fromValue(object) : QVariant());
    window();
    if (QVLibraryWindow *window = libraryWindow())
        window->doUpdateWindowTitle();
    if (m_mainViewController)
        m_mainViewController->setRepresentedObject(object ? QVariant::fromValue(object) : QVariant());
}

void QVOrdaloWindowController::forceEndEditing()
{
    if (QVWindow *window = windowIfLoaded())
        window->forceEndEditing();
}

void QVOrdaloWindowController::showWindow()
{
    QVWindowController::showWindow();
}

void QVOrdaloWindowController::close()
{
    if (m_mainViewController)
        m_mainViewController->setRepresentedObject(QVariant());
    if (QVWindow *window = windowIfLoaded())
        window->hide();
}
