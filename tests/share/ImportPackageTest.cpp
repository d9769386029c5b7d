/*
 * Tests the writer that turns share arguments into an import package: a folder holding a Files
 * folder with copies of the shared files and an Info.plist with the note and the web or mail
 * addresses. Arguments go through addArgument, which sorts each one into files or addresses, or
 * the tests fill files directly; write then copies the files, records the note and addresses, and
 * returns the package path, or a null string with the error filled in. The small helpers below
 * write, read and sort so that each test can check the result on disk.
 */
#include "share/ImportPackage.h"
#include "kit/QVFileManager.h"
#include "platform/plist/QVPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// An ASSERT inside a void helper only returns from the helper, not from the calling test, so a
// file that cannot be opened shows up later as a failed expectation.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// A file that cannot be read gives an empty array, so a missing copy fails the comparison with the
// expected contents instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Directory listings are compared after sorting, so the order the file system returns does not
// matter.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST(ImportPackage, HoldsNoteAddressesOnceAndEveryFileEvenOfTheSameName)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("one"));
    QDir(dir.path()).mkpath(QStringLiteral("two"));
    writeFile(dir.filePath(QStringLiteral("one/bill.pdf")), "first");
    writeFile(dir.filePath(QStringLiteral("two/bill.pdf")), "second");

    ImportPackage package;
    package.note = QStringLiteral("Dinner");
    // Two files share the name bill.pdf, one given as a plain path and one as a file URL, and the
    // first address appears twice.
    for (const QString &argument : {dir.filePath(QStringLiteral("one/bill.pdf")),
                                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("two/bill.pdf"))).toString(),
                                    QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/b"),
                                    QStringLiteral("https://example.org/a")})
        ASSERT_TRUE(package.addArgument(argument));
    QVError error;
    const QString path = package.write(&error);
    ASSERT_FALSE(path.isNull()) << error.toString().toStdString();

    // The package name must be exactly 32 lowercase hexadecimal digits followed by the package
    // extension.
    EXPECT_TRUE(
        QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.import2ordalo$"))));
    // The enclosing folder is the owner's alone.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & 0x7077, 0x7000);
    // Hidden entries are listed too, so a stray dot file inside the package would make the
    // comparison fail.
    EXPECT_EQ(sorted(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)),
              (QStringList{QStringLiteral("Files"), QStringLiteral("Info.plist")}));
    EXPECT_EQ(readFile(path + QStringLiteral("/Files/bill.pdf")), "first");
    // The second file of the same name is stored as "bill 2.pdf", while the first one, earlier in
    // the arguments, keeps its name.
    EXPECT_EQ(readFile(path + QStringLiteral("/Files/bill 2.pdf")), "second");

    const QVariantMap info = QVPropertyList::readFile(path + QStringLiteral("/Info.plist")).toMap();
    EXPECT_EQ(info.value(QStringLiteral("note")).toString(), QStringLiteral("Dinner"));
    // The duplicate address is stored once and the first-seen order is kept: a, b, a becomes a, b.
    EXPECT_EQ(info.value(QStringLiteral("urls")).toStringList(),
              (QStringList{QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/b")}));

    // A second share is a new package, not an addition to the first.
    EXPECT_NE(package.write(), path);
}

TEST(ImportPackage, EmptyShareStillWritesEmptyNoteAndUrls)
{
    // A package with no files, note or addresses is still written.
    const QString path = ImportPackage().write();
    ASSERT_FALSE(path.isNull());
    EXPECT_EQ(QDir(path + QStringLiteral("/Files")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    const QVariantMap info = QVPropertyList::readFile(path + QStringLiteral("/Info.plist")).toMap();
    // The note is present as an empty string and urls as an empty list, not left out.
    EXPECT_EQ(info.value(QStringLiteral("note")), QVariant(QString()));
    EXPECT_EQ(info.value(QStringLiteral("urls")).toList(), QVariantList());
}

// The second file does not exist, so the copy of the first one has already been made when the
// write fails.
TEST(ImportPackage, FileThatCannotBeCopiedFailsTheWholePackageAndLeavesNothing)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("good.pdf")), "good");
    ImportPackage package;
    package.files = {dir.filePath(QStringLiteral("good.pdf")), dir.filePath(QStringLiteral("missing.pdf"))};
    const QStringList before = QDir(qv::qvCreatePrivateTempFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QVError error;
    EXPECT_TRUE(package.write(&error).isNull());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("missing.pdf")));
    // The private temporary folder has the same entries before and after, so the partly written
    // package is removed.
    EXPECT_EQ(QDir(qv::qvCreatePrivateTempFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

TEST(ImportPackage, ArgumentsAreSortedIntoFilesAndAddresses)
{
    struct Case {
        const char *name;
        QString argument;
        bool ok;
        QStringList files;
        QStringList urls;
    };
    // Mail addresses count as addresses; a file URL is decoded to its path, so %20 becomes a
    // space; "c:bill.pdf" is kept as a path rather than read as a scheme; an address with a space
    // is rejected and adds nothing to either list.
    const QList<Case> cases = {
        {"web address",
         QStringLiteral("https://example.org/a?b=c"),
         true,
         {},
         {QStringLiteral("https://example.org/a?b=c")}},
        {"mail address", QStringLiteral("mailto:a@example.org"), true, {}, {QStringLiteral("mailto:a@example.org")}},
        {"file URL", QStringLiteral("file:///tmp/a%20b.pdf"), true, {QStringLiteral("/tmp/a b.pdf")}, {}},
        {"path", QStringLiteral("/tmp/x.pdf"), true, {QStringLiteral("/tmp/x.pdf")}, {}},
        {"relative path with colon", QStringLiteral("c:bill.pdf"), true, {QStringLiteral("c:bill.pdf")}, {}},
        {"broken address", QStringLiteral("https://exa mple.org/"), false, {}, {}},
    };
    for (const Case &c : cases) {
        ImportPackage package;
        EXPECT_EQ(package.addArgument(c.argument), c.ok) << c.name;
        EXPECT_EQ(package.files, c.files) << c.name;
        EXPECT_EQ(package.urlStrings(), c.urls) << c.name;
    }
}

// A linked file was shared as the link, a folder as the folder: the program then imported nothing while the share
// program reported success. A link's file goes in with its content; a folder or a FIFO is refused with a message.
TEST(ImportPackage, LinksAreSharedAsTheirFileFoldersAndOtherItemsAreRefused)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("real.pdf")), "content");
    // The file is shared through a symbolic link to it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real.pdf")), dir.filePath(QStringLiteral("link.pdf"))));
    ImportPackage linked;
    linked.files = {dir.filePath(QStringLiteral("link.pdf"))};
    QVError error;
    const QString path = linked.write(&error);
    ASSERT_FALSE(path.isNull()) << error.toString().toStdString();
    const QFileInfo copy(path + QStringLiteral("/Files/link.pdf"));
    // The package holds a regular file with the target's content, not a copy of the link.
    EXPECT_FALSE(copy.isSymLink());
    EXPECT_EQ(readFile(copy.filePath()), "content");

    QDir(dir.path()).mkpath(QStringLiteral("folder"));
    // A named pipe with owner-only access is made to stand for an item that is neither a file nor
    // a folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    const struct {
        const char *name;
        QString path;
        const char *says;
    } refused[] = {
        {"folder", dir.filePath(QStringLiteral("folder")), "is a folder"},
        {"fifo", dir.filePath(QStringLiteral("fifo")), "is not a regular file"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        ImportPackage package;
        package.files = {c.path};
        // The same error object is reused, so each case must write its own message into it for the
        // check below to pass.
        EXPECT_TRUE(package.write(&error).isNull());
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromLatin1(c.says)))
            << error.toString().toStdString();
    }
}
