// Store files: schema creation, metadata, lightweight migration and its refusals, foreign files,
// and that the sqlite3 shell can read, check and recover what we write.

#include "StoreTestModel.h"

#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/QVDecimal.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

QString shell(const QString &path, const QString &sql, int *code = nullptr)
{
    return QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"), {path, sql}, code)).trimmed();
}

QVEntityDescription *findEntity(QList<QVEntityDescription> &list, const QString &name)
{
    for (auto &e : list)
        if (e.name() == name)
            return &e;
    return nullptr;
}

void writeOneDocument(const QString &path)
{
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    auto *doc = moc.insertObject(QStringLiteral("Document"));
    doc->setValue(QStringLiteral("title"), QStringLiteral("Invoice"));
    doc->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromString(u"12.30")));
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    store->close();
}
} // namespace

TEST(QVStoreSchema, NewStoreKeepsItsIdentityAndIsReadableByTheShell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    writeOneDocument(path);
    EXPECT_EQ(shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(shell(path, QStringLiteral("select \"gross\" from \"Document\"")), QStringLiteral("12.3"));
    const QString schema = shell(path, QStringLiteral(".schema"));
    EXPECT_FALSE(schema.contains(QStringLiteral("QVLOCALIZED")));
    EXPECT_FALSE(schema.contains(QStringLiteral("qv_")));
    // The shell writes the store out whole (Debian's 3.40 shell fails ".recover" on every file, ours included).
    int code = -1;
    const QString dumped = shell(path, QStringLiteral(".dump"), &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(dumped.contains(QStringLiteral("Invoice")));
    EXPECT_TRUE(dumped.endsWith(QStringLiteral("COMMIT;")));

    QVError error;
    auto model = storetest::model();
    auto first = QVPersistentStoreCoordinator::open(path, model, &error);
    ASSERT_TRUE(first);
    const QString uuid = first->storeUUID();
    first->close();
    auto again = QVPersistentStoreCoordinator::open(path, model, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->storeUUID(), uuid);
    EXPECT_EQ(shell(path, QStringLiteral("select value from Z_METADATA where key='versionHash'")),
              model->versionHash());
    // The shape kept in the store gives back the same model (what the tools open a store with).
    const auto stored = QVPersistentStoreCoordinator::storedModel(path, &error);
    ASSERT_TRUE(stored) << error.toString().toStdString();
    EXPECT_EQ(stored->versionHash(), model->versionHash());
}

TEST(QVStoreSchema, LightweightMigrationAddsAttributesEntitiesAndIndexes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    writeOneDocument(path);

    auto list = storetest::entities(true);
    QVEntityDescription note(QStringLiteral("Note"), QStringLiteral("Base"));
    note.addToOne(QStringLiteral("document"), QStringLiteral("Document"));
    list.append(note);
    // A removed attribute is ignored: its column stays and is no longer read.
    auto *tax = findEntity(list, QStringLiteral("TaxValue"));
    QVEntityDescription trimmed(QStringLiteral("TaxValue"), QStringLiteral("Base"));
    trimmed.addAttribute(QStringLiteral("percent"), QVAttributeType::Decimal)
        .addToOne(QStringLiteral("document"), QStringLiteral("Document"), QStringLiteral("taxValues"));
    *tax = trimmed;
    // The first long attribute of an entity brings its side table.
    findEntity(list, QStringLiteral("Sender"))->addLongAttribute(QStringLiteral("letter"));
    QVError error;
    auto model = QVManagedObjectModel::make(list, &error);
    ASSERT_TRUE(model) << error.toString().toStdString();
    auto store = QVPersistentStoreCoordinator::open(path, model, &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    auto docs = moc.fetch(QVFetchRequest(QStringLiteral("Document")));
    ASSERT_TRUE(docs && docs->size() == 1);
    EXPECT_EQ(docs->first()->value(QStringLiteral("title")).toString(), QStringLiteral("Invoice"));
    EXPECT_FALSE(docs->first()->value(QStringLiteral("notes")).isValid());
    docs->first()->setValue(QStringLiteral("notes"), QStringLiteral("paid"));
    auto *n = moc.insertObject(QStringLiteral("Note"));
    n->setToOne(QStringLiteral("document"), docs->first());
    moc.insertObject(QStringLiteral("Sender"))->setValue(QStringLiteral("letter"), QStringLiteral("Dear"));
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    store->close();
    EXPECT_EQ(shell(path, QStringLiteral("select letter from Z_APART_Sender")), QStringLiteral("Dear"));
    EXPECT_EQ(shell(path, QStringLiteral("select notes from Document")), QStringLiteral("paid"));
    EXPECT_EQ(shell(path, QStringLiteral("select count(*) from Note")), QStringLiteral("1"));
    EXPECT_TRUE(shell(path, QStringLiteral(".indexes Document")).contains(QStringLiteral("notes")));
    EXPECT_EQ(shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST(QVStoreSchema, IncompatibleModelsAreRefusedAndLeaveTheStoreUntouched)
{
    struct Case {
        const char *name;
        std::function<void(QList<QVEntityDescription> &)> change;
    };
    const QList<Case> cases{
        {"attribute type changed",
         [](QList<QVEntityDescription> &list) {
             QVEntityDescription tag(QStringLiteral("Tag"), QStringLiteral("Base"));
             tag.addAttribute(QStringLiteral("colour"), QVAttributeType::String)
                 .addToMany(QStringLiteral("document"), QStringLiteral("Document"), QStringLiteral("tags"));
             *findEntity(list, QStringLiteral("Tag")) = tag;
             QVEntityDescription base(QStringLiteral("Base"));
             base.addAttribute(QStringLiteral("uid"), QVAttributeType::String, true)
                 .addAttribute(QStringLiteral("title"), QVAttributeType::Integer64)
                 .addAttribute(QStringLiteral("archived"), QVAttributeType::Boolean)
                 .addAttribute(QStringLiteral("dateCreated"), QVAttributeType::Date);
             *findEntity(list, QStringLiteral("Base")) = base;
         }},
        {"to-one became to-many",
         [](QList<QVEntityDescription> &list) {
             QVEntityDescription taxValue(QStringLiteral("TaxValue"), QStringLiteral("Base"));
             taxValue.addAttribute(QStringLiteral("percent"), QVAttributeType::Decimal)
                 .addAttribute(QStringLiteral("amount"), QVAttributeType::Decimal)
                 .addToMany(QStringLiteral("document"), QStringLiteral("Document"));
             *findEntity(list, QStringLiteral("TaxValue")) = taxValue;
             QVEntityDescription document = *findEntity(list, QStringLiteral("Document"));
             QVEntityDescription rebuilt(QStringLiteral("Document"), QStringLiteral("Base"));
             for (const auto &a : document.ownAttributes())
                 a.storedApart ? rebuilt.addLongAttribute(a.name, a.type) : rebuilt.addAttribute(a.name, a.type);
             for (const auto &r : document.ownRelationships())
                 if (r.name != QLatin1String("taxValues"))
                     r.toMany ? rebuilt.addToMany(r.name, r.destination, r.inverse, r.deleteRule, r.ordered)
                              : rebuilt.addToOne(r.name, r.destination, r.inverse, r.deleteRule);
             *findEntity(list, QStringLiteral("Document")) = rebuilt;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
        writeOneDocument(path);
        const QByteArray before = fileDigest(path);
        auto list = storetest::entities();
        c.change(list);
        QVError error;
        auto model = QVManagedObjectModel::make(list, &error);
        ASSERT_TRUE(model) << error.toString().toStdString();
        auto store = QVPersistentStoreCoordinator::open(path, model, &error);
        EXPECT_FALSE(store);
        EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::IncompatibleModel) << error.toString().toStdString();
        EXPECT_FALSE(QVPersistentStoreCoordinator::isRepairableError(error));
        EXPECT_EQ(fileDigest(path), before);
        // The old model still opens it.
        EXPECT_TRUE(QVPersistentStoreCoordinator::open(path, storetest::model(), &error));
    }
}

TEST(QVStoreSchema, ForeignAndDamagedFilesAreRefusedUntouched)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const QByteArray junkDigest = fileDigest(junk);
    QVError error;
    EXPECT_FALSE(QVPersistentStoreCoordinator::open(junk, storetest::model(), &error));
    EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::StoreNotADatabase) << error.toString().toStdString();
    EXPECT_TRUE(QVPersistentStoreCoordinator::isRepairableError(error));
    EXPECT_EQ(fileDigest(junk), junkDigest);

    const QString foreign = dir.filePath(QStringLiteral("foreign.sqlite"));
    shell(foreign, QStringLiteral("create table t(a); insert into t values (1);"));
    const QByteArray foreignDigest = fileDigest(foreign);
    EXPECT_FALSE(QVPersistentStoreCoordinator::open(foreign, storetest::model(), &error));
    EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::NotAStore);
    EXPECT_FALSE(QVPersistentStoreCoordinator::isRepairableError(error));
    EXPECT_EQ(fileDigest(foreign), foreignDigest);
}

TEST(QVStoreSchema, InconsistentModelsAreRejected)
{
    QVEntityDescription a(QStringLiteral("A"));
    a.addToOne(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("missing"));
    QVEntityDescription b(QStringLiteral("B"));
    QVError error;
    EXPECT_FALSE(QVManagedObjectModel::make({a, b}, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("missing")));
    EXPECT_FALSE(
        QVManagedObjectModel::make({QVEntityDescription(QStringLiteral("C"), QStringLiteral("Nope"))}, &error));
}

TEST(QVStoreSchema, KeysOfDeletedObjectsAreNotHandedOutAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    QVError error;
    QVManagedObjectID deleted;
    {
        auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
        ASSERT_TRUE(store);
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        auto *doc = moc.insertObject(QStringLiteral("Document"));
        deleted = doc->objectID();
        ASSERT_TRUE(moc.save(&error));
        moc.deleteObject(doc);
        ASSERT_TRUE(moc.save(&error));
        store->close();
    }
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store);
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    EXPECT_GT(moc.insertObject(QStringLiteral("Document"))->objectID().pk(), deleted.pk());
    EXPECT_EQ(moc.existingObject(deleted), nullptr);
}

// A crafted key mark near 2^40 would give the next saved object another entity's key, so that it shows in no
// list: such a store is damaged, offered for repair, and left as it is.
TEST(QVStoreSchema, KeySequencesThatReachTheEntityBitsAreRefusedAsDamaged)
{
    const struct {
        const char *name;
        const char *sql;
    } cases[] = {
        {"mark near 2^40", "update \"Z_ENTITIES\" set \"Z_MAX\" = 1099511627775 where name = 'Document'"},
        {"mark above 2^39", "update \"Z_ENTITIES\" set \"Z_MAX\" = 549755813889 where name = 'Document'"},
        {"negative mark", "update \"Z_ENTITIES\" set \"Z_MAX\" = -5 where name = 'Document'"},
        {"row of another entity", "update \"Document\" set \"Z_PK\" = \"Z_PK\" + 1099511627776"},
        {"row sequence near 2^40", "update \"Document\" set \"Z_PK\" = \"Z_PK\" + 1099511627000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
        writeOneDocument(path);
        shell(path, QString::fromUtf8(c.sql));
        const QByteArray digest = fileDigest(path);
        QVError error;
        EXPECT_FALSE(QVPersistentStoreCoordinator::open(path, storetest::model(), &error));
        EXPECT_EQ(error.code(), QVPersistentStoreCoordinator::StoreCorrupt) << error.toString().toStdString();
        EXPECT_TRUE(QVPersistentStoreCoordinator::isRepairableError(error));
        EXPECT_EQ(fileDigest(path), digest);
    }
    // The highest mark we accept still leaves the next key inside its entity.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    writeOneDocument(path);
    shell(path, QStringLiteral("update \"Z_ENTITIES\" set \"Z_MAX\" = 1000000 where name = 'Document'"));
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    const qint64 pk = moc.insertObject(QStringLiteral("Document"))->objectID().pk();
    EXPECT_EQ(pk & ((qint64(1) << 40) - 1), 1000001);
}

TEST(QVStoreSchema, IndexesFollowTheModelAndPlannerStatisticsFollowTheRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    const QString indexes = QStringLiteral(
        "select group_concat(name, ' ') from (select name from sqlite_schema where type = 'index' and tbl_name = "
        "'Document' and name like 'Z_I_Document_sender%' order by name)");
    // An index led by a to-one serves that relationship: no second index of the key alone.
    auto list = storetest::entities();
    findEntity(list, QStringLiteral("Document"))->addIndex({QStringLiteral("sender"), QStringLiteral("archived")});
    QVError error;
    auto withComposite = QVManagedObjectModel::make(list, &error);
    ASSERT_TRUE(withComposite) << error.toString().toStdString();
    {
        auto store = QVPersistentStoreCoordinator::open(path, withComposite, &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        for (int i = 0; i < 1200; ++i)
            moc.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), QString::number(i));
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
        store->refreshStatistics();
        store->close();
    }
    EXPECT_EQ(shell(path, indexes), QStringLiteral("Z_I_Document_sender_archived"));
    // Statistics for the table that outgrew the small ones, none for the small ones.
    EXPECT_NE(shell(path, QStringLiteral("select count(*) from sqlite_stat1 where tbl = 'Document'")),
              QStringLiteral("0"));
    EXPECT_EQ(shell(path, QStringLiteral("select count(*) from sqlite_stat1 where tbl = 'Sender'")),
              QStringLiteral("0"));

    // The model without it: the stale index goes, the relationship's own comes back, the rows stay.
    auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->close();
    EXPECT_EQ(shell(path, indexes), QStringLiteral("Z_I_Document_sender"));
    EXPECT_EQ(shell(path, QStringLiteral("select count(*) from Document")), QStringLiteral("1200"));
    EXPECT_EQ(shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST(QVStoreSchema, TextIndexFollowsTheModelAndTheRowsAndTheMetadataGoesWithASave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    // Written before the model had the index: the first open with it indexes the rows already there.
    writeOneDocument(path);
    auto indexed = [](const QStringList &keys) {
        auto list = storetest::entities();
        findEntity(list, QStringLiteral("Document"))->setSearchIndex(keys);
        return QVManagedObjectModel::make(list);
    };
    const auto titles = [&](QVManagedObjectContext &moc, const QString &text) {
        QStringList found;
        const auto docs = moc.fetch(QVFetchRequest(
            QStringLiteral("Document"), *QVPredicate::parse(QStringLiteral("title CONTAINS[cd] %@"), {text})));
        for (auto *doc : docs.value_or(QList<QVManagedObject *>()))
            found.append(doc->value(QStringLiteral("title")).toString());
        found.sort();
        return found;
    };
    QVError error;
    for (int round = 0; round < 2; ++round) {
        // The second open finds the index as it was made and keeps it.
        auto store = QVPersistentStoreCoordinator::open(
            path, indexed({QStringLiteral("title"), QStringLiteral("content")}), &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        store->waitForSearchIndex();
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        EXPECT_EQ(titles(moc, QStringLiteral("nvoi")), QStringList{QStringLiteral("Invoice")});
        if (round == 0) {
            auto *cafe = moc.insertObject(QStringLiteral("Document"));
            cafe->setValue(QStringLiteral("title"), QStringLiteral("CAFÉ Straße"));
            auto *gone = moc.insertObject(QStringLiteral("Document"));
            gone->setValue(QStringLiteral("title"), QStringLiteral("Invoice copy"));
            moc.setStoreMetadata(QStringLiteral("step"), QStringLiteral("done"));
            ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
            EXPECT_EQ(store->metadataValue(QStringLiteral("step")), QStringLiteral("done"));
            moc.deleteObject(gone);
            ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
        }
        EXPECT_EQ(titles(moc, QStringLiteral("cafe strasse")), QStringList{QStringLiteral("CAFÉ Straße")});
        EXPECT_EQ(titles(moc, QStringLiteral("Ca")), QStringList{QStringLiteral("CAFÉ Straße")});
        EXPECT_EQ(titles(moc, QStringLiteral("copy")), QStringList{});
        store->close();
        EXPECT_EQ(shell(path, QStringLiteral("select count(*) from Z_SEARCH_Document")), QStringLiteral("2"));
    }
    // A build without the index wrote the store (its own model hash) and changed a title: the index is made again.
    EXPECT_EQ(shell(path, QStringLiteral("update Document set title = 'Kaffee' where title = 'Invoice'; update "
                                         "Z_METADATA set value = 'older' where key = 'versionHash'")),
              QString());
    {
        auto store = QVPersistentStoreCoordinator::open(
            path, indexed({QStringLiteral("title"), QStringLiteral("content")}), &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        store->waitForSearchIndex();
        QVManagedObjectContext moc(store);
        EXPECT_EQ(titles(moc, QStringLiteral("kaff")), QStringList{QStringLiteral("Kaffee")});
        EXPECT_EQ(titles(moc, QStringLiteral("nvoi")), QStringList{});
        store->close();
    }
    // The shell reads and checks the index; a model without it drops it.
    EXPECT_EQ(shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_FALSE(shell(path, QStringLiteral("select rowid from Z_SEARCH_Document where Z_SEARCH_Document match "
                                            "'title : \"strasse\"'"))
                     .isEmpty());
    auto plain = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
    ASSERT_TRUE(plain) << error.toString().toStdString();
    plain->waitForSearchIndex();
    plain->close();
    EXPECT_EQ(shell(path, QStringLiteral("select count(*) from sqlite_schema where name like 'Z_SEARCH%'")),
              QStringLiteral("0"));
}

// Each long text is indexed in a table of its own, as FTS5 reads every text of a row again when one of them
// changes: a store indexed in one table by an earlier build is indexed anew at the next open, and a change of one
// text keeps the others found, by words and by one or two letters alike.
TEST(QVStoreSchema, EachLongTextIsIndexedInATableOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    auto list = storetest::entities();
    findEntity(list, QStringLiteral("Document"))->setSearchIndex({QStringLiteral("title"), QStringLiteral("content")});
    const auto model = QVManagedObjectModel::make(list);
    const auto found = [](QVManagedObjectContext &moc, const QString &text) {
        QStringList titles;
        const auto docs = moc.fetch(QVFetchRequest(
            QStringLiteral("Document"),
            *QVPredicate::parse(QStringLiteral("title CONTAINS[cd] %@ OR content CONTAINS[cd] %@"), {text, text})));
        EXPECT_TRUE(docs.has_value()) << qPrintable(text);
        for (auto *doc : docs.value_or(QList<QVManagedObject *>()))
            titles.append(doc->value(QStringLiteral("title")).toString());
        return titles;
    };
    QVError error;
    {
        auto store = QVPersistentStoreCoordinator::open(path, model, &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        auto *doc = moc.insertObject(QStringLiteral("Document"));
        doc->setValue(QStringLiteral("title"), QStringLiteral("Alpha"));
        doc->setValue(QStringLiteral("content"), QStringLiteral("Grocery receipt"));
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
        store->close();
    }
    EXPECT_EQ(shell(path, QStringLiteral("select name from sqlite_schema where name like 'Z_SEARCH_Document%' and "
                                         "sql like 'CREATE VIRTUAL TABLE%' order by name")),
              QStringLiteral("Z_SEARCH_Document\nZ_SEARCH_Document_by_content"));
    // The layout of an earlier build: every text in one table.
    EXPECT_EQ(shell(path, QStringLiteral("drop table Z_SEARCH_Document_by_content; drop table Z_SEARCH_Document; "
                                         "create virtual table Z_SEARCH_Document using fts5(title, content, "
                                         "tokenize='trigram case_sensitive 1')")),
              QString());
    auto store = QVPersistentStoreCoordinator::open(path, model, &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->waitForSearchIndex();
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    EXPECT_EQ(found(moc, QStringLiteral("grocery")), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(found(moc, QStringLiteral("alph")), QStringList{QStringLiteral("Alpha")});
    QVManagedObject *doc = moc.fetch(QVFetchRequest(QStringLiteral("Document")))->first();
    doc->setValue(QStringLiteral("title"), QStringLiteral("Beta"));
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(found(moc, QStringLiteral("grocery")), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(found(moc, QStringLiteral("alph")), QStringList{});
    doc->setValue(QStringLiteral("content"), QStringLiteral("Hardware invoice"));
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(found(moc, QStringLiteral("grocery")), QStringList{});
    EXPECT_EQ(found(moc, QStringLiteral("hardware")), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(found(moc, QStringLiteral("be")), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(found(moc, QStringLiteral("oi")), QStringList{QStringLiteral("Beta")});
    moc.deleteObject(doc);
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    store->close();
    EXPECT_EQ(shell(path, QStringLiteral("select (select count(*) from Z_SEARCH_Document) + (select count(*) from "
                                         "Z_SEARCH_Document_by_content)")),
              QStringLiteral("0"));
    EXPECT_EQ(shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

// The rows already stored are indexed after the open, on a thread of the store's own, a step at a time with the
// highest key done kept in the same transaction. Searches read the texts themselves until it is done and answer
// alike; saves meanwhile (above and below the build's mark) and a close half way lose nothing.
TEST(QVStoreSchema, TextIndexIsBuiltAfterTheOpenAndAHalfBuiltOneIsFinishedNextTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    constexpr int kRows = 3000;
    QVError error;
    {
        auto store = QVPersistentStoreCoordinator::open(path, storetest::model(), &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        for (int i = 0; i < kRows; ++i) {
            auto *doc = moc.insertObject(QStringLiteral("Document"));
            doc->setValue(QStringLiteral("title"), QStringLiteral("Doc %1").arg(i));
            doc->setValue(QStringLiteral("content"), QStringLiteral("Rechnung Nr. %1 über Straße").arg(i * 7));
        }
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
        store->close();
    }
    auto list = storetest::entities();
    findEntity(list, QStringLiteral("Document"))->setSearchIndex({QStringLiteral("title"), QStringLiteral("content")});
    const auto model = QVManagedObjectModel::make(list);
    const QString tables = QStringLiteral("Z_SEARCH_Document, Z_SEARCH_Document_by_content");
    const auto count = [](QVManagedObjectContext &moc, const QString &text) {
        const auto found = moc.fetchObjectIDs(QVFetchRequest(
            QStringLiteral("Document"),
            *QVPredicate::parse(QStringLiteral("title CONTAINS[cd] %@ OR content CONTAINS[cd] %@"), {text, text})));
        EXPECT_TRUE(found.has_value()) << qPrintable(text);
        return found ? found->size() : -1;
    };
    const QStringList searches{QStringLiteral("STRASSE"), QStringLiteral("doc 29"), QStringLiteral("9"),
                               QStringLiteral("nr. 700"), QStringLiteral("zz")};
    QList<qsizetype> expected;
    {
        auto store = QVPersistentStoreCoordinator::open(path, model, &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        // Saves while the build runs: changed and deleted rows at either end of the keys, and a new one.
        const auto docs = *moc.fetch(QVFetchRequest(QStringLiteral("Document")));
        docs.first()->setValue(QStringLiteral("content"), QStringLiteral("Quittung"));
        docs.last()->setValue(QStringLiteral("content"), QStringLiteral("Quittung"));
        moc.deleteObject(docs.at(1));
        moc.deleteObject(docs.at(docs.size() - 2));
        moc.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("content"), QStringLiteral("Quittung"));
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
        // Asked at once, mostly while the build runs: the same answers as from the finished index.
        for (const QString &text : searches)
            expected.append(count(moc, text));
        EXPECT_EQ(expected.first(), kRows - 4);
        store->waitForSearchIndex();
        EXPECT_TRUE(store->isSearchIndexReady(store->model().entity(QStringLiteral("Document"))));
        for (qsizetype i = 0; i < searches.size(); ++i)
            EXPECT_EQ(count(moc, searches.at(i)), expected.at(i)) << qPrintable(searches.at(i));
        EXPECT_EQ(count(moc, QStringLiteral("quittung")), 3);
        store->close();
    }
    const auto indexedRows = [&] {
        return shell(path, QStringLiteral("select (select count(*) from Z_SEARCH_Document) || ' ' || (select count(*) "
                                          "from Z_SEARCH_Document_by_content) || ' ' || (select count(*) from "
                                          "Document) || ' ' || (select count(*) from Z_METADATA where key like "
                                          "'searchIndex%')"));
    };
    const QString complete = QStringLiteral("%1 %1 %1 0").arg(kRows - 1);
    EXPECT_EQ(indexedRows(), complete);
    // A quit half way: the rows above the mark taken out of the index as if never reached.
    EXPECT_EQ(shell(path, QStringLiteral("insert into Z_METADATA values ('searchIndexFilledTo:Z_SEARCH_Document_by_"
                                         "content', (select Z_PK from Document order by Z_PK limit 1 offset 1000)); "
                                         "delete from Z_SEARCH_Document_by_content where rowid > (select cast(value as "
                                         "integer) from Z_METADATA where key like 'searchIndex%')")),
              QString());
    {
        auto store = QVPersistentStoreCoordinator::open(path, model, &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        QVManagedObjectContext moc(store);
        for (qsizetype i = 0; i < searches.size(); ++i)
            EXPECT_EQ(count(moc, searches.at(i)), expected.at(i)) << qPrintable(searches.at(i));
        // A close before the build is done, right after the open: the next open finishes it.
        store->close();
    }
    {
        auto store = QVPersistentStoreCoordinator::open(path, model, &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        store->waitForSearchIndex();
        store->close();
    }
    EXPECT_EQ(indexedRows(), complete);
    for (const QString &table : tables.split(QStringLiteral(", ")))
        EXPECT_EQ(shell(path, QStringLiteral("insert into %1(%1) values ('integrity-check')").arg(table)), QString());
}

// A save finds its statements by the keys it writes: every set of changed keys writes those columns and no others,
// also once more sets were written than the store keeps statements for (the earlier ones made again), with a
// one-key update between each two that keeps its own statement.
TEST(QVStoreSchema, SavesOfEverySetOfKeysWriteTheirOwnColumns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    auto list = storetest::entities();
    findEntity(list, QStringLiteral("Document"))->setSearchIndex({QStringLiteral("title"), QStringLiteral("content")});
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, QVManagedObjectModel::make(list), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    auto *changing = moc.insertObject(QStringLiteral("Document"));
    auto *other = moc.insertObject(QStringLiteral("Document"));
    ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    const QStringList keys{QStringLiteral("title"), QStringLiteral("statusCode"), QStringLiteral("rating"),
                           QStringLiteral("index"), QStringLiteral("confirmed"),  QStringLiteral("content"),
                           QStringLiteral("uid"),   QStringLiteral("archived"),   QStringLiteral("dateCreated"),
                           QStringLiteral("gross")};
    const auto valueOf = [](const QString &key, int round) -> QVariant {
        if (key == QLatin1String("title") || key == QLatin1String("uid") || key == QLatin1String("content"))
            return QStringLiteral("%1 r%2x").arg(key).arg(round);
        if (key == QLatin1String("confirmed") || key == QLatin1String("archived"))
            return round % 2 == 1;
        if (key == QLatin1String("rating"))
            return round + 0.5;
        if (key == QLatin1String("gross"))
            return QVariant::fromValue(QVDecimal::fromString(QString::number(round) + QStringLiteral(".25")));
        if (key == QLatin1String("dateCreated"))
            return QDateTime::fromMSecsSinceEpoch(qint64(round) * 86400000, Qt::UTC);
        return round;
    };
    QHash<QString, QVariant> expected;
    QString otherTitle;
    // Every set of the keys, in an order that is not that of their masks.
    for (int step = 1; step < (1 << keys.size()); ++step) {
        const int mask = (step * 97) % (1 << keys.size());
        if (mask == 0)
            continue;
        // A new document with the same keys, and one more statement for each set.
        auto *inserted = moc.insertObject(QStringLiteral("Document"));
        for (int k = 0; k < keys.size(); ++k)
            if (mask & (1 << k)) {
                changing->setValue(keys.at(k), valueOf(keys.at(k), step));
                expected.insert(keys.at(k), valueOf(keys.at(k), step));
                inserted->setValue(keys.at(k), valueOf(keys.at(k), -step));
            }
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
        otherTitle = QStringLiteral("other r%1x").arg(step);
        other->setValue(QStringLiteral("title"), otherTitle);
        ASSERT_TRUE(moc.save(&error)) << error.toString().toStdString();
    }
    ASSERT_EQ(expected.size(), keys.size());
    const qint64 changingPk = changing->objectID().pk();
    store->close();

    auto reopened = QVPersistentStoreCoordinator::open(path, QVManagedObjectModel::make(list), &error);
    ASSERT_TRUE(reopened) << error.toString().toStdString();
    reopened->waitForSearchIndex();
    QVManagedObjectContext read(reopened);
    const auto found = [&](const QString &format, const QString &text) {
        QStringList titles;
        const auto docs = read.fetch(QVFetchRequest(QStringLiteral("Document"), *QVPredicate::parse(format, {text})));
        for (auto *doc : docs.value_or(QList<QVManagedObject *>()))
            titles.append(doc->value(QStringLiteral("title")).toString());
        return titles;
    };
    EXPECT_EQ(found(QStringLiteral("title CONTAINS[cd] %@"), otherTitle), QStringList{otherTitle});
    EXPECT_EQ(found(QStringLiteral("content CONTAINS[cd] %@"), expected.value(QStringLiteral("content")).toString()),
              QStringList{expected.value(QStringLiteral("title")).toString()});
    const auto docs = read.fetch(QVFetchRequest(QStringLiteral("Document")));
    ASSERT_TRUE(docs);
    for (auto *doc : *docs) {
        if (doc->objectID().pk() != changingPk)
            continue;
        for (const QString &key : keys)
            if (key == QLatin1String("dateCreated"))
                EXPECT_EQ(doc->value(key).toDateTime(), expected.value(key).toDateTime());
            else if (key == QLatin1String("gross"))
                EXPECT_EQ(doc->value(key).value<QVDecimal>().toString(),
                          expected.value(key).value<QVDecimal>().toString());
            else
                EXPECT_EQ(doc->value(key).toString(), expected.value(key).toString()) << key.toStdString();
    }
    reopened->close();
    EXPECT_EQ(shell(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}
