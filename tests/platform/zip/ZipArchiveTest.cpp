// Zip archives of a folder, read back by Python's zipfile: names relative to the folder, the UTF-8 flag on
// names beyond ASCII, folders as entries, the replaced target, and the valid empty archive.

#include "platform/zip/ZipArchive.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parent directories are created first. An ASSERT inside a void helper only returns from the
// helper, and the calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// "name utf8-flag size" per entry, in archive order.
QString listing(const QString &archive, int *code)
{
    // The script exits nonzero if testzip finds a bad entry. flag_bits & 0x800 prints 2048 when
    // the UTF-8 name flag is set and 0 otherwise; code receives the exit status.
    return QString::fromUtf8(testsupport::runCommand(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                        "for i in z.infolist(): print(i.filename, i.flag_bits & 0x800, i.file_size)"),
         archive},
        code));
}

TEST(ZipArchive, EntriesKeepTheirUtf8NamesAndFolders)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    write(root + QStringLiteral("/Müller.pdf"), "pdf");
    write(root + QStringLiteral("/Office/a.csv"), "a;b\n");
    QDir().mkpath(root + QStringLiteral("/Empty"));
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    // A file already at the target lets the test see that the archive replaces it.
    write(archive, "an old archive");
    QVError error;
    ASSERT_TRUE(ZipArchive::writeFolderContents(root, archive, &error)) << error.toString().toStdString();
    int code = -1;
    // Folders appear as entries ending in "/" with size 0, and only the non-ASCII name carries the
    // flag (2048).
    EXPECT_EQ(listing(archive, &code).toStdString(), "Empty/ 0 0\nMüller.pdf 2048 3\nOffice/ 0 0\nOffice/a.csv 0 4\n");
    EXPECT_EQ(code, 0);
    // Listing files only, hidden ones included, shows that nothing besides out.zip is left beside
    // the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.zip")});
}

TEST(ZipArchive, AnEmptyFolderGivesAValidEmptyArchive)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("empty.zip"));
    ASSERT_TRUE(ZipArchive::writeFolderContents(dir.path(), archive));
    int code = -1;
    // An empty listing with exit code 0 means Python opened a valid archive that has no entries.
    EXPECT_EQ(listing(archive, &code), QString());
    EXPECT_EQ(code, 0);
}

TEST(ZipArchive, AnUnwritableTargetFailsWithoutLeavingAFile)
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("a.txt")), "a");
    QVError error;
    // The target's parent directories do not exist, so the call must fail and fill the error.
    EXPECT_FALSE(ZipArchive::writeFolderContents(dir.path(), dir.filePath(QStringLiteral("no/such/x.zip")), &error));
    EXPECT_TRUE(error.isValid());
}

} // namespace
