// Writes held while the store's pages are checked beside the open: refused at once on the main thread (the changes
// stay in the context), waited for on other threads, let through or failed by the check's answer and by a close;
// and the check itself on its own thread.

#include "StoreTestModel.h"

#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreCheck.h"
#include "platform/store/StoreSnapshot.h"

#include "tests/support/DamagedStore.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

QString storeWriteHoldShell(const QString &path, const QString &sql)
{
    return QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"), {path, sql})).trimmed();
}

// A store of `documents` titled documents, closed.
void storeWriteHoldMake(const QString &path, int documents)
{
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    {
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        for (int i = 0; i < documents; ++i)
            moc.insertObject(QStringLiteral("Document"))
                ->setValue(QStringLiteral("title"), QStringLiteral("Document %1 %2").arg(i).arg(QString(200, u'x')));
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    }
    store->close();
}

// One new document written straight through the coordinator, as a work context's save is.
bool storeWriteHoldInsert(QVPersistentStoreCoordinator &store, const QString &title, QVError *error)
{
    const QVEntityDescription *entity = store.model().entity(QStringLiteral("Document"));
    ObjectChange change;
    change.kind = ObjectChange::Insert;
    change.entity = entity;
    change.pk = store.allocatePk(entity);
    change.values.insert(entity->property(QStringLiteral("title"))->index, title);
    return store.save({change}, error);
}

QByteArray storeWriteHoldDigest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

struct HeldWriter {
    std::atomic<bool> returned = false;
    bool written = false;
    QVError error;
    std::thread thread;

    void start(QVPersistentStoreCoordinator &store, const QString &title)
    {
        thread = std::thread([this, &store, title] {
            written = storeWriteHoldInsert(store, title, &error);
            returned = true;
        });
    }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

TEST(StoreWriteHold, AMainThreadSaveIsRefusedAndKeptAWorkersWaitsUntilTheHoldEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    storeWriteHoldMake(path, 1);
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error, true);
    ASSERT_TRUE(store) << error.toString().toStdString();
    EXPECT_TRUE(store->writesHeld());
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    moc.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), QStringLiteral("edited"));
    EXPECT_FALSE(moc.save(&error));
    EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::StoreWritesHeld);
    EXPECT_TRUE(moc.hasChanges()) << "the refused changes stay in the context";

    HeldWriter worker;
    worker.start(*store, QStringLiteral("imported"));
    // A read on the main thread still answers while the worker waits.
    EXPECT_EQ(moc.count(QVFetchRequest(QStringLiteral("Document"))).value_or(-1), 2);
    EXPECT_FALSE(worker.returned);
    EXPECT_EQ(storeWriteHoldShell(path, QStringLiteral("select count(*) from Document")), QStringLiteral("1"));

    store->endWriteHold(true);
    worker.join();
    EXPECT_TRUE(worker.written) << worker.error.toString().toStdString();
    EXPECT_FALSE(store->writesHeld());
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(storeWriteHoldShell(path, QStringLiteral("select group_concat(title, '|') from (select title from "
                                                       "Document where title not like 'Document%' order by 1)")),
              QStringLiteral("edited|imported"));
    store->close();
}

TEST(StoreWriteHold, ADamagedAnswerOrACloseFailsWaitingAndLaterWritesAndWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    storeWriteHoldMake(path, 1);
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "damaged");
        QVError error;
        auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error, true);
        ASSERT_TRUE(store) << error.toString().toStdString();
        HeldWriter worker;
        worker.start(*store, QStringLiteral("imported"));
        if (byClose)
            store->close();
        else
            store->endWriteHold(false);
        worker.join();
        EXPECT_FALSE(worker.written);
        EXPECT_FALSE(store->writesHeld());
        if (!byClose) {
            EXPECT_EQ(worker.error.code(), QVPersistentStoreCoordinator::StoreCorrupt);
            EXPECT_FALSE(storeWriteHoldInsert(*store, QStringLiteral("later"), &error));
            EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::StoreCorrupt);
            store->endWriteHold(true);
            EXPECT_FALSE(storeWriteHoldInsert(*store, QStringLiteral("later"), &error)) << "a refusal is final";
            store->close();
        }
        EXPECT_EQ(storeWriteHoldShell(path, QStringLiteral("select count(*) from Document")), QStringLiteral("1"));
    }
}

TEST(StoreCheck, AnswersSoundDamagedOrStoppedOnItsOwnThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    storeWriteHoldMake(path, 300);
    std::atomic<int> answers = 0;
    std::atomic<StoreCheck::Answer> given = StoreCheck::Answer::Stopped;
    const auto note = [&](StoreCheck::Answer answer) {
        given = answer;
        ++answers;
    };
    {
        StoreCheck check(path, note);
        EXPECT_EQ(check.wait(), StoreCheck::Answer::Sound);
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(given, StoreCheck::Answer::Sound);

    // Stopped at once: no answer of damage, and the answer is given once.
    answers = 0;
    {
        StoreCheck check(path, note);
        check.stop();
        EXPECT_NE(check.wait(), StoreCheck::Answer::Damaged);
    }
    EXPECT_EQ(answers, 1);

    // A leaf page of the documents overwritten: the store still opens, the check finds it.
    ASSERT_TRUE(testsupport::overwriteLastLeafPage(path, QStringLiteral("Document")));
    {
        StoreCheck check(path, note);
        EXPECT_EQ(check.wait(), StoreCheck::Answer::Damaged);
    }
    EXPECT_EQ(given, StoreCheck::Answer::Damaged);
    EXPECT_EQ(StoreCheck::checkNow(path), StoreCheck::Answer::Damaged);
    EXPECT_EQ(StoreCheck::checkNow(dir.filePath(QStringLiteral("missing.sqlite"))), StoreCheck::Answer::Damaged);
}

// An open that must write nothing (a copy is taken beside it): a store it would migrate, extend or switch to WAL is
// refused and left byte for byte as it was; one in the form it writes opens with its writes held.
TEST(StoreWriteHold, AnOpenThatMustWriteNothingRefusesAStoreItWouldChange)
{
    const struct {
        const char *name;
        const char *sql; // what makes the store differ from the form this model writes
        const char *why; // what the refusal says: found before the work is done (a missing index is not made first)
    } cases[] = {
        {"another model version", "UPDATE Z_METADATA SET value = 'older' WHERE key = 'versionHash'",
         "migrate it from another model version"},
        {"a missing index",
         "SELECT 'DROP INDEX \"' || name || '\"' FROM sqlite_schema WHERE type = 'index' AND "
         "sql IS NOT NULL AND tbl_name = 'Document' LIMIT 1",
         "make its index Z_I_Document_"},
        {"a rollback journal", "PRAGMA journal_mode=DELETE", "change its journal mode"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
        storeWriteHoldMake(path, 3);
        QString sql = QString::fromLatin1(c.sql);
        if (sql.startsWith(QLatin1String("SELECT"))) {
            sql = storeWriteHoldShell(path, sql);
            ASSERT_FALSE(sql.isEmpty()) << "the model indexes the documents";
        }
        storeWriteHoldShell(path, sql);
        const QByteArray before = storeWriteHoldDigest(path);
        QVError error;
        EXPECT_FALSE(QVPersistentStoreCoordinator::open(path, storetest::model(), &error, true, true));
        EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::StoreOpenWouldWrite) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromLatin1(c.why)))
            << error.toString().toStdString();
        EXPECT_EQ(storeWriteHoldDigest(path), before);
        EXPECT_FALSE(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

        // Opened as usual it is brought to the model's form, after which an open writes nothing.
        auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        store->close();
        store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error, true, true);
        ASSERT_TRUE(store) << error.toString().toStdString();
        EXPECT_TRUE(store->writesHeld());
        store->close();
    }
}

TEST(StoreSnapshot, ACopyIsWholeAndCheckedOrNothingIsLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    storeWriteHoldMake(path, 2000);
    const QString target = dir.filePath(QStringLiteral("Backup/Database-7.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    std::atomic<int> answers = 0;
    const auto note = [&](StoreSnapshot::Answer, const QString &) { ++answers; };
    const auto left = [&] { return QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden); };

    // Stopped at once: nothing of it stays (or, had it finished first, the whole copy).
    {
        StoreSnapshot copy(path, target, note);
        copy.stop();
        if (copy.wait() == StoreSnapshot::Answer::Stopped) {
            EXPECT_TRUE(left().isEmpty()) << qPrintable(left().join(u' '));
        } else {
            QFile::remove(target);
        }
    }
    EXPECT_EQ(answers, 1);

    {
        StoreSnapshot copy(path, target, note);
        EXPECT_EQ(copy.wait(), StoreSnapshot::Answer::Taken) << qPrintable(copy.why());
    }
    EXPECT_EQ(storeWriteHoldShell(target, QStringLiteral("select count(*) from Document")), QStringLiteral("2000"));
    EXPECT_EQ(left(), QStringList{QStringLiteral("Database-7.sqlite")});

    // Never over a copy that is there, and a source that is no store fails: either way nothing is left beside it.
    QString why;
    EXPECT_FALSE(StoreSnapshot::takeNow(path, target, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(StoreSnapshot::takeNow(dir.filePath(QStringLiteral("missing.sqlite")),
                                        dir.filePath(QStringLiteral("Backup/Database-8.sqlite")), &why));
    EXPECT_EQ(left(), QStringList{QStringLiteral("Database-7.sqlite")});
}
