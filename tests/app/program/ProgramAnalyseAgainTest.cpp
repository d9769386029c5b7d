// Analyse Again in the running program, from the guess pane's button as the user clicks it: values the user typed
// are replaced only after a question, and one Undo from the Edit menu, named after the action, brings the
// document's values back whole (it was named "Undo Import" and emptied the date and the gross).

#include "ProgramFixture.h"

#include "tests/support/ImportTestSupport.h"
#include "tests/support/LibraryTestSupport.h"

#include "gui/widgets/QVTextField.h"
#include "values/QVValueTransformer.h"

#include "model/QVUndoManager.h"
#include "model/TaxValueEntity.h"

namespace {

using namespace programtest;

class ProgramAnalyseAgainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        // The guess pane holds the button.
        QVUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("Debug"));
        ASSERT_TRUE(s_program->start(homePath(QStringLiteral("Documents/Books.ordalo"))));
        const QString file = homePath(QStringLiteral("tmp/Plumber.pdf"));
        importtest::writeTextPDF(file, {QStringLiteral("Plumber Invoice 7"), QStringLiteral("Date: 14.03.2024"),
                                        QStringLiteral("Net 100,00 EUR"), QStringLiteral("VAT 19% 19,00 EUR"),
                                        QStringLiteral("Total 119,00 EUR")});
        ASSERT_TRUE(s_program->import({file}, 1));
        ASSERT_TRUE(Program::waitForWindow());
        ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }

    // The document's values that the analysis writes, as one text.
    static QString valuesOf(const DocumentEntity &document)
    {
        QStringList lines;
        for (const TaxValueEntity *line : document.taxValues())
            lines.append(line->percent().value_or(QVDecimal()).toString() + u'%' +
                         line->amount().value_or(QVDecimal()).toString());
        lines.sort();
        return QStringLiteral("%1 | %2 | %3 | %4 | %5")
            .arg(document.date().toString(Qt::ISODate), document.gross().value_or(QVDecimal()).toString(),
                 document.tax().value_or(QVDecimal()).toString(), document.currencyCode(), lines.join(u','));
    }
    static DocumentEntity *shownDocument()
    {
        QVDocumentListViewController *shown = list();
        const QList<DocumentEntity *> selected =
            shown ? shown->arrayController()->selectedObjects() : QList<DocumentEntity *>();
        return selected.size() == 1 ? selected.first() : nullptr;
    }
    // Typed into the inspector's field and ended with Tab.
    static void type(QWidget *field, const QString &text)
    {
        clickInInspector(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
    }
    // A click on the guess pane's Analyse Again; true once an analysis it started has ended.
    static bool clickAnalyseAgain()
    {
        QPointer<QAbstractButton> button =
            inPane<QAbstractButton>(QStringLiteral("QVInfoGuess"), QStringLiteral("reanalyzeButton"));
        if (!button)
            return false;
        clickInInspector(button);
        settle();
        return testsupport::waitUntil([] { return documentsIdle(); }, 120000);
    }

    static inline Program *s_program = nullptr;
};

TEST_F(ProgramAnalyseAgainTest, AsksBeforeReplacingTypedValuesAndOneUndoBringsThemBack)
{
    LibraryPresenter *programs = LibraryPresenter::current();
    const auto restore = qScopeGuard([programs] { LibraryPresenter::setCurrent(programs); });
    librarytest::ScriptedPresenter presenter;
    selectRow(0);
    DocumentEntity *document = shownDocument();
    ASSERT_TRUE(document);
    const QString recognised = valuesOf(*document);
    ASSERT_EQ(document->gross(), QVDecimal::fromString(u"119.00")) << recognised.toStdString();

    // Nothing typed: nothing to ask, the analysis runs.
    ASSERT_TRUE(clickAnalyseAgain());
    EXPECT_TRUE(presenter.alerts.isEmpty()) << presenter.messages().join(u',').toStdString();
    ASSERT_TRUE(testsupport::waitUntil([] { return pane(QStringLiteral("QVInfoGross")) != nullptr; }));
    document = shownDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(valuesOf(*document), recognised);

    // The user corrects the gross and the date.
    // The inspector makes its panes anew after an edit: each field is looked for once it is there again.
    QVTextField *gross = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        gross = inPane<QVTextField>(QStringLiteral("QVInfoGross"), QStringLiteral("grossTextField"));
        return gross != nullptr;
    }));
    type(gross, QStringLiteral("9.60"));
    QVDateTextField *date = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        date = inPane<QVDateTextField>(QStringLiteral("QVInfoDate"), QStringLiteral("dateTextField"));
        return date != nullptr;
    }));
    type(date, QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"),
                                                           QDateTime(QDate(2024, 3, 1), QTime(0, 0)))
                   .toString());
    document = shownDocument();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->gross(), QVDecimal::fromString(u"9.60"));
    ASSERT_EQ(document->date().toLocalTime().date(), QDate(2024, 3, 1));
    const QString corrected = valuesOf(*document);

    // Asked first; Cancel keeps them.
    presenter.answers = {QStringLiteral("Cancel")};
    ASSERT_TRUE(clickAnalyseAgain());
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().message, QStringLiteral("Replace the values you entered?"));
    EXPECT_TRUE(presenter.alerts.first().informativeText.contains(QStringLiteral("Date, Gross")))
        << presenter.alerts.first().informativeText.toStdString();
    EXPECT_EQ(presenter.alerts.first().buttons,
              (QStringList{QStringLiteral("Analyse Again"), QStringLiteral("Cancel")}));
    EXPECT_EQ(valuesOf(*document), corrected);

    // Analysed again when the user says so: the analysis's values.
    presenter.answers = {QStringLiteral("Analyse Again")};
    ASSERT_TRUE(clickAnalyseAgain());
    EXPECT_EQ(presenter.alerts.size(), 2);
    ASSERT_TRUE(testsupport::waitUntil([] { return pane(QStringLiteral("QVInfoGross")) != nullptr; }));
    document = shownDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(valuesOf(*document), recognised);

    // The Edit menu names the step; one Undo brings back every corrected value. The step is named once the
    // analysis's changes are in, which on a slow machine comes after the values are shown.
    ASSERT_TRUE(testsupport::waitUntil([] {
        QVUndoManager *undo = Program::library() ? Program::library()->undoManager() : nullptr;
        return undo && undo->canUndo() && undo->undoActionName() == QStringLiteral("Analyse Again");
    }));
    QMainWindow *window = Program::window();
    ASSERT_TRUE(window);
    QAction *edit = menuBarItem(window, QStringLiteral("Edit"));
    ASSERT_TRUE(edit);
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, window->menuBar()->actionGeometry(edit).center());
    QMenu *menu = edit->menu();
    ASSERT_TRUE(testsupport::waitUntil([menu] { return menu->isVisible(); }));
    QAction *undo = nullptr;
    for (QAction *item : menu->actions())
        if (item->objectName() == QLatin1String("undo"))
            undo = item;
    ASSERT_TRUE(undo);
    EXPECT_EQ(QString(undo->text()).remove(u'&'), QStringLiteral("Undo Analyse Again"));
    ASSERT_TRUE(undo->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(undo).center());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DocumentEntity *shown = shownDocument();
        return shown && valuesOf(*shown) == corrected;
    })) << (shownDocument() ? valuesOf(*shownDocument()).toStdString() : std::string("no document shown"));
    EXPECT_FALSE(shownDocument()->isBusy());
}

} // namespace
