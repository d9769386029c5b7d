#include "platform/store/StoreFile.h"

#include "platform/store/StoreCheck.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/store/StoreVfs_p.h"

#include "kit/NativePath.h"
#include "kit/QVLocalize.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

bool StoreFile::looksSound(const QString &storePath)
{
    return StoreCheck::checkNow(storePath) == StoreCheck::Answer::Sound;
}

namespace {
// Beyond its pages, a store file may hold what a kill left of a write's growth: far less than this.
constexpr qint64 kSlackBeyondPages = qint64(64) << 20;

quint32 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}
} // namespace

QByteArray StoreFile::sqlitePath(const QString &path)
{
    const QByteArray native = qv::nativePath(qv::absolutePathOf(path));
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = native.left(std::max<qsizetype>(slash, 1));
    char real[PATH_MAX];
    if (slash < 0 || !::realpath(folder.constData(), real))
        return native;
    const QByteArray resolved(real);
    return (resolved.endsWith('/') ? resolved : resolved + '/') + native.mid(slash + 1);
}

QString StoreFile::openProblem(const QString &path)
{
    // sqlite's own path of the file must fit its buffer of a path.
    const QByteArray file = sqlitePath(path);
    const qint64 length = file.size();
    if (const sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr); vfs && length + 2 > vfs->mxPathname)
        return qv::localize(QStringLiteral("Its database's path is %1 bytes long, and the database program takes paths "
                                           "of at most %2 bytes. Move the library to a shorter path."))
            .arg(length)
            .arg(vfs->mxPathname - 2);
    // Read as a file from elsewhere: no link followed, nothing but a regular file, no wait for a writer.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    QByteArray header(100, '\0');
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(fd, header.data(), size_t(header.size()), 0) == header.size();
    ::close(fd);
    if (!read)
        return {};
    // The page count at 28 holds while the change counter at 24 matches the one at 92, as every sqlite since 3.7
    // keeps it.
    if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16)) ||
        bigEndian(header, 24, 4) != bigEndian(header, 92, 4))
        return {};
    const quint32 sizeField = bigEndian(header, 16, 2);
    const qint64 pageSize = sizeField == 1 ? 65536 : qint64(sizeField);
    const qint64 pages = bigEndian(header, 28, 4);
    if (pages == 0 || qint64(info.st_size) <= pages * pageSize + kSlackBeyondPages)
        return {};
    return qv::localize(
               QStringLiteral("Its database file is %1 bytes long, while the %2 pages it counts hold %3 bytes."))
        .arg(qint64(info.st_size))
        .arg(pages)
        .arg(pages * pageSize);
}

namespace {
// Kept outside the library, so that the package holds only what the user's files need.
QString closedNotePath(const QString &path)
{
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/ClosedStores/") +
           QString::fromLatin1(key);
}

std::optional<struct stat> statOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

QByteArray closedNote(const QString &path, const struct stat &info)
{
    return QFileInfo(path).absoluteFilePath().toUtf8() + '\n' + QByteArray::number(qint64(info.st_size)) + ' ' +
           QByteArray::number(quint64(info.st_ino)) + ' ' + QByteArray::number(nanoseconds(info.st_mtim)) + '\n';
}
} // namespace

void StoreFile::noteClosed(const QString &path)
{
    const QString note = closedNotePath(path);
    const auto store = statOf(path);
    // Left over from a log or journal: not a clean close. An empty log stays while a read of the program's own
    // still runs (readers cannot remove it), after the close emptied it into the store.
    const auto log = statOf(path + QStringLiteral("-wal"));
    if (!store || (log && log->st_size > 0) || QFile::exists(path + QStringLiteral("-journal")))
        return;
    if (!QDir().mkpath(QFileInfo(note).absolutePath()))
        return;
    // The note must be younger than the store's last write by at least one tick of the file system's clock.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile file(note);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(closedNote(path, *store)) < 0)
            break;
        file.close();
        if (const auto written = statOf(note); written && nanoseconds(written->st_mtim) > nanoseconds(store->st_mtim))
            return;
        QThread::msleep(2);
    }
    QFile::remove(note);
}

bool StoreFile::unchangedSinceClosed(const QString &path)
{
    const QString note = closedNotePath(path);
    const auto written = statOf(note);
    if (!written)
        return false;
    QByteArray text;
    {
        QFile file(note);
        if (file.open(QIODevice::ReadOnly))
            text = file.read(8192);
    }
    QFile::remove(note);
    const auto store = statOf(path);
    // A clean close leaves no log; one that another connection made but never wrote to is empty.
    const auto log = statOf(path + QStringLiteral("-wal"));
    if ((log && log->st_size > 0) || QFile::exists(path + QStringLiteral("-journal")))
        return false;
    return store && text == closedNote(path, *store) && nanoseconds(store->st_mtim) < nanoseconds(written->st_mtim);
}

bool StoreFile::journalNamesAnotherFile(const QString &path)
{
    return StoreVfs::kindOf(QFile::encodeName(path + QStringLiteral("-journal")).constData(), true) ==
           StoreVfs::Kind::NamesSuperJournal;
}

bool StoreFile::snapshot(const QString &source, const QString &target, QString *why)
{
    return StoreSnapshot::takeNow(source, target, why);
}
