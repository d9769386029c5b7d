/*
 * Turns bytes and strings into text forms: UTF-8 or Latin 1 text, lower-case hexadecimal digests,
 * base64 and data URLs, and a MIME type guessed from the first byte. String overloads hash or
 * decode the UTF-8 bytes of the text. File digests share digestFile, which feeds fixed blocks into
 * one hash and counts the bytes it read.
 */
#include "kit/Digest.h"
#include "kit/QVLocalize.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString hexDigest(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm)
{
    // toHex writes two lower-case digits per byte.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

} // namespace

namespace qv {

QString stringFromData(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Stateless keeps no state between calls, so a sequence left unfinished at the end counts as
    // an error instead of waiting for more bytes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Every byte is a Latin 1 character, so this fallback always succeeds (an ASCII one is never reached).
    return QString::fromLatin1(bytes);
}

QString md5HexString(const QByteArray &bytes)
{
    return hexDigest(bytes, QCryptographicHash::Md5);
}

QString sha1HexString(const QByteArray &bytes)
{
    return hexDigest(bytes, QCryptographicHash::Sha1);
}

QString sha256HexString(const QByteArray &bytes)
{
    return hexDigest(bytes, QCryptographicHash::Sha256);
}

QString sha2HexString(const QByteArray &bytes)
{
    return sha256HexString(bytes);
}

QByteArray sha256Data(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString toBase64String(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString dataURLWithMimeType(const QByteArray &bytes, const QString &mimeType)
{
    return QStringLiteral("data:%1;base64,%2").arg(mimeType, toBase64String(bytes));
}

QString guessMimeType(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // The cast makes bytes at 0x80 and above match the case labels even where char is signed.
    switch (static_cast<unsigned char>(bytes.front())) {
    case 0xFF:
        return QStringLiteral("image/jpeg");
    case 0x89:
        return QStringLiteral("image/png");
    case 'G':
        return QStringLiteral("image/gif");
    case 'I':
    case 'M':
        return QStringLiteral("image/tiff");
    case '%':
        return QStringLiteral("application/pdf");
    case 0xD0:
        return QStringLiteral("application/vnd");
    case 'F':
        return QStringLiteral("text/plain");
    default:
        return QStringLiteral("application/octet-stream");
    }
}

std::optional<QByteArray> dataFromBase64(QStringView text)
{
    // Abort mode turns any character outside the alphabet into a failed result instead of skipping
    // it.
    auto result = QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString md5HexString(QStringView text)
{
    return md5HexString(text.toUtf8());
}

QString sha1HexString(QStringView text)
{
    return sha1HexString(text.toUtf8());
}

QString sha256HexString(QStringView text)
{
    return sha256HexString(text.toUtf8());
}

QString sha2HexString(QStringView text)
{
    return sha256HexString(text.toUtf8());
}

namespace {

std::optional<QByteArray> digestFile(const QString &path, QCryptographicHash::Algorithm algorithm, QVError *error,
                                     qint64 *total)
{
    // Records the reason only when the caller passed somewhere to put it.
    const auto fail = [&](const QString &reason) -> std::optional<QByteArray> {
        if (error)
            *error = QVError::make(QVError::Ordinary, reason);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(qv::localize(QStringLiteral("Cannot open %1: %2")).arg(path, file.errorString()));
    // Blocks of 1 MiB: the whole file never sits in memory, and no 32-bit length limits its size.
    constexpr qint64 kBlock = 1 << 20;
    QByteArray block(kBlock, Qt::Uninitialized);
    QCryptographicHash hash(algorithm);
    for (;;) {
        const qint64 count = file.read(block.data(), kBlock);
        // A negative count is a read error; zero is the end of the file.
        if (count < 0)
            return fail(qv::localize(QStringLiteral("Cannot read %1: %2")).arg(path, file.errorString()));
        if (count == 0)
            break;
        // Only the bytes actually read go into the hash and into the total.
        hash.addData(QByteArrayView(block.constData(), count));
        *total += count;
    }
    return hash.result();
}

} // namespace

std::optional<QByteArray> fileDigest(const QString &path, QCryptographicHash::Algorithm algorithm, QVError *error)
{
    qint64 total = 0;
    return digestFile(path, algorithm, error, &total);
}

QString fileMD5HexString(const QString &path)
{
    qint64 total = 0;
    const std::optional<QByteArray> digest = digestFile(path, QCryptographicHash::Md5, nullptr, &total);
    // The total tells an empty file from one with content, so an empty file gives a null string
    // instead of the MD5 of no bytes; with no error target, any failure also gives a null string.
    return digest && total > 0 ? QString::fromLatin1(digest->toHex()) : QString();
}

} // namespace qv
