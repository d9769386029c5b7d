// The store stack: locations, folders, refused stores and what may be offered for repair, error
// presentation and logging, and the context additions.

#include "StoreStackTestModel.h"

#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVCoreData.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The fixture installs the test model and sends every presented error into m_presented, so tests
// can count what a user would have seen.
class CoreDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVCoreData::setApplicationModel(stacktest::model());
        QVCoreData::setErrorPresenter([this](const QVError &e) { m_presented.append(e); });
    }
    // The presenter is reset because its lambda captures this and must not outlive the fixture.
    void TearDown() override { QVCoreData::setErrorPresenter({}); }
    QTemporaryDir m_dir;
    QList<QVError> m_presented;
};

// digest returns an MD5 of the file's bytes, or an empty array if the file cannot be opened; equal
// digests before and after show a file was not rewritten.
QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
}
} // namespace

TEST_F(CoreDataTest, LocationsAreFileURLsPathsOrBookmarkTexts)
{
    const QString path = m_dir.filePath(QStringLiteral("a/Database.sqlite"));
    // Three location forms give the same store URL: a path string, a file URL, and the URL's text
    // as UTF-8 bytes.
    EXPECT_EQ(QVCoreData(QVariant(path)).storeURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(QVCoreData(QVariant(QUrl::fromLocalFile(path))).storeURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(QVCoreData(QVariant(QUrl::fromLocalFile(path).toString().toUtf8())).storeURL(),
              QUrl::fromLocalFile(path));
    // An integer is none of these, so there is no store URL and no context.
    QVCoreData none(QVariant(42));
    EXPECT_FALSE(none.storeURL().isValid());
    EXPECT_EQ(none.moc(), nullptr);
}

TEST_F(CoreDataTest, AMissingFolderIsCreatedAndAFileInTheWayIsPresentedOnce)
{
    // None of the folders on this path exist yet; opening creates them and the store file.
    QVCoreData stack(QVariant(m_dir.filePath(QStringLiteral("new/folder/Database.sqlite"))));
    ASSERT_NE(stack.moc(), nullptr);
    EXPECT_NE(stack.moc()->undoManager(), nullptr);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("new/folder/Database.sqlite"))));
    stack.close();

    // An empty file named "file" takes the place where a folder is needed, so
    // "file/Database.sqlite" cannot be created.
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVCoreData blocked(QVariant(m_dir.filePath(QStringLiteral("file/Database.sqlite"))));
    EXPECT_EQ(blocked.moc(), nullptr);
    // moc() is asked for twice, yet only one error may be presented, so a second request does not
    // present the failure again.
    EXPECT_EQ(blocked.moc(), nullptr);
    ASSERT_EQ(m_presented.size(), 1);
    EXPECT_EQ(m_presented[0].code(), QVError::StoreFolderIsFile);
    EXPECT_TRUE(m_presented[0].localizedDescription().startsWith(
        QStringLiteral("Expected a folder to store application data, found a file (")));
}

TEST_F(CoreDataTest, OnlyDamagedStoresAreOfferedForRepairAndOtherVersionsStayUntouched)
{
    const QString path = m_dir.filePath(QStringLiteral("Database.sqlite"));
    {
        QVCoreData stack{QVariant(path)};
        ASSERT_TRUE(stack.moc());
        stack.moc()->insertObject(QStringLiteral("Item"));
        stack.close();
    }
    const QByteArray before = digest(path);
    // The store was written under the first model; switching to the other model makes the same
    // file a different version, which is refused without offering repair.
    QVCoreData::setApplicationModel(stacktest::model(true));
    QVCoreData newer{QVariant(path)};
    EXPECT_EQ(newer.moc(), nullptr);
    EXPECT_FALSE(newer.offersRepair());
    // An unchanged digest shows that refusing the other version left its bytes untouched.
    EXPECT_EQ(digest(path), before);

    const QString junk = m_dir.filePath(QStringLiteral("Junk.sqlite"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of a repeated filler value are not a database, so this store counts as damaged
    // and is the only one offered repair.
    f.write(QByteArray(4096, '\x07'));
    f.close();
    QVCoreData damaged{QVariant(junk)};
    EXPECT_EQ(damaged.moc(), nullptr);
    EXPECT_TRUE(damaged.offersRepair());
    EXPECT_TRUE(m_presented.isEmpty()); // store failures are logged, the library decides what to show
}

TEST_F(CoreDataTest, ErrorsOfCodeOneAreHiddenOnlyInTheProgramsDomain)
{
    // Code 1 is hidden only in the program's own domain; the same code from another domain, or
    // code 0 from the program's domain, is presented.
    EXPECT_FALSE(QVCoreData::isErrorPresentable(QVError::make(1, QStringLiteral("Message"))));
    EXPECT_TRUE(QVCoreData::isErrorPresentable(QVError(QStringLiteral("com.other"), 1, QStringLiteral("real"))));
    EXPECT_TRUE(QVCoreData::isErrorPresentable(QVError::make(0, QStringLiteral("ordinary"))));
}

TEST_F(CoreDataTest, ContextAdditionsCountFetchAndResolve)
{
    QVCoreData stack(QVariant(m_dir.filePath(QStringLiteral("Database.sqlite"))));
    auto *moc = stack.moc();
    ASSERT_TRUE(moc);
    // Turning off the automatic end-of-turn save means only the explicit saveAndHandleError calls
    // write, so each save below is deliberate.
    moc->setSavesAtEndOfTurn(false);
    EXPECT_TRUE(qv::saveAndHandleError(*moc)); // nothing to save
    auto *a = moc->insertObject(QStringLiteral("Item"));
    auto *b = moc->insertObject(QStringLiteral("SpecialItem"));
    a->setValue(QStringLiteral("title"), QStringLiteral("a"));
    ASSERT_TRUE(qv::saveAndHandleError(*moc));
    EXPECT_EQ(qv::count(*moc, QStringLiteral("Item")), 1); // subentities excluded
    // fetchAll on Item returns both a and the SpecialItem b, while count left b out.
    EXPECT_EQ(qv::fetchAll(*moc, QStringLiteral("Item"))->size(), 2);
    EXPECT_FALSE(qv::fetch(*moc, QStringLiteral("Item"), QVPredicate::parse(QStringLiteral("missing == 1"))));
    EXPECT_EQ(qv::count(*moc, QStringLiteral("Nothing")), 0);
    // A nullopt predicate means hasAny matches any SpecialItem.
    EXPECT_TRUE(qv::hasAny(*moc, QStringLiteral("SpecialItem"), std::nullopt));

    // The URIs are taken before b is deleted, so b's URI can still be tried after the save.
    const QStringList uris = qv::objectURIs({a, b});
    moc->deleteObject(b);
    ASSERT_TRUE(qv::saveAndHandleError(*moc));
    // Four identifiers go in: a's URI, deleted b's URI, a URI for an unknown store, and a's
    // objectID. Only a resolves, twice, so identifiers that cannot be resolved are skipped while
    // order and duplicates are kept.
    const auto found = qv::objectsWithIDs(
        *moc, {uris[0], uris[1], QStringLiteral("x-ordalo-store://nope/Item/p1"), QVariant::fromValue(a->objectID())});
    EXPECT_EQ(found, (QList<QVManagedObject *>{a, a}));
    // The base path is the folder that holds Database.sqlite, not the file itself.
    EXPECT_EQ(qv::databaseBasePathURL(*moc), QUrl::fromLocalFile(m_dir.path()));

    // The private child context hangs off moc, has no undo manager and reports the same database
    // URL.
    auto child = qv::privateMOC(*moc);
    EXPECT_EQ(child->parentContext(), moc);
    EXPECT_EQ(child->undoManager(), nullptr);
    EXPECT_EQ(qv::databaseURLString(*child), qv::databaseURLString(*moc));
}
