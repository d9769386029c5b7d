#include "platform/store/StoreFile.h"

#include "platform/store/StoreCheck.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/store/StoreVfs_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <optional>

#include <sys/stat.h>

bool StoreFile::looksSound(const QString &storePath)
{
    return StoreCheck::checkNow(storePath) == StoreCheck::Answer::Sound;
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
