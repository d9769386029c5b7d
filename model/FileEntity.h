#pragma once
// One file of a document: the stored PDF (the document's documentFile) or the file as received (its
// originalFile), with its copy in the file store and the outside files it came from.

#include "model/WorkspaceRelatedEntity.h"

class DocumentEntity;
class FileReferenceEntity;
class FileStorageEntity;

class FileEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("FileEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    DocumentEntity *document() const;
    DocumentEntity *original() const;
    FileStorageEntity *storage() const;
    void setStorage(FileStorageEntity *storage);
    QList<FileReferenceEntity *> references() const;
    void addReference(FileReferenceEntity *reference);
};
