#pragma once
// The copy of a file inside the library package: the file <package>/Documents/<uid>, whose uid ends in a
// point and the file's extension, with its type, MD5 digest (duplicate detection) and size.

#include "model/StoredFile.h"
#include "model/WorkspaceRelatedEntity.h"

class FileEntity;

class FileStorageEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("FileStorageEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    // A new record for a file of the type; the caller writes the file under the uid and sets md5 and size.
    static FileStorageEntity *make(QVManagedObjectContext &moc, const QString &uti);
    // The same for a PDF.
    static FileStorageEntity *make(QVManagedObjectContext &moc);

    QString uti() const { return stringValue(QStringLiteral("uti")); }
    QString extension() const { return stringValue(QStringLiteral("extension")); }
    QString md5() const { return stringValue(QStringLiteral("md5")); }
    void setMd5(const QString &md5) { setValue(QStringLiteral("md5"), md5); }
    QVariant size() const { return value(QStringLiteral("size")); }
    void setSize(qint64 size) { setValue(QStringLiteral("size"), size); }
    FileEntity *file() const;

    // The stored file's path when the file exists; null otherwise. Only for a look and for showing where it is: a
    // read goes through open().
    QString path() const;
    // Where the stored file is kept, as plain values for another thread.
    StoredFile::Place place() const { return {basePath(), uid()}; }
    // The stored file opened for reading through the package's folder (StoredFile).
    StoredFile open() const { return StoredFile::open(place()); }
    // Copies the stored file to the destination; NO when there is none or it cannot be read.
    bool copyFileToPath(const QString &destination) const;

protected:
    std::optional<QVariant> derivedValue(const QString &key) const override;
    const QHash<QString, QStringList> &keyDependencies() const override;
};
