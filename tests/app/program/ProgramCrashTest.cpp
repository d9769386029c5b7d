// Everyday actions that used to kill the program, done as a user does them in the running program: the library
// switched from the File menu (with the mouse and with the keys), the inspector's re-analysis buttons, and inspector
// edits that make the list select again while the focus is still in the inspector.

#include "ProgramFixture.h"

#include "tests/support/ImportTestSupport.h"

#include "window/inspector/QVComboBox.h"

#include "gui/widgets/QVTextField.h"
#include "values/QVValueTransformer.h"

#include "model/CategoryEntity.h"
#include "model/SenderEntity.h"

namespace {

using namespace programtest;

class ProgramCrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        auto &defaults = QVUserDefaults::standardUserDefaults();
        // The guess and debug panes hold the re-analysis buttons.
        defaults.setBool(true, QStringLiteral("Debug"));
        ASSERT_TRUE(s_program->start(homePath(QStringLiteral("Documents/Books.ordalo"))));
        QStringList files;
        const QStringList amounts{QStringLiteral("119,00 EUR"), QStringLiteral("59,50 EUR"),
                                  QStringLiteral("80.00 USD")};
        for (int i = 0; i < amounts.size(); ++i) {
            const QString file = homePath(QStringLiteral("tmp/Invoice %1.pdf").arg(i + 1));
            importtest::writeTextPDF(file, {QStringLiteral("Invoice %1").arg(i + 1),
                                            QStringLiteral("Date: %1.03.2024").arg(10 + i),
                                            QStringLiteral("Total %1").arg(amounts.at(i))});
            files.append(file);
        }
        ASSERT_TRUE(s_program->import(files, 3));
        ASSERT_TRUE(Program::waitForWindow());
        // The import showed its recent imports; the user goes back to all documents.
        ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }

    static inline Program *s_program = nullptr;
};

// Each button starts the analysis again; its pane is rebuilt under the focus the click gave the button.
TEST_F(ProgramCrashTest, ReanalysisButtonsRebuildTheirPaneUnderTheFocus)
{
    struct Case {
        const char *pane;
        const char *button;
    };
    for (const Case &c : {Case{"QVInfoGuess", "reanalyzeButton"}, Case{"QVInfoDebug", "forceOCRButton"},
                          Case{"QVInfoDebug", "rescanButton"}}) {
        selectRow(0);
        QPointer<QAbstractButton> button =
            inPane<QAbstractButton>(QString::fromLatin1(c.pane), QString::fromLatin1(c.button));
        ASSERT_TRUE(button) << c.button;
        clickInInspector(button);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !button && documentsIdle(); }, 120000)) << c.button;
        settle();
        // The inspector still works: its panes are back for the document.
        EXPECT_TRUE(pane(QString::fromLatin1(c.pane))) << c.button;
    }
}

// A date typed into the inspector and Tab: the document moves to a year the sidebar did not have, and the sidebar,
// made again, selects its node again, which shows the list's selection anew while the focus is in the inspector.
TEST_F(ProgramCrashTest, ADateEditThatMovesTheRowEndsWithTab)
{
    selectRow(0);
    auto *field = inPane<QVDateTextField>(QStringLiteral("QVInfoDate"), QStringLiteral("dateTextField"));
    ASSERT_TRUE(field);
    const QString text = QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"),
                                                                     QDateTime(QDate(2022, 1, 1), QTime(0, 0)))
                             .toString();
    ASSERT_FALSE(text.isEmpty());
    clickInInspector(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QVDocumentListViewController *shown = list();
    ASSERT_TRUE(shown);
    const QList<DocumentEntity *> edited = shown->arrayController()->selectedObjects();
    ASSERT_EQ(edited.size(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitForSidebarNode(QStringLiteral("journal/2022")));
    // The sidebar made again shows the same node: the edited document stays selected, in the inspector.
    settle(300);
    ASSERT_TRUE(list());
    EXPECT_EQ(list()->arrayController()->selectedObjects(), edited);
    // The next click goes where the user clicks, and the document kept its new date.
    selectRow(0);
    settle(300);
    QVOrdaloLibrary *library = Program::library();
    ASSERT_TRUE(library);
    const auto documents = qv::fetchAll(*library->moc(), DocumentEntity::entityName());
    ASSERT_TRUE(documents);
    bool moved = false;
    for (QVManagedObject *document : *documents)
        moved = moved || static_cast<DocumentEntity *>(document)->date().toLocalTime().date() == QDate(2022, 1, 1);
    EXPECT_TRUE(moved);
}

// A new contact typed into the sender pane and Tab: the contact is made, the sidebar opens it.
TEST_F(ProgramCrashTest, ANewContactTypedInTheInspectorEndsWithTab)
{
    selectRow(0);
    auto *box = inPane<QVComboBox>(QStringLiteral("QVInfoSender"), QStringLiteral("comboBox"));
    ASSERT_TRUE(box);
    clickInInspector(box);
    QWidget *edit = box->lineEdit() ? static_cast<QWidget *>(box->lineEdit()) : box;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("Walked Contact"));
    const QList<DocumentEntity *> edited = list()->arrayController()->selectedObjects();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVOrdaloLibrary *library = Program::library();
    ASSERT_TRUE(library);
    const auto made = qv::fetch(*library->moc(), SenderEntity::entityName(),
                                QVPredicate::parse(QStringLiteral("title == %@"), {QStringLiteral("Walked Contact")}));
    ASSERT_TRUE(made && made->size() == 1);
    ASSERT_TRUE(waitForSidebarNode(static_cast<SenderEntity *>(made->constFirst())->uid()));
    settle(300);
    EXPECT_EQ(list()->arrayController()->selectedObjects(), edited) << "the edited document stays selected";
    // And the next click.
    QVOrdaloWindowController *controller = Program::windowController();
    ASSERT_TRUE(controller);
    click(controller->mainViewController()->treeView()->viewport());
    settle(300);
    EXPECT_TRUE(Program::window()->isVisible());
}

// File > New Library…: a new library is made and opened, its window replaces the one whose menu ran the
// command; its sample categories are kept (in the store, not only in memory).
TEST_F(ProgramCrashTest, NewLibraryFromTheFileMenuWithTheMouseAndTheKeys)
{
    for (const bool keys : {false, true}) {
        const QString path =
            homePath(keys ? QStringLiteral("Documents/ByKeys.ordalo") : QStringLiteral("Documents/ByMouse.ordalo"));
        ModalAnswerer answerer([&path](QWidget *dialog) { answerFileDialog(dialog, path); });
        QMainWindow *window = Program::window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(keys ? chooseWithKeys(window, u'f', u'n')
                         : chooseWithMouse(window, QStringLiteral("File"), QStringLiteral("doCreateNewDocument")));
        ASSERT_TRUE(testsupport::waitUntil([&path] { return Program::libraryPath() == path; }, 60000))
            << path.toStdString();
        ASSERT_TRUE(Program::waitForWindow());
        settle(200);
        EXPECT_EQ(answerer.answered.size(), 1);
    }
    // Opened again from the store: the ten sample categories are there.
    const QString made = Program::libraryPath();
    QVLibraryController::sharedController()->closeAllDocuments();
    QVOrdaloLibrary *reopened = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(made), false,
        [&reopened](QVOrdaloLibrary *library, bool, const QVError &) { reopened = library; });
    ASSERT_TRUE(reopened);
    EXPECT_EQ(qv::count(*reopened->moc(), CategoryEntity::entityName()), 10);
    QVLibraryController::sharedController()->closeAllDocuments();
    QVLibraryController::sharedController()->openDocument(QUrl::fromLocalFile(made), true, {});
    ASSERT_TRUE(Program::waitForWindow());
}

// File > Open Library… chosen with the mouse and with the keys: the library chosen opens in the window's place.
TEST_F(ProgramCrashTest, OpenLibraryFromTheFileMenuWithTheMouseAndTheKeys)
{
    const QString books = homePath(QStringLiteral("Documents/Books.ordalo"));
    const QString other = homePath(QStringLiteral("Documents/Other.ordalo"));
    ASSERT_TRUE(QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(other)));
    for (const bool keys : {false, true}) {
        const QString path = Program::libraryPath() == books ? other : books;
        ModalAnswerer answerer([&path](QWidget *dialog) { answerFileDialog(dialog, path); });
        QMainWindow *window = Program::window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(keys ? chooseWithKeys(window, u'f', u'o')
                         : chooseWithMouse(window, QStringLiteral("File"), QStringLiteral("doOpenDocument")));
        ASSERT_TRUE(testsupport::waitUntil([&path] { return Program::libraryPath() == path; }, 60000))
            << path.toStdString();
        ASSERT_TRUE(Program::waitForWindow());
        settle(200);
    }
}

} // namespace
