/*
 * Tests `QVTrash::trashItem` against a home trash that the fixture points, through XDG_DATA_HOME,
 * into a new temporary folder under the home directory, then inspects the `files` and `info`
 * folders it leaves. The tests cover the trashinfo contents, names whose bytes are not UTF-8,
 * numbering when a name is already taken, shortening of long names, calls that must fail without
 * moving anything, and a second volume's own `.Trash-<uid>`. `makeFile` and `readText` create and
 * read the files involved. Two tests skip when gio and gvfs or a second volume are not available.
 */
#include "platform/trash/QVTrash.h"

#include "tests/support/TestSupport.h"

#include "kit/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes any missing parent folders first and returns the path, so a call can be nested inside
// `trashItem(...)`. A failed open is not reported; the tests notice it through the content they
// read back.
QString makeFile(const QString &path, const QByteArray &bytes = "receipt")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Returns an empty string when the file cannot be opened, so a missing file and an empty one read
// alike.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Points the home trash into a fresh folder on the test's own volume for one test.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_dataHome = m_root.filePath(QStringLiteral("home/.local/share"));
        // Set before each test body runs, so `trash()` below is where every test in this fixture
        // looks for trashed items.
        qputenv("XDG_DATA_HOME", m_dataHome.toUtf8());
    }
    // Unset so that later tests, including the plain `TEST`s below, see no redirected data home
    // once this folder is gone.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    QString trash() const { return m_dataHome + QStringLiteral("/Trash"); }

    // QTemporaryDir removes this folder with everything in it, including the trash, when the
    // fixture is destroyed.
    QTemporaryDir m_root{QDir::homePath() + QStringLiteral("/trash-test-XXXXXX")};
    QString m_dataHome;
};

} // namespace

TEST_F(TrashTest, MovesIntoTheHomeTrashWithItsInfoAndMakesTheFoldersWhenMissing)
{
    const QString original = makeFile(m_root.filePath(QStringLiteral("Belege/Rechnung März 2024.pdf")));
    // The trash does not exist yet, so this test also covers creating the trash folders.
    ASSERT_FALSE(QFileInfo::exists(trash()));
    QVError error;
    const QString trashed = QVTrash::trashItem(original, &error);
    ASSERT_EQ(trashed, trash() + QStringLiteral("/files/Rechnung März 2024.pdf")) << error.toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_EQ(readText(trashed), QStringLiteral("receipt"));

    const QString info = readText(trash() + QStringLiteral("/info/Rechnung März 2024.pdf.trashinfo"));
    const QStringList lines = info.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("[Trash Info]"));
    // The Path is percent-encoded with '/' kept, so the space becomes "%20" and the two UTF-8
    // bytes of the umlaut become "%C3%A4", as the next check expects.
    EXPECT_EQ(lines.at(1), QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(original, "/")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("Rechnung%20M%C3%A4rz%202024.pdf")));
    // Local time with seconds and no zone or fraction, for example
    // `DeletionDate=2024-03-05T14:07:09`.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(lines.at(2))
                    .hasMatch());
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(trash() + QStringLiteral("/files")).constData(), &folder), 0);
    // Only the permission bits are compared: the files folder must be readable and writable by its
    // owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// A name that is not UTF-8 keeps its bytes, in the trash and in the place the trash puts it back to (the path's bytes
// escaped, as the desktop's own trash writes them); Qt's text of such a name opens nothing.
TEST_F(TrashTest, ANameThatIsNotUtf8KeepsItsBytes)
{
    // Built with byte arrays and POSIX calls because these names have to keep their exact bytes.
    const QByteArray folder = QFile::encodeName(m_root.path()) + "/Unterlagen \xfc";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray original = folder + "/Rechnung M\xe4rz.pdf";
    {
        const int fd = ::open(original.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "receipt", 7), 7);
        ::close(fd);
    }
    QVError error;
    // `pathFromNative` turns the bytes into a QString, and `nativePath` below turns the result
    // back, so the two are compared byte for byte.
    const QString trashed = QVTrash::trashItem(qv::pathFromNative(original), &error);
    ASSERT_FALSE(trashed.isEmpty()) << error.toString().toStdString();
    const QByteArray files = QFile::encodeName(trash()) + "/files/";
    EXPECT_EQ(qv::nativePath(trashed), files + "Rechnung M\xe4rz.pdf");
    EXPECT_NE(::access(original.constData(), F_OK), 0);
    EXPECT_EQ(::access((files + "Rechnung M\xe4rz.pdf").constData(), F_OK), 0);
    QFile info;
    // Opened through a descriptor so that the byte path reaches open(2) unchanged.
    const int fd = ::open((QFile::encodeName(trash()) + "/info/Rechnung M\xe4rz.pdf.trashinfo").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(info.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // The newlines on both sides make the match a whole line, with the original bytes
    // percent-encoded and '/' left as it is.
    EXPECT_TRUE(info.readAll().contains("\nPath=" + original.toPercentEncoding("/") + "\n"));
}

TEST_F(TrashTest, SameNameTwiceAndFolders)
{
    const QString first = makeFile(m_root.filePath(QStringLiteral("a/scan.pdf")));
    const QString second = makeFile(m_root.filePath(QStringLiteral("b/scan.pdf")), "second");
    makeFile(m_root.filePath(QStringLiteral("Ordner/inner.txt")));
    EXPECT_EQ(QVTrash::trashItem(first), trash() + QStringLiteral("/files/scan.pdf"));
    // The second item of the same name gets " 2" before its extension; the content check proves
    // the first one was not overwritten.
    EXPECT_EQ(QVTrash::trashItem(second), trash() + QStringLiteral("/files/scan 2.pdf"));
    EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/info/scan 2.pdf.trashinfo")));
    EXPECT_EQ(readText(trash() + QStringLiteral("/files/scan 2.pdf")), QStringLiteral("second"));
    // A folder is trashed whole, together with its contents.
    const QString folder = QVTrash::trashItem(m_root.filePath(QStringLiteral("Ordner")));
    EXPECT_EQ(folder, trash() + QStringLiteral("/files/Ordner"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inner.txt")));
}

// One name trashed again and again (an export into the same folder) takes the next number each time; a number
// freed in between or taken by a file alone is never written over.
TEST_F(TrashTest, TheSameNameManyTimesTakesTheNextNumberAndOverwritesNothing)
{
    QStringList trashed;
    for (int i = 1; i <= 40; ++i) {
        makeFile(m_root.filePath(QStringLiteral("out/scan.pdf")), QByteArray::number(i));
        trashed.append(QFileInfo(QVTrash::trashItem(m_root.filePath(QStringLiteral("out/scan.pdf")))).fileName());
    }
    EXPECT_EQ(trashed.first(), QStringLiteral("scan.pdf"));
    EXPECT_EQ(trashed.at(1), QStringLiteral("scan 2.pdf"));
    EXPECT_EQ(trashed.last(), QStringLiteral("scan 40.pdf"));
    // Forty different names show that no round reused a name and overwrote an earlier item.
    EXPECT_EQ(QSet<QString>(trashed.begin(), trashed.end()).size(), 40);

    // A hole (an item restored), and a file without info where the next number would go.
    QFile::remove(trash() + QStringLiteral("/files/scan 17.pdf"));
    QFile::remove(trash() + QStringLiteral("/info/scan 17.pdf.trashinfo"));
    // Number 41 is taken by a file with no info, so the two rounds below must avoid it whether or
    // not they fill the freed number 17.
    makeFile(trash() + QStringLiteral("/files/scan 41.pdf"), "stray");
    for (const char *content : {"a", "b"}) {
        makeFile(m_root.filePath(QStringLiteral("out/scan.pdf")), content);
        const QString path = QVTrash::trashItem(m_root.filePath(QStringLiteral("out/scan.pdf")));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(readText(path), QString::fromLatin1(content));
        EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/info/") + QFileInfo(path).fileName() +
                                      QStringLiteral(".trashinfo")));
    }
    // The stray file and the last numbered item both keep their own content.
    EXPECT_EQ(readText(trash() + QStringLiteral("/files/scan 41.pdf")), QStringLiteral("stray"));
    EXPECT_EQ(readText(trash() + QStringLiteral("/files/scan 40.pdf")), QStringLiteral("40"));
}

TEST_F(TrashTest, ANameNearTheLimitIsShortenedForItsInfoFile)
{
    // Over 245 bytes the info file's name (name + ".trashinfo") passed the 255-byte limit and trashing failed.
    const QString name = QString(240, QChar(0x00F8)).left(125) + QStringLiteral(".pdf"); // 254 bytes
    // Each name is 125 × 2 + 4 = 254 bytes, and adding ".trashinfo" would make 264, so trashing
    // must shorten it. Both copies share the name, so numbering has to fit within that limit as
    // well.
    makeFile(m_root.filePath(QStringLiteral("a/") + name));
    makeFile(m_root.filePath(QStringLiteral("b/") + name), "second");
    const QString first = QVTrash::trashItem(m_root.filePath(QStringLiteral("a/") + name));
    const QString second = QVTrash::trashItem(m_root.filePath(QStringLiteral("b/") + name));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const QString &trashed : {first, second}) {
        const QString trashedName = QFileInfo(trashed).fileName();
        EXPECT_TRUE(trashedName.endsWith(QStringLiteral(".pdf")));
        // 10 is the length of ".trashinfo", so the info file's name must also stay within 255
        // bytes.
        EXPECT_LE(trashedName.toUtf8().size() + 10, 255);
        EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/info/") + trashedName + QStringLiteral(".trashinfo")));
    }
    EXPECT_EQ(readText(second), QStringLiteral("second"));
}

TEST_F(TrashTest, NeverReportsSuccessWhenNothingMoved)
{
    QVError error;
    // A source that does not exist yields an empty path and sets the error.
    EXPECT_TRUE(QVTrash::trashItem(m_root.filePath(QStringLiteral("missing.pdf")), &error).isEmpty());
    EXPECT_TRUE(error.isValid());
    EXPECT_TRUE(QVTrash::trashItem(QString(), &error).isEmpty());

    // A file where the trash folder belongs: the item stays and no info is left behind.
    makeFile(trash(), "not a folder");
    const QString original = makeFile(m_root.filePath(QStringLiteral("keep.pdf")));
    // Cleared so that the validity check below reflects only this call.
    error = {};
    EXPECT_TRUE(QVTrash::trashItem(original, &error).isEmpty());
    EXPECT_TRUE(error.isValid());
    EXPECT_TRUE(QFileInfo::exists(original));
    // A trash that cannot be used must not lead to a `files` folder under the working directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/files/keep.pdf")));
}

TEST_F(TrashTest, RefusesWhatIsAlreadyInTheTrash)
{
    const QString trashed = QVTrash::trashItem(makeFile(m_root.filePath(QStringLiteral("x.pdf"))));
    ASSERT_FALSE(trashed.isEmpty());
    QVError error;
    // An item already inside the trash is refused and stays where it is.
    EXPECT_TRUE(QVTrash::trashItem(trashed, &error).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(trashed));
}

TEST_F(TrashTest, GioListsWhatWasTrashed)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (gio.isEmpty() || session.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/libexec/gvfsd-trash")))
        GTEST_SKIP() << "gio, dbus-run-session or gvfs missing";
    const QString original = makeFile(m_root.filePath(QStringLiteral("Quittung 7.pdf")));
    ASSERT_FALSE(QVTrash::trashItem(original).isEmpty());
    int exitCode = -1;
    // `dbus-run-session` gives gio its own session bus. The listing must show the original path
    // and the item's trash URI with its space encoded as "%20".
    const QByteArray listing = testsupport::runCommand(
        session, {QStringLiteral("--"), gio, QStringLiteral("trash"), QStringLiteral("--list")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(listing.contains(QFile::encodeName(original))) << listing.toStdString();
    EXPECT_TRUE(listing.contains("trash:///Quittung%207.pdf")) << listing.toStdString();
}

// A plain TEST, so XDG_DATA_HOME is not redirected here and only the volume's own trash is
// involved.
TEST(QVTrashVolume, ItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    // /dev/shm is a separate tmpfs on Linux; without it there is no second volume to try.
    struct stat shm {
    }, home{};
    // Skips when /dev/shm is on the same device as home, cannot be read by stat, or cannot be
    // written.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QDir::homePath()).constData(), &home) != 0 ||
        shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    QTemporaryDir dir(QStringLiteral("/dev/shm/ordalo-trash-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString original = makeFile(dir.filePath(QStringLiteral("beleg.pdf")));
    const QString volumeTrash = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    // Recorded so that the cleanup removes the volume trash only if this test created it.
    const bool existed = QFileInfo::exists(volumeTrash);
    QVError error;
    const QString trashed = QVTrash::trashItem(original, &error);
    ASSERT_FALSE(trashed.isEmpty()) << error.toString().toStdString();
    // Only the prefix is checked, because a number may be added if an earlier item of that name is
    // still there.
    EXPECT_TRUE(trashed.startsWith(volumeTrash + QStringLiteral("/files/beleg")));
    const QString name = QFileInfo(trashed).fileName();
    const QString infoPath = volumeTrash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    // On a volume's own trash the path is relative to the volume's top.
    EXPECT_TRUE(readText(infoPath).contains(QStringLiteral("Path=") + QFileInfo(dir.path()).fileName() +
                                            QStringLiteral("/beleg.pdf")));
    // Removed by hand because the volume trash lies outside every temporary folder.
    QFile::remove(trashed);
    QFile::remove(infoPath);
    if (!existed)
        QDir(volumeTrash).removeRecursively();
}
