#include "import/QVImportSession.h"

#include <QDir>
#include <QFileInfo>

namespace {
QDateTime nowInWholeMilliseconds()
{
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
}

// The batch's lists are read and added to from the items' threads.
QStringList lockedCopy(QMutex &lock, const QStringList &list)
{
    QMutexLocker locker(&lock);
    return list;
}

void lockedAppend(QMutex &lock, QStringList &list, const QString &entry)
{
    QMutexLocker locker(&lock);
    list.append(entry);
}
} // namespace

QVImportSession::QVImportSession() : m_date(nowInWholeMilliseconds()) {}

QVManagedObjectID QVImportSession::sourceID() const
{
    QMutexLocker lock(&m_lock);
    return m_sourceID;
}

void QVImportSession::setSourceID(const QVManagedObjectID &id)
{
    QMutexLocker lock(&m_lock);
    m_sourceID = id;
}

QStringList QVImportSession::errorMessages() const
{
    return lockedCopy(m_lock, m_errorMessages);
}

void QVImportSession::addErrorMessage(const QString &message)
{
    lockedAppend(m_lock, m_errorMessages, message);
}

QStringList QVImportSession::partlyRead() const
{
    return lockedCopy(m_lock, m_partlyRead);
}

void QVImportSession::addPartlyRead(const QString &message)
{
    lockedAppend(m_lock, m_partlyRead, message);
}

QVariantList QVImportSession::duplicateMessages() const
{
    QMutexLocker lock(&m_lock);
    return m_duplicateMessages;
}

QStringList QVImportSession::unsupportedFiles() const
{
    return lockedCopy(m_lock, m_unsupportedFiles);
}

void QVImportSession::addUnsupportedFile(const QString &path)
{
    lockedAppend(m_lock, m_unsupportedFiles, path);
}

QStringList QVImportSession::skippedLinks() const
{
    return lockedCopy(m_lock, m_skippedLinks);
}

void QVImportSession::addSkippedLink(const QString &path)
{
    lockedAppend(m_lock, m_skippedLinks, path);
}

QVariantMap QVImportSession::additionalInfo() const
{
    QMutexLocker lock(&m_lock);
    return m_additionalInfo;
}

OutsideAddress::Policy QVImportSession::addressPolicy() const
{
    QMutexLocker lock(&m_lock);
    return m_addressPolicy;
}

void QVImportSession::setAddressPolicy(const OutsideAddress::Policy &policy)
{
    QMutexLocker lock(&m_lock);
    m_addressPolicy = policy;
}

QString QVImportSession::notes() const
{
    QMutexLocker lock(&m_lock);
    return m_notes;
}

void QVImportSession::setNotes(const QString &notes)
{
    QMutexLocker lock(&m_lock);
    m_notes = notes;
}

namespace {
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

void QVImportSession::addFileToMoveAfterImport(const QString &path)
{
    QMutexLocker lock(&m_lock);
    m_filesToMove.insert(cleanAbsolute(path));
}

bool QVImportSession::movesFileAfterImport(const QString &path) const
{
    QMutexLocker lock(&m_lock);
    return !m_filesToMove.isEmpty() && m_filesToMove.contains(cleanAbsolute(path));
}

std::shared_ptr<QVOperation> QVImportSession::completionOperation() const
{
    QMutexLocker lock(&m_lock);
    return m_completionOperation;
}

void QVImportSession::setCompletionOperation(std::shared_ptr<QVOperation> operation)
{
    QMutexLocker lock(&m_lock);
    m_completionOperation = std::move(operation);
}
