/*
 * Exercises the qv file helpers against a fresh temporary folder for each fixture test: kind
 * checks, removal, copying with and without overwrite, moving, folder making, digests, free-name
 * search, listings, attributes, tags, the private and temporary folders, and writeAll. Helpers
 * that depend on file types run inside a TypesScope, which installs FakeTypes as the global
 * registry and clears it when the scope ends, so calls outside it run with no registry. Log output
 * is checked by pointing qv::log at a capturing sink and resetting the sink to null afterwards.
 * The temporary-folder and XDG tests change process-wide state (bundle identifier, bundle name,
 * environment) and undo it before they end.
 */
#include "kit/QVFileManager.h"

#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/NativePath.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Makes any missing parent folders first, so a caller can write a nested path like "d/inner" in
// one step. ASSERT_TRUE returns only from this void helper, so a failed open skips the write but
// the calling test still runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns a marker text instead of empty bytes on failure, so an unreadable file never compares
// equal to expected empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, so a symbolic link reports its own mode, not its target's. The mask keeps permission
// and special bits only, and -1 means the path could not be examined.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Folders whose names end in ".pkg" are packages of type "test.package"; files have their suffix as type,
// and "pdf" conforms to "public.data".
class FakeTypes : public qv::FileTypeRegistry {
public:
    // A path ending in ".pkg" wins over its suffix, so "doc.pkg" types as "test.package" and
    // "a.pdf" as "pdf". A name without a suffix gives an empty type.
    QString typeOfFile(const QString &path) const override
    {
        return path.endsWith(QStringLiteral(".pkg")) ? QStringLiteral("test.package") : QFileInfo(path).suffix();
    }
    // Conformance is equality plus the single pdf-to-public.data link, so "pdf" conforms to
    // "public.data" but never to "png".
    bool typeConformsTo(const QString &type, const QString &parent) const override
    {
        return type == parent || (type == QStringLiteral("pdf") && parent == QStringLiteral("public.data"));
    }
    bool isPackage(const QString &path) const override { return path.endsWith(QStringLiteral(".pkg")); }
};

// Installs FakeTypes for the rest of the enclosing block and clears the registry on exit, so later
// tests run with no registry.
struct TypesScope {
    TypesScope() { qv::setFileTypeRegistry(std::make_shared<FakeTypes>()); }
    ~TypesScope() { qv::setFileTypeRegistry(nullptr); }
};

// Collects every message rather than only the last, so a test can search all lines logged while
// the sink was set, joined by newlines.
QStringList s_fileManagerLines;
void captureFileManagerLog(qv::log::Level, const char *, const QString &message)
{
    s_fileManagerLines.append(message);
}

// Each test gets a new QTemporaryDir, which is removed with its contents when the fixture is
// destroyed. path() builds names inside it.
class QVFileManagerTest : public testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(QVFileManagerTest, TestsForFilesAndFolders)
{
    writeFile(path(QStringLiteral("a.pdf")), "x");
    QDir().mkpath(path(QStringLiteral("folder")));
    QDir().mkpath(path(QStringLiteral("doc.pkg")));
    EXPECT_TRUE(qv::qvIsFile(path(QStringLiteral("a.pdf"))));
    // A local-file URL counts as its path. The empty PathArgument and a non-file URL below both
    // give false.
    EXPECT_TRUE(qv::qvIsFile(QUrl::fromLocalFile(path(QStringLiteral("a.pdf")))));
    EXPECT_FALSE(qv::qvIsFile(path(QStringLiteral("folder"))));
    // A package folder is a folder, not a file, even before FakeTypes is installed.
    EXPECT_FALSE(qv::qvIsFile(path(QStringLiteral("doc.pkg"))));
    EXPECT_FALSE(qv::qvIsFile(path(QStringLiteral("missing"))));
    EXPECT_FALSE(qv::qvIsFile(PathArgument()));
    EXPECT_FALSE(qv::qvIsFile(QUrl(QStringLiteral("https://example.com/a.pdf"))));
    EXPECT_TRUE(qv::qvIsDir(path(QStringLiteral("folder"))));
    EXPECT_FALSE(qv::qvIsDir(path(QStringLiteral("a.pdf"))));

    // From here FakeTypes decides which folders are packages.
    TypesScope types;
    EXPECT_TRUE(qv::qvIsFilePackage(path(QStringLiteral("doc.pkg"))));
    // Passing the folder's own type "test.package" in the list turns the answer to false.
    EXPECT_FALSE(qv::qvIsFilePackage(path(QStringLiteral("doc.pkg")), {QStringLiteral("test.package")}));
    writeFile(path(QStringLiteral("doc.pkg/inner/x.txt")), "x");
    // A file anywhere below a package folder, here two levels down, counts as inside it.
    EXPECT_TRUE(qv::qvIsInsideFilePackage(path(QStringLiteral("doc.pkg/inner/x.txt"))));
    EXPECT_FALSE(qv::qvIsInsideFilePackage(path(QStringLiteral("a.pdf"))));
}

TEST_F(QVFileManagerTest, RemoveOnlyTheRightKind)
{
    writeFile(path(QStringLiteral("f")), "x");
    writeFile(path(QStringLiteral("d/inner")), "x");
    // qvRemoveFile refuses a folder and qvRemoveFolder refuses a file, and each refusal leaves the
    // entry in place.
    EXPECT_FALSE(qv::qvRemoveFile(path(QStringLiteral("d"))));
    EXPECT_TRUE(qv::qvIsDir(path(QStringLiteral("d"))));
    EXPECT_FALSE(qv::qvRemoveFolder(path(QStringLiteral("f"))));
    EXPECT_TRUE(qv::qvIsFile(path(QStringLiteral("f"))));
    EXPECT_TRUE(qv::qvRemoveFile(path(QStringLiteral("f"))));
    // A folder with contents is removed whole.
    EXPECT_TRUE(qv::qvRemoveFolder(path(QStringLiteral("d"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("d"))));
    // Removing a path that no longer exists reports failure.
    EXPECT_FALSE(qv::qvRemove(path(QStringLiteral("d"))));
}

TEST_F(QVFileManagerTest, CopyNeverOverwrites)
{
    writeFile(path(QStringLiteral("a")), "first");
    writeFile(path(QStringLiteral("b")), "second");
    // An existing destination makes qvCopy fail and leaves both files as they were.
    EXPECT_FALSE(qv::qvCopy(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    EXPECT_EQ(readFile(path(QStringLiteral("a"))), "first");
    EXPECT_EQ(readFile(path(QStringLiteral("b"))), "second");
    QFile original(path(QStringLiteral("a")));
    ASSERT_TRUE(original.open(QIODevice::ReadWrite));
    // Backdating the source by a month lets the next check show that the copy keeps the source's
    // modification time instead of taking the current time.
    const QDateTime monthAgo = QDateTime::currentDateTimeUtc().addMonths(-1);
    ASSERT_TRUE(original.setFileTime(monthAgo, QFileDevice::FileModificationTime));
    original.close();
    EXPECT_TRUE(qv::qvCopy(path(QStringLiteral("a")), path(QStringLiteral("c"))));
    EXPECT_EQ(readFile(path(QStringLiteral("c"))), "first");
    EXPECT_EQ(qv::qvFileModificationDate(path(QStringLiteral("c"))),
              qv::qvFileModificationDate(path(QStringLiteral("a"))));
    // A destination name at the file system's limit still copies.
    const QString longName = path(QString(255, u'n'));
    EXPECT_TRUE(qv::qvCopy(path(QStringLiteral("a")), longName));
    // Removed again so it does not count in the listing at the end.
    EXPECT_TRUE(qv::qvRemoveFile(longName));
    EXPECT_FALSE(qv::qvCopy(path(QStringLiteral("missing")), path(QStringLiteral("d"))));

    // At the end the folder holds a, b, c, tree and tree2, the five entries the final count
    // expects.
    writeFile(path(QStringLiteral("tree/sub/x")), "x");
    // Folders copy with their contents, and qvFileCompare finds the two trees equal while the
    // differing files a and b compare unequal.
    EXPECT_TRUE(qv::qvCopy(path(QStringLiteral("tree")), path(QStringLiteral("tree2"))));
    EXPECT_TRUE(qv::qvFileCompare(path(QStringLiteral("tree")), path(QStringLiteral("tree2"))));
    EXPECT_FALSE(qv::qvFileCompare(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    // No staging leftovers beside the copies.
    EXPECT_EQ(qv::qvListDir(m_dir.path())->size(), 5);
}

TEST_F(QVFileManagerTest, ForceCopyAndMove)
{
    writeFile(path(QStringLiteral("a")), "new");
    writeFile(path(QStringLiteral("b")), "old");
    // qvForceCopy replaces an existing destination file.
    EXPECT_TRUE(qv::qvForceCopy(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    EXPECT_EQ(readFile(path(QStringLiteral("b"))), "new");
    writeFile(path(QStringLiteral("folder/x")), "x");
    // A folder at the destination is replaced too: afterwards "folder" reads as a file holding the
    // copied bytes.
    EXPECT_TRUE(qv::qvForceCopy(path(QStringLiteral("a")), path(QStringLiteral("folder"))));
    EXPECT_EQ(readFile(path(QStringLiteral("folder"))), "new");

    // qvMove refuses an existing destination, as qvCopy does, and leaves the source in place.
    EXPECT_FALSE(qv::qvMove(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    EXPECT_TRUE(qv::qvIsFile(path(QStringLiteral("a"))));
    EXPECT_TRUE(qv::qvMove(path(QStringLiteral("a")), path(QStringLiteral("c"))));
    EXPECT_FALSE(qv::qvIsFile(path(QStringLiteral("a"))));
    EXPECT_EQ(readFile(path(QStringLiteral("c"))), "new");
    // Left are b, folder (now a file) and c.
    EXPECT_EQ(qv::qvListDir(m_dir.path())->size(), 3);
}

TEST_F(QVFileManagerTest, MakeDirs)
{
    const QString nested = path(QStringLiteral("x/y/z"));
    // qvMakeDirs creates every missing level and returns the path it was given.
    EXPECT_EQ(qv::qvMakeDirs(nested), nested);
    writeFile(nested + QStringLiteral("/keep"), "k");
    // Calling it on an existing folder succeeds with the same path and keeps the folder's
    // contents.
    EXPECT_EQ(qv::qvMakeDirs(nested), nested);
    EXPECT_TRUE(qv::qvIsFile(nested + QStringLiteral("/keep")));
    // A path taken by a file, or a non-local URL, yields a null string.
    EXPECT_TRUE(qv::qvMakeDirs(nested + QStringLiteral("/keep")).isNull());
    EXPECT_TRUE(qv::qvMakeDirs(QUrl(QStringLiteral("https://example.com/"))).isNull());
}

TEST_F(QVFileManagerTest, Digests)
{
    writeFile(path(QStringLiteral("abc")), "abc");
    writeFile(path(QStringLiteral("empty")), "");
    // Digests come as lower-case hex strings. The MD5 data form is the 16 raw bytes.
    EXPECT_EQ(qv::qvFileMD5String(path(QStringLiteral("abc"))), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(qv::qvFileMD5Data(path(QStringLiteral("abc"))).size(), 16);
    EXPECT_EQ(qv::qvFileSHA256String(path(QStringLiteral("abc"))),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // An empty file, a missing file and a folder all give a null string instead of a digest.
    EXPECT_TRUE(qv::qvFileMD5String(path(QStringLiteral("empty"))).isNull());
    EXPECT_TRUE(qv::qvFileMD5String(path(QStringLiteral("missing"))).isNull());
    EXPECT_TRUE(qv::qvFileMD5String(m_dir.path()).isNull());
}

TEST_F(QVFileManagerTest, UnusedFileName)
{
    const QString report = path(QStringLiteral("report.pdf"));
    // A name not in use comes back unchanged.
    EXPECT_EQ(qv::qvUnusedFileName(report), report);
    writeFile(report, "x");
    // For a taken name, " 2" goes between the stem and the suffix.
    EXPECT_EQ(qv::qvUnusedFileName(report), path(QStringLiteral("report 2.pdf")));
    writeFile(path(QStringLiteral("report 2.pdf")), "x");
    // A folder takes a name as well as a file does.
    QDir().mkpath(path(QStringLiteral("report 3.pdf")));
    // With "report", "report 2" and the folder "report 3" taken, the search goes on to 4. The URL
    // form answers with a path.
    EXPECT_EQ(qv::qvUnusedFileName(QUrl::fromLocalFile(report)), path(QStringLiteral("report 4.pdf")));

    writeFile(path(QStringLiteral("notes")), "x");
    // Without a suffix the number goes at the end. A leading dot, as in ".profile", does not start
    // a suffix.
    EXPECT_EQ(qv::qvUnusedFileName(path(QStringLiteral("notes"))), path(QStringLiteral("notes 2")));
    writeFile(path(QStringLiteral(".profile")), "x");
    EXPECT_EQ(qv::qvUnusedFileName(path(QStringLiteral(".profile"))), path(QStringLiteral(".profile 2")));
    QDir().mkpath(path(QStringLiteral("v1.2/x")));
    writeFile(path(QStringLiteral("v1.2/x/data")), "x");
    // A dot in a folder name is not taken for the file's suffix.
    EXPECT_EQ(qv::qvUnusedFileName(path(QStringLiteral("v1.2/x/data"))), path(QStringLiteral("v1.2/x/data 2")));
    writeFile(path(QStringLiteral("100%1.pdf")), "x");
    // A "%1" in the name stays as written and is not filled in as a placeholder.
    EXPECT_EQ(qv::qvUnusedFileName(path(QStringLiteral("100%1.pdf"))), path(QStringLiteral("100%1 2.pdf")));

    // A name at the 255-byte limit: the stem gives way to the number, and the answer can be made.
    const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".pdf");
    writeFile(path(longest), "x");
    const QString next = qv::qvUnusedFileName(path(longest));
    // 251 stem characters plus ".pdf" make 255 bytes. Adding " 2" would make 257, so two stem
    // characters are dropped: 249 + 6 = 255.
    EXPECT_EQ(next, path(QString(249, QLatin1Char('n')) + QStringLiteral(" 2.pdf")));
    writeFile(next, "y");
    // Writing to the answer shows the system accepts its length.
    EXPECT_TRUE(QFileInfo::exists(next));
    // A name the system refuses as too long is no free name.
    EXPECT_TRUE(qv::qvUnusedFileName(path(QString(300, QLatin1Char('n')))).isNull());
}

TEST_F(QVFileManagerTest, Listings)
{
    // The entries cover hidden files and folders, a file named Icon, nesting, a package, a
    // symbolic link and a file name that is not valid UTF-8.
    writeFile(path(QStringLiteral("top.pdf")), "1");
    writeFile(path(QStringLiteral(".hidden")), "1");
    writeFile(path(QStringLiteral("Icon")), "1");
    writeFile(path(QStringLiteral("sub/deep/inner.txt")), "12");
    writeFile(path(QStringLiteral(".secret/x.pdf")), "1");
    writeFile(path(QStringLiteral("doc.pkg/content.xml")), "1");
    ::symlink(QFile::encodeName(path(QStringLiteral("top.pdf"))).constData(),
              QFile::encodeName(path(QStringLiteral("link.pdf"))).constData());
    // A Latin-1 name, which Qt cannot name: listed by its bytes.
    writeFile(path(QStringLiteral("sub/latin.pdf")), "1");
    ASSERT_EQ(::rename(QFile::encodeName(path(QStringLiteral("sub/latin.pdf"))).constData(),
                       (QFile::encodeName(path(QStringLiteral("sub"))) + "/caf\xe9.pdf").constData()),
              0);

    // qvListDir returns each top-level entry, including hidden ones, the link and the package, but
    // not the contents of subfolders. Sorting makes the order irrelevant.
    QStringList names = *qv::qvListDir(m_dir.path());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral(".secret"), QStringLiteral("Icon"),
                                  QStringLiteral("doc.pkg"), QStringLiteral("link.pdf"), QStringLiteral("sub"),
                                  QStringLiteral("top.pdf")}));
    // Two of the seven top-level entries are left out of the visible listing.
    EXPECT_EQ(qv::qvListVisibleFilesDir(m_dir.path())->size(), 5);
    // A missing path and a file path both give a result that tests false, not an empty list.
    EXPECT_FALSE(qv::qvListDir(path(QStringLiteral("missing"))));
    EXPECT_FALSE(qv::qvListDir(path(QStringLiteral("top.pdf"))));

    // The recursive listing below keeps only top.pdf and the two files under sub. Hidden entries,
    // the hidden folder's contents, Icon, the package's content and the link are all left out.
    TypesScope types;
    QStringList files;
    QList<QUrl> links;
    // Each URL goes back to a path through its native form, so the byte-named file can be compared
    // as text relative to the folder.
    for (const QUrl &url : qv::qvListAllVisibleFilesInSubFolders(m_dir.path(), &links))
        files.append(QDir(m_dir.path()).relativeFilePath(qv::pathFromNative(qv::nativePathOf(url))));
    // The link is handed back through the out list instead of being followed.
    EXPECT_EQ(links, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("link.pdf")))}) << "met, not followed";
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("sub/caf") + QChar(0xdce9) + QStringLiteral(".pdf"),
                                  QStringLiteral("sub/deep/inner.txt"), QStringLiteral("top.pdf")}));
    // A missing folder gives an empty list.
    EXPECT_TRUE(qv::qvListAllVisibleFilesInSubFolders(path(QStringLiteral("missing"))).isEmpty());

    // For sub only two lines come back. The listed folder itself is not shown and each level is
    // indented four spaces. Folders end in a slash, and files show their size in bytes followed by
    // a further field.
    const QStringList tree = qv::qvListTree(path(QStringLiteral("sub"))).split(u'\n');
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree.at(0), QStringLiteral("    deep/"));
    EXPECT_EQ(tree.at(1), QStringLiteral("        inner.txt (2 bytes, 1 min)"));
}

TEST_F(QVFileManagerTest, AttributesAndTouch)
{
    writeFile(path(QStringLiteral("f")), "12345");
    // qvAttributes maps keys to size, type and creation date. A missing path gives an empty map.
    const QVariantMap attributes = qv::qvAttributes(path(QStringLiteral("f")));
    EXPECT_EQ(attributes.value(qv::kFileSize).toLongLong(), 5);
    EXPECT_EQ(attributes.value(qv::kFileType), qv::kFileTypeRegular);
    EXPECT_TRUE(attributes.value(qv::kFileCreationDate).toDateTime().isValid());
    EXPECT_EQ(qv::qvFileSize(path(QStringLiteral("f"))), 5);
    // qvFileSize reads 0 for a missing file, so the size alone cannot tell a missing file from an
    // empty one.
    EXPECT_EQ(qv::qvFileSize(path(QStringLiteral("missing"))), 0);
    EXPECT_TRUE(qv::qvAttributes(path(QStringLiteral("missing"))).isEmpty());
    EXPECT_EQ(qv::qvAttributes(m_dir.path()).value(qv::kFileType), qv::kFileTypeDirectory);
    // The home attributes carry a file-system size above zero.
    EXPECT_GT(qv::qvHomeAttributes().value(qv::kFileSystemSize).toLongLong(), 0);

    // The file is backdated three days. A margin of a day on each side keeps the checks clear of
    // clock drift.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QFile file(path(QStringLiteral("f")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_LT(qv::qvFileModificationDate(path(QStringLiteral("f"))), QDateTime::currentDateTimeUtc().addDays(-2));
    // qvTouch sets the modification time to about now.
    EXPECT_TRUE(qv::qvTouch(path(QStringLiteral("f"))));
    EXPECT_GT(qv::qvFileModificationDate(path(QStringLiteral("f"))), QDateTime::currentDateTimeUtc().addDays(-1));
    // Touching a missing path fails and does not create the file.
    EXPECT_FALSE(qv::qvTouch(path(QStringLiteral("missing"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

TEST_F(QVFileManagerTest, NewFileHandleEmptiesAndAppends)
{
    writeFile(path(QStringLiteral("log.txt")), "old contents");
    // Opening the handle empties the existing file, so the write replaces the old contents instead
    // of following them.
    std::unique_ptr<QFile> handle = qv::fileHandleForNewFileWritingAtPath(path(QStringLiteral("log.txt")));
    ASSERT_TRUE(handle);
    handle->write("new");
    handle->close();
    EXPECT_EQ(readFile(path(QStringLiteral("log.txt"))), "new");
    // A path whose parent folders do not exist gives no handle, and the folders are not created.
    EXPECT_FALSE(qv::fileHandleForNewFileWritingAtPath(path(QStringLiteral("no/such/folder/x"))));
}

TEST_F(QVFileManagerTest, TypeIdentifiersAndTags)
{
    writeFile(path(QStringLiteral("a.pdf")), "x");
    s_fileManagerLines.clear();
    qv::log::setSink(&captureFileManagerLog);
    // With no type list the call returns false and logs a line naming the failed condition, which
    // the joined lines are searched for.
    EXPECT_FALSE(qv::qvIsFileOfUTITypes(path(QStringLiteral("a.pdf")), std::nullopt));
    qv::log::setSink(nullptr);
    EXPECT_TRUE(s_fileManagerLines.join(u'\n').contains(QStringLiteral("!!(utiTypes)")));
    {
        // Inside this block FakeTypes answers: pdf conforms to public.data but not to png, and a
        // missing file has no type.
        TypesScope types;
        EXPECT_TRUE(qv::qvIsFileOfUTITypes(path(QStringLiteral("a.pdf")), QStringList{QStringLiteral("public.data")}));
        EXPECT_FALSE(qv::qvIsFileOfUTITypes(path(QStringLiteral("a.pdf")), QStringList{QStringLiteral("png")}));
        EXPECT_EQ(qv::qvFileUTI(path(QStringLiteral("a.pdf"))), QStringLiteral("pdf"));
        EXPECT_TRUE(qv::qvFileUTI(path(QStringLiteral("missing.pdf"))).isNull());
    }

    // A file without tags gives an empty list, and a missing file gives a result that tests false.
    EXPECT_EQ(qv::qvFileTagNames(path(QStringLiteral("a.pdf"))), QStringList());
    EXPECT_FALSE(qv::qvFileTagNames(path(QStringLiteral("missing"))));
    const QByteArray tags = "Steuer,Büro";
    // Tags are stored as a comma-separated list in an extended attribute. On file systems without
    // user attributes the rest of the test is skipped.
    if (::setxattr(QFile::encodeName(path(QStringLiteral("a.pdf"))).constData(), "user.xdg.tags", tags.constData(),
                   size_t(tags.size()), 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    EXPECT_EQ(qv::qvFileTagNames(path(QStringLiteral("a.pdf"))),
              (QStringList{QStringLiteral("Steuer"), QStringLiteral("Büro")}));
}

// One test, in order: the private folder is made once per process and not again after its removal.
TEST(QVFileManagerTemp, PrivateTemporaryFolder)
{
    // The first call makes the private folder. Both names sit in it and differ, and each carries
    // the given suffix or "tmp" by default.
    const QString first = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    const QString second = qv::qvPrivateTempFolderFileNameWithSuffix();
    const QString folder = QFileInfo(first).path();
    EXPECT_EQ(folder, QFileInfo(second).path());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(second.endsWith(QStringLiteral(".tmp")));
    // Base names and the folder name are 32 characters long. Only the folder is created, not the
    // file.
    EXPECT_EQ(QFileInfo(first).completeBaseName().size(), 32);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(QFileInfo(folder).fileName().size(), 32);
    // Both the private folder and the temporary folder above it are owner-only (0700).
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(qv::qvTempFolder()), 0700);
    EXPECT_EQ(QFileInfo(folder).path(), qv::qvTempFolder());
    // The temporary folder's name joins the bundle identifier and the effective user id.
    EXPECT_TRUE(qv::qvTempFolder().endsWith(QStringLiteral("/com.morvask.default.UnitTest-%1").arg(::geteuid())));

    // qvNewEmptyTempFolder makes a folder other than the private one, and the test removes it
    // itself.
    const QString fresh = qv::qvNewEmptyTempFolder();
    EXPECT_TRUE(qv::qvIsDir(fresh));
    EXPECT_NE(fresh, folder);
    qv::qvRemoveFolder(fresh);

    // After destruction the next name still points into the old folder, which is not made again.
    qv::qvDestroyPrivateTempFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QFileInfo(qv::qvPrivateTempFolderFileNameWithSuffix()).path(), folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(QVFileManagerTemp, RefusesALinkAndRepairsLooseModes)
{
    QTemporaryDir elsewhere;
    // A unique identifier keeps the expected folder name clear of entries left from other runs.
    const QString id = QStringLiteral("com.morvask.test.") + QUuid::createUuid().toString(QUuid::Id128);
    const QString expected = QDir::tempPath() + QStringLiteral("/%1-%2").arg(id).arg(::geteuid());
    // A symbolic link placed where the temporary folder would go makes both calls return null
    // instead of using it.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(expected).constData()), 0);
    qv::setBundleIdentifier(id);
    EXPECT_TRUE(qv::qvTempFolder().isNull());
    EXPECT_TRUE(qv::qvNewEmptyTempFolder().isNull());
    ::unlink(QFile::encodeName(expected).constData());

    // mkdir's mode is cut by the umask, hence the chmod that follows to make the folder
    // world-writable before qvTempFolder narrows it to 0700.
    ASSERT_EQ(::mkdir(QFile::encodeName(expected).constData(), 0777), 0);
    ::chmod(QFile::encodeName(expected).constData(), 0777);
    EXPECT_EQ(qv::qvTempFolder(), expected);
    EXPECT_EQ(modeOf(expected), 0700);
    ::rmdir(QFile::encodeName(expected).constData());
    // Clearing the identifier returns later tests to the default one.
    qv::setBundleIdentifier(QString());
}

TEST(QVFileManagerFolders, FollowXdgBaseDirectories)
{
    QTemporaryDir root;
    // Both base directories point into a temporary root. They are unset at the end so later tests
    // see the default locations.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    // The private folder is the identifier under the data home and is created. The cache folder
    // nests the identifier twice under the cache home.
    EXPECT_EQ(qv::qvPrivateFolder(), root.filePath(QStringLiteral("data/com.morvask.default.UnitTest")));
    EXPECT_TRUE(qv::qvIsDir(qv::qvPrivateFolder()));
    EXPECT_EQ(qv::qvPrivateCacheFolder(),
              root.filePath(QStringLiteral("cache/com.morvask.default.UnitTest/com.morvask.default.UnitTest")));
    // The per-object cache path ends in a two-character name.
    EXPECT_EQ(QFileInfo(qv::qvPrivateCacheFolderPathOnlyForObject(QStringLiteral("x"))).fileName().size(), 2);
    EXPECT_EQ(qv::qvPathForPrivateFile(QStringLiteral("Data.db")),
              root.filePath(QStringLiteral("data/com.morvask.default.UnitTest/Data.db")));
    // qvPathForPrivateFile only builds a path, while qvPathForPrivateFolder also creates the
    // folder.
    EXPECT_FALSE(QFileInfo::exists(qv::qvPathForPrivateFile(QStringLiteral("Data.db"))));
    EXPECT_TRUE(qv::qvIsDir(qv::qvPathForPrivateFolder(QStringLiteral("Backups"))));

    qv::setBundleName(QStringLiteral("Ordalo"));
    // With the flag on, the private folder takes the bundle name instead of the identifier. The
    // flag and the name are reset afterwards.
    qv::qvUseAppName(true);
    EXPECT_EQ(qv::qvPrivateFolder(), root.filePath(QStringLiteral("data/Ordalo")));
    // The cache keeps the identifier whatever the flag.
    EXPECT_TRUE(qv::qvPrivateCacheFolder().endsWith(QStringLiteral("UnitTest/com.morvask.default.UnitTest")));
    qv::qvUseAppName(false);
    qv::setBundleName(QString());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

namespace {
// A disk that takes a few bytes per write and then is full, as a file system near its end does.
class FillingDevice : public QIODevice {
public:
    // Opens itself for writing so writeAll can use it at once. m_room is the number of bytes it
    // will accept.
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    // Every byte accepted so far, compared with the input by the test.
    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Each call takes at most 7 bytes and never more than the room left. Once full it sets the
    // error text and returns -1. With 40 bytes and room 25 the calls take 7, 7, 7 and 4, then
    // fail.
    qint64 writeData(const char *data, qint64 length) override
    {
        if (written.size() >= m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 step = std::min({length, qint64(7), m_room - written.size()});
        written.append(data, step);
        return step;
    }

private:
    qint64 m_room;
};
} // namespace

TEST(FileManagerWrite, AWriteTheDiskCutsShortFailsWithItsReason)
{
    const QByteArray bytes(40, 'x');
    FillingDevice roomy(100);
    // With room 100 the 40 bytes go in as five steps of 7 and one of 5, so writeAll has to keep
    // calling until all are in.
    EXPECT_TRUE(qv::writeAll(roomy, bytes));
    EXPECT_EQ(roomy.written, bytes);

    FillingDevice full(25);
    // With room 25 only 25 bytes fit. writeAll reports failure, and the device's error text can
    // still be read.
    EXPECT_FALSE(qv::writeAll(full, bytes)) << "a short count is no success";
    EXPECT_EQ(full.errorString(), QStringLiteral("No space left on device"));

    // /dev/full refuses every write with a no-space error. The checks run only where it can be
    // opened.
    QFile device(QStringLiteral("/dev/full"));
    if (device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        EXPECT_FALSE(qv::writeAll(device, bytes));
        EXPECT_TRUE(device.errorString().contains(QStringLiteral("No space left"))) << qPrintable(device.errorString());
    }
    // Buffered, as QSaveFile writes: a small file fits the buffer, the disk refuses it only when flushed, and
    // QSaveFile::commit() would still report success and leave an empty file.
    QFile buffered(QStringLiteral("/dev/full"));
    // Without Unbuffered the bytes sit in QFile's buffer, so the refusal can only surface once
    // writeAll pushes them out.
    if (buffered.open(QIODevice::WriteOnly)) {
        EXPECT_FALSE(qv::writeAll(buffered, bytes)) << "the bytes never reached the disk";
        EXPECT_TRUE(buffered.errorString().contains(QStringLiteral("No space left")))
            << qPrintable(buffered.errorString());
    }
}
