// The export sheet, the report sheet and the column editor they share, driven offscreen.
#include "tests/support/ExportTestLibrary.h"
#include "tests/support/SaveDialogAnswer.h"
#include "tests/support/StandInApplications.h"
#include "tests/support/TestSupport.h"

#include "gui/sheets/ColumnsConfigModel.h"
#include "gui/sheets/QVColumnsConfigViewController.h"
#include "gui/sheets/QVExportController.h"
#include "gui/sheets/QVReportController.h"

#include "export/service/ExportColumnCatalogue.h"

#include "gui/widgets/PdfSavePanel.h"
#include "gui/widgets/QVWindow.h"

#include "platform/defaults/QVUserDefaults.h"

#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace exporttest;

namespace {

// Each entry's id and title are the same letter, so a reorder can be read straight off as a list
// of letters; no entry has a "hidden" key.
QVariantList fourColumns()
{
    QVariantList columns;
    for (const char *id : {"a", "b", "c", "d"})
        columns.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                                   {QStringLiteral("title"), QString::fromLatin1(id)}});
    return columns;
}

// The caller owns the object that model.mimeData returns, so it is wrapped right away; the drag
// covers only the cell in column 0 of the given row.
std::unique_ptr<QMimeData> dragOfRow(ColumnsConfigModel &model, int row)
{
    return std::unique_ptr<QMimeData>(model.mimeData({model.index(row, 0)}));
}

// Each case drags one row and drops it either between rows or onto a cell. "down" moves row 0 in
// front of row 3: without "a" the list is b,c,d, and "a" goes in before "d", giving b,c,a,d. "up"
// moves row 3 in front of row 1, giving a,d,b,c.
TEST(ColumnsConfig, DragsMoveBetweenRowsAndNeverOntoOne)
{
    // ontoRow makes the target a cell instead of a gap between rows. When ours is false, the drag
    // carries plain text that the model did not produce.
    struct Case {
        const char *name;
        int from;
        int dropRow;
        bool ontoRow;
        bool ours;
        QStringList expected;
    };
    const Case cases[] = {
        {"down", 0, 3, false, true, {u"b"_s, u"c"_s, u"a"_s, u"d"_s}},
        {"up", 3, 1, false, true, {u"a"_s, u"d"_s, u"b"_s, u"c"_s}},
        {"onto a row", 1, -1, true, true, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"foreign data", 1, 2, false, false, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    // Each case gets a fresh editor, so a reorder or a report from one case cannot carry into the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVColumnsConfigViewController editor;
        editor.configure();
        editor.setRepresentedObject(fourColumns());
        QList<QVariantList> reported;
        // reported collects every didChangeColConfig payload. Only a drop that moves a row should
        // add exactly one.
        QObject::connect(&editor, &QVColumnsConfigViewController::didChangeColConfig,
                         [&](const QVariantList &columns) { reported.append(columns); });
        ColumnsConfigModel &model = *editor.model();
        std::unique_ptr<QMimeData> data = dragOfRow(model, c.from);
        // A text payload the model did not make must be refused, even though row 2 is a valid gap.
        if (!c.ours) {
            data = std::make_unique<QMimeData>();
            data->setText(QStringLiteral("0"));
        }
        // Dropping with row -1 and a valid parent targets the item itself (here row 2, column 1);
        // an invalid parent together with a row means "between rows".
        const QModelIndex parent = c.ontoRow ? model.index(2, 1) : QModelIndex();
        const bool accepted = model.dropMimeData(data.get(), Qt::CopyAction, c.dropRow, 0, parent);
        // A move takes both a gap target and the model's own data. Then the drop is accepted, the
        // order changes and one report goes out; in every other case all three stay as they were.
        const bool moves = !c.ontoRow && c.ours;
        EXPECT_EQ(accepted, moves);
        EXPECT_EQ(ids(editor.columns()), c.expected);
        EXPECT_EQ(reported.size(), moves ? 1 : 0);
    }
}

// Installing a stored set through setColumns is silent, while each edit made through the model's
// setData reports once.
TEST(ColumnsConfig, InstallingASetIsNotReportedButEveryEditIs)
{
    QVColumnsConfigViewController editor;
    editor.configure();
    int reports = 0;
    QObject::connect(&editor, &QVColumnsConfigViewController::didChangeColConfig, [&] { ++reports; });
    QVariantList stored = fourColumns();
    editor.setColumns(stored, {});
    EXPECT_EQ(reports, 0);
    ColumnsConfigModel &model = *editor.model();
    // Unchecking the Shown cell of row 1 ("b") keeps the entry and marks it hidden=true, as the
    // check below reads it.
    ASSERT_TRUE(model.setData(model.index(1, ColumnsConfigModel::Shown), Qt::Unchecked, Qt::CheckStateRole));
    // Renaming row 2 ("c") to "Sea" is the second edit, so two reports are expected.
    ASSERT_TRUE(model.setData(model.index(2, ColumnsConfigModel::Title), QStringLiteral("Sea"), Qt::EditRole));
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(editor.columns()[1].toMap().value(QStringLiteral("hidden")).toBool());
    EXPECT_EQ(editor.columns()[2].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Sea"));
}

// On top of the library that ExportLibraryTest provides, each format switch in the shared user
// defaults is cleared first, so every test starts with no output chosen.
class SheetsTest : public ExportLibraryTest {
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
        for (const char *key :
             {"ExportPDF", "ExportXLS", "ExportCSV", "ExportJSON", "ExportDATEV", "ExportOriginal", "ExportZIP"})
            defaults.setObjectForKey(false, QString::fromLatin1(key));
    }
    // Finds a check box by object name and returns null if there is none; the tests call methods
    // on the result without checking it.
    QCheckBox *box(QWidget *window, const char *name) const
    {
        return window->findChild<QCheckBox *>(QString::fromLatin1(name));
    }
};

// Originals and ZIP switched on alone leave canExport and the Start button off. Switching CSV on
// enables Start and at once writes ExportCSV to the user defaults.
TEST_F(SheetsTest, StartFollowsTheOutputSwitchesOriginalsAndZipAloneDoNotCount)
{
    QVExportController controller;
    controller.configure();
    controller.attach(m_library);
    QVWindow *sheet = controller.window();
    auto *start = sheet->findChild<QAbstractButton *>(QStringLiteral("startButton"));
    ASSERT_TRUE(start);
    box(sheet, "originalSwitch")->setChecked(true);
    box(sheet, "zipSwitch")->setChecked(true);
    EXPECT_FALSE(controller.canExport());
    EXPECT_FALSE(start->isEnabled());
    box(sheet, "csvSwitch")->setChecked(true);
    EXPECT_TRUE(QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ExportCSV")));
    EXPECT_TRUE(start->isEnabled());
    // Every test detaches the library before its controller goes out of scope.
    controller.attach(nullptr);
}

// A library without stored columns gets the catalogue built from its tax rates and currency, and
// Cancel still leaves a reorder stored under ExportColumns.
TEST_F(SheetsTest, ANewLibraryShowsTheCatalogueAndCancelKeepsAReorder)
{
    QVExportController controller;
    controller.configure();
    controller.attach(m_library);
    // window() is called only for what it sets up before the column editor is read; its result is
    // not used.
    controller.window();
    QVColumnsConfigViewController *editor = controller.colConfigController();
    const ExportSettings values = settings();
    EXPECT_EQ(ids(editor->columns()), ids(ExportColumnCatalogue::catalogue(values.taxRates, values.currency)));

    ColumnsConfigModel &model = *editor->model();
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0)}));
    // Moving row 0 in front of row 3 turns the first three ids from reference, date, paid into
    // date, paid, reference, which is what the stored list must start with.
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::CopyAction, 3, 0, {}));
    controller.doCancel();
    const QStringList stored = ids(m_library->settings()->objectForKey(QStringLiteral("ExportColumns")).toList());
    EXPECT_EQ(stored.mid(0, 3),
              (QStringList{QStringLiteral("date"), QStringLiteral("paid"), QStringLiteral("reference")}));
    controller.attach(nullptr);
}

// The column table comes after the switches beside it and lets Tab go on to the next control.
TEST_F(SheetsTest, TabReachesTheColumnTableAfterTheSwitchesAndLeavesIt)
{
    // Both sheets use the same library. Each case names the switch that comes just before the
    // column table in tab order.
    QVExportController exportSheet;
    exportSheet.configure();
    exportSheet.attach(m_library);
    QVReportController reportSheet;
    reportSheet.configure();
    reportSheet.attach(m_library);
    const struct {
        QWidget *window;
        QTableView *table;
        const char *before;
    } cases[] = {
        {exportSheet.window(), exportSheet.colConfigController()->tableView(), "signSwitch"},
        {reportSheet.window(), reportSheet.colConfigController()->tableView(), "attachFormattedSwitch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(c.table);
        // The window has to be shown and active before keyboard focus and QTest key clicks reach
        // its widgets.
        c.window->show();
        QApplication::setActiveWindow(c.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        QWidget *before = c.window->findChild<QWidget *>(QString::fromLatin1(c.before));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), c.table);
        // With a current cell set, a table that kept Tab for itself would move to the next cell.
        // Focus leaving while the row stays 0 shows that Tab went on to the next control.
        c.table->setCurrentIndex(c.table->model()->index(0, 0));
        QTest::keyClick(c.table, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), c.table);
        EXPECT_EQ(c.table->currentIndex().row(), 0);
        c.window->hide();
    }
    exportSheet.attach(nullptr);
    reportSheet.attach(nullptr);
}

// A sheet takes the keys a dialog takes, and a close from its title bar ends it as Cancel does.
TEST_F(SheetsTest, EscapeReturnAndACloseEndTheExportSheet)
{
    // The parent is a real shown window, because beginSheet attaches the sheet to it.
    QVWindow parent;
    parent.resize(600, 400);
    parent.show();
    QVExportController controller;
    controller.configure();
    controller.attach(m_library);
    QVWindow *sheet = controller.window();
    // CSV is switched on so Start can run; the cases that start then expect return code 1, and
    // those that cancel expect 0.
    box(sheet, "csvSwitch")->setChecked(true);
    const struct {
        const char *name;
        const char *focus;
        int key;
        int expected;
    } cases[] = {
        {"Escape on a switch", "csvSwitch", Qt::Key_Escape, 0},
        {"Return on a switch starts", "csvSwitch", Qt::Key_Return, 1},
        {"Enter of the keypad starts", "pdfSwitch", Qt::Key_Enter, 1},
        {"Return on Cancel cancels", "cancelButton", Qt::Key_Return, 0},
        {"a close", nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 exposes a case in which the end callback never ran.
        int code = -1;
        // The same sheet is begun again on each pass; the previous case must have detached and
        // hidden it, which the checks at the end of the loop confirm.
        parent.beginSheet(sheet, [&code](int returnCode) { code = returnCode; });
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        if (c.focus) {
            QWidget *focus = sheet->findChild<QWidget *>(QString::fromLatin1(c.focus));
            focus->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focus, static_cast<Qt::Key>(c.key));
        } else {
            // close() acts like a close from the title bar and has to end the sheet with code 0,
            // as Cancel does.
            sheet->close();
        }
        EXPECT_EQ(code, c.expected);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(parent.attachedSheet());
    }
    controller.attach(nullptr);
}

// Changing report options writes them to the library settings straight away, but the layout waits
// for layoutIfNeeded.
TEST_F(SheetsTest, ReportOptionsAreStoredAtOnceLaidOutOncePerBurstAndReadAgain)
{
    add({.title = QStringLiteral("One"), .gross = QStringLiteral("10.00"), .file = textPDF({QStringLiteral("x")})});
    {
        QVReportController controller;
        controller.configure();
        controller.attach(m_library);
        controller.window();
        controller.setDocuments(m_library->exportDocuments());
        // This first layout clears anything pending, so that before counts only layouts already
        // done.
        controller.layoutIfNeeded();
        const int before = controller.layoutCount();
        QCheckBox *landscape = box(controller.window(), "showLandscapeSwitch");
        landscape->setChecked(true);
        controller.setShowSign(true);
        controller.setTitleString(QStringLiteral("Q1"));
        // Stored with every change, laid out once for the burst.
        EXPECT_TRUE(m_library->settings()->objectForKey(QStringLiteral("ReportShowSign")).toBool());
        EXPECT_EQ(m_library->settings()->objectForKey(QStringLiteral("ReportTitle")).toString(), QStringLiteral("Q1"));
        // Three changes in a row leave the count unchanged; the next layoutIfNeeded adds exactly
        // one.
        EXPECT_EQ(controller.layoutCount(), before);
        controller.layoutIfNeeded();
        EXPECT_EQ(controller.layoutCount(), before + 1);
        const QSizeF size = controller.printDocument()->sections().first()->pageSize();
        // Landscape shows as a first-section page that is wider than it is tall.
        EXPECT_GT(size.width(), size.height());
        controller.attach(nullptr);
    }
    // The first controller was destroyed at the closing brace, so this one can get its values only
    // from the library's stored settings.
    QVReportController again;
    again.configure();
    again.attach(m_library);
    again.window();
    EXPECT_TRUE(again.showSign());
    EXPECT_TRUE(again.showLandscape());
    EXPECT_EQ(again.titleString(), QStringLiteral("Q1"));
    EXPECT_TRUE(box(again.window(), "showSignSwitch")->isChecked());
    again.attach(nullptr);
}

// Two expenses, "Expenses as negative amounts" clicked off and on: the rows follow the switch, the sum row stays
// the signed sum (income minus expenses, the rows' sum only when they are signed) and says what it is.
TEST_F(SheetsTest, TheSumRowSumsSignedFiguresWhateverTheSignSwitchAndSaysSo)
{
    // Both entries are expenses, so the signed sum is -(16.79 + 849.03) = -865.82.
    add({.title = QStringLiteral("Bakery"), .gross = QStringLiteral("16.79")});
    add({.title = QStringLiteral("Laptop"), .gross = QStringLiteral("849.03")});
    QVReportController controller;
    controller.configure();
    controller.attach(m_library);
    QWidget *sheet = controller.window();
    sheet->show();
    controller.setDocuments(m_library->exportDocuments());
    QCheckBox *sum = box(sheet, "showSumSwitch");
    // The click lands 4 points in from the left edge, on the box, and only when the switch is off,
    // so the sum row ends up on either way.
    if (!sum->isChecked())
        QTest::mouseClick(sum, Qt::LeftButton, {}, QPoint(4, sum->height() / 2));
    QCheckBox *sign = box(sheet, "showSignSwitch");
    // The first pass flips the switch and the second flips it back, so both states are checked
    // whatever the starting state was.
    for (const bool signed_ : {!sign->isChecked(), sign->isChecked()}) {
        QTest::mouseClick(sign, Qt::LeftButton, {}, QPoint(4, sign->height() / 2));
        ASSERT_EQ(sign->isChecked(), signed_);
        controller.layoutIfNeeded();
        const QList<QVariantMap> rows = controller.printDocument()->sections().first()->values();
        // The two documents plus the sum row, which comes last.
        ASSERT_EQ(rows.size(), 3) << signed_;
        QStringList amounts;
        for (const QVariantMap &row : rows.mid(0, 2))
            amounts.append(row.value(QStringLiteral("amount")).toString());
        // The amounts are sorted because the test does not depend on the order of the two document
        // rows.
        amounts.sort();
        EXPECT_EQ(amounts, signed_ ? QStringList({QStringLiteral("-16.79"), QStringLiteral("-849.03")})
                                   : QStringList({QStringLiteral("16.79"), QStringLiteral("849.03")}));
        // The sum row shows -865.82 in both passes, even when the rows show 16.79 and 849.03
        // unsigned.
        EXPECT_EQ(rows[2].value(QStringLiteral("amount")).toString(), QStringLiteral("-865.82")) << signed_;
        EXPECT_EQ(rows[2].value(QStringLiteral("unconvertedNote")).toString(),
                  QStringLiteral("Sum: income minus expenses"));
    }
    controller.attach(nullptr);
}

TEST_F(SheetsTest, SavingOverAFileTrashesItAndAFailureIsShown)
{
    add({.title = QStringLiteral("One"), .gross = QStringLiteral("10.00"), .file = textPDF({QStringLiteral("x")})});
    QVReportController controller;
    controller.configure();
    controller.attach(m_library);
    controller.setDocuments(m_library->exportDocuments());
    // run puts in a path chooser that returns the given path without a dialog, then waits for
    // outputFinished. If the signal already came during doSaveDocument, finished is true and the
    // loop is skipped.
    auto run = [&](const QString &path) {
        QVReportController::setSavePathChooser([path](QWidget *) { return path; });
        bool ok = false, finished = false;
        QEventLoop loop;
        QObject::connect(&controller, &QVReportController::outputFinished, &loop, [&](bool done) {
            ok = done;
            finished = true;
            loop.quit();
        });
        controller.doSaveDocument();
        if (!finished)
            loop.exec();
        return ok;
    };
    const QString path = out(QStringLiteral("r.pdf"));
    QFile old(path);
    // The old file has 3 bytes, so a size above 3 shows that it was replaced.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    EXPECT_TRUE(run(path));
    EXPECT_GT(QFileInfo(path).size(), 3);
    // The freedesktop trash folder under the home directory; the pattern r*.pdf lets the trashed
    // copy have a changed name.
    const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash/files");
    EXPECT_FALSE(QDir(trash).entryList({QStringLiteral("r*.pdf")}).isEmpty());

    // A path under a folder that does not exist makes the save fail, and the failure reaches the
    // presenter as an alert.
    EXPECT_FALSE(run(out(QStringLiteral("no/such/folder/r.pdf"))));
    ASSERT_FALSE(m_presenter.alerts.isEmpty());
    EXPECT_EQ(m_presenter.alerts.last().message, QStringLiteral("The report could not be saved."));
    controller.attach(nullptr);
}

// Save as PDF… through the sheet's button and the save dialog: the dialog starts in Documents, the next time in the
// folder the last report went to; a name typed without ".pdf" gets it, one with it keeps its own; and the report
// says where it went, with Show in Folder, which without a file manager says so and offers the path to copy. The
// dialog started in the working folder, "Quarter" was saved as it stood, and nothing was said.
TEST_F(SheetsTest, SaveAsPdfStartsInDocumentsAddsTheSuffixAndSaysWhereItWent)
{
    // With the file manager stood in by none, Show in Folder ends in the "could not be shown"
    // alert checked below.
    const testsupport::StandInApplications noFileManager;
    add({.title = QStringLiteral("One"), .gross = QStringLiteral("10.00"), .file = textPDF({QStringLiteral("x")})});
    // Removing the remembered folder makes the first dialog start in Documents.
    QVUserDefaults::standardUserDefaults().removeObjectForKey(PdfSavePanel::kLastFolderKey);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder of this run's own: a file of an earlier run in the way would ask first.
    ASSERT_TRUE(QDir().mkpath(documents));
    // The folder gets a unique name and is deleted with this object at the end of the test.
    const QTemporaryDir folder(documents + QStringLiteral("/Reports-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString reports = folder.path();
    // A null chooser makes the controller open the real save dialog, which SaveDialogAnswer fills
    // in.
    QVReportController::setSavePathChooser(nullptr);
    QVReportController controller;
    controller.configure();
    controller.attach(m_library);
    controller.setDocuments(m_library->exportDocuments());
    struct Case {
        QString typed, startsIn, savedAs, answer;
    };
    // The first case types a path relative to Documents without a suffix and gets "Quarter.pdf".
    // The second starts in the folder just used and keeps its own ".PDF".
    for (const Case &c : {Case{QFileInfo(reports).fileName() + QStringLiteral("/Quarter"), documents,
                               reports + QStringLiteral("/Quarter.pdf"), QStringLiteral("Show in Folder")},
                          Case{QStringLiteral("Year.PDF"), reports, reports + QStringLiteral("/Year.PDF"), {}}}) {
        SCOPED_TRACE(c.typed.toStdString());
        controller.showWindow();
        auto *save = controller.window()->findChild<QAbstractButton *>(QStringLiteral("saveButton"));
        ASSERT_TRUE(save);
        m_presenter.alerts.clear();
        // The presenter answers alerts in order: the first with c.answer and a second one with
        // Copy Path. An empty answer asks for nothing more.
        m_presenter.answers = {c.answer, QStringLiteral("Copy Path")};
        bool finished = false;
        // The connection is dropped at the end of each pass because the lambda refers to finished,
        // a variable local to that pass.
        const auto done = QObject::connect(&controller, &QVReportController::outputFinished, [&] { finished = true; });
        const testsupport::SaveDialogAnswer dialog(c.typed);
        QTest::mouseClick(save, Qt::LeftButton);
        // The alert can come after outputFinished, so the test waits for both.
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished && !m_presenter.alerts.isEmpty(); }));
        QObject::disconnect(done);
        EXPECT_EQ(dialog.startedIn(), c.startsIn);
        EXPECT_GT(QFileInfo(c.savedAs).size(), 0);
        const LibraryPresenter::Alert &told = m_presenter.alerts.first();
        EXPECT_EQ(told.message, QStringLiteral("The report was saved"));
        EXPECT_TRUE(told.informativeText.contains(c.savedAs)) << told.informativeText.toStdString();
        EXPECT_TRUE(told.buttons.contains(QStringLiteral("Show in Folder")));
        // The second case answers nothing, so there is no folder alert to check.
        if (c.answer.isEmpty())
            continue;
        // No file manager: the window says so, with the path, and Copy Path puts it on the clipboard.
        ASSERT_EQ(m_presenter.alerts.size(), 2);
        EXPECT_EQ(m_presenter.alerts.at(1).message, QStringLiteral("The folder could not be shown"));
        EXPECT_TRUE(m_presenter.alerts.at(1).informativeText.contains(c.savedAs));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.savedAs);
    }
    controller.attach(nullptr);
}

} // namespace
