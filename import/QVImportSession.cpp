/*
 * Holds the state of one import batch, which the operations of many items read and write from
 * their own threads. The data lives behind d, and a single mutex guards its strings, lists,
 * source, policy, file set and completion operation. The import count, duplicate count and delete
 * flag are read with load() and changed without that mutex. The date is fixed at construction and
 * read without locking. Getters return copies taken under the lock, so callers can iterate them
 * without holding it.
 */
#include "import/QVImportSession.h"
#include "import/QVImportSession_p.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The date is rebuilt from the millisecond count, which drops any finer part of the clock, and it
// is kept in UTC.
QDateTime nowInWholeMilliseconds()
{
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
}

// The batch's lists are read and added to from the items' threads.
QStringList lockedCopy(QMutex &lock, const QStringList &list)
{
    // The list is copied while the lock is held, and the copy is returned after the locker
    // releases it.
    QMutexLocker locker(&lock);
    return list;
}

void lockedAppend(QMutex &lock, QStringList &list, const QString &entry)
{
    QMutexLocker locker(&lock);
    list.append(entry);
}
} // namespace

// The date is set only here and never written again, which is why date() takes no lock.
QVImportSession::QVImportSession() : d(std::make_unique<QVImportSessionPrivate>(nowInWholeMilliseconds())) {}

QVImportSession::~QVImportSession() = default;

QDateTime QVImportSession::date() const
{
    return d->date;
}

QVManagedObjectID QVImportSession::sourceID() const
{
    QMutexLocker lock(&d->lock);
    return d->sourceID;
}

void QVImportSession::setSourceID(const QVManagedObjectID &id)
{
    QMutexLocker lock(&d->lock);
    d->sourceID = id;
}

qint64 QVImportSession::duplicateCount() const
{
    return d->duplicateCount.load();
}

qint64 QVImportSession::importCount() const
{
    return d->importCount.load();
}

void QVImportSession::incrementImportCount()
{
    // The counter is incremented atomically, so items finishing at the same time do not lose
    // counts.
    ++d->importCount;
}

QStringList QVImportSession::errorMessages() const
{
    return lockedCopy(d->lock, d->errorMessages);
}

void QVImportSession::addErrorMessage(const QString &message)
{
    lockedAppend(d->lock, d->errorMessages, message);
}

QString QVImportSession::stopReason() const
{
    QMutexLocker lock(&d->lock);
    return d->stopReason;
}

void QVImportSession::stop(const QString &reason)
{
    QMutexLocker lock(&d->lock);
    if (d->stopReason.isNull())
        d->stopReason = reason;
}

QStringList QVImportSession::partlyRead() const
{
    return lockedCopy(d->lock, d->partlyRead);
}

void QVImportSession::addPartlyRead(const QString &message)
{
    lockedAppend(d->lock, d->partlyRead, message);
}

QVariantList QVImportSession::duplicateMessages() const
{
    QMutexLocker lock(&d->lock);
    return d->duplicateMessages;
}

QStringList QVImportSession::unsupportedFiles() const
{
    return lockedCopy(d->lock, d->unsupportedFiles);
}

void QVImportSession::addUnsupportedFile(const QString &path)
{
    lockedAppend(d->lock, d->unsupportedFiles, path);
}

QStringList QVImportSession::skippedLinks() const
{
    return lockedCopy(d->lock, d->skippedLinks);
}

void QVImportSession::addSkippedLink(const QString &path)
{
    lockedAppend(d->lock, d->skippedLinks, path);
}

QVariantMap QVImportSession::additionalInfo() const
{
    QMutexLocker lock(&d->lock);
    return d->additionalInfo;
}

OutsideAddress::Policy QVImportSession::addressPolicy() const
{
    QMutexLocker lock(&d->lock);
    return d->addressPolicy;
}

void QVImportSession::setAddressPolicy(const OutsideAddress::Policy &policy)
{
    QMutexLocker lock(&d->lock);
    d->addressPolicy = policy;
}

bool QVImportSession::deleteAfterImport() const
{
    return d->deleteAfterImport.load();
}

void QVImportSession::setDeleteAfterImport(bool on)
{
    d->deleteAfterImport = on;
}

QString QVImportSession::notes() const
{
    QMutexLocker lock(&d->lock);
    return d->notes;
}

void QVImportSession::setNotes(const QString &notes)
{
    QMutexLocker lock(&d->lock);
    d->notes = notes;
}

namespace {
// Relative paths are resolved against the current directory, and "." and ".." are removed. For
// example, "/a/b/../c.pdf" becomes "/a/c.pdf". Symbolic links are not resolved.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

void QVImportSession::addFileToMoveAfterImport(const QString &path)
{
    QMutexLocker lock(&d->lock);
    // The path is stored in the same normalised form that movesFileAfterImport compares against,
    // so two spellings of one file match.
    d->filesToMove.insert(cleanAbsolute(path));
}

bool QVImportSession::movesFileAfterImport(const QString &path) const
{
    QMutexLocker lock(&d->lock);
    // When no single files were named, the path is not normalised at all.
    return !d->filesToMove.isEmpty() && d->filesToMove.contains(cleanAbsolute(path));
}

std::shared_ptr<QVOperation> QVImportSession::completionOperation() const
{
    QMutexLocker lock(&d->lock);
    return d->completionOperation;
}

void QVImportSession::setCompletionOperation(std::shared_ptr<QVOperation> operation)
{
    QMutexLocker lock(&d->lock);
    // The operation is moved in under the lock, so a reader on another thread sees either the old
    // pointer or the new one.
    d->completionOperation = std::move(operation);
}
