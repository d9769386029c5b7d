// Reading files from outside: only regular files up to a cap; a FIFO is refused at once instead of blocking, a link
// to /dev/zero is refused instead of read for ever, a link at all when links are refused.

#include "kit/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(RegularFile, OnlyRegularFilesUpToTheCapAreRead)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("twelve bytes");
    file.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading blocks until a writer appears, and this test never writes, so a
    // hang here means the refusal came too late.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero"));
    // A symbolic link to /dev/zero: even with links followed, its target is a device, not a
    // regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(plain, link));

    // Each row gives a path, a byte cap, a link policy, the expected bytes (nullopt when refused)
    // and a fragment the reason must contain.
    const struct {
        const char *name;
        QString path;
        qint64 cap;
        qv::Links links;
        std::optional<QByteArray> bytes;
        const char *why;
    } cases[] = {
        {"regular", plain, 12, qv::Links::Refuse, QByteArray("twelve bytes"), ""},
        {"over the cap", plain, 11, qv::Links::Refuse, std::nullopt, "larger than 11 bytes"},
        {"fifo", fifo, 1000, qv::Links::Follow, std::nullopt, "not a regular file"},
        {"link to /dev/zero", zero, 1000, qv::Links::Follow, std::nullopt, "not a regular file"},
        {"link refused", link, 1000, qv::Links::Refuse, std::nullopt, "a symbolic link"},
        {"link followed", link, 1000, qv::Links::Follow, QByteArray("twelve bytes"), ""},
        {"folder", dir.path(), 1000, qv::Links::Follow, std::nullopt, "a folder"},
        {"missing", dir.filePath(QStringLiteral("none")), 1000, qv::Links::Follow, std::nullopt, std::strerror(ENOENT)},
    };
    // The cap is inclusive: the 12-byte file is read with cap 12 and refused with cap 11.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto bytes = qv::readRegularFile(c.path, c.cap, c.links, &why);
        EXPECT_EQ(bytes, c.bytes);
        // why is checked only for refusals. For the missing file, the expected fragment is the
        // system's own strerror text for ENOENT.
        if (!c.bytes) {
            EXPECT_TRUE(why.contains(QString::fromLocal8Bit(c.why))) << why.toStdString();
        }
    }
}
