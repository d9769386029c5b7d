// Long undo groups: a whole import (three child saves) undoes and redoes in one step, a hand edit
// after it undoes alone, Undo is not offered while the import runs, and every Undo and Redo posts.

#include "StoreStackTestModel.h"

#include "model/ManagedObjectContextKit.h"
#include "model/QVCoreData.h"
#include "model/QVUndoManager.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
void importThree(QVManagedObjectContext *moc)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        auto child = qv::privateMOC(*moc);
        for (int i = 0; i < 3; ++i) {
            child->insertObject(QStringLiteral("Item"))
                ->setValue(QStringLiteral("title"), QStringLiteral("doc %1").arg(i));
            child->saveToParent();
        }
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30000));
    worker.join();
    // The saves reach the main context in posted calls, before anything posted after them (the import service's
    // end of the long group is): taken in here before the test ends the group by hand.
    QCoreApplication::sendPostedEvents();
}
} // namespace

TEST(QVUndoManager, AnImportUndoesAndRedoesInOneStepAndAHandEditAlone)
{
    QVCoreData::setApplicationModel(stacktest::model());
    QTemporaryDir dir;
    QVCoreData stack(QVariant(dir.filePath(QStringLiteral("Database.sqlite"))));
    auto *moc = stack.moc();
    ASSERT_TRUE(moc);
    auto *undo = stack.undoManager();
    int posted = 0;
    const auto token = QVNotificationCenter::defaultCenter().addObserver(
        &posted, NOTIFICATION_didUndoChangeNotification, [&posted](const QVNotification &) { ++posted; });

    undo->beginLongGroup();
    importThree(moc);
    EXPECT_TRUE(undo->groupActive());
    EXPECT_FALSE(undo->canUndo()); // not while the import runs
    undo->endLongGroup();
    ASSERT_TRUE(testsupport::waitUntil([&] { return undo->canUndo(); }));
    EXPECT_EQ(qv::count(*moc, QStringLiteral("Item")), 3);

    auto *edited = qv::fetchAll(*moc, QStringLiteral("Item"))->first();
    edited->setValue(QStringLiteral("archived"), true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !moc->hasChanges() && undo->canUndo(); }));

    undo->undo(); // the hand edit alone
    EXPECT_FALSE(edited->value(QStringLiteral("archived")).isValid());
    EXPECT_EQ(qv::count(*moc, QStringLiteral("Item")), 3);
    undo->undo(); // the whole import
    EXPECT_EQ(qv::count(*moc, QStringLiteral("Item")), 0);
    EXPECT_FALSE(undo->undoInsideLongGroup());
    undo->redo(); // the whole import back
    EXPECT_EQ(qv::count(*moc, QStringLiteral("Item")), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !moc->hasChanges(); }));
    EXPECT_EQ(posted, 3);

    undo->removeAllActions();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    EXPECT_FALSE(undo->groupActive());
    QVNotificationCenter::defaultCenter().removeObserver(token);
    stack.close();
}

TEST(QVUndoManager, OpeningAndClosingTwiceDoesNothingMore)
{
    QVUndoManager undo;
    undo.endLongGroup();
    EXPECT_EQ(undo.undoCount(), 0);
    undo.beginLongGroup();
    undo.beginLongGroup();
    EXPECT_EQ(undo.undoCount(), 1);
    undo.removeAllActions();
    undo.endLongGroup(); // cleared with the stack: no "end" marker
    EXPECT_EQ(undo.undoCount(), 0);
    EXPECT_FALSE(undo.groupActive());
}
