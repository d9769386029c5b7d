// The text index rows of new documents, which wait and are written together in key order.

#include "StoreTestModel.h"

#include "platform/store/QVManagedObjectContext.h"

#include "tests/support/FullDiskVfs.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// New documents' text index rows wait and are written together in key order. Saves that end in another order than
// their keys were handed out, a search right after them, a change and a delete of rows still waiting, and a save
// that fails on a full disk after others left rows waiting (those go to the index build): every search answers as
// the texts do, and the index ends up holding every row once.
TEST(StoreSearchRowsWaiting, SavesInAnyKeyOrderAFailedSaveAndAReopenLeaveEveryRowFoundOnce)
{
    testsupport::FullDiskVfs::install();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database.sqlite"));
    auto list = storetest::entities();
    for (auto &entity : list)
        if (entity.name() == QStringLiteral("Document"))
            entity.setSearchIndex({QStringLiteral("title"), QStringLiteral("content")});
    const auto model = QVManagedObjectModel::make(list);
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, model, &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext early(store);
    QVManagedObjectContext late(store);
    early.setSavesAtEndOfTurn(false);
    late.setSavesAtEndOfTurn(false);
    const auto insert = [](QVManagedObjectContext &moc, const QString &title) {
        auto *doc = moc.insertObject(QStringLiteral("Document"));
        doc->setValue(QStringLiteral("title"), title);
        doc->setValue(QStringLiteral("content"), title + QStringLiteral(" Seite eins"));
        return doc;
    };
    // Asked of the context with nothing unsaved.
    const auto found = [&](const QString &text) {
        return early
            .count(QVFetchRequest(
                QStringLiteral("Document"),
                QVPredicate::parse(QStringLiteral("title CONTAINS[cd] %@ OR content CONTAINS[cd] %@"), {text, text})))
            .value_or(-1);
    };
    // Beta's row is written by the search; Alpha's, of the lower key, waits after it with its table's mark below.
    auto *alpha = insert(early, QStringLiteral("Alpha Rechnung"));
    insert(late, QStringLiteral("Beta Quittung"));
    ASSERT_TRUE(late.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(found(QStringLiteral("QUITTUNG")), 1);
    ASSERT_TRUE(early.save(&error)) << error.toString().toStdString();
    insert(late, QStringLiteral("Gamma"));
    ASSERT_TRUE(late.save(&error)) << error.toString().toStdString();
    // The failed save leaves Alpha's and Gamma's rows to the build, which finds Beta's there already.
    testsupport::FullDiskVfs::setFull(true);
    insert(late, QStringLiteral("Delta"));
    EXPECT_FALSE(late.save(&error));
    testsupport::FullDiskVfs::setFull(false);
    EXPECT_EQ(found(QStringLiteral("rechnung")), 1);
    EXPECT_EQ(found(QStringLiteral("gamma")), 1);
    EXPECT_EQ(found(QStringLiteral("delta")), 0);
    ASSERT_TRUE(late.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(found(QStringLiteral("delta")), 1);
    // A waiting row that changes, and a delete.
    auto *epsilon = insert(early, QStringLiteral("Epsilon"));
    ASSERT_TRUE(early.save(&error)) << error.toString().toStdString();
    epsilon->setValue(QStringLiteral("title"), QStringLiteral("Epsilon neu"));
    early.deleteObject(alpha);
    ASSERT_TRUE(early.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(found(QStringLiteral("neu")), 1);
    EXPECT_EQ(found(QStringLiteral("rechnung")), 0);
    EXPECT_EQ(found(QStringLiteral("a")), 3);
    EXPECT_EQ(found(QStringLiteral("E")), 4);
    EXPECT_EQ(found(QStringLiteral("seite")), 4);
    store->close();

    // The next open finishes what the failed save left to the build.
    store = QVPersistentStoreCoordinator::open(path, model, &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    store->waitForSearchIndex();
    store->close();
    const auto shell = [&](const QString &sql) {
        return QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"), {path, sql})).trimmed();
    };
    EXPECT_EQ(shell(QStringLiteral("select (select count(*) from Z_SEARCH_Document) || ' ' || (select count(*) from "
                                   "Z_SEARCH_Document_by_content) || ' ' || (select count(*) from Document) || ' ' || "
                                   "(select count(*) from Z_METADATA where key like 'searchIndex%')")),
              QStringLiteral("4 4 4 0"));
    for (const QString &table : {QStringLiteral("Z_SEARCH_Document"), QStringLiteral("Z_SEARCH_Document_by_content")})
        EXPECT_EQ(shell(QStringLiteral("insert into %1(%1) values ('integrity-check')").arg(table)), QString());
}
