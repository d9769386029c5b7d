#pragma once
// The duplicate test of one import operation: is the item already in the library, or already in a running batch?
// A file is known by its key (size, creation date and name) among the batch keys, then by a stored reference to
// the same path, size and creation date, and last by the MD5 digest of its content; bytes by their digest alone.
// The batch keys live in the library's thread-safe set, shared by every running operation; a key is claimed with
// one atomic add-if-absent, so of two items with one key exactly one passes. The keys mark items in flight only: an
// item gives back (forgetKeys) what it claimed when it ends, its record saved or its import failed or cancelled, and
// from then on the library's records answer for it.
// In a batch the user started, the twins found in the library are listed again under Recent Imports, marked as
// duplicates. Runs on the operation's thread, in its child context.

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVSafeSet.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

class DocumentEntity;
class QVImportSession;

class ImportDuplicates {
public:
    ImportDuplicates(QVSafeSet &batchKeys, QVManagedObjectContext &context, std::shared_ptr<QVImportSession> session);

    // A file (its path) or, without a path, bytes. A file whose content cannot be read is no duplicate: the
    // reason is left in `readError` for the operation to report.
    bool isDuplicate(const QString &originalFilePath, const QByteArray &originalData, QString *readError = nullptr);
    bool isDuplicateWithPath(const QString &path, QString *readError = nullptr);
    // The same with the file's attributes (qvAttributes) already read.
    bool isDuplicateWithAttributes(const QString &path, const QVariantMap &attributes, QString *readError = nullptr);
    bool isDuplicateWithMD5(const QString &md5);

    // The library's documents that hold a stored file or source reference matching the predicate; trashed ones
    // only for a watched folder's batch. In a batch the user started, the twins are marked and saved.
    QList<DocumentEntity *> duplicatesForPredicate(const QVPredicate &predicate, bool referencesOnly);

    // The documents whose stored file (unless referencesOnly) or source reference matches the predicate; archived
    // ones only when asked. Nothing is marked.
    static QList<DocumentEntity *> documentsHolding(QVManagedObjectContext &context, const QVPredicate &predicate,
                                                    bool referencesOnly, bool withArchived);

    // "%@ %@ %@": size, creation date (ISO 8601), file name.
    static QString fileKey(qint64 size, const QDateTime &created, const QString &fileName);

    // Gives back every key this test claimed.
    void forgetKeys();
    QStringList claimedKeys() const { return m_claimed; }

private:
    bool claim(const QString &key);
    // By the MD5 of the file's content; a file that cannot be read is no duplicate.
    bool isDuplicateByContent(const QString &path, QString *readError);

    QVSafeSet &m_keys;
    QVManagedObjectContext &m_context;
    std::shared_ptr<QVImportSession> m_session;
    QString m_path; // the file under test, for the twins' "duplicate" note
    QStringList m_claimed;
};
