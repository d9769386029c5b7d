// The store's file layer: a journal from elsewhere that names another file is refused as damage on every kind of
// connection (read-only, the store's own, the salvage's) and neither it nor the file it names is touched; a FIFO
// where sqlite looks for a journal, a log or its index ends the open instead of blocking it; the store's own
// journal, log, temporary files and copies still work.

#include "StoreTestModel.h"

#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreSalvage.h"
#include "platform/store/StoreUntrusted_p.h"

#include "tests/support/ForeignJournal.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeStore(const QString &path)
{
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->close();
}

// Runs `opens` on a thread of its own; true when it ended by itself. One that blocks on a FIFO is freed (each FIFO
// opened for writing and closed, which ends a waiting open and its reads) so that the test reports it and ends.
bool endsByItself(const std::function<void()> &opens, const QStringList &fifos)
{
    std::atomic<bool> done = false;
    std::thread thread([&] {
        opens();
        done = true;
    });
    const bool ended = testsupport::waitUntil([&] { return done.load(); }, 30000);
    while (!done) {
        for (const QString &fifo : fifos)
            if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread.join();
    return ended;
}

struct Opened {
    bool sound = true;          // read-only: the store's check
    bool storeOpened = true;    // read-write: the store's own connection
    bool repairable = false;    // what its error offers
    bool salvageCounted = true; // read-write, queries only: the salvage's
};

Opened openEveryWay(const QString &path)
{
    Opened opened;
    opened.sound = StoreFile::looksSound(path);
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    opened.storeOpened = bool(store);
    if (store)
        store->close();
    opened.repairable = QVPersistentStoreCoordinator::isRepairableError(error);
    opened.salvageCounted = StoreSalvage::count(path, u"Document"_s).has_value();
    return opened;
}

} // namespace

TEST(StoreFileLayer, AJournalNamingAnotherFileIsRefusedAsDamageAndNeitherIsTouched)
{
    enum class Named { Absolute, Relative, Fifo };
    for (const Named named : {Named::Absolute, Named::Relative, Named::Fifo}) {
        SCOPED_TRACE(int(named));
        QTemporaryDir dir;
        const QString store = dir.filePath(u"Store.sqlite"_s);
        makeStore(store);
        const QString victim = dir.filePath(u"elsewhere/authorized_keys"_s);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(victim).absolutePath()));
        if (named == Named::Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(victim).constData(), 0600), 0);
        } else {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("ssh-ed25519 keep") > 0);
        }
        // A relative name is taken from the working folder.
        const QString working = QDir::currentPath();
        if (named == Named::Relative)
            ASSERT_TRUE(QDir::setCurrent(QFileInfo(victim).absolutePath()));
        ASSERT_TRUE(testsupport::writeForeignJournal(store, named == Named::Relative ? QByteArray("authorized_keys")
                                                                                     : QFile::encodeName(victim)));
        const QByteArray journal = contents(store + u"-journal"_s);
        EXPECT_TRUE(StoreFile::journalNamesAnotherFile(store));

        Opened opened;
        EXPECT_TRUE(endsByItself([&] { opened = openEveryWay(store); }, {victim}));
        QDir::setCurrent(working);
        EXPECT_FALSE(opened.sound);
        EXPECT_FALSE(opened.storeOpened);
        EXPECT_TRUE(opened.repairable) << "offered the repair";
        EXPECT_FALSE(opened.salvageCounted);
        EXPECT_TRUE(QFileInfo::exists(victim));
        if (named != Named::Fifo) {
            EXPECT_EQ(contents(victim), QByteArray("ssh-ed25519 keep"));
        }
        EXPECT_EQ(contents(store + u"-journal"_s), journal) << "kept as found";
    }
}

TEST(StoreFileLayer, AFifoWhereAJournalALogOrItsIndexIsLookedForEndsTheOpen)
{
    for (const QString &side : {u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        SCOPED_TRACE(side.toStdString());
        QTemporaryDir dir;
        const QString store = dir.filePath(u"Store.sqlite"_s);
        makeStore(store);
        const QString fifo = store + side;
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        Opened opened;
        EXPECT_TRUE(endsByItself([&] { opened = openEveryWay(store); }, {fifo}));
        EXPECT_FALSE(opened.sound);
        EXPECT_FALSE(opened.storeOpened);
        EXPECT_FALSE(opened.salvageCounted);
        struct stat info {};
        EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
}

// The files sqlite names and makes for a store of its own still open: its rollback journal (made and deleted at
// each commit), its statement journals and temporary tables on disk, a copy made with VACUUM INTO.
TEST(StoreFileLayer, TheStoresOwnJournalTemporaryFilesAndCopiesStillWork)
{
    QTemporaryDir dir;
    const QByteArray store = QFile::encodeName(dir.filePath(u"Own.sqlite"_s));
    sqlite3 *db = nullptr;
    ASSERT_EQ(StoreUntrusted::open(store, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    const auto run = [db](const char *sql) {
        char *message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    };
    run("PRAGMA journal_mode=DELETE; PRAGMA temp_store=FILE; CREATE TABLE t(a UNIQUE, b)");
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO t SELECT i, "
        "randomblob(200) FROM n");
    // A statement that fails after changing a thousand rows is undone from its statement journal, too large to stay
    // in memory; a temporary table larger than its cache spills into its file.
    run("BEGIN; INSERT INTO t VALUES (5000, x'')");
    EXPECT_NE(sqlite3_exec(db, "UPDATE t SET a = a + 4000", nullptr, nullptr, nullptr), SQLITE_OK);
    run("COMMIT; PRAGMA temp.cache_size = 10; CREATE TEMP TABLE copy AS SELECT a, b FROM t ORDER BY -a");
    const QByteArray copy = QFile::encodeName(dir.filePath(u"Copy.sqlite"_s));
    run(("VACUUM INTO '" + copy + "'").constData());
    sqlite3_close(db);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"Own.sqlite-journal"_s)));
    db = nullptr;
    ASSERT_EQ(StoreUntrusted::open(copy, &db, SQLITE_OPEN_READONLY), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 2001);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
