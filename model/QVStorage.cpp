#include "model/QVStorage.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/QVAssert.h"
#include "kit/QVCoercion.h"
#include "kit/QVFileManager.h"
#include "kit/QVLog.h"
#include "kit/QVString.h"

#include <QFileInfo>

#include <sys/stat.h>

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
