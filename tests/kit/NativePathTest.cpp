// File names that are not UTF-8: such a file is reached through a stand-in with a text name and the same content;
// names that are UTF-8 pass as they are; the command line's arguments are mapped back to their bytes.

#include "kit/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes a file by its bytes; Qt could not name it.
void writeNative(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(NativePath, ANameThatIsNotUtf8IsReadThroughAStandInWithItsContent)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray latin1 = folder + "/Rechnung M\xe4rz.pdf";
    writeNative(latin1, "%PDF-1.4 the invoice");
    EXPECT_FALSE(qv::isTextPath(latin1));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(latin1))) << "what Qt makes of the name opens nothing";

    const QString standIns = dir.filePath(QStringLiteral("stand-ins"));
    QString why;
    const QString first = qv::textPathFor(latin1, standIns, &why);
    ASSERT_FALSE(first.isNull()) << qPrintable(why);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Rechnung März.pdf"));
    EXPECT_EQ(readAll(first), "%PDF-1.4 the invoice");
    const QString second = qv::textPathFor(latin1, standIns, &why);
    EXPECT_NE(second, first) << "each stand-in in a folder of its own";
    EXPECT_EQ(readAll(second), "%PDF-1.4 the invoice");

    const QByteArray utf8 = QFile::encodeName(dir.filePath(QStringLiteral("Beleg März.pdf")));
    EXPECT_TRUE(qv::isTextPath(utf8));
    EXPECT_EQ(qv::textPathFor(utf8, standIns), QString::fromUtf8(utf8));
    EXPECT_TRUE(qv::textPathFor(folder + "/gone \xe9.pdf", standIns, &why).isNull());
    EXPECT_FALSE(why.isEmpty());

    // The command line: Qt's decoded arguments go back to their bytes; others stay as given.
    QByteArray program("program");
    QByteArray latinArgument = latin1;
    QByteArray plain("https://example.org/a.pdf");
    char *argv[] = {program.data(), latinArgument.data(), plain.data()};
    const QStringList mapped =
        qv::textArguments({QString::fromLocal8Bit(latin1), QString::fromLatin1(plain)}, 3, argv, standIns);
    ASSERT_EQ(mapped.size(), 2);
    EXPECT_EQ(readAll(mapped[0]), "%PDF-1.4 the invoice");
    EXPECT_EQ(mapped[1], QStringLiteral("https://example.org/a.pdf"));

    // Old stand-ins go; new ones stay.
    qv::removeOldStandIns(standIns, 2);
    EXPECT_TRUE(QFileInfo::exists(first));
}

TEST(NativePath, BytesThatAreNotUtf8StayWholeInTextAndInAddresses)
{
    const QList<QByteArray> rows{
        QByteArray("/plain/Beleg M\xc3\xa4rz.pdf"),        QByteArray("/tmp/caf\xe9.pdf"),
        QByteArray("/a/\xed\xa0\x80 a surrogate"),         QByteArray("/a/\xc0\xaf overlong"),
        QByteArray("/a/\xf4\x90\x80\x80 beyond U+10FFFF"), QByteArray("/a/cut \xe2\x82"),
        QByteArray("/a/\xf0\x9f\x98\x80 then \xff"),       QByteArray("/a/%41 and \xe9%"),
    };
    for (const QByteArray &native : rows) {
        const QString text = qv::pathFromNative(native);
        EXPECT_EQ(qv::nativePath(text), native) << native.toHex().constData();
        EXPECT_EQ(qv::hasEscapedBytes(text), !qv::isTextPath(native)) << native.toHex().constData();
        EXPECT_EQ(qv::nativePathOf(qv::fileUrlOfNative(native)), native) << native.toHex().constData();
    }
    EXPECT_EQ(qv::pathFromNative("/tmp/caf\xe9.pdf"),
              QStringLiteral("/tmp/caf") + QChar(0xdce9) + QStringLiteral(".pdf"));
    // A text path's address is Qt's own.
    EXPECT_EQ(qv::fileUrlOfNative("/tmp/a b.pdf"), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf")));
}

// One look answers what a path names, by a text (escaped bytes kept, relative from the working folder) or by a file
// address: the kind of what is there, its bytes, the text it is shown by and its address.
TEST(NativePath, ALookAtAPathAnswersItsKindBytesAndText)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    writeNative(folder + "/caf\xe9.pdf", "%PDF-1.4");
    writeNative(folder + "/Beleg M\xc3\xa4rz.pdf", "%PDF-1.4");
    ASSERT_EQ(::mkdir((folder + "/Ordner \xe9").constData(), 0700), 0);
    ASSERT_EQ(::symlink((folder + "/Ordner \xe9").constData(), (folder + "/link").constData()), 0);
    using Kind = qv::PathLook::Kind;
    const struct {
        QByteArray native;
        Kind kind;
        bool isText;
    } rows[] = {
        {folder + "/caf\xe9.pdf", Kind::File, false},      {folder + "/Beleg M\xc3\xa4rz.pdf", Kind::File, true},
        {folder + "/Ordner \xe9", Kind::Folder, false},    {folder + "/link", Kind::Folder, true},
        {folder + "/gone \xe9.pdf", Kind::Missing, false}, {folder, Kind::Folder, true},
    };
    for (const auto &row : rows) {
        const QString text = qv::pathFromNative(row.native);
        for (const qv::PathLook &look : {qv::lookAt(text), qv::lookAt(qv::fileUrlOfNative(row.native))}) {
            EXPECT_EQ(look.kind, row.kind) << row.native.constData();
            EXPECT_EQ(look.isText, row.isText) << row.native.constData();
            EXPECT_EQ(look.native, row.native);
            EXPECT_EQ(look.text, text);
            EXPECT_EQ(look.url, qv::fileUrlOfNative(row.native));
            EXPECT_EQ(look.error, row.kind == Kind::Missing ? ENOENT : 0);
        }
    }
    // A relative text is taken from the working folder, and shown as given.
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(here); });
    const qv::PathLook relative = qv::lookAt(qv::pathFromNative("./caf\xe9.pdf"));
    EXPECT_EQ(relative.kind, Kind::File);
    EXPECT_EQ(relative.native, folder + "/caf\xe9.pdf");
    EXPECT_EQ(relative.text, qv::pathFromNative("./caf\xe9.pdf"));
}

// A stand-in names the file it stands for by that file's absolute path (one given relative to the working folder, as
// a command line does, too: the program it is handed to works elsewhere), and tells whether that is still the file;
// once its import has ended it goes with its folder, and nothing else does.
TEST(NativePath, AStandInNamesItsOriginalWhileThatIsUnchangedAndGoesWithItsFolder)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    const auto restore = qScopeGuard([here = QDir::currentPath()] {
        QDir::setCurrent(here);
        qunsetenv("XDG_CACHE_HOME");
    });
    const QByteArray folder = QFile::encodeName(dir.path()) + "/Unterlagen \xfc";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray original = folder + "/Rechnung M\xe4rz.pdf";
    writeNative(original, "%PDF-1.4 the invoice");
    ASSERT_EQ(::chdir(folder.constData()), 0);

    const QString standIn = qv::textPathFor("./Rechnung M\xe4rz.pdf", qv::standInFolder());
    ASSERT_FALSE(standIn.isNull());
    const auto origin = qv::standInOrigin(standIn);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->path, original);
    EXPECT_TRUE(origin->isUnchanged());
    writeNative(original, "%PDF-1.4 another invoice, written over it");
    EXPECT_FALSE(origin->isUnchanged());

    // Not stand-ins: a copy elsewhere, the stand-ins' folder itself.
    const QString elsewhere = dir.filePath(QStringLiteral("not a stand-in.pdf"));
    ASSERT_TRUE(QFile::copy(standIn, elsewhere));
    EXPECT_FALSE(qv::standInOrigin(elsewhere));
    EXPECT_TRUE(qv::removeStandIn(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(qv::removeStandIn(qv::standInFolder()));
    EXPECT_TRUE(QFileInfo::exists(standIn));

    EXPECT_TRUE(qv::removeStandIn(standIn));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(standIn).absolutePath()));
    EXPECT_EQ(QDir(qv::standInFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    EXPECT_EQ(::access(original.constData(), F_OK), 0);

    // The escapes of a relative path survive its absolute form.
    EXPECT_EQ(qv::nativePath(qv::absolutePathOf(qv::pathFromNative("sub/../caf\xe9.pdf"))), folder + "/caf\xe9.pdf");
}
