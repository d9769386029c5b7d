// The library's backups of its store: one consistent copy per program build in "Backup", taken before the build
// writes to the store, the copies a kill cut off removed and the newest few kept.
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloLibrary_p.h"

#include "model/LibraryStoreRepair.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

QString QVOrdaloLibrary::backupKey()
{
    return QStringLiteral("Backup-%1").arg(bundleVersion());
}

void QVOrdaloLibraryPrivate::backupStore()
{
    const QString folder = q->joinPath(QVLibrary::kBackupFolderName);
    removeUnfinishedBackups(q->packagePath());
    const QString key = q->backupKey();
    if (qv::isTrue(settings->objectForKey(key)))
        return;
    QString why;
    if (!QVStorage::folderOf(q->packagePath(), QVLibrary::kBackupFolderName, PackageFolder::Make::IfMissing, &why)
             .isOpen()) {
        QVLogError(QStringLiteral("Backup error %1").arg(QStringLiteral("cannot make %1: %2").arg(folder, why)));
        return;
    }
    const QString source = q->joinPath(QVLibrary::kStoreFileName);
    // One copy per build, so that each build's migration keeps the store it started from.
    const QString target = QDir(folder).filePath(q->backupFileName(q->bundleVersion()));
    if (!QFileInfo::exists(source)) {
        // A new library: its store is made after this, so the build's backup is taken at its next open.
        QVLogInfo(QStringLiteral("Backup waits for a store: %1").arg(source));
        return;
    }
    if (QFileInfo::exists(target)) {
        QVLogInfo(QStringLiteral("Backup kept %1").arg(target));
        q->storeBackupAnswered(true, {});
        return;
    }
    QVLogInfo(QStringLiteral("Copy %1 %2").arg(source, target));
    // Taken before anything is written to the store: before it opens, or beside the open with its writes held.
    q->requestStoreBackup(target);
}

void QVOrdaloLibrary::storeBackupAnswered(bool taken, const QString &why)
{
    if (!taken) {
        // The key stays unset, so the next load tries again.
        QVLogError(QStringLiteral("Backup error %1").arg(why));
        return;
    }
    QVOrdaloLibraryPrivate::pruneBackups(packagePath());
    // Answered after the settings went (a close that waited for the backup): the next open finds the copy kept.
    if (!d->settings)
        return;
    d->settings->setObjectForKey(true, backupKey());
    d->settings->synchronize();
}

QString QVOrdaloLibrary::backupFileName(const QString &build)
{
    QString safe = build;
    // A build number names a file inside "Backup" only.
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("Database-%1.sqlite").arg(safe);
}

void QVOrdaloLibraryPrivate::removeUnfinishedBackups(const QString &package)
{
    // A snapshot is written under a temporary name beside its target and renamed once checked: one a kill cut off
    // is never a backup and would stay for ever.
    static const QRegularExpression s_unfinished(QStringLiteral("^Database-.*\\.sqlite\\.[0-9a-f]{32}$"));
    const PackageFolder backups = QVStorage::folderOf(package, QVLibrary::kBackupFolderName);
    for (const PackageFolder::Entry &entry : backups.entries().value_or(QList<PackageFolder::Entry>())) {
        if (entry.kind != PackageFolder::Kind::File || !s_unfinished.match(entry.name).hasMatch())
            continue;
        QVLogInfo(QStringLiteral("Unfinished backup removed %1").arg(backups.filePath(entry.name)));
        backups.remove(entry.name);
    }
}

void QVOrdaloLibraryPrivate::pruneBackups(const QString &package)
{
    static const QRegularExpression s_backup(QStringLiteral("^Database-.*\\.sqlite$"));
    const PackageFolder backups = QVStorage::folderOf(package, QVLibrary::kBackupFolderName);
    // Newest first by the note each copy took of when it was taken (the one just taken leads); copies of earlier
    // builds without a note follow by their file times, which a package from elsewhere may set ahead.
    struct Backup {
        PackageFolder::Entry entry;
        qint64 taken;
    };
    QList<Backup> kept;
    for (const PackageFolder::Entry &entry :
         backups.entries(PackageFolder::Details::Stat).value_or(QList<PackageFolder::Entry>()))
        if (entry.kind == PackageFolder::Kind::File && s_backup.match(entry.name).hasMatch())
            kept.append({entry, LibraryStoreRepair::backupTakenAt(backups.filePath(entry.name))});
    std::sort(kept.begin(), kept.end(), [](const Backup &a, const Backup &b) {
        return a.taken != b.taken ? a.taken > b.taken : a.entry.modified > b.entry.modified;
    });
    for (qsizetype i = QVOrdaloLibrary::kBackupsKept; i < kept.size(); ++i) {
        QVLogInfo(QStringLiteral("Backup removed %1").arg(backups.filePath(kept[i].entry.name)));
        backups.remove(kept[i].entry.name);
    }
}
