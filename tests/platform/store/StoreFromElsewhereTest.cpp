// Store files from elsewhere: a schema object the model does not make refuses the open and is named; a damaged
// store is salvaged into one made from the model, reading past damaged pages, running nothing the file carries and
// leaving the file as it was. A backup is offered from a read of its schema and weighed by the full check, which a
// repair may stop.

#include "StoreTestModel.h"

#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreSalvage.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList sqliteRows(const QString &path, const QString &sql, int *code = nullptr)
{
    return QString::fromUtf8(testsupport::runCommand(u"sqlite3"_s, {path, sql}, code)).split(u'\n', Qt::SkipEmptyParts);
}

// Runs the statements in the shell; whether they all ran.
bool shellRuns(const QString &path, const QString &sql)
{
    int code = -1;
    sqliteRows(path, sql, &code);
    return code == 0;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// A store of the test model with `count` documents whose titles fill many leaf pages.
void makeSalvageStore(const QString &path, int count)
{
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->close();
    const QString entity = sqliteRows(path, u"SELECT Z_ENT FROM Z_ENTITIES WHERE name = 'Document'"_s).value(0);
    int code = -1;
    sqliteRows(path,
               u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO \"Document\" (Z_PK, uid, title, date) SELECT (%2 << 40) + i, 'D' || i, "
               "printf('%.200c', 'x') || i, i FROM n;"_s.arg(count)
                   .arg(entity),
               &code);
    ASSERT_EQ(code, 0);
}

} // namespace

TEST(StoreFromElsewhere, ATriggerAViewOrATableTheModelDoesNotMakeRefusesTheOpenAndIsNamed)
{
    const struct {
        const char *sql;
        const char *named;
    } cases[] = {
        {"CREATE TRIGGER wipe AFTER INSERT ON \"Document\" BEGIN DELETE FROM \"Tag\"; END;", "trigger \"wipe\""},
        {"CREATE VIEW peek AS SELECT * FROM \"Document\";", "view \"peek\""},
        {"CREATE TABLE stash (a);", "table \"stash\""},
    };
    for (const auto &[sql, named] : cases) {
        SCOPED_TRACE(sql);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Store.sqlite"_s);
        makeSalvageStore(path, 3);
        int code = -1;
        sqliteRows(path, QString::fromUtf8(sql), &code);
        ASSERT_EQ(code, 0);
        const QByteArray before = fileHash(path);
        QVError error;
        EXPECT_FALSE(QVPersistentStoreCoordinator::open(path, storetest::model(), &error));
        EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::ForeignSchemaObject);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(named)))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(fileHash(path), before);
    }
}

// A table of the model's name defined otherwise runs the file's own definition at every read or write: the open
// refuses it as it refuses a table the model does not make (the repair is offered), the salvage and the repair's
// reads take only its stored columns. A table that a migration widened, and one holding a column of an older
// model, are the model's.
TEST(StoreFromElsewhere, ATableOfTheModelsNameDefinedOtherwiseRefusesTheOpenAndIsSalvagedByItsStoredColumns)
{
    const QString generated =
        u"ALTER TABLE \"Document\" RENAME COLUMN title TO stored; ALTER TABLE \"Document\" ADD COLUMN title TEXT "
        "GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')) VIRTUAL;"_s;
    const auto edited = [](const QString &table, const QString &from, const QString &to) {
        return u"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, '%2', '%3') WHERE name = "
               "'%1';"_s.arg(table, from, to);
    };
    const struct {
        const char *name;
        QString sql;
        const char *table; // refused, naming it; empty: opens
    } cases[] = {
        {"a generated column", generated, "Document"},
        {"a check", edited(u"Document"_s, u"\"title\" TEXT"_s, u"\"title\" TEXT CHECK (length(title) < 3)"_s),
         "Document"},
        {"a default", edited(u"Document"_s, u"\"title\" TEXT"_s, u"\"title\" TEXT DEFAULT 7"_s), "Document"},
        {"a collation", edited(u"Document"_s, u"\"title\" TEXT"_s, u"\"title\" TEXT COLLATE NOCASE"_s), "Document"},
        {"another type", edited(u"Document"_s, u"\"title\" TEXT"_s, u"\"title\" TEXTUAL"_s), "Document"},
        {"no row key",
         u"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = sql || ' WITHOUT ROWID' WHERE "
         "name = 'Sender';"_s,
         "Sender"},
        {"a join table's default",
         edited(u"Z_Document_tags"_s, u"\"Z_POS\" INTEGER"_s, u"\"Z_POS\" INTEGER DEFAULT 1"_s), "Z_Document_tags"},
        {"the metadata's collation", edited(u"Z_METADATA"_s, u"\"key\" TEXT"_s, u"\"key\" TEXT COLLATE NOCASE"_s),
         "Z_METADATA"},
        {"a generated column in a table of its own name",
         u"CREATE TABLE \"Z_SEARCH_x\" (a, b GENERATED ALWAYS AS (a || a));"_s, "Z_SEARCH_x"},
        {"a column of an older model", u"ALTER TABLE \"Document\" ADD COLUMN \"retired\" TEXT;"_s, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Store.sqlite"_s);
        makeSalvageStore(path, 3);
        ASSERT_TRUE(shellRuns(path, c.sql));
        const QByteArray before = fileHash(path);
        QVError error;
        auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
        if (!*c.table) {
            EXPECT_TRUE(store) << error.toString().toStdString();
            continue;
        }
        EXPECT_FALSE(store);
        EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::ForeignSchemaObject);
        EXPECT_TRUE(error.localizedDescription().contains(
            u"holds a table \"%1\" made otherwise than this program makes it"_s.arg(QString::fromUtf8(c.table))))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(fileHash(path), before);
    }

    // The generated title: never read, by the salvage nor by the repair's reads of a column; the stored columns are.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Store.sqlite"_s);
    makeSalvageStore(path, 3);
    ASSERT_TRUE(shellRuns(path, generated));
    EXPECT_FALSE(StoreSalvage::texts(path, u"Document"_s, u"title"_s));
    EXPECT_FALSE(StoreSalvage::textDigests(path, u"Document"_s, u"title"_s));
    EXPECT_EQ(StoreSalvage::texts(path, u"Document"_s, u"uid"_s), (QSet<QString>{u"D1"_s, u"D2"_s, u"D3"_s}));
    const QString reference = dir.filePath(u"Reference.sqlite"_s);
    makeSalvageStore(reference, 1);
    EXPECT_FALSE(StoreSalvage::looksLikeModel(path, reference));
    const QString work = dir.filePath(u"Recovered.sqlite"_s);
    const StoreSalvage::Result result = StoreSalvage::salvage(path, work, storetest::model(), {});
    ASSERT_TRUE(result.made) << result.why.toStdString();
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(sqliteRows(work, u"SELECT uid || ':' || ifnull(title, '-') FROM \"Document\" ORDER BY uid"_s),
              (QStringList{u"D1:-"_s, u"D2:-"_s, u"D3:-"_s}));
    QVError error;
    EXPECT_TRUE(QVPersistentStoreCoordinator::open(work, storetest::model(), &error)) << error.toString().toStdString();
}

TEST(StoreFromElsewhere, ASalvageReadsAroundDamagedPagesIntoTheModelsTablesAndRunsNothingOfTheFile)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(u"Damaged.sqlite"_s);
    makeSalvageStore(damaged, 600);
    // Text after the first statement of a schema entry, a trigger and a view: none of it may reach the new store.
    const QString marker = dir.filePath(u"ran"_s);
    int code = -1;
    sqliteRows(damaged,
               u"CREATE TRIGGER wipe AFTER INSERT ON \"Document\" BEGIN DELETE FROM \"Document\"; END; "
               "CREATE VIEW peek AS SELECT 1; PRAGMA writable_schema = ON; "
               "UPDATE sqlite_master SET sql = sql || ';' || char(10) || '.shell touch %1' || char(10) || "
               "'ATTACH ''%1.db'' AS x; CREATE TABLE x.t(a);' WHERE name = 'Document';"_s.arg(marker),
               &code);
    ASSERT_EQ(code, 0);
    // Two leaves of the documents apart, with sound ones between and after them: read on past each.
    const QStringList leaves =
        sqliteRows(damaged, u"SELECT pageno || ' ' || ncell FROM dbstat WHERE name = 'Document' AND pagetype = 'leaf' "
                            "ORDER BY pageno"_s);
    ASSERT_GE(leaves.size(), 12);
    const qint64 pageSize = sqliteRows(damaged, u"PRAGMA page_size"_s).value(0).toLongLong();
    qint64 lost = 0;
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        for (const int at : {3, 8}) {
            const QStringList leaf = leaves.at(at).split(u' ');
            lost += leaf.at(1).toLongLong();
            ASSERT_TRUE(file.seek((leaf.at(0).toLongLong() - 1) * pageSize));
            file.write(QByteArray(int(pageSize), '\0'));
        }
    }
    const QByteArray before = fileHash(damaged);

    const QString work = dir.filePath(u"Recovered.sqlite"_s);
    const StoreSalvage::Result result = StoreSalvage::salvage(damaged, work, storetest::model(), {});
    ASSERT_TRUE(result.made) << result.why.toStdString();
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(fileHash(damaged), before) << "the damaged file is only read";
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(marker + u".db"_s));
    EXPECT_TRUE(StoreSalvage::isSound(work));
    EXPECT_EQ(StoreSalvage::count(work, u"Document"_s).value_or(-1), 600 - lost);
    EXPECT_EQ(sqliteRows(work, u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('trigger', 'view') OR "
                               "sql LIKE '%.shell%' OR sql LIKE '%ATTACH%'"_s),
              QStringList());
    // The indexes made after the rows are the model's, each one: those of a store the model makes, no text index.
    const QString fresh = dir.filePath(u"Fresh.sqlite"_s);
    {
        QVError error;
        auto store = QVPersistentStoreCoordinator::open(fresh, storetest::model(), &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        store->close();
    }
    const QString indexes = u"SELECT name || ' ' || ifnull(sql, '') FROM sqlite_master WHERE type = 'index' AND "
                            "tbl_name NOT LIKE 'Z_SEARCH_%' ORDER BY name"_s;
    EXPECT_EQ(sqliteRows(work, indexes), sqliteRows(fresh, indexes));
    EXPECT_EQ(sqliteRows(work, u"SELECT name FROM sqlite_master WHERE name LIKE 'Z_SEARCH_%'"_s), QStringList());
    // The new store opens as the model's, its key sequence above every key it holds.
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(work, storetest::model(), &error);
    EXPECT_TRUE(store) << error.toString().toStdString();
}

TEST(StoreFromElsewhere, TextDigestsAreThoseOfTheTextsAsReadWhateverTheColumnHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Texts.sqlite"_s);
    makeSalvageStore(path, 6);
    // Plain and multibyte UTF-8, bytes that are no UTF-8 stored as a text, a number, a blob and no value.
    ASSERT_TRUE(shellRuns(
        path, u"UPDATE \"Document\" SET title = CASE uid WHEN 'D1' THEN 'plain' WHEN 'D2' THEN 'Grüße ☃' WHEN 'D3' "
              "THEN CAST(x'ff41c3' AS TEXT) WHEN 'D4' THEN 42 WHEN 'D5' THEN x'00ff' ELSE NULL END;"_s));
    const auto texts = StoreSalvage::texts(path, u"Document"_s, u"title"_s);
    ASSERT_TRUE(texts);
    QSet<QByteArray> expected;
    for (const QString &text : *texts)
        expected.insert(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
    EXPECT_EQ(expected.size(), 5);
    EXPECT_EQ(StoreSalvage::textDigests(path, u"Document"_s, u"title"_s), expected);
    EXPECT_FALSE(StoreSalvage::textDigests(path, u"Nowhere"_s, u"title"_s));
}

TEST(StoreFromElsewhere, OnlyTheFullCheckFindsAnIndexThatDisagreesWithItsRowsAndAStoppedCheckProvesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Index.sqlite"_s);
    makeSalvageStore(path, 50);
    // The index's entries were made from the titles; its schema now says the uids.
    ASSERT_TRUE(shellRuns(path, u"CREATE INDEX probe ON \"Document\" (title); PRAGMA writable_schema = ON; UPDATE "
                                "sqlite_schema SET sql = 'CREATE INDEX probe ON \"Document\" (uid)' WHERE name = "
                                "'probe';"_s));
    EXPECT_FALSE(StoreSalvage::isSound(path));
    EXPECT_TRUE(StoreSalvage::isSound(path, StoreSalvage::Check::Quick));

    const QString sound = dir.filePath(u"Sound.sqlite"_s);
    makeSalvageStore(sound, 50);
    ASSERT_TRUE(StoreSalvage::isSound(sound));
    const std::atomic<bool> stopped = true;
    EXPECT_FALSE(StoreSalvage::isSound(sound, StoreSalvage::Check::Full, &stopped));
}

// The read a backup is offered from, before the user chooses it: the file opens as one from elsewhere, its schema
// loads, names nothing the model does not make and holds the store's metadata. It reads no page of the rows, so an
// index that disagrees with its rows passes it (the full check, made once the backup is chosen, finds that).
TEST(StoreFromElsewhere, ABackupIsOfferedOnlyWhenItsSchemaLoadsAndIsTheModelsWithoutReadingItsRows)
{
    QTemporaryDir dir;
    const QString reference = dir.filePath(u"Reference.sqlite"_s);
    makeSalvageStore(reference, 1);
    struct Case {
        const char *name;
        QString sql; // run on a store of 50 documents; empty: none
        bool offered;
    };
    const Case cases[] = {
        {"sound", {}, true},
        {"an index that disagrees with its rows",
         u"CREATE INDEX probe ON \"Document\" (title); PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
         "'CREATE INDEX probe ON \"Document\" (uid)' WHERE name = 'probe';"_s,
         true},
        {"a trigger", u"CREATE TRIGGER t AFTER INSERT ON \"Document\" BEGIN DELETE FROM \"Document\"; END;"_s, false},
        {"a view", u"CREATE VIEW v AS SELECT * FROM \"Document\";"_s, false},
        {"a table of its own", u"CREATE TABLE extra (x);"_s, false},
        {"no metadata", u"DROP TABLE \"Z_METADATA\";"_s, false},
        {"a schema that does not load",
         u"CREATE INDEX probe ON \"Document\" (title); PRAGMA writable_schema = ON; UPDATE sqlite_schema SET "
         "rootpage = 1000000 WHERE name = 'probe';"_s,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + u".sqlite"_s);
        makeSalvageStore(path, 50);
        if (!c.sql.isEmpty()) {
            ASSERT_TRUE(shellRuns(path, c.sql));
        }
        const QByteArray before = fileHash(path);
        EXPECT_EQ(StoreSalvage::looksLikeModel(path, reference), c.offered);
        EXPECT_EQ(fileHash(path), before) << "read only";
    }
    QFile junk(dir.filePath(u"junk.sqlite"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_FALSE(StoreSalvage::looksLikeModel(junk.fileName(), reference));
    EXPECT_FALSE(StoreSalvage::looksLikeModel(dir.filePath(u"missing.sqlite"_s), reference));
}
