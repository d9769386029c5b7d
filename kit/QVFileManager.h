#pragma once
// The kit's file-system additions (QVKit on the file manager): the application's folders (XDG base
// directories), the private per-process temporary folder, tolerant file operations that never raise and
// answer only by their result, tests, listings, attributes, digests, type identifiers, tags and the
// free-name search. Every path argument is a path text or a file URL (PathArgument); anything else gives the
// operation's ordinary failure.

#include "kit/FileTypeRegistry.h"
#include "kit/PathArgument.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace qv {

// --- The application's identity, which names its folders ---

// The bundle identifier ("com.morvask.default.UnitTest" until set) and the bundle name (the identifier
// until set). Set both at start-up, before the first folder is asked for.
void setBundleIdentifier(const QString &identifier);
void setBundleName(const QString &name);
QString bundleIdentifier();
QString bundleName();
// When true, the folders named after the application take the bundle name instead of the identifier.
void qvUseAppName(bool useName);

// --- Locations: the path, or a null QString when a folder had to be made and could not be ---

// "<temp>/<id>-<uid>": the application's temporary folder, private to the user (0700). A folder there that
// is a link or not ours is refused (null), never used.
QString qvTempFolder();
// A new empty folder of 32 hexadecimal digits inside qvTempFolder (0700).
QString qvNewEmptyTempFolder();
// The process's private temporary folder: one qvNewEmptyTempFolder, made once per process.
QString qvCreatePrivateTempFolder();
// Removes the private temporary folder with its contents when this process made one. No new one is made
// afterwards in the same process.
void qvDestroyPrivateTempFolder();
// "<private temp folder>/<uuidShort>.<suffix>" ("tmp" when the suffix is null). Creates no file.
QString qvPrivateTempFolderFileNameWithSuffix(const QString &suffix = {});

QString qvHomeFolder();
QString qvCachesFolder();             // $XDG_CACHE_HOME (~/.cache)
QString qvDocumentFolder();           // the XDG documents folder (~/Documents)
QString qvLibraryFolder();            // $XDG_DATA_HOME (~/.local/share)
QString qvApplicationSupportFolder(); // $XDG_DATA_HOME (~/.local/share)
QString qvPrivateCacheFolder();       // Caches/<identifier>/<identifier>, made
// Caches/<identifier>/<identifier>/<low byte of the text's hash as "%02x">, not made.
QString qvPrivateCacheFolderPathOnlyForObject(const QString &object);
QString qvPrivateLibraryFolder();                    // Library/<id>, made
QString qvPrivateApplicationSupportFolder();         // Application Support/<id>, made
QString qvPrivateFolder();                           // the same as qvPrivateApplicationSupportFolder
QString qvPathForPrivateFile(const QString &name);   // not made
QString qvPathForPrivateFolder(const QString &name); // made
QString qvPathForDocumentFile(const QString &name);  // not made

// --- File operations: true on success; failures are dropped ---

// Makes the folder with its parents unless a folder is there already; the path, or null on failure (also
// when a file stands there).
QString qvMakeDirs(const PathArgument &path);
// Copies a file or folder; refuses an existing destination. The copy appears complete or not at all.
bool qvCopy(const PathArgument &from, const PathArgument &to);
// The same for the regular file open at `source`, read from its start (its read position is left where it was):
// no name is looked up again, so nothing put at the source's name meanwhile is copied.
bool qvCopyOpenFile(int source, const PathArgument &to);
// Copies and replaces whatever is at the destination in one step.
bool qvForceCopy(const PathArgument &from, const PathArgument &to);
// Moves or renames; refuses an existing destination.
bool qvMove(const PathArgument &from, const PathArgument &to);
bool qvRemove(const PathArgument &path);       // a folder with its contents
bool qvRemoveFolder(const PathArgument &path); // only an existing folder
bool qvRemoveFile(const PathArgument &path);   // only an existing item that is not a folder
bool qvTouch(const PathArgument &path);        // modification date := now; an existing item only
// Creates or empties the file (atomically), opens it for writing and moves to its end; null on failure.
std::unique_ptr<QFile> fileHandleForNewFileWritingAtPath(const PathArgument &path);

// --- Tests ---

bool qvIsFile(const PathArgument &path); // something that is not a folder (a package is a folder)
bool qvIsDir(const PathArgument &path);
// A package (per the type registry) whose name is not the bundle identifier and whose type conforms to
// none of `exceptTypes`.
bool qvIsFilePackage(const PathArgument &path, const QStringList &exceptTypes = {});
// The same test on the item and then on each enclosing folder up to the root.
bool qvIsInsideFilePackage(const PathArgument &path, const QStringList &exceptTypes = {});
// True when the file's type identifier conforms to one of `types`. A null list or path logs an assertion.
bool qvIsFileOfUTITypes(const PathArgument &path, const std::optional<QStringList> &types);
// Same contents; folders compared recursively.
bool qvFileCompare(const PathArgument &first, const PathArgument &second);

// --- Listings ---

// Names in the folder in the file system's order; nullopt on error.
std::optional<QStringList> qvListDir(const PathArgument &path);
std::optional<QStringList> qvListVisibleFilesDir(const PathArgument &path); // without names beginning with "."
// File URLs of every visible regular file below the folder, not inside packages, none named "Icon". Links are not
// followed: the visible ones met go to `links`.
QList<QUrl> qvListAllVisibleFilesInSubFolders(const PathArgument &path, QList<QUrl> *links = nullptr);
// A text picture of the folder tree for the log.
QString qvListTree(const PathArgument &path);

// --- Attributes and contents ---

// Keys of qvAttributes.
inline const QString kFileSize = QStringLiteral("NSFileSize");                         // qint64
inline const QString kFileModificationDate = QStringLiteral("NSFileModificationDate"); // QDateTime
inline const QString kFileCreationDate = QStringLiteral("NSFileCreationDate");         // QDateTime
inline const QString kFileType = QStringLiteral("NSFileType");                         // text below
inline const QString kFilePosixPermissions = QStringLiteral("NSFilePosixPermissions"); // int
inline const QString kFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString kFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
inline const QString kFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString kFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");
inline const QString kFileSystemSize = QStringLiteral("NSFileSystemSize");
inline const QString kFileSystemFreeSize = QStringLiteral("NSFileSystemFreeSize");

// The item's attributes (of the item itself, a link is not followed); empty on error. Dates are cut to
// milliseconds; the creation date is the birth time, or the modification time where the file system keeps
// no birth time.
QVariantMap qvAttributes(const PathArgument &path);
qint64 qvFileSize(const PathArgument &path);
QDateTime qvFileModificationDate(const PathArgument &path);
// Size and free space of the file system holding the home folder.
QVariantMap qvHomeAttributes();
// Digests of the whole file, read in blocks; null/empty for an empty or unreadable file.
QString qvFileMD5String(const PathArgument &path);
QByteArray qvFileMD5Data(const PathArgument &path);
QString qvFileSHA256String(const PathArgument &path);
QByteArray qvFileSHA256Data(const PathArgument &path);
// The file's type identifier from the type registry; null when none is known.
QString qvFileUTI(const PathArgument &path);
// The file's tags (extended attribute "user.xdg.tags", comma-separated); an empty list for an untagged
// file, nullopt when they cannot be read.
std::optional<QStringList> qvFileTagNames(const PathArgument &path);
// The file's comment (extended attribute "user.xdg.comment"); null when it has none or it cannot be read.
QString qvFileComment(const PathArgument &path);
// The path itself when nothing is there, else "<name> 2<.ext>", "<name> 3<.ext>", … the first free one, its
// stem shortened where the name would pass 255 bytes. Any existing item (file, folder or link) counts as taken;
// null when the folder cannot be looked into (no permission, a name still too long).
QString qvUnusedFileName(const PathArgument &path);

// The type registry the package and type tests consult; the platform's type layer installs one at start-up.
void setFileTypeRegistry(std::shared_ptr<const FileTypeRegistry> registry);

} // namespace qv
