// The smaller panes: completion of the contact box and of tags (a table of typed letters), the notes and tags
// controls growing with their lines, the guess pane's marks, the payment popover's buttons, the reference
// placeholder, and the re-analysis commands leaving the document busy with the import's flag set.
#include "InspectorFixture.h"
#include "tests/support/LocaleScope.h"

#include "window/inspector/GuessFields.h"
#include "window/inspector/InfoEntity.h"
#include "window/inspector/QVComboBox.h"
#include "window/inspector/QVInfoGross.h"
#include "window/inspector/QVInfoGuess.h"
#include "window/inspector/QVInfoNotes.h"
#include "window/inspector/QVInfoNotesTextView.h"
#include "window/inspector/QVInfoPayment.h"
#include "window/inspector/QVInfoReference.h"
#include "window/inspector/QVInfoTags.h"
#include "window/inspector/QVInfoTagsTokenField.h"
#include "window/inspector/Reanalysis.h"

#include "import/QVImport.h"

#include "gui/widgets/QVTextField.h"
#include "gui/widgets/WidgetPalette.h"

#include "model/DocumentInfo.h"
#include "model/QVArrayController.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "kit/Date.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using inspectortest::dec;
using inspectortest::InspectorTest;

namespace {

TEST_F(InspectorTest, CompletionTable)
{
    for (const QString &title : {u"Amsel"_s, u"Kamasutra Books"_s, u"Ämter Café"_s, u"Zebra"_s})
        qv::makeWithMOC<SenderEntity>(moc())->setTitle(title);
    for (const QString &title : {u"Invoice"_s, u"inventory"_s, u"Învățat"_s, u"Travel"_s})
        qv::makeWithMOC<TagEntity>(moc())->setTitle(title);
    qv::saveAndHandleError(moc());
    show({makeDocument(u"A"_s)});
    QVComboBox *box = pane<InfoEntity>("QVInfoSender")->comboBox();
    ASSERT_TRUE(box);

    struct Case {
        const char *typed;
        QString completed;    // null: no title begins with it
        QStringList contents; // what the list shows for it
    };
    const Case cases[] = {
        {"ama", {}, {u"Kamasutra Books"_s}},
        {"am", u"amsel"_s, {u"Amsel"_s, u"Ämter Café"_s, u"Kamasutra Books"_s}},
        {"AM", u"AMsel"_s, {u"Amsel"_s, u"Ämter Café"_s, u"Kamasutra Books"_s}},
        {"ämter c", u"ämter café"_s, {u"Ämter Café"_s}},
        {"cafe", {}, {u"Ämter Café"_s}},
        {"x", {}, {}},
    };
    for (const Case &c : cases) {
        // The box's own array controller is set again before each case, so each case's contents
        // are computed for that case alone.
        box->setArrayController(box->arrayController());
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(box->completedString(typed), c.completed) << c.typed;
        EXPECT_EQ(box->contents(), c.contents) << c.typed;
    }

    auto *tags = pane<QVInfoTags>("QVInfoTags");
    ASSERT_TRUE(tags);
    // In the tags list's order.
    QStringList listed;
    for (const QVManagedObject *tag : m_library->tagsArrayController()->arrangedObjects())
        listed.append(static_cast<const BaseEntity *>(tag)->title());
    // "Invoice", "inventory" and "Învățat" all contain "inv" once case and diacritics are folded;
    // only "Travel" does not, so the expected list is the controller's order without it.
    listed.removeAll(u"Travel"_s);
    EXPECT_EQ(tags->completionsForSubstring(u"inv"_s), listed);
    EXPECT_EQ(tags->completionsForSubstring(u"TRA"_s), QStringList{u"Travel"_s});
    EXPECT_TRUE(tags->completionsForSubstring(u"zzz"_s).isEmpty());
}

// A wheel turned over the sender box while scrolling down the panes leaves the document's sender as it was; once the
// box has the focus, the wheel goes through the senders.
TEST_F(InspectorTest, AWheelOverABoxWithoutTheFocusChangesNothing)
{
    for (const QString &title : {u"Amsel"_s, u"Berta"_s, u"Cäsar"_s})
        qv::makeWithMOC<SenderEntity>(moc())->setTitle(title);
    qv::saveAndHandleError(moc());
    DocumentEntity *document = makeDocument(u"A"_s);
    show({document});
    QVComboBox *box = pane<InfoEntity>("QVInfoSender")->comboBox();
    ASSERT_TRUE(box);
    ASSERT_GE(box->count(), 2);
    // Sends one notch of wheel downwards (an angle delta of -120) to the box's centre and reports
    // whether the box accepted it.
    auto turn = [box] {
        const QPointF at = QRectF(box->rect()).center();
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QApplication::processEvents();
        return wheel.isAccepted();
    };
    box->clearFocus();
    // Without the focus the box does not accept the wheel, and the document keeps having no
    // sender.
    EXPECT_FALSE(turn()) << "left to the scroll area";
    EXPECT_EQ(document->sender(), nullptr);

    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus());
    // With the focus, the same single notch selects a sender.
    turn();
    EXPECT_NE(document->sender(), nullptr);
}

TEST_F(InspectorTest, NotesAndTagsGrowWithTheirLines)
{
    DocumentEntity *document = makeDocument(u"A"_s);
    show({document});
    auto *notes = pane<QVInfoNotes>("QVInfoNotes");
    ASSERT_TRUE(notes);
    // kPaneExtra is the pane's height beyond its text view; an empty notes pane starts at the text
    // view's minimum plus that.
    const int extra = QVInfoNotesTextView::kPaneExtra;
    EXPECT_EQ(notes->view()->height(), QVInfoNotesTextView::kMinimumHeight + extra);

    // The payment pane's position is taken before typing, so its moving down shows that the
    // growing notes push the panes below them.
    const int below = pane<QVViewController>("QVInfoPayment")->view()->y();
    notes->textView()->setFocus();
    QTest::keyClicks(notes->textView(), u"one"_s);
    // Return inside the notes adds a new line rather than ending the editing, giving five lines in
    // all.
    for (const char *line : {"two", "three", "four", "five"}) {
        QTest::keyClick(notes->textView(), Qt::Key_Return);
        QTest::keyClicks(notes->textView(), QString::fromLatin1(line));
    }
    QApplication::processEvents();
    EXPECT_GT(notes->view()->height(), QVInfoNotesTextView::kMinimumHeight + extra);
    EXPECT_EQ(notes->view()->height(), notes->textView()->height() + extra);
    EXPECT_GT(pane<QVViewController>("QVInfoPayment")->view()->y(), below);
    // Written when the editing ends, as typed.
    pane<QVInfoTags>("QVInfoTags")->tokenField()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(document->notes(), u"one\ntwo\nthree\nfour\nfive"_s);

    auto *tags = pane<QVInfoTags>("QVInfoTags");
    EXPECT_EQ(tags->view()->height(), QVInfoNotesTextView::kMinimumHeight + extra);
    QVInfoTagsTokenField *field = tags->tokenField();
    QString many;
    // Thirty comma-separated entries, "Tag number 0" to "Tag number 29", are all different, so
    // each becomes its own tag.
    for (int i = 0; i < 30; ++i)
        many += QStringLiteral("Tag number %1, ").arg(i);
    QTest::keyClicks(field, many);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(document->tags().size(), 30);
    EXPECT_GT(tags->view()->height(), QVInfoNotesTextView::kMinimumHeight + extra);
}

TEST_F(InspectorTest, GuessMarksAgreementAndDisagreement)
{
    DocumentEntity *document = makeDocument(u"A"_s, "119");
    document->setCurrencyCode(u"EUR"_s);
    // Recognition's results are stored under "info": gross 119 and currency EUR equal the
    // document's own values and mark Match; the tax of 19 differs from the document's tax and
    // marks Mismatch; no date was recognised, so the date field is marked None.
    DocumentInfo::setInfoObjectForKey(*document,
                                      QVariantMap{{u"gross"_s, QVariant::fromValue(dec("119"))},
                                                  {u"tax"_s, QVariant::fromValue(dec("19"))},
                                                  {u"currency"_s, u"EUR"_s}},
                                      u"info"_s);
    qv::saveAndHandleError(moc());
    // Returns None also for a name that is not among the fields.
    const auto markOf = [&](const QString &name) {
        for (const GuessField &field : GuessFields::of(*document))
            if (field.name == name)
                return field.mark;
        return GuessField::Mark::None;
    };
    EXPECT_EQ(markOf(u"gross"_s), GuessField::Mark::Match);
    EXPECT_EQ(markOf(u"currency"_s), GuessField::Mark::Match);
    EXPECT_EQ(markOf(u"tax"_s), GuessField::Mark::Mismatch);
    EXPECT_EQ(markOf(u"date"_s), GuessField::Mark::None);
    EXPECT_EQ(GuessFields::of(*document).at(5).value, u"Original"_s);

    // On screen the pane follows the document: a gross typed into the amount pane turns the guess red.
    QVUserDefaults::standardUserDefaults().setBool(true, u"Debug"_s);
    show({document});
    auto *guess = pane<QVInfoGuess>("QVInfoGuess");
    ASSERT_TRUE(guess);
    QLineEdit *recognised = guess->field(u"gross"_s);
    const auto colour = [recognised] { return recognised->palette().color(QPalette::Text); };
    // The recognised gross of 119 still equals the document's, so it is drawn in the positive
    // colour.
    EXPECT_EQ(colour(), qv::positiveTextColor(recognised->palette()));
    QLineEdit *gross = pane<QVInfoGross>("QVInfoGross")->grossTextField();
    gross->setFocus(Qt::TabFocusReason);
    // Selecting all first makes the typed "120" replace "119" rather than being added to it.
    gross->selectAll();
    QTest::keyClicks(gross, u"120"_s);
    QTest::keyClick(gross, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(document->gross(), dec("120"));
    // The document's gross is now 120 against a recognised 119, so the mark turns to Mismatch and
    // the field takes the error colour.
    EXPECT_EQ(markOf(u"gross"_s), GuessField::Mark::Mismatch);
    EXPECT_EQ(colour(), qv::errorTextColor(recognised->palette()));
    QVUserDefaults::standardUserDefaults().removeObjectForKey(u"Debug"_s);
}

// The guess pane writes what recognition found as the amount fields do, in the user's locale.
TEST_F(InspectorTest, GuessShowsItsAmountsAsTheUsersLocaleWritesThem)
{
    QVUserDefaults::standardUserDefaults().setBool(true, u"Debug"_s);
    // The guard removes Debug even when an ASSERT leaves the test early.
    const auto forget = qScopeGuard([] { QVUserDefaults::standardUserDefaults().removeObjectForKey(u"Debug"_s); });
    const struct {
        const char *locale;
        QString gross, tax;
    } cases[] = {{"en_US", u"1,234.50"_s, u"15.20"_s}, {"de_DE", u"1.234,50"_s, u"15,20"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        // The locale is set for this case only, before its document is made and shown.
        testsupport::LocaleScope locale(c.locale);
        DocumentEntity *document = makeDocument(QString::fromLatin1(c.locale), "1234.5");
        DocumentInfo::setInfoObjectForKey(
            *document,
            QVariantMap{{u"gross"_s, QVariant::fromValue(dec("1234.5"))}, {u"tax"_s, QVariant::fromValue(dec("15.2"))}},
            u"info"_s);
        qv::saveAndHandleError(moc());
        show({document});
        auto *guess = pane<QVInfoGuess>("QVInfoGuess");
        ASSERT_TRUE(guess);
        EXPECT_EQ(guess->field(u"gross"_s)->text(), c.gross);
        EXPECT_EQ(guess->field(u"tax"_s)->text(), c.tax);
    }
}

TEST_F(InspectorTest, PaymentButtonsAndReferencePlaceholder)
{
    QVUserDefaults::standardUserDefaults().setBool(true, u"showReference"_s);
    DocumentEntity *dated = makeDocument(u"Dated"_s);
    dated->setDate(QDateTime(QDate(2026, 3, 4), QTime(15, 30)));
    qv::saveAndHandleError(moc());
    DocumentEntity *undated = makeDocument(u"Undated"_s);

    show({undated});
    auto *payment = pane<QVInfoPayment>("QVInfoPayment");
    ASSERT_TRUE(payment);
    payment->openDatePopover();
    // The undated document has no date to copy, so the button that sets the document's date is
    // disabled.
    EXPECT_FALSE(payment->documentDateButton()->isEnabled());
    payment->doSetToday();
    // Today sets the payment date to the start of the current day and closes the popover.
    EXPECT_EQ(undated->paymentDate(), qv::dayStart(QDateTime::currentDateTime()));
    EXPECT_FALSE(payment->popover()->isVisible());

    show({dated});
    payment = pane<QVInfoPayment>("QVInfoPayment");
    payment->openDatePopover();
    EXPECT_TRUE(payment->documentDateButton()->isEnabled());
    QTest::mouseClick(payment->documentDateButton(), Qt::LeftButton);
    // With a date present the button copies it, time included, into the payment date.
    EXPECT_EQ(dated->paymentDate(), dated->date());

    auto *reference = pane<QVInfoReference>("QVInfoReference");
    ASSERT_TRUE(reference);
    const QString next = m_library->nextReferenceNumber();
    ASSERT_FALSE(next.isEmpty());
    // The placeholder shows the number confirming will assign, followed by "(will be set on
    // confirm)".
    EXPECT_EQ(reference->textField()->placeholderText(), u"%1 (will be set on confirm)"_s.arg(next));
}

// A click into the payment date opens its calendar beside the field and inside the screen, in a small window and in
// one as large as the screen (where the field's right edge is the screen's); the keys stay in the field, and Tab,
// which moves the focus on, closes the calendar.
TEST_F(InspectorTest, AClickIntoThePaymentDateOpensItsCalendarOnTheScreen)
{
    DocumentEntity *document = makeDocument(u"Dated"_s);
    document->setDate(QDateTime(QDate(2026, 3, 4), QTime(15, 30)));
    show({document});
    QWidget *window = inspector().view();
    const QRect area = window->screen()->availableGeometry();
    struct Case {
        const char *name;
        QRect geometry;
    };
    for (const Case &c :
         {Case{"small window", QRect(area.topLeft(), QSize(300, 900))}, Case{"screen-sized window", area}}) {
        window->setGeometry(c.geometry);
        QApplication::processEvents();
        auto *payment = pane<QVInfoPayment>("QVInfoPayment");
        ASSERT_TRUE(payment) << c.name;
        QVDateTextField *field = payment->textField();
        ASSERT_TRUE(field->isVisible()) << c.name;
        // The click lands on the field's centre, which both opens the calendar and leaves the
        // keyboard focus in the field.
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        ASSERT_TRUE(payment->popover()->isVisible()) << c.name;
        const QRect calendar = payment->popover()->frameGeometry();
        EXPECT_TRUE(area.contains(calendar)) << c.name << " " << calendar.x() << "," << calendar.y();
        // Beside the field, not over it.
        const QRect fieldOnScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
        EXPECT_FALSE(calendar.intersects(fieldOnScreen)) << c.name;
        EXPECT_TRUE(field->hasFocus()) << c.name;
        QTest::keyClick(field, Qt::Key_Tab);
        // Tab moves the focus on from the field and closes the calendar with it.
        EXPECT_FALSE(payment->popover()->isVisible()) << c.name;
    }
}

class ReanalysisTest : public InspectorTest {
protected:
    void SetUp() override
    {
        // The import service's queue stays suspended: the analysis is queued, not run.
        QVImport::registerService();
        InspectorTest::SetUp();
    }
};

TEST_F(ReanalysisTest, LeavesTheDocumentBusyAndForcedOCRFlaggedForTheImport)
{
    struct Case {
        bool force;
        QString status;
    };
    // Without force the status reads "Reanalyze"; with force it reads "Forced OCR".
    for (const Case &c : {Case{false, u"Reanalyze"_s}, Case{true, u"Forced OCR"_s}}) {
        DocumentEntity *document = makeDocument(u"A"_s, "10");
        ASSERT_TRUE(Reanalysis::start(*document, c.force));
        EXPECT_TRUE(document->isBusy());
        EXPECT_EQ(document->value(u"statusMessage"_s).toString(), c.status);
        // Starting the analysis clears the gross of 10 given by makeDocument, so the amount is
        // left to the queued analysis.
        EXPECT_EQ(document->gross(), std::nullopt);
        // The force flag is stored under "forceOCR" in the document's info for the import to read.
        EXPECT_EQ(DocumentInfo::infoObjectForKey(*document, u"forceOCR"_s).toBool(), c.force);
        // The busy state, status and flag are already saved when start returns.
        EXPECT_FALSE(moc().hasChanges());
    }
}

} // namespace
