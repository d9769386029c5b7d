#pragma once
// File names that are not UTF-8. Qt spells every path as text and decodes the file system's bytes as UTF-8, so a
// name in another encoding (a Latin-1 name from an old disk or archive) turns into replacement characters and can
// never be opened again by that text. Such a file is reached through a stand-in with a text name.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qv {
// Whether the path's bytes are UTF-8, i.e. whether its decoded text opens it again.
bool isTextPath(const QByteArray &native);
// The text path that opens the file at `native`: its decoded text when the bytes are UTF-8; otherwise a stand-in in
// a new folder of its own inside `folder`, named as the file's name reads in Latin-1 (what such names mostly are):
// a hard link to the file or, across file systems, a copy, with the file's absolute path recorded beside it
// (standInOrigin). Null when the file is no regular file or the stand-in could not be made (`why`).
QString textPathFor(const QByteArray &native, const QString &folder, QString *why = nullptr);
// The text path that opens the folder at `native` (a library package) by its bytes: its decoded text when they are
// UTF-8; otherwise a stand-in symbolic link to the folder's absolute path, in a folder inside `folder` of its own
// for that path (made anew at each call, so that removeOldStandIns leaves it while it is used), named as the
// folder's name reads in Latin-1. Null when no folder is there or the link could not be made (`why`): nothing is
// ever made at the path.
QString textPathForFolder(const QByteArray &native, const QString &folder, QString *why = nullptr);
// The text path of what `native` names, as textArguments and a file address handed in take it: its decoded text
// when its bytes are UTF-8; a library package ("….ordalo", a folder) through textPathForFolder; anything else
// through textPathFor. Null when no stand-in could be made (`why`).
QString textPathForAny(const QByteArray &native, const QString &folder, QString *why = nullptr);
// Arguments of the command line as Qt decoded them (`given`, e.g. the positional ones), each one that `argv` spells
// in bytes that are not UTF-8 replaced by its stand-in in `folder` (a library package, "….ordalo", by a link:
// textPathForFolder); one without a stand-in is left out (logged).
QStringList textArguments(const QStringList &given, int argc, char **argv, const QString &folder);
// Removes the stand-in folders in `folder` older than `days`.
void removeOldStandIns(const QString &folder, int days);
// The folder of the program's stand-ins: ~/.cache/Ordalo/Names.
QString standInFolder();
// What a stand-in stands for: the file's absolute path, as bytes, and that file's identity (device, inode, size,
// modification time) when the stand-in was made.
struct StandInOrigin {
    QByteArray path;
    QByteArray identity;
    // Whether the file at `path` is still that file, unchanged (a regular file, not a link).
    bool isUnchanged() const;
};
// The origin recorded beside the stand-in at `standIn`; nothing when that is no stand-in of ours (or it has gone).
std::optional<StandInOrigin> standInOrigin(const QString &standIn);
// Removes the stand-in at `standIn` with its folder, once nothing needs it any more (its import has ended); a path
// that is no stand-in is left alone. False when something of it could not be removed (logged).
bool removeStandIn(const QString &standIn);
// The absolute, clean form of a path that may hold escaped bytes (pathFromNative): a relative one is taken from the
// working folder, read as bytes; the escapes are kept.
QString absolutePathOf(const QString &path);

// A path whose bytes are not UTF-8, kept whole in a text: each byte that is no part of a UTF-8 sequence becomes the
// lone surrogate U+DC80..U+DCFF (as Python's "surrogateescape"), which no UTF-8 name decodes to. Such a text names
// its file only through nativePath(); Qt's file classes cannot open it (textPathFor gives a stand-in that they can).
QString pathFromNative(const QByteArray &native);
// The bytes a text from pathFromNative (or any plain path) names.
QByteArray nativePath(const QString &path);
// Whether the text holds such an escaped byte.
bool hasEscapedBytes(const QString &path);
// The bytes of a local file address's path. QUrl keeps bytes that are not UTF-8 percent-encoded, where
// toLocalFile() turns them into replacement characters.
QByteArray nativePathOf(const QUrl &url);
// The file address of a path's bytes (QUrl::fromLocalFile for UTF-8 ones).
QUrl fileUrlOfNative(const QByteArray &native);
// What one path handed to the program names, read at once: the kind of what is there (a link followed), the bytes
// the path names and the text it is shown and kept by, so that a caller turns no path between its forms itself.
struct PathLook {
    enum class Kind { Missing, Folder, File }; // File: anything there that is no folder
    Kind kind = Kind::Missing;
    int error = 0;      // the look's errno when Missing
    QByteArray native;  // the bytes of the absolute, clean path (a relative one taken from the working folder)
    QString text;       // the path as given, a byte that is not UTF-8 escaped (pathFromNative): what the user sees
    bool isText = true; // whether `text` holds no escaped byte, so that Qt's file classes open it by its text
    QUrl url;           // the file address of `native`
};
PathLook lookAt(const QString &path);
// The same of a local file address, whose path's bytes may be no UTF-8 (nativePathOf).
PathLook lookAt(const QUrl &fileUrl);
// The text a record keeps for a path, which the store writes as UTF-8: the path itself when its bytes are UTF-8 (as
// records always had it); otherwise its file address, the bytes that are not UTF-8 percent-encoded
// ("file:///home/a/Rechnung%20M%E4rz.pdf"), which an escaped text could not keep (its bytes came back as "?").
QString recordedPath(const QByteArray &native);
// The text a record keeps for a file an import read: for a stand-in, the file it stands for (the stand-in goes once
// the import ends), recordedPath of its bytes; any other path as it is.
QString recordedSourcePath(const QString &path);
// The file address of a path recorded so; empty for an empty one.
QUrl fileUrlOfRecordedPath(const QString &recorded);
// Whether the bytes name a regular file (through a link, as QFileInfo::isFile has it).
bool isFileAtNative(const QByteArray &native);
// The names in the folder at `native`, as bytes, without "." and ".."; nothing when it cannot be read.
std::optional<QList<QByteArray>> nativeEntries(const QByteArray &folder);
} // namespace qv
