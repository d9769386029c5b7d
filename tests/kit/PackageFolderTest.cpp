// A package's folders worked on by their descriptors: a link (or a file) at any name inside is never followed, a
// name made in advance is passed over for the next free one, a move never lands on an existing name, and a name
// whose bytes are not UTF-8 is listed, moved and removed like any other. Beside the package an "outside" folder
// whose every link target must stay as it was.

#include "kit/PackageFolder.h"
#include "kit/NativePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable or missing file gives an empty array, so a comparison against expected bytes fails
// instead of stopping the test.
QByteArray bytesAt(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; a short write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test gets a fresh temporary directory holding the package folder and a sibling "outside"
// folder, and both go away with the QTemporaryDir.
class PackageFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(package()) && QDir().mkpath(outside()));
        // The tests later check that "victim" still holds exactly "keep me", which shows nothing
        // reached it through a link.
        ASSERT_TRUE(writeBytes(outside() + QStringLiteral("/victim"), "keep me"));
    }
    QString package() const { return m_dir.filePath(QStringLiteral("L.ordalo")); }
    QString outside() const { return m_dir.filePath(QStringLiteral("outside")); }
    // Joins a UTF-8 name onto the package path so that files and links can be set up with Qt
    // directly, bypassing PackageFolder.
    QString inPackage(const char *name) const { return package() + QLatin1Char('/') + QString::fromUtf8(name); }
    QTemporaryDir m_dir;
};

TEST_F(PackageFolderTest, AFolderIsNeverReachedThroughALinkOrMadeOverAFile)
{
    // Three traps: a top-level link to outside, a plain file where a folder may be asked for, and
    // a relative link one level down that "../../outside" also resolves to outside.
    ASSERT_TRUE(QFile::link(outside(), inPackage("Infos")));
    ASSERT_TRUE(writeBytes(inPackage("Documents"), "a file"));
    ASSERT_TRUE(QDir().mkpath(inPackage(".ordalo-in-flight")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../outside"), inPackage(".ordalo-in-flight/Infos")));
    const PackageFolder root = PackageFolder::open(package());
    ASSERT_TRUE(root.isOpen());
    // Each case gives the name asked for, whether it may be made, whether a folder must open, and
    // a fragment the reason must contain; an empty fragment matches any reason, since
    // QString::contains of an empty string is true.
    struct Case {
        const char *name;
        PackageFolder::Make make;
        bool opens;
        const char *says;
    };
    // The "Backup" case with Make::No must come before the IfMissing one: once the second case has
    // made the folder, the first would open it and no longer report the path.
    const Case cases[] = {
        {"Infos", PackageFolder::Make::No, false, "is a symbolic link, not a folder"},
        {"Infos", PackageFolder::Make::IfMissing, false, "is a symbolic link, not a folder"},
        {"Documents", PackageFolder::Make::IfMissing, false, "is a file, not a folder"},
        {".ordalo-in-flight/Infos", PackageFolder::Make::IfMissing, false, "is a symbolic link, not a folder"},
        {"Backup", PackageFolder::Make::No, false, "L.ordalo/Backup: "},
        {"Backup", PackageFolder::Make::IfMissing, true, ""},
        {"../outside", PackageFolder::Make::No, false, "no name inside the folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const PackageFolder folder = root.folder(QString::fromUtf8(c.name), c.make, &why);
        EXPECT_EQ(folder.isOpen(), c.opens) << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << why.toStdString();
    }
    // The outside folder must still hold only the victim, so no folder was made through either
    // link.
    EXPECT_EQ(QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("victim")});
}

TEST_F(PackageFolderTest, ANewFolderPassesOverANameMadeInAdvance)
{
    // Both the requested name and its first numbered alternative are taken by links. newFolder
    // must therefore pass over "Recovered Files 1" and "Recovered Files 1 2" and land on
    // "Recovered Files 1 3".
    for (const char *name : {"Recovered Files 1", "Recovered Files 1 2"})
        ASSERT_TRUE(QFile::link(outside(), inPackage(name)));
    const PackageFolder root = PackageFolder::open(package());
    QString used;
    const PackageFolder made = root.newFolder(QStringLiteral("Recovered Files 1"), &used);
    ASSERT_TRUE(made.isOpen());
    EXPECT_EQ(used, QStringLiteral("Recovered Files 1 3"));
    EXPECT_EQ(root.kindOf(used), PackageFolder::Kind::Folder);
    ASSERT_TRUE(writeBytes(inPackage("evil.desktop"), "[Desktop Entry]"));
    // The file must arrive inside the newly made real folder, not in the outside folder that the
    // pre-made links point at.
    EXPECT_TRUE(root.move(QStringLiteral("evil.desktop"), made, QStringLiteral("evil.desktop")));
    EXPECT_EQ(bytesAt(inPackage("Recovered Files 1 3/evil.desktop")), QByteArray("[Desktop Entry]"));
    EXPECT_FALSE(QFile::exists(outside() + QStringLiteral("/evil.desktop")));
}

TEST_F(PackageFolderTest, WritesMovesAndRemovesStayInsideAndLeaveLinksAsTheyAre)
{
    ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/victim"), inPackage("link")));
    // A plain blocking read-only open of a FIFO waits for a writer, so any call below that did
    // that would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(inPackage("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(writeBytes(inPackage("moved"), "mine"));
    const PackageFolder root = PackageFolder::open(package());

    QString why;
    // Only the first refusal's reason is checked; later calls reuse the same string.
    EXPECT_FALSE(root.writeFile(QStringLiteral("link"), "over", &why));
    EXPECT_TRUE(why.contains(QStringLiteral("symbolic link"))) << why.toStdString();
    EXPECT_FALSE(root.writeFile(QStringLiteral("fifo"), "over", &why)) << "never blocks on a FIFO";
    EXPECT_EQ(root.openFile(QStringLiteral("fifo"), O_RDONLY, &why), -1);
    EXPECT_EQ(root.openFile(QStringLiteral("link"), O_WRONLY | O_CREAT, &why), -1);
    EXPECT_FALSE(root.readFile(QStringLiteral("link"), 100));
    // The destination name already exists (as the link), so the move must refuse rather than
    // replace or follow it; "moved" therefore stays.
    EXPECT_FALSE(root.move(QStringLiteral("moved"), root, QStringLiteral("link"), &why)) << "never over a name";
    EXPECT_TRUE(root.writeFile(QStringLiteral("new"), "written"));
    EXPECT_EQ(root.readFile(QStringLiteral("new"), 100).value_or(QByteArray()), QByteArray("written"));
    // Removing the link deletes the link itself: the name is then Missing, while the victim keeps
    // its bytes.
    EXPECT_TRUE(root.remove(QStringLiteral("link")));
    EXPECT_EQ(root.kindOf(QStringLiteral("link")), PackageFolder::Kind::Missing);
    EXPECT_EQ(bytesAt(outside() + QStringLiteral("/victim")), QByteArray("keep me"));
    // System makes the FIFO show and Hidden would catch a leftover dot-named temporary. Only fifo,
    // moved and new may remain: the link is removed and the refused move left "moved" in place.
    EXPECT_EQ(
        QDir(package()).entryList(QDir::Hidden | QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{QStringLiteral("fifo"), QStringLiteral("moved"), QStringLiteral("new")}))
        << "no temporary left";
}

TEST_F(PackageFolderTest, ANameThatIsNotUtf8IsListedMovedAndRemovedByItsBytes)
{
    // The name is built as raw bytes containing a byte that is not valid UTF-8 and is created with
    // POSIX open, so it is not re-encoded as a QString path would be. O_EXCL makes the create fail
    // if the name already exists.
    const QByteArray latin1 = QFile::encodeName(package()) + "/Rechnung M\xfcller.pdf";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "%PDF-", 5), 5);
    ::close(fd);
    ASSERT_TRUE(QFile::link(outside(), inPackage("elsewhere")));
    const PackageFolder root = PackageFolder::open(package());
    // The listing order is not assumed, so each entry is picked by its kind. The link is listed as
    // a Link, not followed into outside.
    const auto entries = root.entries(PackageFolder::Details::Stat);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    const PackageFolder::Entry named =
        entries->at(0).kind == PackageFolder::Kind::File ? entries->at(0) : entries->at(1);
    const PackageFolder::Entry linked =
        entries->at(0).kind == PackageFolder::Kind::Link ? entries->at(0) : entries->at(1);
    EXPECT_EQ(linked.name, QStringLiteral("elsewhere"));
    EXPECT_EQ(named.kind, PackageFolder::Kind::File);
    EXPECT_EQ(named.size, 5);
    // nativePath turns the listed name back into the on-disk bytes; equality shows the name
    // survived the round trip through QString.
    EXPECT_EQ(qv::nativePath(named.name), QByteArray("Rechnung M\xfcller.pdf"));
    EXPECT_EQ(root.readFile(named.name, 100).value_or(QByteArray()), QByteArray("%PDF-"));
    const PackageFolder aside = root.newFolder(QStringLiteral("aside"));
    // The same QString must reach the same bytes when moving and removing, and the final empty
    // listing shows the file is gone.
    EXPECT_TRUE(root.move(named.name, aside, named.name));
    EXPECT_TRUE(aside.remove(named.name));
    EXPECT_EQ(aside.entries().value_or(QList<PackageFolder::Entry>()).size(), 0);
}

} // namespace
