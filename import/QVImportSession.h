#pragma once
// One import batch: everything handed to the import at one time. It carries the batch's time stamp (the import
// group date of every document it creates), the watched folder that started it, the note for its new documents,
// and what the operations report back: the number of documents imported and one message per failed item.
// Shared by the batch's operations (std::shared_ptr); every accessor may be called from any thread.

#include "import/OutsideAddress.h"

#include "platform/queue/QVOperation.h"
#include "platform/store/QVManagedObjectID.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QVImportSessionPrivate;

class QVImportSession {
public:
    // The batch date is now, to the millisecond (the store keeps dates in whole milliseconds, and the batch
    // completion finds its documents by comparing it).
    QVImportSession();
    ~QVImportSession();
    QVImportSession(const QVImportSession &) = delete;
    QVImportSession &operator=(const QVImportSession &) = delete;

    QDateTime date() const;

    // The watched folder (SourceEntity) that started the batch; invalid for a batch the user started.
    QVManagedObjectID sourceID() const;
    void setSourceID(const QVManagedObjectID &id);
    bool isManual() const { return !sourceID().isValid(); }

    qint64 duplicateCount() const;
    qint64 importCount() const;
    void incrementImportCount();

    // "%@: %@" per failed item, in the order the items failed.
    QStringList errorMessages() const;
    void addErrorMessage(const QString &message);
    // Why the batch stopped, for a cause every item still to come would meet (its library was moved while open):
    // those end at once, failed with it. Null while the batch goes on; the first reason stays.
    QString stopReason() const;
    void stop(const QString &reason);
    // Documents imported with pages a limit kept from being read ("<title>: <why>"): kept, told at the batch's end.
    QStringList partlyRead() const;
    void addPartlyRead(const QString &message);
    QVariantList duplicateMessages() const;
    // The files of the batch of a type that is not imported, as they were met.
    QStringList unsupportedFiles() const;
    void addUnsupportedFile(const QString &path);
    // The links met in the batch's folders, which the folder walk does not follow.
    QStringList skippedLinks() const;
    void addSkippedLink(const QString &path);
    QVariantMap additionalInfo() const;

    // The note every new document of the batch receives.
    QString notes() const;
    void setNotes(const QString &notes);

    // The batch's wish to move imported source files to the Trash. The operations do not read it: whoever queues
    // an item copies the wish onto the items it applies to (QVImportOperation::setDeleteAfterImport), so a batch
    // that mixes such files with others never trashes the others.
    bool deleteAfterImport() const;
    void setDeleteAfterImport(bool on);
    // Single files of the batch that move to the Trash once imported (a hand-off that names them so), the
    // batch's other files untouched. Compared as clean absolute paths.
    void addFileToMoveAfterImport(const QString &path);
    bool movesFileAfterImport(const QString &path) const;

    // Which hosts the batch's web addresses may be fetched from (QVImport::addImportFromURL hands it to each
    // operation): outside this machine and its networks only, unless whoever made the batch knows the addresses
    // are the user's own (a paste or a drop).
    OutsideAddress::Policy addressPolicy() const;
    void setAddressPolicy(const OutsideAddress::Policy &policy);

    // The batch's completion operation while its items are queued; each queued item becomes its dependency.
    std::shared_ptr<QVOperation> completionOperation() const;
    void setCompletionOperation(std::shared_ptr<QVOperation> operation);

private:
    std::unique_ptr<QVImportSessionPrivate> d;
};

Q_DECLARE_METATYPE(std::shared_ptr<QVImportSession>)
