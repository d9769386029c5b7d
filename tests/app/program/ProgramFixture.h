#pragma once
// The whole program in the test's own process, started as main() starts it: a home of its own, the services and
// the window features, the delegate opening the library given. And a user's hands for it: the menu bar opened with
// the mouse or by its mnemonics, clicks and keys on widgets, the modal dialogs answered as they come up.

#include "window/list/QVDocumentListViewController.h"
#include "window/main/QVMainViewController.h"
#include "window/main/QVOrdaloWindowController.h"
#include "window/sidebar/QVTreeController.h"

#include "app/LibraryPlaceholderWindow.h"
#include "app/LibraryProgressWindow.h"
#include "app/MainMenu.h"
#include "app/ProgramExtensions.h"
#include "app/ProgramServices.h"
#include "app/QVAppDelegate.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/html/QVProcessHTML.h"
#include "platform/store/QVManagedObjectContext.h"

#include "tests/support/ImportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "window/list/QVDocumentListViewController.h"

#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace programtest {

// What main() does before the application exists: the web engine's scheme and shared contexts (the mail's and the
// dashboard's pages need them).
inline const bool s_programPrepared = (QVProcessHTML::prepareApplication(), true);

// HOME and the XDG folders in a fresh folder, set before anything of the program reads them (the user defaults
// read their file once); kept for the process.
inline const QTemporaryDir &programHome()
{
    static QTemporaryDir *s_home = [] {
        auto *home = new QTemporaryDir;
        const QDir dir(home->path());
        for (const char *sub : {"Documents", "tmp", ".config", ".local/share", ".local/state", ".cache", "run"})
            dir.mkpath(QString::fromLatin1(sub));
        qputenv("HOME", QFile::encodeName(home->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".local/share"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".local/state"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".cache"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program's Trash (a move to it must not fall back to the working folder).
        dir.mkpath(QStringLiteral(".local/share/Trash/files"));
        dir.mkpath(QStringLiteral(".local/share/Trash/info"));
        return home;
    }();
    return *s_home;
}

// The limit of a wait for the program's own work (a list's query, the inspector's panes, a window closed): on a busy
// two-core machine a list's first query took over six seconds.
inline constexpr int kWorkMs = 60000;

inline QString homePath(const QString &relative)
{
    return QDir(programHome().path()).filePath(relative);
}

// The program: its services and window features installed once per process, as main() does; started on a
// library, its window on screen.
class Program {
public:
    Program()
    {
        programHome();
        static bool s_installed = [] {
            QCommandLineParser parser;
            ProgramExtensions::addOptions(parser);
            parser.parse({QStringLiteral("Ordalo")});
            ProgramServices::install(parser);
            LibraryPlaceholderWindow::installUnlessWindowExists();
            LibraryProgressWindow::install();
            return true;
        }();
        Q_UNUSED(s_installed)
        m_delegate = std::make_unique<QVAppDelegate>();
        MainMenu::setDelegate(m_delegate.get());
    }
    ~Program()
    {
        QVLibraryController::sharedController()->closeAllDocuments();
        MainMenu::setDelegate(nullptr);
        m_delegate.reset();
        QTest::qWait(0);
    }

    // Launches on the library (made when missing) and waits until its window has counted the sidebar's badges.
    bool start(const QString &path)
    {
        // Settings read before the home was made would be those of the test's shared home.
        if (!QVUserDefaults::standardUserDefaults().path().startsWith(programHome().path() + QLatin1Char('/'))) {
            std::fprintf(stderr, "the user defaults are not in the program's home: %s\n",
                         qPrintable(QVUserDefaults::standardUserDefaults().path()));
            return false;
        }
        if (!QFileInfo::exists(path) && !QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(path)))
            return false;
        bool launched = false;
        QObject::connect(m_delegate.get(), &QVAppDelegate::launchFinished, m_delegate.get(),
                         [&launched] { launched = true; });
        m_delegate->setLibraryPath(path);
        m_delegate->applicationWillFinishLaunching();
        QTimer::singleShot(0, m_delegate.get(), &QVAppDelegate::applicationDidFinishLaunching);
        if (!testsupport::waitUntil([&] { return launched; }, 60000))
            return false;
        QCommandLineParser parser;
        ProgramExtensions::addOptions(parser);
        parser.parse({QStringLiteral("Ordalo")});
        ProgramExtensions::launched(parser, library());
        return waitForWindow();
    }

    QVAppDelegate &delegate() { return *m_delegate; }
    static QVOrdaloLibrary *library() { return QVLibraryController::sharedController()->currentLibrary(); }
    static QVOrdaloWindowController *windowController()
    {
        QVOrdaloLibrary *open = library();
        if (!open || open->windowControllers().empty())
            return nullptr;
        return dynamic_cast<QVOrdaloWindowController *>(open->windowControllers().front().get());
    }
    static QMainWindow *window()
    {
        QVOrdaloWindowController *controller = windowController();
        return controller ? controller->windowIfLoaded() : nullptr;
    }
    // The open library's window is on screen, active, and its sidebar has its first badges.
    static bool waitForWindow(int timeoutMs = 60000)
    {
        return testsupport::waitUntil(
            [] {
                QVOrdaloWindowController *controller = windowController();
                QVMainViewController *main = controller ? controller->mainViewController() : nullptr;
                if (!main || !controller->windowIfLoaded() || !controller->windowIfLoaded()->isVisible())
                    return false;
                QApplication::setActiveWindow(controller->windowIfLoaded());
                return main->appliedBadgeCount() > 0 && main->lanesIdle();
            },
            timeoutMs);
    }
    static QString libraryPath() { return library() ? library()->fileURL().toLocalFile() : QString(); }

    // Hands the files to the program as the command line does and waits until they are documents, none busy.
    bool import(const QStringList &files, int expectedDocuments)
    {
        m_delegate->openFiles(files);
        return testsupport::waitUntil(
            [expectedDocuments] {
                QVOrdaloLibrary *open = library();
                if (!open || !open->moc())
                    return false;
                const auto documents = qv::fetchAll(*open->moc(), DocumentEntity::entityName());
                if (!documents || documents->size() < expectedDocuments)
                    return false;
                for (QVManagedObject *document : *documents)
                    if (static_cast<DocumentEntity *>(document)->isBusy())
                        return false;
                return true;
            },
            180000);
    }

private:
    std::unique_ptr<QVAppDelegate> m_delegate;
};

// Runs the event loop for a while: what a queued command and the lanes do after a click.
// What a dialog is called in the test's output: an alert by its message, other dialogs by their title or class.
inline QString dialogName(const QWidget *modal)
{
    if (const auto *message = modal->findChild<QLabel *>(QStringLiteral("messageText")))
        return message->text();
    return modal->windowTitle().isEmpty() ? QString::fromLatin1(modal->metaObject()->className())
                                          : modal->windowTitle();
}

inline void settle(int ms = 50)
{
    QTest::qWait(ms);
}

// Answers every modal dialog that comes up while it lives, once each, one turn after it shows.
class ModalAnswerer {
public:
    using Handler = std::function<void(QWidget *dialog)>;
    explicit ModalAnswerer(Handler handler) : m_handler(std::move(handler))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
        m_timer.start();
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // The titles (else class names) of the dialogs answered, in order.
    QStringList answered;

private:
    void check()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_busy)
            return;
        if (m_current == modal)
            return;
        m_current = modal;
        m_busy = true;
        answered.append(dialogName(modal));
        if (m_handler)
            m_handler(modal);
        m_busy = false;
    }

    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    bool m_busy = false;
};

// A click with the mouse in the middle of the widget.
inline void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(widget, button, {}, widget->rect().center());
}

// A click on the node in the library window's sidebar, and its list shown.
inline bool clickSidebarNode(const QString &uid)
{
    QVOrdaloWindowController *controller = Program::windowController();
    if (!controller)
        return false;
    QVMainViewController *main = controller->mainViewController();
    const QModelIndex index = main->treeController()->itemForUID(uid);
    if (!index.isValid())
        return false;
    QTreeView *tree = main->treeView();
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    return testsupport::waitUntil(
        [main, uid] {
            return main->treeController()->selectedNode() && main->treeController()->selectedNode()->uid() == uid &&
                   main->lanesIdle();
        },
        kWorkMs);
}

// The menu of the bar whose object name is given ("File", "Edit", ...).
inline QAction *menuBarItem(QMainWindow *window, const QString &menuName)
{
    for (QAction *item : window->menuBar()->actions())
        if (item->menu() && item->menu()->objectName() == menuName)
            return item;
    return nullptr;
}

// Opens the menu with a click on its title in the menu bar and clicks the item (found by its object name, else by
// its text without the mnemonic mark). False when the menu or the item is not there or not enabled.
inline bool chooseWithMouse(QMainWindow *window, const QString &menuName, const QString &item)
{
    QAction *title = menuBarItem(window, menuName);
    if (!title)
        return false;
    QMenuBar *bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    QMenu *menu = title->menu();
    if (!testsupport::waitUntil([menu] { return menu->isVisible(); }, 60000))
        return false;
    for (QAction *action : menu->actions()) {
        if (action->objectName() != item && QString(action->text()).remove(QLatin1Char('&')) != item)
            continue;
        if (!action->isEnabled() || !action->isVisible())
            break;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return true;
    }
    menu->hide();
    return false;
}

// Opens the menu by its mnemonic (Alt and the letter) and chooses the item by its own letter.
inline bool chooseWithKeys(QMainWindow *window, QChar menuKey, QChar itemKey)
{
    // The keys go to the window in front (offscreen, a menu chosen with the mouse stays the active window).
    QApplication::setActiveWindow(window);
    if (!testsupport::waitUntil([window] { return QApplication::activeWindow() == window; }, 60000))
        return false;
    QTest::keyClick(window, menuKey.toLatin1(), Qt::AltModifier);
    QWidget *popup = nullptr;
    if (!testsupport::waitUntil([&popup] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 60000))
        return false;
    QTest::keyClick(popup, itemKey.toLatin1());
    return true;
}

// A file dialog answered as a user does: the path typed into its name field (the name alone when the dialog shows
// its folder already), then Return.
inline void answerFileDialog(QWidget *dialog, const QString &path)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit) << "no name field in " << dialog->windowTitle().toStdString();
    auto *files = qobject_cast<QFileDialog *>(dialog);
    const QFileInfo target(path);
    const bool inFolder =
        files && QDir(files->directory()).canonicalPath() == QDir(target.absolutePath()).canonicalPath();
    // Typed into the field with the focus, as the user types: without it, the dialog writes the entry it selects
    // for the text typed so far over the field.
    QApplication::setActiveWindow(dialog);
    edit->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([edit] { return edit->hasFocus(); })) << "the name field has no focus";
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, inFolder ? target.fileName() : path);
    // The name's completions close first, as Escape closes them.
    if (QWidget *completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The document list in the window's centre.
inline QVDocumentListViewController *list()
{
    QVOrdaloWindowController *controller = Program::windowController();
    return controller ? qobject_cast<QVDocumentListViewController *>(
                            controller->mainViewController()->treeController()->destinationViewController())
                      : nullptr;
}
// The view of the inspector's pane of that name, on screen.
inline QWidget *pane(const QString &name)
{
    QMainWindow *window = Program::window();
    if (!window)
        return nullptr;
    for (QWidget *view : window->findChildren<QWidget *>(name))
        if (view->isVisible())
            return view;
    return nullptr;
}
template <class T> T *inPane(const QString &paneName, const QString &name)
{
    QWidget *view = pane(paneName);
    return view ? view->findChild<T *>(name) : nullptr;
}
// A click on the list's row, and the inspector's panes made for it.
inline void selectRow(int row)
{
    QVDocumentListViewController *shown = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&shown] { return (shown = list()) != nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil(
        [shown, row] { return !shown->model()->isQuerying() && shown->model()->rowCount() > row; }));
    settle(0);
    QTableView *table = shown->tableView();
    const QModelIndex index = table->model()->index(row, 0);
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    ASSERT_TRUE(testsupport::waitUntil([] { return pane(QStringLiteral("QVInfoDate")) != nullptr; }));
}
// Scrolled into the inspector's view and clicked.
inline void clickInInspector(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(widget);
            break;
        }
    click(widget);
}
// The sidebar, made again on its lane after a change, has the node, and its lanes are idle.
inline bool waitForSidebarNode(const QString &uid)
{
    return testsupport::waitUntil([&uid] {
        QVOrdaloWindowController *controller = Program::windowController();
        QVMainViewController *main = controller ? controller->mainViewController() : nullptr;
        return main && main->treeController()->itemForUID(uid).isValid() && main->lanesIdle();
    });
}
// No document of the open library is busy (none is being imported or analysed).
inline bool documentsIdle()
{
    QVOrdaloLibrary *library = Program::library();
    const auto documents = library ? qv::fetchAll(*library->moc(), DocumentEntity::entityName()) : std::nullopt;
    if (!documents)
        return false;
    for (QVManagedObject *document : *documents)
        if (static_cast<DocumentEntity *>(document)->isBusy())
            return false;
    return true;
}

// A program for the tests that run once in each language (the parameter: "en", "de_DE"): one a process, on a library
// of two text PDFs, shown with every pane of the inspector; each test opens the library again in its language, so
// that its window and menus are made in it.
class ProgramInLanguageTest : public ::testing::TestWithParam<const char *> {
protected:
    // One program for both languages (it is made once a process), on a library of two documents.
    static void SetUpTestSuite()
    {
        // The home first: the user defaults take their file's path once, and read before it they would share the
        // settings of every run of this test (what one run remembers for its library, another wrote over).
        programHome();
        auto &defaults = QVUserDefaults::standardUserDefaults();
        // Every pane of the inspector, the developer's included.
        for (const char *key : {"showReference", "showTitle", "showTax", "showSender", "showCategory", "showTags",
                                "showNotes", "showPayment", "showBank", "Debug"})
            defaults.setBool(true, QString::fromLatin1(key));
        s_program = new Program;
        // A library of its own each run (the files imported again into an earlier one would be duplicates).
        const QString library = homePath(QStringLiteral("Documents/Languages.ordalo"));
        QDir(library).removeRecursively();
        ASSERT_TRUE(s_program->start(library));
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            const QString file = homePath(QStringLiteral("tmp/Languages %1.pdf").arg(i + 1));
            importtest::writeTextPDF(file, {QStringLiteral("Invoice %1").arg(i + 1),
                                            QStringLiteral("Date: %1.03.2024").arg(10 + i),
                                            QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"),
                                            QStringLiteral("Total %1,00 EUR").arg(119 + 100 * i)});
            files.append(file);
        }
        ASSERT_TRUE(s_program->import(files, 2));
        // The batch ended too: a library opened again before would import its files again.
        ASSERT_TRUE(testsupport::waitUntil(
            [library] { return !QFileInfo::exists(QDir(library).filePath(QStringLiteral("PendingImports.json"))); },
            60000));
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
        qv::setLocalizationLanguage(QStringLiteral("en"));
    }
    // The library opened again in the test's language: its window and menus are made in it.
    void SetUp() override
    {
        ASSERT_TRUE(s_program && Program::library());
        QVUserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("ViewMode"));
        // English is the texts as they stand: no table.
        EXPECT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(GetParam())), std::string_view(GetParam()) != "en");
        reopen();
        ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
    }
    // The library closed and opened again, as a restart of the program does (in-process).
    static void reopen()
    {
        const QUrl url = Program::library()->fileURL();
        ASSERT_TRUE(QVLibraryController::sharedController()->closeAllDocuments());
        ASSERT_TRUE(testsupport::waitUntil([] { return !Program::library(); }, kWorkMs));
        s_program->delegate().openRecentDocument(url);
        ASSERT_TRUE(Program::waitForWindow());
    }

    static QVMainViewController *mainView()
    {
        QVOrdaloWindowController *controller = Program::windowController();
        return controller ? controller->mainViewController() : nullptr;
    }
    static QTableView *listTable()
    {
        QVMainViewController *main = mainView();
        auto *list =
            main ? qobject_cast<QVDocumentListViewController *>(main->treeController()->destinationViewController())
                 : nullptr;
        if (!list || !testsupport::waitUntil([list] { return !list->model()->isQuerying(); }, kWorkMs))
            return nullptr;
        return list->tableView();
    }
    // A click on the row (with the modifiers), and the inspector made for what is selected then.
    static bool clickRow(int row, Qt::KeyboardModifiers modifiers = {},
                         const QString &pane = QStringLiteral("QVInfoGross"))
    {
        QTableView *table = listTable();
        if (!table || !testsupport::waitUntil([table, row] { return table->model()->rowCount() > row; }, kWorkMs))
            return false;
        // The first column shown (the table hides the list's one).
        int column = 0;
        while (table->isColumnHidden(column))
            ++column;
        const QModelIndex index = table->model()->index(row, column);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(index).center());
        return testsupport::waitUntil(
            [table, row, pane] { return table->selectionModel()->isRowSelected(row, {}) && shownPane(pane); }, kWorkMs);
    }
    static QWidget *shownPane(const QString &name)
    {
        for (QWidget *view : Program::window()->findChildren<QWidget *>(name))
            if (view->isVisible())
                return view;
        return nullptr;
    }

    static inline Program *s_program = nullptr;
};

// The test's name for the language: "en", "de".
inline std::string languageName(const ::testing::TestParamInfo<const char *> &info)
{
    return std::string(info.param).substr(0, 2);
}

} // namespace programtest
