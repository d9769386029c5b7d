#pragma once
// Reading a file that came from outside (a package, a list, a drop) without being led astray: a FIFO would block the
// reading thread until a writer appears, a link to /dev/zero reads for ever, a link can point anywhere.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {
enum class Links { Follow, Refuse };
// The bytes of the regular file at the path when it holds at most maxBytes; nullopt with the reason (for the log and
// the user) for anything else: a FIFO, a device, a socket, a folder, a larger file, and with Links::Refuse a link.
// Never blocks on a FIFO. Qt resource paths (":/…") are read as they are.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, Links links = Links::Refuse,
                                          QString *why = nullptr);
// The whole regular file open at `fd`, from its start whatever was read before (its read position is left as it
// is), when it holds at most maxBytes; nullopt with the reason ("larger than N bytes", the read's error) otherwise. A
// file that grows while it is read is cut at its size when looked at.
std::optional<QByteArray> readOpenFile(int fd, qint64 maxBytes, QString *why = nullptr);
} // namespace qv
