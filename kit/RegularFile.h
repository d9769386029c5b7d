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
} // namespace qv
