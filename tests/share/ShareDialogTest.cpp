/*
 * Drives a ShareDialog the way a user would, typing into its note field and clicking or tabbing
 * with Qt Test, then checks the dialog's result, its note() and where focus ends up. Each test
 * builds its own dialog from a list of paths and links and shows it before sending input.
 */
#include "share/ShareDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(ShareDialog, PostAcceptsWithTheTypedNoteAndCancelRejects)
{
    struct Case {
        const char *name;
        bool post;
        int result;
    };
    // Both cases expect the typed note, so note() keeps the text after Cancel as well as after
    // Post.
    for (const Case &c : {Case{"post", true, QDialog::Accepted}, Case{"cancel", false, QDialog::Rejected}}) {
        ShareDialog dialog({QStringLiteral("/tmp/bill.pdf"), QStringLiteral("https://example.org/a")});
        dialog.show();
        QTest::keyClicks(dialog.findChild<QPlainTextEdit *>(), QStringLiteral("Lunch"));
        QAbstractButton *button =
            c.post ? dialog.postButton() : dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.result) << c.name;
        EXPECT_EQ(dialog.note(), QStringLiteral("Lunch")) << c.name;
    }
}

TEST(ShareDialog, PostNeedsNoNote)
{
    // With an empty list and no typing, Post is still enabled and accepts, and note() gives a null
    // QString.
    ShareDialog dialog({});
    dialog.show();
    EXPECT_TRUE(dialog.postButton()->isEnabled());
    QTest::mouseClick(dialog.postButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.note(), QString());
}

TEST(ShareDialog, TabLeavesTheNoteForTheButtons)
{
    ShareDialog dialog({QStringLiteral("/tmp/bill.pdf")});
    dialog.show();
    // The window has to be active before focusWidget() reports the note field; without this the
    // focus assertion below could see no widget at all.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *note = dialog.findChild<QPlainTextEdit *>();
    ASSERT_EQ(QApplication::focusWidget(), note);
    QTest::keyClicks(note, QStringLiteral("Lunch"));
    // A plain QPlainTextEdit would insert a tab character here; the expectations require the
    // dialog to make Tab move focus out of the note and leave the text as "Lunch".
    QTest::keyClick(note, Qt::Key_Tab);
    EXPECT_EQ(dialog.note(), QStringLiteral("Lunch"));
    EXPECT_NE(QApplication::focusWidget(), note);
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(QApplication::focusWidget()));
}
