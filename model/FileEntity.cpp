#include "model/FileEntity.h"

#include "model/DocumentEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"

DocumentEntity *FileEntity::document() const
{
    return dynamic_cast<DocumentEntity *>(toOne(QStringLiteral("document")));
}

DocumentEntity *FileEntity::original() const
{
    return dynamic_cast<DocumentEntity *>(toOne(QStringLiteral("original")));
}

FileStorageEntity *FileEntity::storage() const
{
    return dynamic_cast<FileStorageEntity *>(toOne(QStringLiteral("storage")));
}

void FileEntity::setStorage(FileStorageEntity *storage)
{
    setToOne(QStringLiteral("storage"), storage);
}

QList<FileReferenceEntity *> FileEntity::references() const
{
    QList<FileReferenceEntity *> result;
    for (auto *o : toMany(QStringLiteral("references")))
        if (auto *r = dynamic_cast<FileReferenceEntity *>(o))
            result.append(r);
    return result;
}

void FileEntity::addReference(FileReferenceEntity *reference)
{
    addToMany(QStringLiteral("references"), reference);
}
