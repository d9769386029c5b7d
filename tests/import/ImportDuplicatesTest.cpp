// The duplicate keys of running batches: one atomic claim per key, so of two items with one key exactly one
// passes; keys given back; files sharing a key told apart by their content; a file without creation date known by
// its content alone; a file whose content cannot be read is no duplicate and says why.
#include "tests/support/ImportTestSupport.h"

#include "import/ImportDuplicates.h"

#include "model/QVPrivateManagedObjectContext.h"

#include "kit/Digest.h"
#include "kit/QVFileManager.h"

#include <QDir>
#include <QThread>

#include <atomic>

namespace {

class ImportDuplicatesTest : public importtest::ImportTest {
protected:
    ImportDuplicates duplicatesIn(QVManagedObjectContext &context)
    {
        return ImportDuplicates(m_keys, context, std::make_shared<QVImportSession>());
    }
    QVSafeSet m_keys;
};

TEST_F(ImportDuplicatesTest, OfTwoItemsWithOneKeyExactlyOnePasses)
{
    const QString path = item(QStringLiteral("same.pdf"));
    importtest::writeBytes(path, "%PDF-1.4 same bytes");
    for (int round = 0; round < 40; ++round) {
        m_keys.removeAllObjects();
        std::atomic<int> passed{0};
        std::atomic<int> finished{0};
        std::atomic<bool> go{false};
        QList<QThread *> threads;
        for (int i = 0; i < 2; ++i) {
            threads.append(QThread::create([&] {
                auto context = qv::privateMOC(*m_library->moc());
                ImportDuplicates test(m_keys, *context, std::make_shared<QVImportSession>());
                while (!go.load()) {
                }
                if (!test.isDuplicateWithPath(path))
                    ++passed;
                ++finished;
            }));
            threads.last()->start();
        }
        go = true;
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished.load() == 2; }));
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        ASSERT_EQ(passed.load(), 1) << "round " << round;
    }
}

TEST_F(ImportDuplicatesTest, KeysAreGivenBackAndAFileWithoutCreationDateIsKnownByItsContent)
{
    const QByteArray bytes("%PDF-1.4 one content, two names");
    importtest::writeBytes(item(QStringLiteral("a.pdf")), bytes);
    importtest::writeBytes(item(QStringLiteral("b.pdf")), bytes);
    auto context = qv::privateMOC(*m_library->moc());

    // With a creation date: the file key and then the digest are claimed.
    ImportDuplicates first = duplicatesIn(*context);
    EXPECT_FALSE(first.isDuplicateWithPath(item(QStringLiteral("a.pdf"))));
    EXPECT_EQ(first.claimedKeys().size(), 2);
    EXPECT_TRUE(duplicatesIn(*context).isDuplicateWithPath(item(QStringLiteral("a.pdf"))));
    first.forgetKeys();
    EXPECT_FALSE(m_keys.containsObject(qv::md5HexString(bytes)));
    ImportDuplicates again = duplicatesIn(*context);
    EXPECT_FALSE(again.isDuplicateWithPath(item(QStringLiteral("a.pdf"))));

    // Without one (a file system without birth times): no file key, but the digest still finds the twin.
    QVariantMap attributes = qv::qvAttributes(item(QStringLiteral("b.pdf")));
    attributes.remove(qv::kFileCreationDate);
    ImportDuplicates second = duplicatesIn(*context);
    EXPECT_TRUE(second.isDuplicateWithAttributes(item(QStringLiteral("b.pdf")), attributes));
    m_keys.removeAllObjects();
    ImportDuplicates alone = duplicatesIn(*context);
    EXPECT_FALSE(alone.isDuplicateWithAttributes(item(QStringLiteral("b.pdf")), attributes));
    EXPECT_EQ(alone.claimedKeys(), QStringList{qv::md5HexString(bytes)});
}

TEST_F(ImportDuplicatesTest, OneNameSizeAndCreationTimeInTwoFoldersIsADuplicateOnlyWithTheSameContent)
{
    // Files written in one go (an unpacked archive) can share name, size and creation millisecond: the second
    // "scan.pdf" was skipped as a duplicate of the first and never imported.
    QDir(itemsPath()).mkpath(QStringLiteral("a"));
    QDir(itemsPath()).mkpath(QStringLiteral("b"));
    QDir(itemsPath()).mkpath(QStringLiteral("c"));
    const QString first = item(QStringLiteral("a/scan.pdf"));
    const QString other = item(QStringLiteral("b/scan.pdf"));
    const QString copy = item(QStringLiteral("c/scan.pdf"));
    importtest::writeBytes(first, "%PDF-1.4 January");
    importtest::writeBytes(other, "%PDF-1.4 February");
    importtest::writeBytes(copy, "%PDF-1.4 January");
    const QVariantMap attributes = qv::qvAttributes(first);
    ASSERT_TRUE(attributes.value(qv::kFileCreationDate).toDateTime().isValid());
    auto context = qv::privateMOC(*m_library->moc());

    EXPECT_FALSE(duplicatesIn(*context).isDuplicateWithAttributes(first, attributes));
    EXPECT_FALSE(duplicatesIn(*context).isDuplicateWithAttributes(other, attributes)) << "another content";
    EXPECT_TRUE(duplicatesIn(*context).isDuplicateWithAttributes(copy, attributes)) << "the same content";
    EXPECT_TRUE(duplicatesIn(*context).isDuplicateWithAttributes(first, attributes)) << "the same file again";
}

TEST_F(ImportDuplicatesTest, AFileThatCannotBeReadIsNoDuplicateAndSaysWhy)
{
    auto context = qv::privateMOC(*m_library->moc());
    const QString gone = item(QStringLiteral("gone.pdf"));
    const QVariantMap attributes{{qv::kFileSize, 1234}, {qv::kFileCreationDate, QDateTime::currentDateTimeUtc()}};
    QString readError;
    ImportDuplicates test = duplicatesIn(*context);
    EXPECT_FALSE(test.isDuplicateWithAttributes(gone, attributes, &readError));
    EXPECT_FALSE(readError.isEmpty());
    // An empty file is never a duplicate and is not read at all.
    importtest::writeBytes(item(QStringLiteral("empty.pdf")), QByteArray());
    ImportDuplicates empty = duplicatesIn(*context);
    EXPECT_FALSE(empty.isDuplicateWithPath(item(QStringLiteral("empty.pdf"))));
    EXPECT_FALSE(empty.isDuplicateWithPath(item(QStringLiteral("empty.pdf"))));
    EXPECT_TRUE(empty.claimedKeys().isEmpty());
}

} // namespace
