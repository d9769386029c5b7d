// Saving a file whole over what is at its path: nothing or a regular file is saved; a device, a FIFO, a folder or a
// link is refused with its reason and left as it was (QSaveFile replaced /dev/full with a regular file as root and
// wrote through a link to its target).

#include "kit/AtomicSaveFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

mode_t kindAt(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AtomicSaveFile, SavesOverNothingOrARegularFileAndRefusesAnythingElse)
{
    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char *name : {"regular", "linked"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("linked"), path("link")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // /dev/full's own kind of node, made here: the real one must not be at stake if the refusal fails.
    const bool device = ::mknod(QFile::encodeName(path("full")).constData(), S_IFCHR | 0600, makedev(1, 7)) == 0;

    struct Case {
        const char *name;
        bool saved;
        const char *reason;
    };
    const Case cases[] = {
        {"missing", true, ""},
        {"regular", true, ""},
        {"fifo", false, "is a FIFO, not a regular file, and is left as it is"},
        {"link", false, "is a symbolic link, which is not written through"},
        {"dangling", false, "is a symbolic link"},
        {"folder", false, "is a folder, not a regular file"},
        {"full", false, "is a device, not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (QByteArray(c.name) == "full" && !device) {
            ADD_FAILURE() << "no device node could be made (not root?): the device case is not checked";
            continue;
        }
        const QString target = path(c.name);
        const mode_t before = kindAt(target);
        AtomicSaveFile file(target);
        const bool saved = file.open(QIODevice::WriteOnly) && file.write("new") == 3 && file.commit();
        EXPECT_EQ(saved, c.saved) << file.errorString().toStdString();
        if (c.saved) {
            EXPECT_EQ(contentsOf(target), QByteArray("new"));
            continue;
        }
        EXPECT_TRUE(file.errorString().contains(target + QLatin1Char(' ') + QString::fromLatin1(c.reason)))
            << file.errorString().toStdString();
        EXPECT_EQ(kindAt(target), before) << "left as it was";
    }
    EXPECT_EQ(contentsOf(path("linked")), QByteArray("old")) << "not written through the link";
    EXPECT_FALSE(QFile::exists(path("nowhere"))) << "nothing made where the dangling link points";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".")).size(),
              0)
        << "no temporary file left";
}
