// The "Safe Database" road: child contexts on many threads save through the main context, each
// caller returns only once its rows are in the store (seen through a second connection), a whole
// import undoes in one step, and a writer killed mid-import leaves a sound store.

#include "StoreTestModel.h"

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "tests/support/FullDiskVfs.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {
// A second, plain connection: what another process would see.
qint64 countRows(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // A reader of its own finds the store locked now and then while the store's checkpoints run; it waits as
        // the store's own readers do, or a locked store counted as a save not in it.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return n;
}

QString integrity(const QString &path)
{
    return QString::fromUtf8(
               testsupport::runCommand(QStringLiteral("sqlite3"), {path, QStringLiteral("pragma integrity_check")}))
        .trimmed();
}

// Runs `work` on a thread of its own while the main loop serves the road, then takes in what the worker handed to the
// main context before it ended.
void saveToParentOnWorker(const std::function<void()> &work)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 60000));
    worker.join();
    QCoreApplication::sendPostedEvents();
}

class SaveToParentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.filePath(QStringLiteral("Database.sqlite"));
        QVError error;
        m_store = QVPersistentStoreCoordinator::open(m_path, storetest::model(), &error);
        ASSERT_TRUE(m_store) << error.toString().toStdString();
        m_moc = std::make_unique<QVManagedObjectContext>(m_store);
    }
    void TearDown() override
    {
        m_moc.reset();
        m_store->close();
        EXPECT_EQ(integrity(m_path), QStringLiteral("ok"));
    }
    void onWorker(const std::function<void()> &work) { saveToParentOnWorker(work); }
    // Runs `threads` threads at once, each with a child of `parentOf(thread)`, while the main loop serves
    // the road.
    static void onThreads(int threads, const std::function<QVManagedObjectContext *(int)> &parentOf,
                          const std::function<void(int, QVManagedObjectContext &)> &work)
    {
        std::atomic<int> finished = 0;
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                QVManagedObjectContext child(parentOf(t));
                work(t, child);
                ++finished;
            });
        EXPECT_TRUE(testsupport::waitUntil([&] { return finished == threads; }, 120000));
        for (auto &thread : running)
            thread.join();
        QCoreApplication::sendPostedEvents();
    }
    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<QVPersistentStoreCoordinator> m_store;
    std::unique_ptr<QVManagedObjectContext> m_moc;
};

// The store on a disk that fills on request.
class SaveToParentFullDiskTest : public SaveToParentTest {
protected:
    void SetUp() override
    {
        testsupport::FullDiskVfs::install();
        SaveToParentTest::SetUp();
    }
    void TearDown() override
    {
        testsupport::FullDiskVfs::setFull(false);
        SaveToParentTest::TearDown();
    }
};
} // namespace

TEST_F(SaveToParentTest, EightThreadsOfFiftySavesAllLandBeforeTheirCallersReturn)
{
    constexpr int kThreads = 8;
    constexpr int kSaves = 50;
    std::atomic<int> notYetInStore = 0;
    onThreads(
        kThreads, [&](int) { return m_moc.get(); },
        [&](int t, QVManagedObjectContext &child) {
            QVManagedObject *sender = child.insertObject(QStringLiteral("Sender"));
            sender->setValue(QStringLiteral("title"), QStringLiteral("sender %1").arg(t));
            for (int i = 0; i < kSaves; ++i) {
                const QString title = QStringLiteral("t%1-%2").arg(t).arg(i);
                auto *doc = child.insertObject(QStringLiteral("Document"));
                doc->setValue(QStringLiteral("title"), title);
                doc->setToOne(QStringLiteral("sender"), sender);
                child.saveToParent();
                if (countRows(m_path, QStringLiteral("select count(*) from \"Document\" where title = '%1' and "
                                                     "sender is not null")
                                          .arg(title)) != 1)
                    ++notYetInStore;
            }
        });
    EXPECT_EQ(notYetInStore, 0);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), kThreads * kSaves);
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), kThreads * kSaves);
    auto senders = m_moc->fetch(QVFetchRequest(QStringLiteral("Sender")));
    ASSERT_TRUE(senders);
    for (auto *s : *senders)
        EXPECT_EQ(s->toMany(QStringLiteral("documents")).size(), kSaves);
}

TEST_F(SaveToParentTest, ChildrenOfTwoLibrariesSavingAtOnceLandEachInItsOwn)
{
    // Saves that meet on one hop to the main thread belong to different parents: each parent is saved.
    const QString otherPath = m_dir.filePath(QStringLiteral("Other.sqlite"));
    QVError error;
    auto otherStore = QVPersistentStoreCoordinator::open(otherPath, storetest::model(), &error);
    ASSERT_TRUE(otherStore) << error.toString().toStdString();
    QVManagedObjectContext other(otherStore);
    constexpr int kThreads = 8;
    constexpr int kSaves = 20;
    std::atomic<int> notYetInStore = 0;
    onThreads(
        kThreads, [&](int t) { return t % 2 == 0 ? m_moc.get() : &other; },
        [&](int t, QVManagedObjectContext &child) {
            for (int i = 0; i < kSaves; ++i) {
                const QString title = QStringLiteral("t%1-%2").arg(t).arg(i);
                child.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), title);
                if (!child.saveToParent() ||
                    countRows(t % 2 == 0 ? m_path : otherPath,
                              QStringLiteral("select count(*) from \"Document\" where title = '%1'").arg(title)) != 1)
                    ++notYetInStore;
            }
        });
    EXPECT_EQ(notYetInStore, 0);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), kThreads / 2 * kSaves);
    EXPECT_EQ(countRows(otherPath, QStringLiteral("select count(*) from \"Document\"")), kThreads / 2 * kSaves);
    otherStore->close();
}

TEST_F(SaveToParentTest, AWholeImportUndoesInOneStepAndCanBeImportedAgain)
{
    QVBaseUndoManager undo;
    m_moc->setUndoManager(&undo);
    auto importThree = [&] {
        undo.beginUndoGrouping();
        onWorker([&] {
            QVManagedObjectContext child(m_moc.get());
            for (int i = 0; i < 3; ++i) {
                auto *doc = child.insertObject(QStringLiteral("Document"));
                doc->setValue(QStringLiteral("title"), QStringLiteral("doc %1").arg(i));
                child.saveToParent();
            }
        });
        undo.endUndoGrouping();
    };
    importThree();
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 3);
    ASSERT_TRUE(undo.canUndo());

    undo.undo();
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_moc->hasChanges(); }));
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 0);
    undo.redo();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_moc->hasChanges(); }));
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 3);
    undo.undo();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_moc->hasChanges(); }));
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 0);

    importThree(); // the same import again after its undo
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 3);
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), 3);
}

TEST_F(SaveToParentTest, ChildChangesReachTheMainContextsNotificationAndEdits)
{
    QList<QVObjectsDidChange> posted;
    QObject::connect(m_moc.get(), &QVManagedObjectContext::objectsDidChange,
                     [&posted](const QVObjectsDidChange &c) { posted.append(c); });
    auto *doc = m_moc->insertObject(QStringLiteral("Document"));
    doc->setValue(QStringLiteral("title"), QStringLiteral("old"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_moc->hasChanges(); }));
    posted.clear();
    const QVManagedObjectID id = doc->objectID();
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        auto *mine = child.existingObject(id);
        ASSERT_TRUE(mine);
        mine->setValue(QStringLiteral("title"), QStringLiteral("new"));
        auto *tag = child.insertObject(QStringLiteral("Tag"));
        mine->addToMany(QStringLiteral("tags"), tag);
        child.saveToParent();
    });
    EXPECT_EQ(doc->value(QStringLiteral("title")).toString(), QStringLiteral("new"));
    EXPECT_EQ(doc->toMany(QStringLiteral("tags")).size(), 1);
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_TRUE(posted[0].changedKeys.value(doc).contains(QStringLiteral("title")));
    EXPECT_EQ(posted[0].inserted.size(), 1);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Z_Document_tags\"")), 1);
}

// Polls a second connection until the count is there (a save handed in without waiting is written by the pool).
bool rowsBecome(const QString &path, const QString &sql, qint64 expected)
{
    for (int i = 0; i < 500; ++i) {
        if (countRows(path, sql) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(SaveToParentTest, ASaveNotWaitedForLandsOnceWhateverTheNextSaveDoes)
{
    const QString all = QStringLiteral("select count(*) from \"Document\"");
    const QString last = QStringLiteral("select count(*) from \"Document\" where title = 'last'");
    struct Case {
        const char *name;
        bool writtenFirst; // the pool writes the first save before the next one comes
        bool deleteAfter;  // the next save deletes the document instead of renaming it
        bool nextSave;     // there is a next save at all
    };
    const Case cases[] = {
        {"taken along by the next save", false, false, true},  {"written, then changed", true, false, true},
        {"deleted before it was written", false, true, true},  {"deleted after it was written", true, true, true},
        {"written with no save after it", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_moc->setSavesAtEndOfTurn(false);
        onWorker([&] {
            QVManagedObjectContext child(m_moc.get());
            auto *doc = child.insertObject(QStringLiteral("Document"));
            doc->setValue(QStringLiteral("title"), QStringLiteral("first"));
            child.saveToParentWithoutWaiting();
            EXPECT_FALSE(child.hasChanges());
            if (c.writtenFirst) {
                EXPECT_TRUE(rowsBecome(m_path,
                                       QStringLiteral("select count(*) from \"Document\" where title = "
                                                      "'first'"),
                                       1));
            }
            if (!c.nextSave)
                return;
            if (c.deleteAfter)
                child.deleteObject(doc);
            else
                doc->setValue(QStringLiteral("title"), QStringLiteral("last"));
            EXPECT_TRUE(child.saveToParent());
            EXPECT_EQ(countRows(m_path, all), c.deleteAfter ? 0 : 1);
        });
        const qint64 expected = c.deleteAfter ? 0 : 1;
        EXPECT_EQ(countRows(m_path, all), expected);
        if (c.nextSave && !c.deleteAfter) {
            EXPECT_EQ(countRows(m_path, last), 1);
        }
        // The main context holds what the store holds, and has nothing of its own to save.
        EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), expected);
        EXPECT_FALSE(m_moc->hasChanges());
        auto docs = m_moc->fetch(QVFetchRequest(QStringLiteral("Document")));
        ASSERT_TRUE(docs);
        for (auto *d : *docs)
            m_moc->deleteObject(d);
        ASSERT_TRUE(m_moc->save());
    }
}

TEST_F(SaveToParentTest, EightThreadsMarkingAndFinishingDocumentsLoseAndDoubleNone)
{
    // An import's pattern: a document saved without waiting as soon as it is made, its values saved at the end;
    // some lanes are slow enough that the first save is written on its own.
    constexpr int kThreads = 8;
    constexpr int kDocuments = 25;
    onThreads(
        kThreads, [&](int) { return m_moc.get(); },
        [&](int t, QVManagedObjectContext &child) {
            for (int i = 0; i < kDocuments; ++i) {
                auto *doc = child.insertObject(QStringLiteral("Document"));
                doc->setValue(QStringLiteral("title"), QStringLiteral("busy"));
                child.saveToParentWithoutWaiting();
                if ((t + i) % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                doc->setValue(QStringLiteral("title"), QStringLiteral("t%1-%2").arg(t).arg(i));
                EXPECT_TRUE(child.saveToParent());
            }
        });
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), kThreads * kDocuments);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(distinct title) from \"Document\" where title != 'busy'")),
              kThreads * kDocuments);
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), kThreads * kDocuments);
}

TEST_F(SaveToParentTest, AChildWithoutChangesStillSavesTheMainContext)
{
    m_moc->setSavesAtEndOfTurn(false);
    m_moc->insertObject(QStringLiteral("Tag"))->setValue(QStringLiteral("title"), QStringLiteral("edited by hand"));
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        child.saveToParent();
    });
    EXPECT_FALSE(m_moc->hasChanges());
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Tag\"")), 1);
}

TEST_F(SaveToParentTest, AChildsSaveDoesNotWaitForTheMainThreadWhichTakesItInAsTheStoreHoldsIt)
{
    // The main loop does not run while the child saves. Taken in afterwards, the child's value wins over an edit
    // of the same key not yet saved here (as if made after it), an edit of another key stays, and a key this
    // context saved after the child wrote it keeps the value saved last, in memory as in the store.
    struct Case {
        const char *name;
        bool editTitle;
        bool editStatus;
        bool savedBeforeTakingIn;
        const char *title;
        int status;
    };
    const Case cases[] = {
        {"nothing edited here", false, false, false, "child", 0},
        {"another key edited, not saved", false, true, false, "child", 7},
        {"the same key edited, not saved", true, false, false, "child", 0},
        {"the same key saved after the child's", true, false, true, "mine", 0},
    };
    m_moc->setSavesAtEndOfTurn(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *doc = m_moc->insertObject(QStringLiteral("Document"));
        doc->setValue(QStringLiteral("title"), QStringLiteral("old"));
        doc->setValue(QStringLiteral("statusCode"), 0);
        ASSERT_TRUE(m_moc->save());
        const QVManagedObjectID id = doc->objectID();
        if (c.editTitle)
            doc->setValue(QStringLiteral("title"), QStringLiteral("mine"));
        if (c.editStatus)
            doc->setValue(QStringLiteral("statusCode"), 7);
        bool stored = false;
        std::thread worker([&] {
            QVManagedObjectContext child(m_moc.get());
            child.existingObject(id)->setValue(QStringLiteral("title"), QStringLiteral("child"));
            stored = child.saveToParent();
        });
        worker.join();
        EXPECT_TRUE(stored);
        const QString inStore =
            QStringLiteral(
                "select count(*) from \"Document\" where \"Z_PK\" = %1 and title = '%2' and \"statusCode\" = %3")
                .arg(id.pk());
        EXPECT_EQ(countRows(m_path, inStore.arg(QStringLiteral("child")).arg(0)), 1);
        if (c.savedBeforeTakingIn) {
            ASSERT_TRUE(m_moc->save());
        }
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(m_moc->save());
        EXPECT_EQ(doc->value(QStringLiteral("title")).toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(doc->value(QStringLiteral("statusCode")).toInt(), c.status);
        EXPECT_EQ(countRows(m_path, inStore.arg(QString::fromLatin1(c.title)).arg(c.status)), 1);
    }
}

TEST_F(SaveToParentTest, UndoTakesBackAChildsEditAndDeletionOfDocumentsThisContextNeverRead)
{
    QVManagedObjectID editedID;
    QVManagedObjectID deletedID;
    {
        // Made through another context: the main context has not read them when the child's save comes.
        QVManagedObjectContext other(m_store);
        other.setSavesAtEndOfTurn(false);
        auto *edited = other.insertObject(QStringLiteral("Document"));
        edited->setValue(QStringLiteral("title"), QStringLiteral("before"));
        edited->setValue(QStringLiteral("statusCode"), 3);
        auto *deleted = other.insertObject(QStringLiteral("Document"));
        deleted->setValue(QStringLiteral("title"), QStringLiteral("deleted"));
        deleted->setValue(QStringLiteral("statusCode"), 4);
        ASSERT_TRUE(other.save());
        editedID = edited->objectID();
        deletedID = deleted->objectID();
    }
    QVBaseUndoManager undo;
    m_moc->setUndoManager(&undo);
    undo.beginUndoGrouping();
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        child.existingObject(editedID)->setValue(QStringLiteral("title"), QStringLiteral("after"));
        child.deleteObject(child.existingObject(deletedID));
        EXPECT_TRUE(child.saveToParent());
    });
    undo.endUndoGrouping();
    EXPECT_EQ(m_moc->existingObject(editedID)->value(QStringLiteral("title")).toString(), QStringLiteral("after"));
    EXPECT_EQ(m_moc->existingObject(deletedID), nullptr);
    const QString row = QStringLiteral("select count(*) from \"Document\" where title = '%1' and \"statusCode\" = %2");

    undo.undo();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_moc->hasChanges(); }));
    EXPECT_EQ(countRows(m_path, row.arg(QStringLiteral("before")).arg(3)), 1);
    EXPECT_EQ(countRows(m_path, row.arg(QStringLiteral("deleted")).arg(4)), 1);
    undo.redo();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_moc->hasChanges(); }));
    EXPECT_EQ(countRows(m_path, row.arg(QStringLiteral("after")).arg(3)), 1);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 1);
}

TEST_F(SaveToParentFullDiskTest, AChildsSaveOnAFullDiskStaysInTheMainContextUntilThereIsRoom)
{
    testsupport::FullDiskVfs::setFull(true);
    bool stored = true;
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        child.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), QStringLiteral("while full"));
        stored = child.saveToParent();
        EXPECT_FALSE(child.hasChanges());
    });
    EXPECT_FALSE(stored);
    EXPECT_TRUE(m_moc->hasChanges());
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 0);
    testsupport::FullDiskVfs::setFull(false);
    ASSERT_TRUE(m_moc->save());
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\" where title = 'while full'")), 1);
}

TEST_F(SaveToParentFullDiskTest, ASaveNotWaitedForThatFailedGoesWithTheNextAndStaysUntilThereIsRoom)
{
    testsupport::FullDiskVfs::setFull(true);
    bool stored = true;
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        auto *doc = child.insertObject(QStringLiteral("Document"));
        doc->setValue(QStringLiteral("title"), QStringLiteral("first"));
        child.saveToParentWithoutWaiting();
        // Long enough for the pool's write to be tried and fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        doc->setValue(QStringLiteral("title"), QStringLiteral("last"));
        stored = child.saveToParent();
    });
    EXPECT_FALSE(stored);
    EXPECT_TRUE(m_moc->hasChanges());
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 0);
    testsupport::FullDiskVfs::setFull(false);
    ASSERT_TRUE(m_moc->save());
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 1);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\" where title = 'last'")), 1);
}

TEST_F(SaveToParentTest, AChildSavedAfterItsLibraryClosedFailsAndTouchesNothing)
{
    // The child is made while the library is open, then the library closes while the work still runs.
    std::unique_ptr<QVManagedObjectContext> child;
    onWorker([&] { child = std::make_unique<QVManagedObjectContext>(m_moc.get()); });
    m_moc.reset();
    m_store->close();
    bool stored = true;
    QVError readError;
    onWorker([&] {
        child->insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), QStringLiteral("late"));
        stored = child->saveToParent();
        // Reads answer a clean error, not a crash.
        EXPECT_FALSE(child->count(QVFetchRequest(QStringLiteral("Document")), &readError));
        QVError saveError;
        EXPECT_FALSE(child->save(&saveError));
        EXPECT_TRUE(saveError.isValid());
        child.reset();
    });
    EXPECT_FALSE(stored);
    EXPECT_TRUE(readError.isValid());
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), 0);
}

TEST_F(SaveToParentTest, UndoTakesBackAnEditOfTheSameTurnBeforeTheImportBeforeIt)
{
    QVBaseUndoManager undo;
    m_moc->setUndoManager(&undo);
    undo.beginUndoGrouping();
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        child.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), QStringLiteral("imported"));
        child.saveToParent();
    });
    undo.endUndoGrouping();
    auto docs = m_moc->fetch(QVFetchRequest(QStringLiteral("Document")));
    ASSERT_EQ(docs->size(), 1);
    // An edit and Undo in one turn: the edit is the step taken back, the import stays.
    docs->first()->setValue(QStringLiteral("title"), QStringLiteral("edited"));
    undo.undo();
    EXPECT_EQ(docs->first()->value(QStringLiteral("title")).toString(), QStringLiteral("imported"));
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), 1);
    undo.undo();
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Document"))), 0);
}

TEST_F(SaveToParentTest, SavesPastTheCheckpointMarkReachTheMainFileWhileTheStoreIsOpen)
{
    // About five WAL frames a save (two overflow pages of content): well past the thousand frames after
    // which the WAL is copied into the main file, here by the store's own checkpoint thread.
    constexpr int kSaves = 400;
    for (int i = 0; i < kSaves; ++i) {
        auto *doc = m_moc->insertObject(QStringLiteral("Document"));
        doc->setValue(QStringLiteral("title"), QStringLiteral("doc %1").arg(i));
        doc->setValue(QStringLiteral("content"), QString(8000, QLatin1Char('x')));
        ASSERT_TRUE(m_moc->save());
    }
    // The main file alone, without its WAL, holds what the checkpoints copied.
    const QString copy = m_dir.filePath(QStringLiteral("MainFileOnly.sqlite"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QFile::remove(copy);
            return QFile::copy(m_path, copy) &&
                   countRows(copy, QStringLiteral("select count(*) from \"Document\"")) >= kSaves / 2;
        },
        60000));
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\"")), kSaves);
}

// A work context's change of a few values of many rows, read and written by the store without objects: the main
// context shows the new values of what it read and of what it did not, is told, and undoes the whole change; rows
// gone are skipped and keys not stored in the row are refused.
TEST_F(SaveToParentTest, RowsUpdatedInTheStoreReachTheMainContextAndUndoInOneStep)
{
    QList<QVManagedObjectID> ids;
    {
        QVManagedObjectContext other(m_store);
        other.setSavesAtEndOfTurn(false);
        for (int i = 1; i <= 4; ++i) {
            auto *document = other.insertObject(QStringLiteral("Document"));
            document->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal(i * 10)));
            document->setValue(QStringLiteral("statusCode"), i);
        }
        ASSERT_TRUE(other.save());
        const auto documents = other.fetch(QVFetchRequest(QStringLiteral("Document")));
        ASSERT_TRUE(documents);
        for (QVManagedObject *o : *documents)
            ids.append(o->objectID());
    }
    ASSERT_EQ(ids.size(), 4);
    std::sort(ids.begin(), ids.end(), [](const auto &a, const auto &b) { return a.pk() < b.pk(); });
    QVManagedObject *read = m_moc->existingObject(ids[0]);
    ASSERT_EQ(read->value(QStringLiteral("statusCode")).toLongLong(), 1);
    QVManagedObject *edited = m_moc->existingObject(ids[1]);
    m_moc->setSavesAtEndOfTurn(false);
    edited->setValue(QStringLiteral("statusCode"), 99);
    m_moc->processPendingChanges();
    m_moc->deleteObject(m_moc->existingObject(ids[3]));
    ASSERT_TRUE(m_moc->save());
    QList<QVObjectsDidChange> told;
    QObject::connect(m_moc.get(), &QVManagedObjectContext::didSave,
                     [&told](const QVObjectsDidChange &c) { told.append(c); });
    QVBaseUndoManager undo;
    m_moc->setUndoManager(&undo);
    undo.beginUndoGrouping();
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        QVError error;
        const auto twice = [](qint64, std::vector<QVariant> &values) {
            values[0] = QVariant::fromValue(values[0].value<QVDecimal>() * QVDecimal(2));
            values[1] = values[1].toLongLong() + 1;
        };
        EXPECT_FALSE(child.updateStoredRows(ids, {QStringLiteral("content")}, twice, &error)) << "stored apart";
        EXPECT_FALSE(child.updateStoredRows(ids, {QStringLiteral("sender")}, twice, &error)) << "a relationship";
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_TRUE(child.updateStoredRows(ids, {QStringLiteral("gross"), QStringLiteral("statusCode")}, twice, &error))
            << error.toString().toStdString();
    });
    undo.endUndoGrouping();
    const QString rows = QStringLiteral("select group_concat(gross || ':' || statusCode, ' ') from (select * from "
                                        "\"Document\" order by Z_PK)");
    auto stored = [&] {
        sqlite3 *db = nullptr;
        QString text;
        sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, rows.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return text;
    };
    EXPECT_EQ(read->value(QStringLiteral("gross")).value<QVDecimal>(), QVDecimal(20));
    EXPECT_EQ(read->value(QStringLiteral("statusCode")).toLongLong(), 2);
    EXPECT_EQ(edited->value(QStringLiteral("gross")).value<QVDecimal>(), QVDecimal(40));
    EXPECT_EQ(edited->value(QStringLiteral("statusCode")).toLongLong(), 100);
    EXPECT_EQ(m_moc->existingObject(ids[2])->value(QStringLiteral("gross")).value<QVDecimal>(), QVDecimal(60))
        << "a row the main context never read";
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].updated.size(), 3) << "the deleted row is skipped";
    EXPECT_EQ(told[0].changedKeys.value(read), (QSet<QString>{QStringLiteral("gross"), QStringLiteral("statusCode")}));
    ASSERT_TRUE(m_moc->save());
    EXPECT_EQ(stored(), QStringLiteral("20:2 40:100 60:4"));

    undo.undo();
    ASSERT_TRUE(m_moc->save());
    EXPECT_EQ(stored(), QStringLiteral("10:1 20:99 30:3"));
    EXPECT_EQ(read->value(QStringLiteral("gross")).value<QVDecimal>(), QVDecimal(10));
    undo.redo();
    ASSERT_TRUE(m_moc->save());
    EXPECT_EQ(stored(), QStringLiteral("20:2 40:100 60:4"));
}

// Rows beyond one read of the store are all updated, each once in the order of its key; a row left as read, or
// given an equal value, is neither written nor told.
TEST_F(SaveToParentTest, RowUpdatesReadEveryRowAndWriteOnlyWhatTheStoreWouldHoldOtherwise)
{
    constexpr int kRows = 1203;
    QList<QVManagedObjectID> ids;
    {
        QVManagedObjectContext other(m_store);
        other.setSavesAtEndOfTurn(false);
        for (int i = 0; i < kRows; ++i) {
            auto *document = other.insertObject(QStringLiteral("Document"));
            document->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromString(u"1.085")));
            document->setValue(QStringLiteral("statusCode"), i);
        }
        ASSERT_TRUE(other.save());
        const auto documents = other.fetch(QVFetchRequest(QStringLiteral("Document")));
        ASSERT_TRUE(documents);
        for (QVManagedObject *o : *documents)
            ids.append(o->objectID());
    }
    ASSERT_EQ(ids.size(), kRows);
    // Handed in from the last key to the first, and one key twice.
    std::sort(ids.begin(), ids.end(), [](const auto &a, const auto &b) { return a.pk() > b.pk(); });
    ids.append(ids.first());
    QList<QVObjectsDidChange> told;
    QObject::connect(m_moc.get(), &QVManagedObjectContext::didSave,
                     [&told](const QVObjectsDidChange &c) { told.append(c); });
    QList<qint64> seen;
    onWorker([&] {
        QVManagedObjectContext child(m_moc.get());
        QVError error;
        EXPECT_TRUE(child.updateStoredRows(
            ids, {QStringLiteral("gross"), QStringLiteral("statusCode")},
            [&seen](qint64 pk, std::vector<QVariant> &values) {
                seen.append(pk);
                const qint64 status = values[1].toLongLong();
                if (status % 3 == 1)
                    values[0] = QVariant::fromValue(QVDecimal::fromString(u"2.17"));
                else if (status % 3 == 2) // the same value, made anew
                    values[0] = QVariant::fromValue(QVDecimal::fromString(u"1.085"));
            },
            &error))
            << error.toString().toStdString();
    });
    ASSERT_EQ(seen.size(), kRows) << "each row once";
    EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].updated.size(), kRows / 3) << "only the rows whose value changes";
    for (QVManagedObject *o : std::as_const(told[0].updated)) {
        EXPECT_EQ(o->value(QStringLiteral("statusCode")).toLongLong() % 3, 1);
        EXPECT_EQ(told[0].changedKeys.value(o), QSet<QString>{QStringLiteral("gross")});
    }
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\" where gross = '2.17'")), kRows / 3);
    EXPECT_EQ(countRows(m_path, QStringLiteral("select count(*) from \"Document\" where gross = '1.085'")),
              kRows - kRows / 3);
}

// A row update of an indexed text keeps the text index: the new text is found, the old one no longer.
TEST(StoreRowUpdates, AnIndexedTextChangedByRowsIsFoundByItsNewText)
{
    QTemporaryDir dir;
    QVEntityDescription document(QStringLiteral("Document"));
    document.addAttribute(QStringLiteral("title"), QVAttributeType::String)
        .addAttribute(QStringLiteral("pages"), QVAttributeType::Integer32)
        .setSearchIndex({QStringLiteral("title")});
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Database.sqlite")),
                                                    QVManagedObjectModel::make({document}), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->waitForSearchIndex();
    QVManagedObjectContext main(store);
    main.setSavesAtEndOfTurn(false);
    QList<QVManagedObjectID> ids;
    for (const char *title : {"Rechnung Café", "Quittung"}) {
        auto *o = main.insertObject(QStringLiteral("Document"));
        o->setValue(QStringLiteral("title"), QString::fromUtf8(title));
        o->setValue(QStringLiteral("pages"), 1);
    }
    ASSERT_TRUE(main.save());
    const auto documents = main.fetch(QVFetchRequest(QStringLiteral("Document")));
    ASSERT_TRUE(documents);
    for (QVManagedObject *o : *documents)
        ids.append(o->objectID());
    std::atomic<bool> done = false;
    std::thread worker([&] {
        QVManagedObjectContext child(&main);
        EXPECT_TRUE(child.updateStoredRows(ids, {QStringLiteral("title"), QStringLiteral("pages")},
                                           [](qint64, std::vector<QVariant> &values) {
                                               if (values[0].toString().startsWith(QStringLiteral("Rechnung")))
                                                   values[0] = QStringLiteral("Gutschrift Cafe");
                                               values[1] = 2;
                                           }));
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 60000));
    worker.join();
    QCoreApplication::sendPostedEvents();
    auto found = [&](const QString &text) {
        return main
            .count(QVFetchRequest(QStringLiteral("Document"),
                                  QVPredicate::parse(QStringLiteral("title CONTAINS[cd] %@"), {text})))
            .value_or(-1);
    };
    EXPECT_EQ(found(QStringLiteral("gutschrift café")), 1);
    EXPECT_EQ(found(QStringLiteral("rechnung")), 0);
    EXPECT_EQ(found(QStringLiteral("quittung")), 1) << "a row whose indexed text stays";
    EXPECT_TRUE(store->isSearchIndexReady(store->model().entity(QStringLiteral("Document"))));
}

TEST(StoreKill, AWriterKilledMidImportLeavesASoundStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    QProcess writer;
    writer.start(QStringLiteral(STORE_KILL_HELPER), {path});
    ASSERT_TRUE(writer.waitForStarted());
    // Past the WAL's checkpoint mark a few times over, so the kill may land while a checkpoint copies pages.
    // Counted by what the writer reported: a row it committed may not be reported yet when it dies.
    QByteArray output;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            output += writer.readAllStandardOutput();
            return output.count('\n') >= 600;
        },
        60000));
    writer.kill(); // SIGKILL in the middle of its saves
    writer.waitForFinished();
    output += writer.readAllStandardOutput();
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    // Every save the writer reported done before it died is in the store.
    const QStringList reported = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(reported.size(), 600);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "select count(*) from \"Document\" where \"title\" = ?", -1, &stmt, nullptr);
        QStringList missing;
        for (const QString &title : reported) {
            const QByteArray utf8 = title.toUtf8();
            sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_int64(stmt, 0) != 1)
                missing.append(title);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(',')).toStdString();
    }
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext moc(store);
    const auto n = moc.count(QVFetchRequest(QStringLiteral("Document")));
    EXPECT_GE(n.value_or(0), 600);
    // Every saved document kept its tax value: saves are whole.
    EXPECT_EQ(moc.count(QVFetchRequest(QStringLiteral("TaxValue"))), n);
    store->close();
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

// The same with a text index and four lanes whose saves end in any key order: the rows of the documents whose texts
// waited to be indexed when the writer died are indexed by the next open, each once.
TEST(StoreKill, AWriterKilledWithTextRowsWaitingLeavesThemToTheNextOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    QProcess writer;
    writer.start(QStringLiteral(STORE_KILL_HELPER), {path, QStringLiteral("indexed")});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            output += writer.readAllStandardOutput();
            return output.count('\n') >= 500;
        },
        60000));
    writer.kill();
    writer.waitForFinished();
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    const auto shell = [&](const QString &sql) {
        return QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"), {path, sql})).trimmed();
    };
    EXPECT_EQ(shell(QStringLiteral("select count(*) > 0 from Z_METADATA where key like 'searchIndex%'")),
              QStringLiteral("1"))
        << "rows were waiting";
    auto list = storetest::entities();
    for (auto &entity : list)
        if (entity.name() == QStringLiteral("Document"))
            entity.setSearchIndex({QStringLiteral("title"), QStringLiteral("content")});
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, QVManagedObjectModel::make(list), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->waitForSearchIndex();
    store->close();
    EXPECT_EQ(
        shell(QStringLiteral("select (select count(*) from Z_SEARCH_Document) = (select count(*) from Document) "
                             "and (select count(*) from Z_SEARCH_Document_by_content) = (select count(*) from "
                             "Document) and (select count(*) from Z_METADATA where key like 'searchIndex%') = 0")),
        QStringLiteral("1"));
    for (const QString &table : {QStringLiteral("Z_SEARCH_Document"), QStringLiteral("Z_SEARCH_Document_by_content")})
        EXPECT_EQ(shell(QStringLiteral("insert into %1(%1) values ('integrity-check')").arg(table)), QString());
}

// A work context's saves make their index texts before the writer takes them: what they leave in the text index
// is what a save of the main context leaves. Each step is searched through the index, by words and by one or two
// letters: an insert whose first save was taken along by the next (its texts made again from the later values),
// an update of one short text of two (the other read back from the index) and an update of the long text alone.
TEST(StoreSearchTexts, AWorkContextsSavesLeaveTheIndexAsTheMainContextsDo)
{
    QTemporaryDir dir;
    auto list = storetest::entities(true);
    for (auto &entity : list)
        if (entity.name() == QStringLiteral("Document"))
            entity.setSearchIndex({QStringLiteral("title"), QStringLiteral("notes"), QStringLiteral("content")});
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Database.sqlite")),
                                                    QVManagedObjectModel::make(list), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->waitForSearchIndex();
    QVManagedObjectContext main(store);
    main.setSavesAtEndOfTurn(false);
    const auto found = [&](const QString &key, const QString &text) {
        return main
            .count(QVFetchRequest(QStringLiteral("Document"),
                                  QVPredicate::parse(QStringLiteral("%K CONTAINS[cd] %@"), {key, text})))
            .value_or(-1);
    };
    struct Search {
        const char *key;
        const char *text;
        int count;
    };
    const auto expect = [&](const char *step, std::initializer_list<Search> searches) {
        for (const Search &s : searches)
            EXPECT_EQ(found(QString::fromLatin1(s.key), QString::fromUtf8(s.text)), s.count)
                << step << ": " << s.key << " " << s.text;
    };
    QVManagedObjectID id;
    const auto onWorker = saveToParentOnWorker;
    onWorker([&] {
        QVManagedObjectContext child(&main);
        auto *doc = child.insertObject(QStringLiteral("Document"));
        doc->setValue(QStringLiteral("title"), QStringLiteral("first"));
        doc->setValue(QStringLiteral("notes"), QStringLiteral("Bäckerei Süd"));
        doc->setValue(QStringLiteral("content"), QStringLiteral("Brot Brot Kuchen"));
        child.saveToParentWithoutWaiting();
        doc->setValue(QStringLiteral("title"), QStringLiteral("Zweite Quittung"));
        EXPECT_TRUE(child.saveToParent());
        id = doc->objectID();
    });
    expect("taken along", {{"title", "first", 0},
                           {"title", "fi", 0},
                           {"title", "zweite quittung", 1},
                           {"title", "zw", 1},
                           {"notes", "backerei", 1},
                           {"notes", "su", 1},
                           {"content", "kuchen", 1}});
    const auto updateOnWorker = [&](const char *key, const char *text) {
        onWorker([&] {
            QVManagedObjectContext child(&main);
            child.existingObject(id)->setValue(QString::fromLatin1(key), QString::fromUtf8(text));
            EXPECT_TRUE(child.saveToParent());
        });
    };
    updateOnWorker("notes", "Metzger");
    expect("one short text", {{"notes", "backerei", 0},
                              {"notes", "me", 1},
                              {"title", "quittung", 1},
                              {"title", "q", 1},
                              {"content", "brot", 1}});
    updateOnWorker("content", "Äpfel");
    expect("the long text", {{"content", "brot", 0},
                             {"content", "apfel", 1},
                             {"content", "ap", 1},
                             {"title", "zweite", 1},
                             {"notes", "metzger", 1}});
}
