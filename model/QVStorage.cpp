#include "model/QVStorage.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/Assert.h"
#include "kit/AtomicSaveFile.h"
#include "kit/Coercion.h"
#include "kit/Digest.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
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

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{qint64(info.st_dev), qint64(info.st_ino)};
}

// The content of a note that settles as Replaced; an empty note is Written.
constexpr char kReplacedNote[] = "replaced";

bool isPlainFileName(const QString &key)
{
    return !key.isEmpty() && key != QLatin1String(".") && key != QLatin1String("..") &&
           !key.contains(QLatin1Char('/')) && !key.contains(QChar(0));
}

} // namespace

QVStorage::QVStorage(const PathArgument &basePath)
{
    const bool hasBase = basePath.isValid() && !basePath.path().isEmpty();
    QVAssertMsg(hasBase, QStringLiteral("!!([basePath isTrue])"));
    if (!hasBase)
        return;
    m_storageFolder = qv::joinPath(basePath.path(), QStringLiteral("Documents"));
    m_inFlightFolder = qv::joinPath(basePath.path(), kInFlightFolderName);
    qv::qvMakeDirs(m_storageFolder);
}

QString QVStorage::storagePathForKey(const QString &key) const
{
    if (m_storageFolder.isEmpty() || !isPlainFileName(key))
        return {};
    return qv::joinPath(m_storageFolder, key);
}

QString QVStorage::duplicteForID(const QString &key, const PathArgument &originalPath) const
{
    QString path = storagePathForKey(key);
    if (path.isEmpty() || !qv::qvCopy(originalPath, path))
        return {};
    return path;
}

QString QVStorage::pathToDuplicateWithID(const QString &key) const
{
    const QString path = storagePathForKey(key);
    return !path.isEmpty() && qv::qvIsFile(path) ? path : QString();
}

QString QVStorage::storedFilePath(const QString &basePath, const QString &key)
{
    const QString path = expectedFilePath(basePath, key);
    return !path.isEmpty() && qv::qvIsFile(path) ? path : QString();
}

QString QVStorage::expectedFilePath(const QString &basePath, const QString &key)
{
    if (basePath.isEmpty() || !isPlainFileName(key))
        return {};
    return qv::joinPath(qv::joinPath(basePath, QStringLiteral("Documents")), key);
}

QString QVStorage::deleteFilesForID(const QString &key) const
{
    QString path = storagePathForKey(key);
    if (!path.isEmpty() && qv::qvIsFile(path))
        qv::qvRemoveFile(path);
    return path;
}

bool QVStorage::noteInFlight(const QString &key, InFlight kind) const
{
    if (m_inFlightFolder.isEmpty() || !isPlainFileName(key))
        return false;
    qv::qvMakeDirs(m_inFlightFolder);
    // No sync: only a kill needs the note, and the page cache outlives the process. After a power cut a file may
    // lack its note, and is then kept as any file no record names.
    const QByteArray path = QFile::encodeName(qv::joinPath(m_inFlightFolder, key));
    const int fd =
        ::open(path.constData(),
               O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (kind == InFlight::Replaced ? O_TRUNC : 0), 0600);
    if (fd < 0) {
        QVLogError(QStringLiteral("Cannot note the stored file %1 in flight: %2")
                       .arg(key, QString::fromLocal8Bit(std::strerror(errno))));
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
    if (!m_inFlightFolder.isEmpty() && isPlainFileName(key))
        ::unlink(QFile::encodeName(qv::joinPath(m_inFlightFolder, key)).constData());
}

QHash<QString, QVStorage::InFlight> QVStorage::keysInFlight(const QString &basePath)
{
    QHash<QString, InFlight> keys;
    const QString folder = qv::joinPath(basePath, kInFlightFolderName);
    const QFileInfoList notes =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &note : notes) {
        if (!isPlainFileName(note.fileName()))
            continue;
        keys.insert(note.fileName(), note.size() > 0 ? InFlight::Replaced : InFlight::Written);
    }
    return keys;
}

void QVStorage::forgetKeysInFlight(const QString &basePath)
{
    const QString folder = qv::joinPath(basePath, kInFlightFolderName);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(qv::joinPath(folder, name));
    const QString infos = qv::joinPath(folder, kInfosInFlightFolderName);
    for (const QString &name : QDir(infos).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(qv::joinPath(infos, name));
}

void QVStorage::removeWithLeftovers(const QStringList &keys) const
{
    if (m_storageFolder.isEmpty() || keys.isEmpty())
        return;
    QSet<QString> removed;
    for (const QString &key : keys) {
        const QString path = storagePathForKey(key);
        if (path.isEmpty())
            continue;
        removed.insert(key);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            QVLogInfo(QStringLiteral("Stored file left by an unfinished save removed: %1").arg(path));
            QFile::remove(path);
        }
    }
    // An atomic write cut off leaves its temporary file beside the target ("<key>.XXXXXX"). The folder is read once
    // for every key: once for each, thousands of notes took minutes.
    static const QRegularExpression s_temporary(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    const QStringList names =
        QDir(m_storageFolder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : names) {
        const QRegularExpressionMatch temporary = s_temporary.match(name);
        if (temporary.hasMatch() && removed.contains(temporary.captured(1))) {
            QVLogInfo(QStringLiteral("Unfinished write removed: %1").arg(name));
            QFile::remove(qv::joinPath(m_storageFolder, name));
        }
    }
}

QVStorage::Written QVStorage::writeFile(const QString &key, const QByteArray &bytes) const
{
    const QString failed = qv::localize(QStringLiteral("The file could not be stored in the library: %1"));
    const QString path = storagePathForKey(key);
    if (path.isEmpty())
        return {failed.arg(key), 0, {}};
    if (!noteInFlight(key))
        return {failed.arg(key), 0, {}};
    AtomicSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !qv::writeAll(out, bytes) || !out.commit())
        return {failed.arg(out.errorString()), 0, {}};
    return {QString(), bytes.size(), qv::md5HexString(bytes)};
}

QByteArray QVStorage::bookmarkForURL(const QUrl &url)
{
    const std::optional<FileIdentity> identity = url.isLocalFile() ? identityOf(url.toLocalFile()) : std::nullopt;
    if (!identity) {
        QVLogVerbose(QStringLiteral("Bookmark Error %1").arg(url.toString()));
        return {};
    }
    const QVariantMap bookmark{
        {kURLKey, QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath()).toString()},
        {kDeviceKey, identity->device},
        {kInodeKey, identity->inode},
    };
    QVError error;
    QByteArray data = QVPropertyList::serialize(bookmark, QVPropertyList::Format::Xml, &error);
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
    if (identity->device != qv::toInt(bookmark.value(kDeviceKey)) ||
        identity->inode != qv::toInt(bookmark.value(kInodeKey))) {
        QVLogDebug(QStringLiteral("Bookmark is stale: %1").arg(url.toString()));
        return {};
    }
    return url;
}
