#pragma once
// Encodings of byte buffers and strings: base64 and data URLs, MD5/SHA-1/SHA-256 digests as lower-case
// hexadecimal, bytes to text with fallbacks, a MIME guess from the first byte, and file digests that stream the
// file in blocks, so a file of any size (beyond 4 GiB too) hashes without being loaded.

#include "kit/QVError.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace qv {

// --- Byte buffers ---

// The bytes as text: UTF-8 when valid, else ISO Latin 1 (which reads every byte). A null QString for no bytes.
QString stringFromData(const QByteArray &bytes);

// Digests as lower-case hexadecimal ("%02x" per byte); no bytes give the digest of the empty message.
QString md5HexString(const QByteArray &bytes);
QString sha1HexString(const QByteArray &bytes);
QString sha256HexString(const QByteArray &bytes);
QString sha2HexString(const QByteArray &bytes); // the same as sha256HexString
// The SHA-256 digest as its 32 bytes.
QByteArray sha256Data(const QByteArray &bytes);

// Standard base64 (RFC 4648 alphabet, "=" padding), without line breaks.
QString toBase64String(const QByteArray &bytes);
// "data:<mimeType>;base64,<base64>".
QString dataURLWithMimeType(const QByteArray &bytes, const QString &mimeType);
// A MIME type from the first byte alone ("%" is "application/pdf", 0xFF "image/jpeg"...); null for no bytes.
QString guessMimeType(const QByteArray &bytes);

// --- Strings (acting on their UTF-8 bytes) ---

// The bytes a base64 text stands for; nullopt when it holds any character outside the alphabet, blanks and line
// breaks included.
std::optional<QByteArray> dataFromBase64(QStringView text);
QString md5HexString(QStringView text);
QString sha1HexString(QStringView text);
QString sha256HexString(QStringView text);
QString sha2HexString(QStringView text);

// --- Files, read in blocks ---

// The raw digest of a file's whole content; an empty file gives the digest of no bytes. nullopt with `error` set
// when the file cannot be opened or read to its end.
std::optional<QByteArray> fileDigest(const QString &path, QCryptographicHash::Algorithm algorithm,
                                     QVError *error = nullptr);
// The MD5 of a file as 32 lower-case hexadecimal digits, the key of duplicate detection; a null QString for an
// empty or unreadable file.
QString fileMD5HexString(const QString &path);

} // namespace qv
