#pragma once
// An outside file a document came from: its standardised path, type, digest, size and dates, and its file
// name as name and title.

#include "model/WorkspaceRelatedEntity.h"

class FileEntity;

class FileReferenceEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("FileReferenceEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    // A new reference to the file at the path (a text or a file URL); null when it names no regular file.
    static FileReferenceEntity *make(QVManagedObjectContext &moc, const QVariant &path);

    // The path as recorded (kit/NativePath's recordedPath: the file address of a name that is not UTF-8).
    QString path() const { return stringValue(QStringLiteral("path")); }
    QString uti() const { return stringValue(QStringLiteral("uti")); }
    QString md5() const { return stringValue(QStringLiteral("md5")); }
    QVariant size() const { return value(QStringLiteral("size")); }
    FileEntity *file() const;
};
