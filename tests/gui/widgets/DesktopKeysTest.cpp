// The desktop's keys in every window: Undo and Redo typed in a field that has nothing of its own to take back reach
// the window's Undo and Redo (and the action chain passes such a field by), and Shift+F10 opens the context menu of
// the widget with the focus as the Menu key does.

#include "gui/widgets/DesktopKeys.h"
#include "gui/widgets/QVActionRouter.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with a field, a text view, and Undo and Redo of its own on their standard keys, counted.
struct UndoWindow {
    QWidget window;
    QLineEdit *field = new QLineEdit;
    QPlainTextEdit *notes = new QPlainTextEdit;
    int undos = 0;
    int redos = 0;
    UndoWindow()
    {
        DesktopKeys::install();
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(notes);
        for (const auto &[key, count] :
             {std::pair{QKeySequence::Undo, &undos}, std::pair{QKeySequence::Redo, &redos}}) {
            auto *action = new QAction(&window);
            action->setShortcuts(key);
            window.addAction(action);
            QObject::connect(action, &QAction::triggered, &window, [counter = count] { ++*counter; });
        }
        window.show();
        window.activateWindow();
    }
};

TEST(DesktopKeys, UndoAndRedoInAFieldWithNothingOfItsOwnReachTheWindow)
{
    UndoWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    for (QWidget *editor : {static_cast<QWidget *>(w.field), static_cast<QWidget *>(w.notes)}) {
        SCOPED_TRACE(editor->metaObject()->className());
        w.undos = w.redos = 0;
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("ab"));
        EXPECT_EQ(QVActionRouter::targetForAction(QStringLiteral("undo"), &w.window), editor);
        // The typing is the field's own to take back, and then to bring back.
        QTest::keySequence(editor, QKeySequence::Undo);
        EXPECT_EQ(w.undos, 0);
        const auto text = [editor] {
            return editor->property(qobject_cast<QLineEdit *>(editor) ? "text" : "plainText").toString();
        };
        EXPECT_EQ(text(), QString());
        QTest::keySequence(editor, QKeySequence::Redo);
        EXPECT_EQ(text(), QStringLiteral("ab"));
        EXPECT_EQ(w.redos, 0);
        // With nothing left of its own, the keys and the chain go on to the window.
        QTest::keySequence(editor, QKeySequence::Redo);
        EXPECT_EQ(w.redos, 1);
        QTest::keySequence(editor, QKeySequence::Undo);
        QTest::keySequence(editor, QKeySequence::Undo);
        EXPECT_EQ(w.undos, 1);
        EXPECT_NE(QVActionRouter::targetForAction(QStringLiteral("undo"), &w.window), editor);
    }
    // A text the program put there (a field showing the library's value) has no step of the field's own.
    w.field->setFocus();
    w.field->setText(QStringLiteral("05.03.24"));
    w.undos = 0;
    QTest::keySequence(w.field, QKeySequence::Undo);
    EXPECT_EQ(w.undos, 1);
}

// Records the context menus asked of it.
class MenuRecorder : public QWidget {
public:
    MenuRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QList<QContextMenuEvent::Reason> reasons;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override { reasons.append(event->reason()); }
};

TEST(DesktopKeys, ShiftF10OpensTheFocusedWidgetsContextMenuAsTheMenuKeyDoes)
{
    DesktopKeys::install();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new MenuRecorder;
    auto *focused = new MenuRecorder;
    layout->addWidget(other);
    layout->addWidget(focused);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(focused->reasons, QList<QContextMenuEvent::Reason>{QContextMenuEvent::Keyboard});
    EXPECT_TRUE(other->reasons.isEmpty());
    QTest::keyClick(focused, Qt::Key_F10);
    EXPECT_EQ(focused->reasons.size(), 1) << "F10 alone is the menu bar's";
}

} // namespace
