/*
 * Tests QVStorage, which maps keys to files in a package's Documents folder, and StoredFile, which
 * opens one stored file once and reads through that handle only. The fixture gives each test a
 * temporary directory holding a package path and a source PDF beside it. Each test builds its own
 * QVStorage on that path. The tests cover making the folder, copying in without overwriting,
 * deleting, refusing keys that would leave the folder, bookmarks that resolve only to the file
 * they were made for, and what StoredFile reports for each kind of entry found under a key.
 */
#include "model/QVStorage.h"
#include "model/StoredFile.h"

#include "kit/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// True only if the file opens and every byte is written; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Any open failure yields an empty array, so an absent file compares equal to "".
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StorageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_package = m_dir.filePath(QStringLiteral("Library.ordalo"));
        m_source = m_dir.filePath(QStringLiteral("receipt.pdf"));
        // The source lies outside the package, so tests can check that it is never touched or
        // replaced.
        ASSERT_TRUE(writeFile(m_source, "%PDF-1.4 receipt"));
    }
    QTemporaryDir m_dir;
    QString m_package;
    QString m_source;
};

TEST_F(StorageTest, MakesTheDocumentsFolder)
{
    const QVStorage storage(m_package);
    EXPECT_EQ(storage.storageFolder(), m_package + QStringLiteral("/Documents"));
    EXPECT_TRUE(QFileInfo(storage.storageFolder()).isDir());
    EXPECT_EQ(storage.storagePathForKey(QStringLiteral("abc.pdf")), m_package + QStringLiteral("/Documents/abc.pdf"));
}

TEST_F(StorageTest, CopiesInWithoutOverwriting)
{
    const QVStorage storage(m_package);
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef.pdf");
    // Before any copy, the key has no duplicate and the path is null.
    EXPECT_TRUE(storage.pathToDuplicateWithID(key).isNull());
    // The copy lands at the key's storage path, and that path is returned.
    const QString stored = storage.duplicteForID(key, m_source);
    EXPECT_EQ(stored, storage.storagePathForKey(key));
    EXPECT_EQ(storage.pathToDuplicateWithID(key), stored);

    const QString other = m_dir.filePath(QStringLiteral("other.pdf"));
    ASSERT_TRUE(writeFile(other, "%PDF-1.4 other"));
    EXPECT_TRUE(storage.duplicteForID(key, other).isNull());
    EXPECT_EQ(readFile(stored), QByteArray("%PDF-1.4 receipt"));

    // Deleting returns the path it aimed at.
    EXPECT_EQ(storage.deleteFilesForID(key), stored);
    EXPECT_FALSE(QFile::exists(stored));
    // A repeated delete on an empty path returns the same path with no error.
    EXPECT_EQ(storage.deleteFilesForID(key), stored); // nothing there: nothing happens
}

TEST_F(StorageTest, FolderUnderAKeyIsNoFile)
{
    const QVStorage storage(m_package);
    const QString key = QStringLiteral("folder.pdf");
    // A directory under a key is not a stored file: no duplicate is reported, and delete leaves it
    // standing.
    ASSERT_TRUE(QDir().mkpath(storage.storagePathForKey(key)));
    EXPECT_TRUE(storage.pathToDuplicateWithID(key).isNull());
    storage.deleteFilesForID(key);
    EXPECT_TRUE(QFileInfo(storage.storagePathForKey(key)).isDir());
}

// Keys come from stored entities, but a document object read from a file carries its own: such a key must never
// reach a file beside or above the store.
TEST_F(StorageTest, KeysStayInsideTheFolder)
{
    const QVStorage storage(m_package);
    for (const QString &key : {QStringLiteral("../escape.pdf"), QStringLiteral("a/b.pdf"), QStringLiteral(".."),
                               QStringLiteral("."), QString()}) {
        // A key with a separator, a dot entry or no text maps to no path, so nothing is copied
        // either.
        EXPECT_TRUE(storage.storagePathForKey(key).isNull()) << key.toStdString();
        EXPECT_TRUE(storage.duplicteForID(key, m_source).isNull()) << key.toStdString();
    }
    EXPECT_FALSE(QFile::exists(m_package + QStringLiteral("/escape.pdf")));
    EXPECT_TRUE(storage.deleteFilesForID(QStringLiteral("../../receipt.pdf")).isNull());
    EXPECT_TRUE(QFile::exists(m_source));
}

TEST_F(StorageTest, WithoutBaseThereIsNoFolder)
{
    // Built without a base, the store has no folder, and every key maps to a null path.
    const QVStorage storage;
    EXPECT_TRUE(storage.storageFolder().isEmpty());
    EXPECT_TRUE(storage.storagePathForKey(QStringLiteral("a.pdf")).isNull());
}

// Global so the sink lambda, which captures nothing, can collect log messages.
QStringList s_lines;

TEST_F(StorageTest, BookmarksResolveToTheSameFileOnly)
{
    // A local file gives a non-empty bookmark that resolves back to the same URL.
    const QByteArray bookmark = QVStorage::bookmarkForURL(QUrl::fromLocalFile(m_source));
    ASSERT_FALSE(bookmark.isEmpty());
    EXPECT_EQ(QVStorage::urlForBookmark(bookmark), QUrl::fromLocalFile(m_source));

    // Another file in the same place is not the file the bookmark was made for (the first one is kept, so its
    // inode cannot come back).
    ASSERT_TRUE(QFile::rename(m_source, m_dir.filePath(QStringLiteral("moved.pdf"))));
    // The renamed original keeps its inode alive under moved.pdf, so this new file at the old path
    // has another inode and the bookmark refuses it.
    ASSERT_TRUE(writeFile(m_source, "%PDF-1.4 other"));
    EXPECT_FALSE(QVStorage::urlForBookmark(bookmark).isValid());
    ASSERT_TRUE(QFile::remove(m_source));
    // With nothing at the path, the bookmark still resolves to an invalid URL.
    EXPECT_FALSE(QVStorage::urlForBookmark(bookmark).isValid());

    EXPECT_TRUE(QVStorage::bookmarkForURL(QUrl(QStringLiteral("https://example.com/a.pdf"))).isEmpty());
    EXPECT_TRUE(QVStorage::bookmarkForURL(QUrl::fromLocalFile(m_source)).isEmpty());

    s_lines.clear();
    qv::log::setSink([](qv::log::Level, const char *, const QString &message) { s_lines.append(message); });
    // An empty bookmark fails silently, without logging.
    EXPECT_FALSE(QVStorage::urlForBookmark(QByteArray()).isValid());
    EXPECT_TRUE(s_lines.isEmpty());
    EXPECT_FALSE(QVStorage::urlForBookmark(QByteArray("not a bookmark")).isValid());
    // The sink is reset before the assertions, so a failing ASSERT cannot leave it pointing at
    // s_lines.
    qv::log::setSink(nullptr);
    // Malformed bytes log exactly one line with this prefix.
    ASSERT_EQ(s_lines.size(), 1);
    EXPECT_TRUE(s_lines.first().startsWith(QStringLiteral("Bookmark Error: ")));
}

} // namespace

// A stored file is read only as the package's own regular file, opened once: what stands at its name (a link to a
// file outside, a FIFO, a folder, nothing) is told, never read through, and a swap after the open changes nothing.
TEST_F(StorageTest, StoredFilesAreReadOnceThroughThePackagesFolder)
{
    const QVStorage storage(m_package);
    const QString outside = m_dir.filePath(QStringLiteral("outside.pdf"));
    ASSERT_TRUE(writeFile(outside, "%PDF-1.4 outside"));
    const QString key = QStringLiteral("stored.pdf");
    const QString path = storage.storagePathForKey(key);
    // Each case pairs a way of filling the key's path with the status StoredFile::open must report
    // for it.
    struct Case {
        const char *what;
        std::function<bool()> make;
        StoredFile::Status status;
    };
    const QList<Case> cases{
        {"file", [&] { return writeFile(path, "%PDF-1.4 receipt"); }, StoredFile::Status::Open},
        {"nothing", [] { return true; }, StoredFile::Status::Missing},
        {"link", [&] { return QFile::link(outside, path); }, StoredFile::Status::Unreadable},
        {"fifo", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         StoredFile::Status::Unreadable},
        {"folder", [&] { return QDir().mkdir(path); }, StoredFile::Status::Unreadable},
    };
    // Each round first clears the path (remove for a file, link or FIFO; rmdir for a folder), so
    // no case inherits another's entry.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        QFile::remove(path);
        QDir().rmdir(path);
        ASSERT_TRUE(test.make());
        StoredFile file = StoredFile::open({m_package, key});
        EXPECT_EQ(file.status(), test.status);
        EXPECT_EQ(file.isOpen(), test.status == StoredFile::Status::Open);
        const std::optional<QByteArray> bytes = file.readAll();
        // Only an Open file yields bytes; every other status reads as nothing.
        EXPECT_EQ(bytes.value_or(QByteArray()), test.status == StoredFile::Status::Open ? "%PDF-1.4 receipt" : "");
        if (test.status == StoredFile::Status::Unreadable) {
            // Unreadable carries an error text with this prefix, followed by the cause.
            EXPECT_TRUE(file.error().startsWith(QStringLiteral("The stored file could not be read: ")))
                << file.error().toStdString();
        }
        if (test.status == StoredFile::Status::Missing) {
            // Missing reports the fixed missingText rather than a system error.
            EXPECT_EQ(file.error(), StoredFile::missingText());
        }
    }

    // Opened, then swapped for a link: the reads and the copies are of the file that was opened.
    QDir().rmdir(path);
    // The folder left by the last case is gone, so a regular file can be written again.
    ASSERT_TRUE(writeFile(path, "%PDF-1.4 receipt"));
    StoredFile opened = StoredFile::open({m_package, key});
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(outside, path));
    EXPECT_EQ(opened.readAll().value_or(QByteArray()), "%PDF-1.4 receipt");
    const QString copy = m_dir.filePath(QStringLiteral("copy.pdf"));
    EXPECT_TRUE(opened.copyTo(copy));
    EXPECT_EQ(readFile(copy), "%PDF-1.4 receipt");
    // copyTo refuses a target that already exists.
    EXPECT_FALSE(opened.copyTo(copy)) << "an existing file is never overwritten";
    const QString handed = opened.privateCopy();
    EXPECT_TRUE(handed.endsWith(QStringLiteral("/stored.pdf"))) << handed.toStdString();
    EXPECT_EQ(readFile(handed), "%PDF-1.4 receipt");
    EXPECT_FALSE(handed.startsWith(m_package));

    // The folder itself swapped for a link leads nowhere either.
    const QString documents = storage.storageFolder();
    ASSERT_TRUE(QDir(documents).removeRecursively());
    // Documents becomes a link to the temp directory, where outside.pdf really exists, yet opening
    // through it is Unreadable and reads give no value.
    ASSERT_TRUE(QFile::link(m_dir.path(), documents));
    StoredFile through = StoredFile::open({m_package, QStringLiteral("outside.pdf")});
    EXPECT_EQ(through.status(), StoredFile::Status::Unreadable);
    EXPECT_FALSE(through.readAll());
}
