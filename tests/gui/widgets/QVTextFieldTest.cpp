// Text fields: focus messages, the multi-line field, the date field's steps and popover, the dimmed field.

#include "tests/gui/widgets/BindingTestModel.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"

#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Records each message.
class Recorder : public QObject, public QVTextFieldDelegate {
public:
    // Message names, in the order they arrived.
    QStringList log;
    void textFieldWillBecomeFirstResponder(QWidget *field) override { note(QStringLiteral("willBecome"), field); }
    void textFieldDidBecomeFirstResponder(QWidget *field) override { note(QStringLiteral("didBecome"), field); }
    void textFieldWillResignFirstResponder(QWidget *field) override { note(QStringLiteral("willResign"), field); }
    void textFieldDidResignFirstResponder(QWidget *field) override { note(QStringLiteral("didResign"), field); }

private:
    // Only the order is checked, so the field that sent the message is dropped.
    void note(const QString &message, QWidget *field)
    {
        Q_UNUSED(field)
        log.append(message);
    }
};

// Only the did-become message.
class OnlyDidBecome : public QObject, public QVTextFieldDelegate {
public:
    int calls = 0;
    // The other three messages fall to the base class, which must supply them, since this class is
    // instantiated.
    void textFieldDidBecomeFirstResponder(QWidget *) override { ++calls; }
};

// A shown, active window with two fields.
struct Window {
    // The layout reparents both fields into the window, which deletes them. window is declared
    // first, so it exists before the field initialisers run. Waiting for activation is needed
    // because focus changes bring focus events only into an active window.
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    QVTextField *first = new QVTextField();
    QVTextField *second = new QVTextField();
};

TEST(QVTextField, FocusMessagesArriveWillThenDid)
{
    Window w;
    Recorder recorder;
    // The second field takes the focus first, so the first is unfocused when the delegate is set
    // and the log starts empty.
    w.second->setFocus();
    // The same object goes in twice, as the QObject and as the delegate; the end of this test
    // shows that once it is destroyed, the field holds no delegate.
    w.first->setResponderDelegate(&recorder, &recorder);
    // Becoming first responder sends will, then did; the focus then moving to the second field
    // sends will-resign, then did-resign.
    w.first->doBecomeFirstResponder();
    w.second->setFocus();
    EXPECT_EQ(recorder.log, (QStringList{QStringLiteral("willBecome"), QStringLiteral("didBecome"),
                                         QStringLiteral("willResign"), QStringLiteral("didResign")}));

    OnlyDidBecome only;
    w.first->setResponderDelegate(&only, &only);
    w.first->setFocus();
    w.second->setFocus();
    // Gaining the focus counts once; losing it reaches only the base versions, so the count stays
    // 1.
    EXPECT_EQ(only.calls, 1);
    {
        Recorder gone;
        w.first->setResponderDelegate(&gone, &gone);
    }
    w.first->setFocus(); // a destroyed delegate is no delegate
    EXPECT_EQ(w.first->responderDelegate(), nullptr);
}

TEST(QVTextEditorField, ReturnInsertsALineBreakAndKeepsEditing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new QVTextEditorField();
    layout->addWidget(editor);
    // The second field gives Tab somewhere to move the focus to.
    layout->addWidget(new QVTextField());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("one"));
    // Return puts a line break into the text instead of ending the edit, so the focus stays in the
    // editor.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("two"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->hasFocus()) << "Tab moves on";
}

TEST(QVDateTextField, ArrowAndPageKeysStepTheBoundDate)
{
    // Each key starts from noon and keeps the time of day. A month forward lands on the 29th,
    // because the day is cut to the last day of the shorter leap-year month, while a year forward
    // keeps the day.
    const QDateTime jan31(QDate(2024, 1, 31), QTime(12, 0));
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDateTime expected;
    } const cases[] = {
        {"up: one day", Qt::Key_Up, Qt::NoModifier, QDateTime(QDate(2024, 2, 1), QTime(12, 0))},
        {"down: one day back", Qt::Key_Down, Qt::NoModifier, QDateTime(QDate(2024, 1, 30), QTime(12, 0))},
        {"page up: one month, to the month's end", Qt::Key_PageUp, Qt::NoModifier,
         QDateTime(QDate(2024, 2, 29), QTime(12, 0))},
        {"page down: one month back", Qt::Key_PageDown, Qt::NoModifier, QDateTime(QDate(2023, 12, 31), QTime(12, 0))},
        {"ctrl up: one year", Qt::Key_Up, Qt::ControlModifier, QDateTime(QDate(2025, 1, 31), QTime(12, 0))},
        {"ctrl down: one year back", Qt::Key_Down, Qt::ControlModifier, QDateTime(QDate(2023, 1, 31), QTime(12, 0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model and field for each case keep the steps from adding up.
        BindingTestModel model;
        model.setDate(jan31);
        QVDateTextField field;
        QVBinding::Options options;
        // Bound through the short-date transformer, the field's text is checked to change along
        // with the model's date.
        options.valueTransformerName = QStringLiteral("QVShortDateTransformer");
        QVBinding::bind(&field, QStringLiteral("value"), &model, QStringLiteral("date"), options);
        const QString before = field.text();
        QTest::keyClick(&field, c.key, c.modifiers);
        EXPECT_EQ(model.date().toDateTime(), c.expected);
        EXPECT_NE(field.text(), before) << "the field shows the new date";
    }

    BindingTestModel empty;
    QVDateTextField field;
    QVBinding::bind(&field, QStringLiteral("value"), &empty, QStringLiteral("date"));
    // The time is taken before the key, so a date set from the current clock cannot be earlier
    // than it.
    const QDateTime start = QDateTime::currentDateTime();
    QTest::keyClick(&field, Qt::Key_Down);
    EXPECT_GE(empty.date().toDateTime(), start) << "an empty field gets the current date and time";
}

TEST(QVDateTextField, EscapeTogglesThePopoverAndTodayClosesIt)
{
    BindingTestModel model;
    model.setDate(QDateTime(QDate(2020, 5, 5), QTime(0, 0)));
    QWidget window;
    auto *field = new QVDateTextField(&window);
    QVBinding::bind(field, QStringLiteral("value"), &model, QStringLiteral("date"));
    QFrame popover(nullptr, Qt::Popup);
    popover.resize(120, 80);
    field->setPopover(&popover);
    window.show();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(popover.isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(popover.isVisible());
    // cancelOperation opens the popover as the first Escape did, and choosing today both sets the
    // model to the current date and closes it.
    field->cancelOperation();
    ASSERT_TRUE(popover.isVisible());
    field->doSetToday();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(model.date().toDateTime().date(), QDate::currentDate());
}

// The calendar is asked for: a click into the field, F4 or Alt+Down open it, Alt+Up and F4 close it; the focus
// brought in by Tab leaves it closed (it covered the next fields at every Tab through the window).
TEST(QVDateTextField, TheCalendarOpensOnAClickF4OrAltDownAndNotOnTab)
{
    BindingTestModel model;
    model.setDate(QDateTime(QDate(2020, 5, 5), QTime(0, 0)));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *field = new QVDateTextField;
    layout->addWidget(before);
    layout->addWidget(field);
    QVBinding::bind(field, QStringLiteral("value"), &model, QStringLiteral("date"));
    QFrame popover(nullptr, Qt::ToolTip);
    popover.resize(120, 80);
    field->setPopover(&popover);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // The focus arrives by Tab from the line edit before the field, the case in which the popover
    // must stay closed.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_FALSE(popover.isVisible()) << "Tab";
    struct Step {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool shown;
    } const steps[] = {
        {"F4 opens", Qt::Key_F4, Qt::NoModifier, true},
        {"F4 closes", Qt::Key_F4, Qt::NoModifier, false},
        {"Alt+Down opens", Qt::Key_Down, Qt::AltModifier, true},
        {"Alt+Down keeps it", Qt::Key_Down, Qt::AltModifier, true},
        {"Alt+Up closes", Qt::Key_Up, Qt::AltModifier, false},
    };
    // The steps run in order on one field, each starting from the state the last one left: F4
    // toggles, Alt+Down only opens and Alt+Up only closes.
    for (const Step &step : steps) {
        QTest::keyClick(field, step.key, step.modifiers);
        EXPECT_EQ(popover.isVisible(), step.shown) << step.name;
    }
    // Neither F4 nor the Alt arrows move the date, unlike the plain arrow keys.
    EXPECT_EQ(model.date().toDateTime(), QDateTime(QDate(2020, 5, 5), QTime(0, 0))) << "no key stepped the date";
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    EXPECT_TRUE(popover.isVisible()) << "a click";
}

// A text that reads as no date (a stray letter typed over the selected date) keeps the date, is refused with a
// message and gives way to the date again; an emptied field clears it, and a day alone is that day of this month.
TEST(QVDateTextField, AnUnreadableTextKeepsTheDateAndAnEmptiedFieldClearsIt)
{
    // Each case replaces the whole shown date with the typed text and commits it with Return; the
    // expected value is the date the model holds afterwards, whether unchanged or cleared.
    const QDateTime date(QDate(2024, 3, 5), QTime(0, 0));
    // A day number alone takes its year and month from today, so "7" becomes the 7th of the
    // current month at the start of the day.
    const QDate today = QDate::currentDate();
    struct Case {
        const char *name;
        QString typed;
        QVariant expected;
    } const cases[] = {
        {"a letter", QStringLiteral("d"), date},
        {"words", QStringLiteral("next week"), date},
        {"emptied", QString(), QVariant()},
        {"a day alone", QStringLiteral("7"), QDate(today.year(), today.month(), 7).startOfDay()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BindingTestModel model;
        model.setDate(date);
        QVDateTextField field;
        QVBinding::Options options;
        options.valueTransformerName = QStringLiteral("QVShortDateTransformer");
        QVBinding::bind(&field, QStringLiteral("value"), &model, QStringLiteral("date"), options);
        const QString shown = field.text();
        // Selecting all makes the typing replace the date; the emptied case clears the selection
        // with Delete instead.
        field.selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(&field, Qt::Key_Delete);
        else
            QTest::keyClicks(&field, c.typed);
        QTest::keyClick(&field, Qt::Key_Return);
        // For the emptied case the expected QVariant is null, and its toDateTime is an invalid
        // QDateTime, so the model's date must be cleared.
        EXPECT_EQ(model.date().toDateTime(), c.expected.toDateTime());
        // The refused cases are the ones whose expected value is the original date.
        if (c.expected == QVariant(date)) {
            // Return keeps the refused text, selected for mending, and the field says why; ending the edit shows
            // the date again.
            EXPECT_EQ(field.selectedText(), c.typed);
            EXPECT_EQ(field.refusal(), QStringLiteral("'%1' is no date.").arg(c.typed));
            field.canonicalRedisplay();
            EXPECT_EQ(field.text(), shown);
            EXPECT_EQ(model.date().toDateTime(), date);
        }
    }
}

// The field picks its colour from the dimmed flag and its parent row's backgroundStyle property.
// Undimmed, it uses the active Text colour; dimmed, it uses the disabled WindowText colour; with
// backgroundStyle 1 on the row, it turns white.
TEST(QVOptionalDimmedTextField, ColoursByDimmingAndRowSelection)
{
    QWidget row;
    auto *field = new QVOptionalDimmedTextField(&row);
    const QColor text = field->palette().color(QPalette::Active, QPalette::Text);
    EXPECT_EQ(field->textColor(), text);
    field->setDimmed(true);
    EXPECT_EQ(field->textColor(), field->palette().color(QPalette::Disabled, QPalette::WindowText));
    // The row is the field's parent, and changing the row's property changes the colour without
    // touching the field.
    row.setProperty("backgroundStyle", 1);
    EXPECT_EQ(field->textColor(), QColor(Qt::white)) << "white on a selected row";
    row.setProperty("backgroundStyle", 0);
    EXPECT_NE(field->textColor(), QColor(Qt::white));
}

} // namespace
