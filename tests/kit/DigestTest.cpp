/*
 * Checks the digest helpers in qv against fixed expected values and against the external md5sum
 * tool, plus the byte-to-text, Base64 and MIME-guess helpers that sit beside them. File tests
 * write data to temporary folders and compare the streamed file digest with the digest of the same
 * bytes in memory. A file over 4 GiB is built sparse so that a 32-bit length wrap would show up as
 * a wrong MD5 without costing disk space.
 */
#include "kit/Digest.h"

#include "tests/support/TestSupport.h"
#include "tests/support/TestValues.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns false if the open fails or the write is short; QFile closes the file when it leaves
// scope.
bool writeDigestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(QVDigest, BytesToText)
{
    EXPECT_EQ(qv::stringFromData(QStringLiteral("Grüße").toUtf8()), QStringLiteral("Grüße"));
    // A lone 0xE4 byte is not valid UTF-8, so stringFromData falls back to reading it as Latin-1.
    EXPECT_EQ(qv::stringFromData(QByteArray("\xE4", 1)), QStringLiteral("ä")) << "Latin 1 fallback";
    EXPECT_EQ(qv::stringFromData(QByteArray("Gr\xFC\xDF"
                                            "e",
                                            5)),
              QStringLiteral("Grüße"));
    // Empty input yields a null QString, not just an empty one.
    EXPECT_TRUE(qv::stringFromData(QByteArray()).isNull());
}

TEST(QVDigest, PublishedDigests)
{
    const QByteArray abc("abc");
    EXPECT_EQ(qv::md5HexString(abc), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(qv::md5HexString(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(qv::sha1HexString(abc), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(qv::sha256HexString(QByteArray()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // sha2HexString is expected to give the same 64-digit digest for "abc" as a SHA-256 would.
    EXPECT_EQ(qv::sha2HexString(abc),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The raw digest, hex-encoded, must match the hex-string form byte for byte.
    EXPECT_EQ(qv::sha256Data(abc).toHex(), qv::sha256HexString(abc).toLatin1());
    // Strings are digested as their UTF-8 bytes.
    EXPECT_EQ(qv::md5HexString(QStringView(u"abc")), qv::md5HexString(abc));
    EXPECT_EQ(qv::sha1HexString(QStringLiteral("ä")), qv::sha1HexString(QByteArray("\xC3\xA4")));
}

TEST(QVDigest, Base64AndMimeGuess)
{
    const QByteArray bytes("\x01\x02\x03", 3);
    EXPECT_EQ(qv::toBase64String(bytes), QStringLiteral("AQID"));
    // Empty input decodes to an engaged, empty QByteArray, which differs from the nullopt that
    // malformed input gives.
    EXPECT_EQ(qv::dataFromBase64(u"AQID"), std::optional<QByteArray>(bytes));
    EXPECT_EQ(qv::dataFromBase64(u""), std::optional<QByteArray>(QByteArray()));
    // Decoding is strict: a line break, a blank or a character outside the alphabet rejects the
    // whole input.
    EXPECT_EQ(qv::dataFromBase64(u"AQ\nID"), std::nullopt) << "line break";
    EXPECT_EQ(qv::dataFromBase64(u"AQ ID"), std::nullopt) << "blank";
    EXPECT_EQ(qv::dataFromBase64(u"AQ*D"), std::nullopt) << "outside the alphabet";
    EXPECT_EQ(qv::dataURLWithMimeType(bytes, QStringLiteral("image/png")),
              QStringLiteral("data:image/png;base64,AQID"));

    // Each case gives only the leading bytes, so guessMimeType decides from a prefix alone.
    struct Case {
        QByteArray first;
        const char *mime;
    } cases[] = {
        {QByteArray("\xFF\xD8"), "image/jpeg"},
        {QByteArray("\x89PNG"), "image/png"},
        {QByteArray("GIF89a"), "image/gif"},
        {QByteArray("II*"), "image/tiff"},
        {QByteArray("MM"), "image/tiff"},
        {QByteArray("%PDF-1.4"), "application/pdf"},
        {QByteArray("\xD0\xCF"), "application/vnd"},
        {QByteArray("From "), "text/plain"},
        {QByteArray("PK"), "application/octet-stream"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qv::guessMimeType(c.first), QString::fromLatin1(c.mime)) << c.first.toHex().constData();
    // No bytes give a null string rather than a generic type.
    EXPECT_TRUE(qv::guessMimeType(QByteArray()).isNull());
}

// md5sum is the outside oracle for file digests: a file spanning several read blocks, and a few real PDFs.
TEST(QVDigest, FileDigestsMatchMd5sum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The size 3 MiB + 17 is odd, so the last read ends part-way through a block.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((quint32(i) * 7919u) >> 3);
    const QString blocks = dir.filePath(QStringLiteral("three blocks.bin"));
    ASSERT_TRUE(writeDigestFile(blocks, bytes));

    QStringList files{blocks};
    QDirIterator pdfs(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.pdf")}, QDir::Files,
                      QDirIterator::Subdirectories);
    // At most three PDFs join the generated file. Without /usr/share/doc, only the generated file
    // is checked.
    while (pdfs.hasNext() && files.size() < 4)
        files.append(pdfs.next());

    for (const QString &path : files) {
        int exitCode = -1;
        // md5sum prints 32 hex digits followed by the file name, so only the first 32 characters
        // are compared.
        const QByteArray expected = testsupport::runCommand(QStringLiteral("md5sum"), {path}, &exitCode).left(32);
        ASSERT_EQ(exitCode, 0) << qPrintable(path);
        EXPECT_EQ(qv::fileMD5HexString(path), QString::fromLatin1(expected)) << qPrintable(path);
        const std::optional<QByteArray> raw = qv::fileDigest(path, QCryptographicHash::Md5);
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(raw->toHex(), expected);
    }
    EXPECT_EQ(qv::fileMD5HexString(blocks), qv::md5HexString(bytes)) << "file and buffer digests agree";
}

TEST(QVDigest, EmptyMissingAndUnreadableFiles)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(writeDigestFile(empty, {}));
    // fileMD5HexString gives null for an empty file, while fileDigest still returns the ordinary
    // digest of zero bytes.
    EXPECT_TRUE(qv::fileMD5HexString(empty).isNull()) << "an empty file has no duplicate key";
    EXPECT_EQ(qv::fileDigest(empty, QCryptographicHash::Md5)->toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));

    QVError error;
    // A missing file yields nullopt and fills the error passed in.
    EXPECT_EQ(qv::fileDigest(dir.filePath(QStringLiteral("missing")), QCryptographicHash::Md5, &error), std::nullopt);
    EXPECT_TRUE(error.isValid());
    EXPECT_TRUE(qv::fileMD5HexString(dir.filePath(QStringLiteral("missing"))).isNull());

    error = QVError();
    // A folder cannot be read as a file, so it fails the same way.
    EXPECT_EQ(qv::fileDigest(dir.path(), QCryptographicHash::Md5, &error), std::nullopt) << "a folder";
    EXPECT_TRUE(error.isValid());
}

// A digest handed a 32-bit length would hash only the last few bytes of this file. It is sparse, so it takes no
// disk space; the expected value comes from Python's hashlib and md5sum over the same layout. It lies in shared
// memory where there is some: a hole reads there at memory speed, where a disk's file system took up to a minute of
// system time for the 4 GiB.
TEST(QVDigest, FileOverFourGiB)
{
    QTemporaryDir shared(QStringLiteral("/dev/shm/ordalo-digest-XXXXXX"));
    QTemporaryDir elsewhere;
    // Falls back to the default temporary location when /dev/shm cannot be used.
    const QTemporaryDir &dir = shared.isValid() ? shared : elsewhere;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    // 2^32 + 10 = 4294967306 bytes. A 32-bit length would wrap to 10.
    const qint64 size = (qint64(1) << 32) + 10;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("head"), 4);
        // Seeking past the end leaves a hole. "tail" then ends exactly at size.
        ASSERT_TRUE(file.seek(size - 4));
        ASSERT_EQ(file.write("tail"), 4);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // st_blocks counts 512-byte units. More than 64 MiB allocated means the holes were filled with
    // real blocks.
    if (qint64(info.st_blocks) * 512 > 64 * 1024 * 1024)
        GTEST_SKIP() << "this file system does not keep sparse files";
    EXPECT_EQ(qv::fileMD5HexString(path), QStringLiteral("eff90c2bd6f5f396f379575dbd3b142d"));
}
