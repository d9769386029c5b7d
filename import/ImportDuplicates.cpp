#include "import/ImportDuplicates.h"

#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectKit.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Date.h"
#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>

ImportDuplicates::ImportDuplicates(QVSafeSet &batchKeys, QVManagedObjectContext &context,
                                   std::shared_ptr<QVImportSession> session)
    : m_keys(batchKeys), m_context(context), m_session(std::move(session))
{
}

QString ImportDuplicates::fileKey(qint64 size, const QDateTime &created, const QString &fileName)
{
    return QStringLiteral("%1 %2 %3")
        .arg(size)
        .arg(created.isValid() ? qv::iso8601String(created) : QStringLiteral("-"),
             fileName.isEmpty() ? QStringLiteral("-") : fileName);
}

bool ImportDuplicates::claim(const QString &key)
{
    if (!m_keys.addObjectIfAbsent(key))
        return false;
    m_claimed.append(key);
    return true;
}

void ImportDuplicates::forgetKeys()
{
    for (const QString &key : std::as_const(m_claimed))
        m_keys.removeObject(key);
    m_claimed.clear();
}

bool ImportDuplicates::isDuplicate(const QString &originalFilePath, const QByteArray &originalData, QString *readError)
{
    if (!originalFilePath.isEmpty())
        return isDuplicateWithPath(originalFilePath, readError);
    if (!originalData.isEmpty())
        return isDuplicateWithMD5(qv::md5HexString(originalData));
    return false;
}

bool ImportDuplicates::isDuplicateWithPath(const QString &path, QString *readError)
{
    return isDuplicateWithAttributes(path, path.isEmpty() ? QVariantMap() : qv::qvAttributes(path), readError);
}

bool ImportDuplicates::isDuplicateWithAttributes(const QString &path, const QVariantMap &attributes, QString *readError)
{
    m_path = path;
    const qint64 size = attributes.value(qv::kFileSize).toLongLong();
    if (attributes.isEmpty() || size <= 0)
        return false;
    // The store keeps dates in whole milliseconds; the key and the query compare what it keeps.
    QDateTime created = attributes.value(qv::kFileCreationDate).toDateTime();
    if (created.isValid())
        created = QDateTime::fromMSecsSinceEpoch(created.toMSecsSinceEpoch(), Qt::UTC);

    // Without a creation (birth) time the file key says too little: two versions of a file at one path with one
    // size would match. Such files are known by their content alone.
    if (created.isValid()) {
        // A key met earlier in the batch is most often the same file handed in twice, but two files of one name,
        // size and creation time in different folders (written in one go) share it too: their contents decide.
        if (!claim(fileKey(size, created, QFileInfo(path).fileName())))
            return isDuplicateByContent(path, readError);
        const auto samePlace = QVPredicate::parse(QStringLiteral("path == %@ AND size == %@ AND dateCreated == %@"),
                                                  {path, QVariant::fromValue(size), created});
        if (samePlace && !duplicatesForPredicate(*samePlace, true).isEmpty())
            return true;
    }
    return isDuplicateByContent(path, readError);
}

bool ImportDuplicates::isDuplicateByContent(const QString &path, QString *readError)
{
    QVError error;
    const auto digest = qv::fileDigest(path, QCryptographicHash::Md5, &error);
    if (!digest) {
        if (readError)
            *readError = error.localizedDescription().isEmpty()
                             ? qv::localize(QStringLiteral("The file “%1” cannot be read.")).arg(path)
                             : error.localizedDescription();
        return false;
    }
    return isDuplicateWithMD5(QString::fromLatin1(digest->toHex()));
}

bool ImportDuplicates::isDuplicateWithMD5(const QString &md5)
{
    if (md5.isEmpty())
        return false;
    if (!claim(md5))
        return true;
    const auto sameContent = QVPredicate::parse(QStringLiteral("md5 == %@"), {md5});
    return sameContent && !duplicatesForPredicate(*sameContent, false).isEmpty();
}

QList<DocumentEntity *> ImportDuplicates::documentsHolding(QVManagedObjectContext &context,
                                                           const QVPredicate &predicate, bool referencesOnly,
                                                           bool withArchived)
{
    QList<QVManagedObject *> records;
    // Stored files first; only references carry a source path.
    if (!referencesOnly)
        records += qv::fetch(context, FileStorageEntity::entityName(), predicate).value_or(QList<QVManagedObject *>());
    records += qv::fetch(context, FileReferenceEntity::entityName(), predicate).value_or(QList<QVManagedObject *>());

    QList<DocumentEntity *> documents;
    for (QVManagedObject *record : std::as_const(records)) {
        FileEntity *file = nullptr;
        if (auto *storage = dynamic_cast<FileStorageEntity *>(record))
            file = storage->file();
        else if (auto *reference = dynamic_cast<FileReferenceEntity *>(record))
            file = reference->file();
        DocumentEntity *document = file ? file->document() : nullptr;
        // A match with a document's file as received (originalFile) has no document and does not count.
        if (!document || (document->isArchived() && !withArchived))
            continue;
        documents.append(document);
    }
    return documents;
}

QList<DocumentEntity *> ImportDuplicates::duplicatesForPredicate(const QVPredicate &predicate, bool referencesOnly)
{
    const bool watched = m_session && !m_session->isManual();
    const QList<DocumentEntity *> twins = documentsHolding(m_context, predicate, referencesOnly, watched);

    if (!twins.isEmpty() && !watched) {
        for (DocumentEntity *twin : std::as_const(twins)) {
            twin->setValue(QStringLiteral("importGroupDate"), m_session ? QVariant(m_session->date()) : QVariant());
            twin->setValue(QStringLiteral("statusCode"), DocumentEntity::kDuplicateStatusCode);
            // The file skipped, not a stand-in of it that goes once the item ends.
            DocumentInfo::setInfoObjectForKey(*twin,
                                              m_path.isEmpty() ? QStringLiteral("?") : qv::recordedSourcePath(m_path),
                                              QStringLiteral("duplicate"));
        }
        m_context.saveToParent();
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDocumentList);
    }
    return twins;
}
