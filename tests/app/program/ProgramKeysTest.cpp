// The library window's keys as a user presses them, in English and German (whose mnemonics differ): the menu bar's
// letter opens its menu every time and a field's letter reaches that field; an edit of the date ended with Tab is
// taken back with Ctrl+Z in the field, and a stray letter keeps the date; the date's calendar opens when asked
// (F4), not at every Tab, on the date the keys left in the field; Down goes from the search field into the list,
// which shows that it has the focus; Shift+F10 opens the row's menu; a restart shows the node and the document
// that were selected.

#include "ProgramFixture.h"

#include "window/controls/FocusMark.h"
#include "window/list/ListSelectionMemory.h"
#include "window/list/QVDocumentListArrayController.h"

#include "gui/widgets/QVTextField.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QTimer>
#include <cstdio>

namespace {

using namespace programtest;

class ProgramKeysTest : public ProgramInLanguageTest {
protected:
    // The import's end may come with an alert after the documents are there (its batch ends on a later turn): no
    // alert belongs to these tests, so one that comes is closed and named rather than left to hold a test.
    static void SetUpTestSuite()
    {
        ProgramInLanguageTest::SetUpTestSuite();
        s_alerts = new ModalAnswerer([](QWidget *dialog) {
            std::fprintf(stderr, "closed: %s\n", qPrintable(dialogName(dialog)));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    }
    static void TearDownTestSuite()
    {
        delete s_alerts;
        s_alerts = nullptr;
        ProgramInLanguageTest::TearDownTestSuite();
    }
    static inline ModalAnswerer *s_alerts = nullptr;

    static QVDocumentListViewController *list()
    {
        QVMainViewController *main = mainView();
        return main ? qobject_cast<QVDocumentListViewController *>(main->treeController()->destinationViewController())
                    : nullptr;
    }
    static DocumentEntity *selectedDocument()
    {
        const QList<DocumentEntity *> selected = list()->arrayController()->selectedObjects();
        return selected.size() == 1 ? selected.first() : nullptr;
    }
    // The field of the pane on screen (the inspector makes its panes anew when the list answers again).
    template <class T> static T *field(const QString &pane, const QString &name)
    {
        QWidget *view = shownPane(pane);
        return view ? view->findChild<T *>(name) : nullptr;
    }
    static QVDateTextField *dateField()
    {
        return field<QVDateTextField>(QStringLiteral("QVInfoDate"), QStringLiteral("dateTextField"));
    }
    // The key pressed where the focus is, and the list's answer to what it changed.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { pressOn(key, 0, modifiers); }
    static void press(char letter, Qt::KeyboardModifiers modifiers) { pressOn(Qt::Key_unknown, letter, modifiers); }
    static void pressOn(Qt::Key key, char letter, Qt::KeyboardModifiers modifiers)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (letter)
            QTest::keyClick(focus, letter, modifiers);
        else
            QTest::keyClick(focus, key, modifiers);
        settle();
        if (QVDocumentListViewController *shown = list()) {
            ASSERT_TRUE(testsupport::waitUntil([shown] { return !shown->model()->isQuerying(); }, kWorkMs));
        }
    }
    static QMenu *openMenu()
    {
        QMenu *menu = nullptr;
        testsupport::waitUntil([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                               kWorkMs);
        return menu;
    }
    static void closeMenu(QMenu *menu)
    {
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([] { return !QApplication::activePopupWidget(); }, kWorkMs));
        QApplication::setActiveWindow(Program::window());
    }
    // The letters of the File menu and of the date's label, in the test's language.
    static std::pair<char, char> fileAndDateLetters()
    {
        return std::string_view(GetParam()) == "en" ? std::pair{'f', 'd'} : std::pair{'d', 'u'};
    }
};

TEST_P(ProgramKeysTest, MenuLettersOpenTheirMenuAndAnEditOfTheDateIsTakenBackInTheField)
{
    ASSERT_TRUE(clickRow(0));
    DocumentEntity *document = selectedDocument();
    ASSERT_TRUE(document);
    const QDateTime before = document->date();
    ASSERT_TRUE(before.isValid());
    const auto [file, date] = fileAndDateLetters();

    // From the net amount, the File menu's letter opens the File menu, the second time too.
    auto *net = field<QLineEdit>(QStringLiteral("QVInfoGross"), QStringLiteral("netTextField"));
    ASSERT_TRUE(net);
    click(net);
    for (int time = 0; time < 2; ++time) {
        press(file, Qt::AltModifier);
        QMenu *menu = openMenu();
        ASSERT_TRUE(menu) << "press " << time + 1;
        EXPECT_EQ(menu->objectName(), QStringLiteral("File")) << "press " << time + 1;
        closeMenu(menu);
        ASSERT_FALSE(dateField()->hasFocus()) << "press " << time + 1;
    }

    // The date's own letter reaches the date, which opens no calendar; a day typed and Tab set the date (that day
    // of this month), and Ctrl+Z back in the field takes the edit back.
    press(date, Qt::AltModifier);
    ASSERT_TRUE(dateField()->hasFocus());
    EXPECT_FALSE(dateField()->popover()->isVisible());
    QTest::keyClicks(dateField(), QStringLiteral("7"));
    press(Qt::Key_Tab);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(document->date().toLocalTime().date(), QDate(today.year(), today.month(), 7));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(testsupport::waitUntil([] { return dateField() && dateField()->hasFocus(); }, kWorkMs));
    QTest::keySequence(dateField(), QKeySequence::Undo);
    settle();
    EXPECT_EQ(document->date(), before);

    // A letter typed over the date by mistake keeps the date.
    ASSERT_TRUE(testsupport::waitUntil([] { return dateField() && dateField()->hasFocus(); }, kWorkMs));
    dateField()->selectAll();
    QTest::keyClicks(dateField(), QString(QChar::fromLatin1(date)));
    press(Qt::Key_Tab);
    EXPECT_EQ(document->date(), before);
}

TEST_P(ProgramKeysTest, TheCalendarOpensWhenAskedOnTheDateTheKeysLeftInTheField)
{
    ASSERT_TRUE(clickRow(0));
    DocumentEntity *document = selectedDocument();
    ASSERT_TRUE(document && document->date().isValid());
    // Shift+Tab from the gross amount into the date: no calendar.
    click(field<QLineEdit>(QStringLiteral("QVInfoGross"), QStringLiteral("grossTextField")));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QVDateTextField *date = dateField();
    ASSERT_TRUE(date && date->hasFocus());
    QWidget *calendar = date->popover();
    EXPECT_FALSE(calendar->isVisible());
    auto *picker = calendar->findChild<QCalendarWidget *>();
    ASSERT_TRUE(picker);

    // Two days back with the keys, then F4: the calendar shows that day.
    const QDate stepped = document->date().toLocalTime().date().addDays(-2);
    QTest::keyClick(date, Qt::Key_Down);
    QTest::keyClick(date, Qt::Key_Down);
    ASSERT_EQ(document->date().toLocalTime().date(), stepped);
    QTest::keyClick(date, Qt::Key_F4);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(picker->selectedDate(), stepped);
    // A date typed follows in the calendar; Alt+Up closes it, Alt+Down opens it again on the day typed.
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("3.2.2024"));
    EXPECT_EQ(picker->selectedDate(), QDate(2024, 2, 3));
    QTest::keyClick(date, Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(calendar->isVisible());
    QTest::keyClick(date, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(picker->selectedDate(), QDate(2024, 2, 3));
    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
}

TEST_P(ProgramKeysTest, DownGoesFromTheSearchIntoTheListAndShiftF10OpensTheRowMenu)
{
    // No document selected.
    QVDocumentListViewController *shown = list();
    ASSERT_TRUE(shown && testsupport::waitUntil([shown] { return shown->model()->count() >= 2; }, kWorkMs));
    shown->arrayController()->setSelectionIndexes({});
    QTableView *table = shown->tableView();
    auto *mark = table->findChild<FocusMark *>();
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->isVisible());

    click(Program::windowController()->searchField());
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(shown->arrayController()->selectionIndexes(), QList<qsizetype>{0});
    EXPECT_TRUE(mark->isVisible()) << "the list shows that it has the focus";
    press(Qt::Key_Down);
    EXPECT_EQ(shown->arrayController()->selectionIndexes(), QList<qsizetype>{1});

    // Shift+F10 opens the menu of the selected row, beside it (the menu runs until it is closed).
    QString seen;
    QTimer::singleShot(0, [&seen, table] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            seen = QStringLiteral("no menu");
            return;
        }
        const QRect row(table->viewport()->mapToGlobal(QPoint(0, table->rowViewportPosition(1))),
                        QSize(table->viewport()->width(), table->rowHeight(1)));
        if (!menu->findChild<QAction *>(QStringLiteral("doMenuPaidToday")))
            seen = QStringLiteral("not the row menu");
        else if (!row.contains(menu->geometry().topLeft()))
            seen = QStringLiteral("not at the row");
        else
            seen = QStringLiteral("row menu");
        menu->close();
    });
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(seen, QStringLiteral("row menu"));
    QApplication::setActiveWindow(Program::window());

    // With the selection gone (an emptied search), Down starts at the first document again, not after the row
    // that was current.
    shown->arrayController()->setSelectionIndexes({});
    table->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(shown->arrayController()->selectionIndexes(), QList<qsizetype>{0});
}

TEST_P(ProgramKeysTest, ARestartShowsTheNodeAndTheDocumentThatWereSelected)
{
    ASSERT_TRUE(clickSidebarNode(QStringLiteral("journal/2024")));
    ASSERT_TRUE(clickRow(1));
    DocumentEntity *document = selectedDocument();
    ASSERT_TRUE(document);
    const QString uid = document->uid();
    const QString library = Program::libraryPath();

    reopen();
    EXPECT_EQ(mainView()->treeController()->selectedNode()->uid(), QStringLiteral("journal/2024"));
    ASSERT_TRUE(testsupport::waitUntil([] { return selectedDocument() != nullptr; }, kWorkMs));
    EXPECT_EQ(selectedDocument()->uid(), uid);
    EXPECT_TRUE(testsupport::waitUntil([] { return shownPane(QStringLiteral("QVInfoDate")) != nullptr; }, kWorkMs))
        << "the document is shown";
    // Kept in the user's settings file, not in the library.
    QVUserDefaults stored(QVUserDefaults::standardUserDefaults().path());
    EXPECT_EQ(stored.dictionaryForKey(ListSelectionMemory::kSelectionKey).value(QFileInfo(library).canonicalFilePath()),
              QVariant(uid));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramKeysTest, ::testing::Values("en", "de_DE"), languageName);

} // namespace
