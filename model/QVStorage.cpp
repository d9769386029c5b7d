/*
 * Keeps stored files under plain names inside the package's Documents folder and reaches them
 * through PackageFolder, so no link inside the package is followed. A write first notes its key in
 * a hidden folder, then writes atomically. settle drops the note once the save lands, and
 * keysInFlight reads notes back as Written (empty note) or Replaced (note with content).
 * removeWithLeftovers clears files and the temporaries of cut-off writes. Bookmarks are XML
 * property lists of an absolute URL plus the file's device and inode, checked again on read.
 */
#include "model/QVStorage.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kURLKey = QStringLiteral("url");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");

struct FileIdentity {
    qint64 device = 0;
    qint64 inode = 0;
};

// stat follows links, so this is the identity of the file a link points to; an unreadable path
// gives nothing.
std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{qint64(info.st_dev), qint64(info.st_ino)};
}

// The content of a note that settles as Replaced; an empty note is Written.
constexpr char kReplacedNote[] = "replaced";

// Rejects names that could leave the folder or be cut short by a NUL in a system call: "a.pdf"
// passes, while "../a", "a/b", "." and "" fail.
bool isPlainFileName(const QString &key)
{
    return !key.isEmpty() && key != QLatin1String(".") && key != QLatin1String("..") &&
           !key.contains(QLatin1Char('/')) && !key.contains(QChar(0));
}

// A stored file is the package's own regular file: a link at its name is never read through.
bool isStoredFile(const QString &path)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as not stored even when its target is
    // a regular file.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

QVStorage::QVStorage(const PathArgument &basePath)
{
    // An invalid or empty base leaves both paths empty, and each method that checks them then
    // answers empty or false.
    const bool hasBase = basePath.isValid() && !basePath.path().isEmpty();
    QVAssertMsg(hasBase, QStringLiteral("!!([basePath isTrue])"));
    if (!hasBase)
        return;
    m_basePath = basePath.path();
    m_storageFolder = qv::joinPath(m_basePath, kDocumentsFolderName);
    // The package itself is made with its parents where the caller names one not made yet; inside it nothing is
    // made through a link. Never that of an open library: a path that no longer leads to it lost it to a move.
    QString why;
    if (!PackageFolder::isHeld(m_basePath) && !QFileInfo(m_basePath).isDir())
        QDir().mkpath(m_basePath);
    // A failure here is only logged; the constructor still keeps both paths.
    if (!folder(kDocumentsFolderName, PackageFolder::Make::IfMissing, &why).isOpen())
        QVLogError(QStringLiteral("No folder for the stored files: %1").arg(why));
}

PackageFolder QVStorage::folder(const QString &name, PackageFolder::Make make, QString *why) const
{
    return folderOf(m_basePath, name, make, why);
}

PackageFolder QVStorage::folderOf(const QString &basePath, const QString &name, PackageFolder::Make make, QString *why)
{
    if (basePath.isEmpty())
        return {};
    // The package itself is where the user keeps it; inside it no name is followed.
    const PackageFolder package = PackageFolder::open(basePath, why);
    return package.isOpen() ? package.folder(name, make, why) : PackageFolder();
}

QString QVStorage::storagePathForKey(const QString &key) const
{
    if (m_storageFolder.isEmpty() || !isPlainFileName(key))
        return {};
    return qv::joinPath(m_storageFolder, key);
}

QString QVStorage::duplicteForID(const QString &key, const PathArgument &originalPath) const
{
    const QString path = storagePathForKey(key);
    const PackageFolder documents = folder(kDocumentsFolderName);
    // The key must map to a path and have no entry of any kind yet, so an existing file, folder or
    // link under the key is never overwritten.
    if (path.isEmpty() || documents.kindOf(key) != PackageFolder::Kind::Missing)
        return {};
    // O_NONBLOCK keeps open from waiting on a FIFO or device. fstat then rejects anything but a
    // regular file, and the copy reads from the same descriptor, so the file that was checked is
    // the file that is copied.
    const int source = ::open(QFile::encodeName(originalPath.path()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0)
        return {};
    struct stat info {};
    const bool copied = ::fstat(source, &info) == 0 && S_ISREG(info.st_mode) && documents.copyFile(source, key);
    ::close(source);
    return copied ? path : QString();
}

QString QVStorage::pathToDuplicateWithID(const QString &key) const
{
    const QString path = storagePathForKey(key);
    // Unlike storagePathForKey this looks at the disk: a missing key, a folder or a link gives
    // null.
    return !path.isEmpty() && isStoredFile(path) ? path : QString();
}

QString QVStorage::storedFilePath(const QString &basePath, const QString &key)
{
    const QString path = expectedFilePath(basePath, key);
    return !path.isEmpty() && isStoredFile(path) ? path : QString();
}

QString QVStorage::expectedFilePath(const QString &basePath, const QString &key)
{
    if (basePath.isEmpty() || !isPlainFileName(key))
        return {};
    return qv::joinPath(qv::joinPath(basePath, kDocumentsFolderName), key);
}

QString QVStorage::deleteFilesForID(const QString &key) const
{
    const QString path = storagePathForKey(key);
    if (path.isEmpty())
        return path;
    const PackageFolder documents = folder(kDocumentsFolderName);
    // Folders are kept; anything else, including a link, is removed by name through the folder's
    // descriptor.
    if (documents.kindOf(key) != PackageFolder::Kind::Folder)
        documents.remove(key);
    return path;
}

bool QVStorage::noteInFlight(const QString &key, InFlight kind, QString *why) const
{
    if (m_basePath.isEmpty() || !isPlainFileName(key))
        return false;
    // No sync: only a kill needs the note, and the page cache outlives the process. After a power cut a file may
    // lack its note, and is then kept as any file no record names.
    QString reason;
    const PackageFolder notes = folder(kInFlightFolderName, PackageFolder::Make::IfMissing, &reason);
    // Replaced truncates and rewrites the note. Written opens without truncating, so an existing
    // Replaced note keeps its content and stays Replaced.
    const int fd = notes.isOpen()
                       ? notes.openFile(key, O_WRONLY | O_CREAT | (kind == InFlight::Replaced ? O_TRUNC : 0), &reason)
                       : -1;
    if (fd < 0) {
        QVLogError(QStringLiteral("Cannot note the stored file %1 in flight: %2").arg(key, reason));
        if (why)
            *why = reason;
        return false;
    }
    bool written = true;
    if (kind == InFlight::Replaced)
        written = ::write(fd, kReplacedNote, sizeof kReplacedNote - 1) == ssize_t(sizeof kReplacedNote - 1);
    ::close(fd);
    return written;
}

void QVStorage::settle(const QString &key) const
{
    if (isPlainFileName(key))
        folder(kInFlightFolderName).remove(key);
}

QHash<QString, QVStorage::InFlight> QVStorage::keysInFlight(const QString &basePath)
{
    QHash<QString, InFlight> keys;
    const auto notes = folderOf(basePath, kInFlightFolderName).entries(PackageFolder::Details::Stat);
    for (const PackageFolder::Entry &note : notes.value_or(QList<PackageFolder::Entry>())) {
        // Only plain regular files count as notes; the Infos folder and any link are skipped.
        if (note.kind != PackageFolder::Kind::File || !isPlainFileName(note.name))
            continue;
        // A note's size decides its kind: any bytes mean Replaced and an empty note means Written,
        // matching what noteInFlight writes.
        keys.insert(note.name, note.size > 0 ? InFlight::Replaced : InFlight::Written);
    }
    return keys;
}

void QVStorage::forgetKeysInFlight(const QString &basePath)
{
    // Notes only: a link among them goes itself, and the folder of the info files' notes is not entered.
    const PackageFolder notes = folderOf(basePath, kInFlightFolderName);
    for (const PackageFolder::Entry &note : notes.entries().value_or(QList<PackageFolder::Entry>()))
        if (note.kind != PackageFolder::Kind::Folder)
            notes.remove(note.name);
}

void QVStorage::removeWithLeftovers(const QStringList &keys) const
{
    if (m_basePath.isEmpty() || keys.isEmpty())
        return;
    const PackageFolder documents = folder(kDocumentsFolderName);
    QSet<QString> removed;
    for (const QString &key : keys) {
        if (!isPlainFileName(key))
            continue;
        // Each plain key is remembered for the leftovers pass even when it has no file now, since
        // a cut-off write may leave only its temporary.
        removed.insert(key);
        if (const PackageFolder::Kind kind = documents.kindOf(key);
            kind != PackageFolder::Kind::Missing && kind != PackageFolder::Kind::Folder) {
            QVLogInfo(QStringLiteral("Stored file left by an unfinished save removed: %1").arg(storagePathForKey(key)));
            documents.remove(key);
        }
    }
    // An atomic write cut off leaves its temporary file beside the target ("<key>.XXXXXX"). The folder is read once
    // for every key: once for each, thousands of notes took minutes.
    static const QRegularExpression s_temporary(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    for (const PackageFolder::Entry &entry : documents.entries().value_or(QList<PackageFolder::Entry>())) {
        if (entry.kind != PackageFolder::Kind::File)
            continue;
        const QRegularExpressionMatch temporary = s_temporary.match(entry.name);
        // Example: "abc.pdf.Xy12Z9" captures "abc.pdf" and is removed when that key was given.
        // "report.backup" also matches and is removed only when "report" is a given key.
        if (temporary.hasMatch() && removed.contains(temporary.captured(1))) {
            QVLogInfo(QStringLiteral("Unfinished write removed: %1").arg(entry.name));
            documents.remove(entry.name);
        }
    }
}

QVStorage::Written QVStorage::writeFile(const QString &key, const QByteArray &bytes) const
{
    // The message is localised once and filled with the key or with the reason, whichever applies.
    const QString failed = qv::localize(QStringLiteral("The file could not be stored in the library: %1"));
    if (m_basePath.isEmpty() || !isPlainFileName(key))
        return {failed.arg(key), 0, {}};
    QString why;
    // The note comes before the bytes, so a kill during the write leaves a note that the next open
    // settles.
    if (!noteInFlight(key, InFlight::Written, &why))
        return {failed.arg(why.isEmpty() ? key : why), 0, {}};
    // Make::No is used because the constructor makes Documents.
    const PackageFolder documents = folder(kDocumentsFolderName, PackageFolder::Make::No, &why);
    if (!documents.isOpen() || !documents.writeFile(key, bytes, &why))
        return {failed.arg(why), 0, {}};
    // Size and digest come from the bytes given, without reading the file back.
    return {QString(), bytes.size(), qv::md5HexString(bytes)};
}

QByteArray QVStorage::bookmarkForURL(const QUrl &url)
{
    const std::optional<FileIdentity> identity = url.isLocalFile() ? identityOf(url.toLocalFile()) : std::nullopt;
    if (!identity) {
        QVLogVerbose(QStringLiteral("Bookmark Error %1").arg(url.toString()));
        return {};
    }
    // The stored URL uses the absolute path, so the bookmark does not depend on the current
    // working folder.
    const QVariantMap bookmark{
        {kURLKey, QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath()).toString()},
        {kDeviceKey, identity->device},
        {kInodeKey, identity->inode},
    };
    QVError error;
    QByteArray data = QVPropertyList::serialize(bookmark, QVPropertyList::Format::Xml, &error);
    // An empty serialisation is logged and returned as it is, so callers see empty data.
    if (data.isEmpty())
        QVLogVerbose(QStringLiteral("Bookmark Error %1").arg(error.localizedDescription()));
    return data;
}

QUrl QVStorage::urlForBookmark(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QVError error;
    const QVariantMap bookmark = QVPropertyList::parse(data, &error).toMap();
    // Unreadable data gives an empty map and so a URL that is not local, which takes the same
    // logged exit as a URL that never was local.
    QUrl url(qv::toString(bookmark.value(kURLKey)));
    if (!url.isLocalFile()) {
        QVLogWarn(QStringLiteral("Bookmark Error: %1").arg(error.localizedDescription()));
        return {};
    }
    const std::optional<FileIdentity> identity = identityOf(url.toLocalFile());
    if (!identity) {
        QVLogWarn(QStringLiteral("Bookmark Error: %1").arg(QStringLiteral("no file at %1").arg(url.toLocalFile())));
        return {};
    }
    // A file at the same path with another device or inode means the original was replaced or
    // moved, so the bookmark is stale.
    if (identity->device != qv::toInt(bookmark.value(kDeviceKey)) ||
        identity->inode != qv::toInt(bookmark.value(kInodeKey))) {
        QVLogDebug(QStringLiteral("Bookmark is stale: %1").arg(url.toString()));
        return {};
    }
    return url;
}
