// No two mnemonics of one window share a letter, and none takes a letter of the menu bar's titles, in English and
// in German: every window, sheet and pane of the program is opened as a user opens it (through the menu bar, the
// sidebar's and the settings' rows), with a document shown, every inspector pane on and the developer's panes too,
// and each window on screen is checked. It prints the windows it checked.

#include "ProgramFixture.h"

#include "../../import/ImportTestSupport.h"
#include "MnemonicCheck.h"

#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/QVTreeController.h"

#include "app/FirstLaunchWindow.h"
#include "app/LibraryProgressWindow.h"
#include "kit/QVLocalize.h"

#include <QDialog>
#include <QFileDialog>
#include <QListWidget>
#include <QScopeGuard>
#include <QTableView>
#include <QTreeView>

#include <cstdio>
#include <string_view>

namespace {

using namespace programtest;

class ProgramMnemonicsTest : public ::testing::TestWithParam<const char *> {
protected:
    // One program for both languages (it is made once a process), on a library of two documents.
    static void SetUpTestSuite()
    {
        auto &defaults = QVUserDefaults::standardUserDefaults();
        // Every pane of the inspector, the developer's included.
        for (const char *key : {"showReference", "showTitle", "showTax", "showSender", "showCategory", "showTags",
                                "showNotes", "showPayment", "showBank", "Debug"})
            defaults.setBool(true, QString::fromLatin1(key));
        s_program = new Program;
        ASSERT_TRUE(s_program->start(homePath(QStringLiteral("Documents/Mnemonics.ordalo"))));
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            const QString file = homePath(QStringLiteral("tmp/Mnemonics %1.pdf").arg(i + 1));
            importtest::writeTextPDF(
                file, {QStringLiteral("Invoice %1").arg(i + 1), QStringLiteral("Date: %1.03.2024").arg(10 + i),
                       QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"), QStringLiteral("Total 119,00 EUR")});
            files.append(file);
        }
        ASSERT_TRUE(s_program->import(files, 2));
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
        const QUrl url = Program::library()->fileURL();
        ASSERT_TRUE(QVLibraryController::sharedController()->closeAllDocuments());
        ASSERT_TRUE(testsupport::waitUntil([] { return !Program::library(); }));
        s_program->delegate().openRecentDocument(url);
        ASSERT_TRUE(Program::waitForWindow());
        ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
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
        if (!list || !testsupport::waitUntil([list] { return !list->model()->isQuerying(); }))
            return nullptr;
        return list->tableView();
    }
    // A click on the row (with the modifiers), and the inspector made for what is selected then.
    static bool clickRow(int row, Qt::KeyboardModifiers modifiers = {},
                         const QString &pane = QStringLiteral("QVInfoGross"))
    {
        QTableView *table = listTable();
        if (!table || !testsupport::waitUntil([table, row] { return table->model()->rowCount() > row; }))
            return false;
        // The first column shown (the table hides the list's one).
        int column = 0;
        while (table->isColumnHidden(column))
            ++column;
        const QModelIndex index = table->model()->index(row, column);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(index).center());
        return testsupport::waitUntil(
            [table, row, pane] { return table->selectionModel()->isRowSelected(row, {}) && shownPane(pane); });
    }
    static QWidget *shownPane(const QString &name)
    {
        for (QWidget *view : Program::window()->findChildren<QWidget *>(name))
            if (view->isVisible())
                return view;
        return nullptr;
    }

    // The window checked; what it is called goes to the list of the windows checked.
    void check(QWidget *window, const QString &step)
    {
        const QString name = QStringLiteral("%1: %2").arg(step, dialogName(window));
        m_checked.append(name);
        for (const QString &clash : testsupport::mnemonicClashes(window))
            m_clashes.append(QStringLiteral("%1 — %2").arg(name, clash));
    }
    // The item of the menu bar chosen with the mouse; the window it brings up is checked (with `inside` done in
    // it first) and closed.
    void openAndCheck(const QString &menu, const QString &item, const std::function<void(QWidget *)> &inside = {})
    {
        SCOPED_TRACE(qPrintable(item));
        QMainWindow *main = Program::window();
        QList<QWidget *> before;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                before.append(window);
        bool done = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window == main || !window->isVisible() || qobject_cast<QMenu *>(window) ||
                    window->windowType() == Qt::ToolTip || before.contains(window))
                    continue;
                watch.stop();
                QApplication::setActiveWindow(window);
                if (inside)
                    inside(window);
                check(window, item);
                if (auto *dialog = qobject_cast<QDialog *>(window))
                    dialog->reject();
                else
                    window->close();
                done = true;
                return;
            }
        });
        watch.start();
        ASSERT_TRUE(chooseWithMouse(main, menu, item)) << "no enabled item " << qPrintable(item);
        EXPECT_TRUE(testsupport::waitUntil([&done] { return done; }, 60000)) << "no window came up";
        ASSERT_TRUE(Program::waitForWindow());
    }

    static inline Program *s_program = nullptr;
    QStringList m_checked;
    QStringList m_clashes;
};

TEST_P(ProgramMnemonicsTest, NoWindowGivesOneLetterTwice)
{
    // One document shown with every pane; two, the dashboard of both in its place; one in the table.
    ASSERT_TRUE(clickRow(0));
    check(Program::window(), QStringLiteral("one document"));
    ASSERT_TRUE(clickRow(1, Qt::ControlModifier, QStringLiteral("DashboardViewController")));
    check(Program::window(), QStringLiteral("two documents"));
    // The table, as Show as Table leaves it for the next node chosen.
    QVUserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("ViewMode"));
    ASSERT_TRUE(clickSidebarNode(QStringLiteral("filter/recent")));
    ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
    ASSERT_TRUE(clickRow(0));
    check(Program::window(), QStringLiteral("table"));
    QVUserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("ViewMode"));
    ASSERT_TRUE(clickSidebarNode(QStringLiteral("filter/recent")));
    ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
    ASSERT_TRUE(clickRow(0));

    // The sheets and windows of the menu bar; the settings window with each of its panes.
    openAndCheck(QStringLiteral("File"), QStringLiteral("doShowSettings"), [this](QWidget *window) {
        auto *panes = window->findChild<QListWidget *>();
        ASSERT_TRUE(panes);
        for (int row = 0; row < panes->count(); ++row) {
            QTest::mouseClick(panes->viewport(), Qt::LeftButton, {}, panes->visualItemRect(panes->item(row)).center());
            check(window, QStringLiteral("settings pane %1").arg(panes->item(row)->text()));
        }
    });
    for (const auto &[menu, item] :
         {std::pair{"File", "doExport"}, std::pair{"File", "doReport"}, std::pair{"Help", "doShowSupportForm"},
          std::pair{"Help", "doShowJavaScriptConsole"}, std::pair{"Help", "doShowAbout"}})
        openAndCheck(QString::fromLatin1(menu), QString::fromLatin1(item));

    // The windows of a library's open: the first-launch window, and the one that tells of a long open.
    s_program->delegate().openFLEWindow();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *first = qobject_cast<FirstLaunchWindow *>(window); first && first->isVisible())
            check(first, QStringLiteral("first launch"));
    s_program->delegate().closeChooseLibraryWindow();
    {
        LibraryProgressWindow progress(QStringLiteral("Mnemonics"));
        progress.show();
        check(&progress, QStringLiteral("library open"));
    }

    std::printf("[ %s ] windows checked:\n  %s\n", GetParam(), qPrintable(m_checked.join(QStringLiteral("\n  "))));
    EXPECT_TRUE(m_clashes.isEmpty()) << qPrintable(m_clashes.join(u'\n'));
    for (const char *seen : {"one document", "two documents", "table", "settings pane", "doExport", "doReport",
                             "doShowSupportForm", "doShowJavaScriptConsole", "first launch"})
        EXPECT_TRUE(m_checked.join(u'\n').contains(QLatin1String(seen))) << seen << " was not checked";
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramMnemonicsTest, ::testing::Values("en", "de_DE"),
                         [](const auto &info) { return std::string(info.param).substr(0, 2); });

} // namespace
