#pragma once
// File names that are not UTF-8. Qt spells every path as text and decodes the file system's bytes as UTF-8, so a
// name in another encoding (a Latin-1 name from an old disk or archive) turns into replacement characters and can
// never be opened again by that text. Such a file is reached through a stand-in with a text name.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv {
// Whether the path's bytes are UTF-8, i.e. whether its decoded text opens it again.
bool isTextPath(const QByteArray &native);
// The text path that opens the file at `native`: its decoded text when the bytes are UTF-8; otherwise a stand-in in
// a new folder of its own inside `folder`, named as the file's name reads in Latin-1 (what such names mostly are):
// a hard link to the file or, across file systems, a copy. Null when the file is no regular file or the stand-in
// could not be made (`why`).
QString textPathFor(const QByteArray &native, const QString &folder, QString *why = nullptr);
// Arguments of the command line as Qt decoded them (`given`, e.g. the positional ones), each one that `argv` spells
// in bytes that are not UTF-8 replaced by its stand-in in `folder`; one without a stand-in is left out (logged).
QStringList textArguments(const QStringList &given, int argc, char **argv, const QString &folder);
// Removes the stand-in folders in `folder` older than `days`.
void removeOldStandIns(const QString &folder, int days);
} // namespace qv
