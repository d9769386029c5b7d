// No two mnemonics of one window share a letter, and none takes a letter of the menu bar's titles, in English and
// in German: every window, sheet and pane of the program is opened as a user opens it (through the menu bar, the
// sidebar's and the settings' rows), with a document shown, every inspector pane on and the developer's panes too,
// and each window on screen is checked. It prints the windows it checked.

#include "ProgramFixture.h"

#include "tests/support/MnemonicCheck.h"

#include "app/FirstLaunchWindow.h"
#include "app/LibraryProgressWindow.h"

#include <QDialog>
#include <QFileDialog>
#include <QListWidget>

#include <cstdio>

namespace {

using namespace programtest;

class ProgramMnemonicsTest : public ProgramInLanguageTest {
protected:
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

INSTANTIATE_TEST_SUITE_P(Languages, ProgramMnemonicsTest, ::testing::Values("en", "de_DE"), languageName);

} // namespace
