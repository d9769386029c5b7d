#pragma once
// The batch's private state, for QVImportSession.cpp: the counts any item's thread may add to without the lock, and
// the lists and settings behind it.

#include "import/QVImportSession.h"

#include <QMutex>
#include <QSet>

#include <atomic>

class QVImportSessionPrivate {
public:
    explicit QVImportSessionPrivate(const QDateTime &date) : date(date) {}

    const QDateTime date;
    mutable QMutex lock;
    QVManagedObjectID sourceID;
    std::atomic<qint64> duplicateCount{0};
    std::atomic<qint64> importCount{0};
    QStringList errorMessages;
    QStringList partlyRead;
    QString stopReason;
    QVariantList duplicateMessages;
    QStringList unsupportedFiles;
    QStringList skippedLinks;
    QString notes;
    QVariantMap additionalInfo;
    std::shared_ptr<QVOperation> completionOperation;
    QSet<QString> filesToMove;
    OutsideAddress::Policy addressPolicy;
    std::atomic<bool> deleteAfterImport{false};
};
