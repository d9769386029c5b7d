// The inspector's stack: the panes each combination of show defaults gives (a pane class that is not built being
// a gap, not a fault), none without documents, rebuilds on a defaults change and on the import of the shown
// document only, the focus kept in a tagged field across documents, the confirm title, Tab in reading order
// and an accessible name on every field.
#include "InspectorFixture.h"

#include "window/inspector/QVInfoNotes.h"
#include "window/inspector/QVInfoNotesTextView.h"

#include "gui/widgets/QVActionRouter.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;
using inspectortest::InspectorTest;

namespace {

TEST_F(InspectorTest, DefaultPaneCombinations)
{
    const QStringList all{u"showReference"_s, u"showTitle"_s, u"showTax"_s,     u"showSender"_s, u"showCategory"_s,
                          u"showTags"_s,      u"showNotes"_s, u"showPayment"_s, u"showBank"_s};
    struct Case {
        const char *name;
        QStringList on;
        bool debug;
        QStringList panes;
    };
    const Case cases[] = {
        {"every show default off",
         {},
         false,
         {u"QVInfoInOut"_s, u"QVInfoDate"_s, u"QVInfoGross"_s, u"QVInfoSettings"_s}},
        {"debug adds guess and debug last",
         {},
         true,
         {u"QVInfoInOut"_s, u"QVInfoDate"_s, u"QVInfoGross"_s, u"QVInfoSettings"_s, u"QVInfoGuess"_s,
          u"QVInfoDebug"_s}},
        {"reference and title around the date",
         {u"showReference"_s, u"showTitle"_s},
         false,
         {u"QVInfoInOut"_s, u"QVInfoReference"_s, u"QVInfoTitle"_s, u"QVInfoDate"_s, u"QVInfoGross"_s,
          u"QVInfoSettings"_s}},
        {"every show default on",
         all,
         false,
         {u"QVInfoInOut"_s, u"QVInfoReference"_s, u"QVInfoTitle"_s, u"QVInfoDate"_s, u"QVInfoGross"_s,
          u"QVInfoTaxValues"_s, u"QVInfoSender"_s, u"QVInfoCategory"_s, u"QVInfoTags"_s, u"QVInfoNotes"_s,
          u"QVInfoPayment"_s, u"QVInfoBank"_s, u"QVInfoSettings"_s}},
    };
    auto &defaults = QVUserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        for (const QString &key : all)
            defaults.setBool(c.on.contains(key), key);
        defaults.setBool(c.debug, u"Debug"_s);
        EXPECT_EQ(QVInfoViewController::paneNamesForDefaults(true), c.panes) << c.name;
        EXPECT_TRUE(QVInfoViewController::paneNamesForDefaults(false).isEmpty()) << c.name;
    }
}

TEST_F(InspectorTest, EveryPaneOfTheDefaultsIsMadeAndNoDocumentMeansNoPanes)
{
    show({});
    EXPECT_TRUE(panes().isEmpty());
    EXPECT_FALSE(QVNotificationCenter::defaultCenter().hasObserver(&inspector()));

    show({makeDocument(u"Rent"_s, "119")});
    for (const QString &name : QVInfoViewController::paneNamesForDefaults(true))
        EXPECT_TRUE(panes().contains(name)) << qPrintable(name);
    EXPECT_TRUE(QVNotificationCenter::defaultCenter().hasObserver(&inspector()));

    show({});
    EXPECT_TRUE(panes().isEmpty());
    EXPECT_FALSE(QVNotificationCenter::defaultCenter().hasObserver(&inspector()));
}

TEST_F(InspectorTest, RebuildsOnDefaultsAndOnTheImportOfTheShownDocumentOnly)
{
    DocumentEntity *shown = makeDocument(u"Shown"_s);
    DocumentEntity *other = makeDocument(u"Other"_s);
    show({shown});
    const QVViewController *first = inspector().listViewController()->viewControllers().first();

    // The same document again, or its equal, leaves the panes as they are.
    show({shown});
    EXPECT_EQ(inspector().listViewController()->viewControllers().first(), first);

    auto &center = QVNotificationCenter::defaultCenter();
    center.post(NOTIFICATION_didImportItem, QVariantMap{{u"docID"_s, QVariant::fromValue(other->objectID())}});
    EXPECT_EQ(inspector().listViewController()->viewControllers().first(), first);
    center.post(NOTIFICATION_didImportItem, QVariantMap{{u"docID"_s, QVariant::fromValue(shown->objectID())}});
    EXPECT_NE(inspector().listViewController()->viewControllers().first(), first);

    EXPECT_FALSE(panes().contains(u"QVInfoTitle"_s));
    QVUserDefaults::standardUserDefaults().setBool(true, u"showTitle"_s);
    center.post(NOTIFICATION_shouldUpdateView);
    EXPECT_TRUE(panes().contains(u"QVInfoTitle"_s));
}

TEST_F(InspectorTest, TaggedFocusFollowsToTheNextDocument)
{
    DocumentEntity *a = makeDocument(u"A"_s);
    DocumentEntity *b = makeDocument(u"B"_s);
    DocumentEntity *c = makeDocument(u"C"_s);
    inspector().view()->activateWindow();
    show({a});
    auto *notes = pane<QVInfoNotes>("QVInfoNotes");
    ASSERT_TRUE(notes);
    notes->textView()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(inspector().focusedTag(), QVInfoNotes::kTag);

    show({b});
    QApplication::processEvents();
    auto *next = pane<QVInfoNotes>("QVInfoNotes");
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->textView()->hasFocus());

    // A field without a positive tag (the income switch) is not restored.
    QWidget *untagged = inspector().view()->findChild<QWidget *>(u"creditSwitch"_s);
    ASSERT_TRUE(untagged);
    untagged->setFocus();
    QApplication::processEvents();
    show({c});
    QApplication::processEvents();
    EXPECT_LE(inspector().focusedTag(), 0);
}

// The buttons under the stack are as the chain answers for the documents shown, asked again for each document.
TEST_F(InspectorTest, TheButtonsAnswerForTheDocumentsShownNotForTheFocus)
{
    bool canConfirm = false;
    CallableTarget target;
    target.addAction(
        QStringLiteral("doConfirm"), [](const QVariant &) {}, [&canConfirm](QObject *) { return canConfirm; });
    QObject *before = QVActionRouter::applicationTarget();
    QVActionRouter::setApplicationTarget(&target);
    DocumentEntity *first = makeDocument(QStringLiteral("First"));
    DocumentEntity *second = makeDocument(QStringLiteral("Second"));
    show({first});
    EXPECT_FALSE(inspector().confirmButton()->isEnabled());
    EXPECT_TRUE(inspector().rejectButton()->isEnabled());
    canConfirm = true;
    show({second});
    EXPECT_TRUE(inspector().confirmButton()->isEnabled());
    canConfirm = false;
    show({first});
    EXPECT_FALSE(inspector().confirmButton()->isEnabled());
    // Nobody here takes "delete", as from a text field; the window's validation leaves both buttons as they are.
    canConfirm = true;
    QVActionRouter::validateWindow(inspector().view()->window());
    EXPECT_TRUE(inspector().rejectButton()->isEnabled());
    EXPECT_FALSE(inspector().confirmButton()->isEnabled());
    show({});
    EXPECT_FALSE(inspector().confirmButton()->isEnabled());
    EXPECT_FALSE(inspector().rejectButton()->isEnabled());
    QVActionRouter::setApplicationTarget(before);
}

TEST_F(InspectorTest, ConfirmTitleFollowsAltOnlyWithPayment)
{
    show({makeDocument(u"A"_s)});
    QAbstractButton *confirm = inspector().confirmButton();
    ASSERT_TRUE(confirm);
    const QString asLaidOut = confirm->text();
    QVUserDefaults::standardUserDefaults().setBool(false, u"showPayment"_s);
    inspector().handleFlagsChanged();
    EXPECT_EQ(confirm->text(), asLaidOut);
    QVUserDefaults::standardUserDefaults().setBool(true, u"showPayment"_s);
    inspector().handleFlagsChanged();
    EXPECT_EQ(confirm->text(), u"Confirm and Next"_s);
}

TEST_F(InspectorTest, AtItsLeastWidthNoPaneNorButtonIsCutOff)
{
    QVUserDefaults::standardUserDefaults().setBool(true, u"showPayment"_s);
    show({makeDocument(u"A"_s, "10")});
    inspector().handleFlagsChanged(); // Confirm's longer title
    QWidget *view = inspector().view();
    // Short, so that the panes scroll and the scroll bar takes its share of the width.
    view->resize(view->minimumSizeHint().width(), 300);
    QApplication::processEvents();
    const QWidget *shown = inspector().listViewController()->scrollView()->viewport();
    const QList<QVViewController *> paneControllers = inspector().listViewController()->viewControllers();
    ASSERT_FALSE(paneControllers.isEmpty());
    for (QVViewController *pane : paneControllers)
        EXPECT_GE(shown->width(), pane->view()->minimumSizeHint().width()) << pane->metaObject()->className();
    for (QAbstractButton *button : {inspector().confirmButton(), inspector().rejectButton()})
        EXPECT_GE(button->width(), button->sizeHint().width()) << qPrintable(button->text());
}

TEST_F(InspectorTest, TabRunsTopToBottomAndEveryFieldHasANameToBeRead)
{
    for (const QString &key : {u"showReference"_s, u"showTitle"_s, u"showTax"_s, u"showSender"_s, u"showCategory"_s,
                               u"showTags"_s, u"showNotes"_s, u"showPayment"_s, u"showBank"_s})
        QVUserDefaults::standardUserDefaults().setBool(true, key);
    m_library->settings()->setTaxRates(QVariantList{u"19"_s, u"7"_s}); // the tax pane's rows take Tab too
    show({makeDocument(u"A"_s, "10")});
    const QList<QWidget *> order = inspector().listViewController()->focusOrder();
    ASSERT_GT(order.size(), 6);
    int lastY = -1;
    for (QWidget *field : order) {
        const int y = field->mapTo(inspector().view(), QPoint(0, 0)).y();
        EXPECT_GE(y, lastY) << qPrintable(field->objectName());
        lastY = y;
        EXPECT_FALSE(field->accessibleName().isEmpty()) << qPrintable(field->objectName());
    }
    // The chain itself, as the keyboard walks it: Tab from each field reaches the next one (the notes and the
    // tags included, which take no Tab of their own), Shift+Tab comes back.
    inspector().view()->activateWindow();
    order.first()->setFocus();
    QApplication::processEvents();
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), order.at(i))
            << qPrintable(order.at(i - 1)->objectName()) << " -> " << qPrintable(order.at(i)->objectName());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), order.at(order.size() - 2));
}

// "Choose Fields…" is a flat button, on which the style draws no sign of the focus: a Tab into it showed nothing, and
// the next Tab seemed to come from nowhere.
TEST_F(InspectorTest, ATabIntoChooseFieldsShowsThatItHasTheFocus)
{
    show({makeDocument(u"A"_s, "10")});
    auto *button = inspector().view()->findChild<QPushButton *>(u"settingsButton"_s);
    ASSERT_TRUE(button);
    const QList<QWidget *> order = inspector().listViewController()->focusOrder();
    const qsizetype at = order.indexOf(button);
    ASSERT_GT(at, 0);
    inspector().view()->activateWindow();
    order.at(at - 1)->setFocus();
    QApplication::processEvents();
    const QImage unfocused = button->grab().toImage();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_NE(button->grab().toImage(), unfocused) << "the button looks as it does without the focus";
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), button);
    EXPECT_EQ(button->grab().toImage(), unfocused) << "the button keeps the look of the focus";
}

// From the last field Tab goes on to the buttons under the panes as the bar shows them, left to right: Move to Trash,
// then Confirm. It went to Confirm on the right first and back to Move to Trash on its left.
TEST_F(InspectorTest, TabGoesThroughTheButtonsUnderThePanesLeftToRight)
{
    // Somebody confirms, as the list does in the window.
    CallableTarget target;
    target.addAction(
        u"doConfirm"_s, [](const QVariant &) {}, [](QObject *) { return true; });
    QObject *before = QVActionRouter::applicationTarget();
    QVActionRouter::setApplicationTarget(&target);
    const auto restore = qScopeGuard([before] { QVActionRouter::setApplicationTarget(before); });
    show({makeDocument(u"A"_s, "10")});
    QAbstractButton *trash = inspector().rejectButton();
    QAbstractButton *confirm = inspector().confirmButton();
    ASSERT_TRUE(trash && confirm && trash->isEnabled() && confirm->isEnabled());
    ASSERT_LT(trash->mapToGlobal(QPoint()).x(), confirm->mapToGlobal(QPoint()).x());
    inspector().view()->activateWindow();
    inspector().listViewController()->focusOrder().constLast()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), trash);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), confirm);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), trash);
}

} // namespace
