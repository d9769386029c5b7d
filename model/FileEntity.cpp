/*
 * Reads and writes a file record's relations by key name: its document, its original, its stored
 * copy and its outside references, each cast to the expected entity type.
 */
#include "model/FileEntity.h"

#include "model/DocumentEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"

DocumentEntity *FileEntity::document() const
{
    // A missing relation or an object of another type gives null, as in each to-one reader here.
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
    return related<FileReferenceEntity>(QStringLiteral("references"));
}

void FileEntity::addReference(FileReferenceEntity *reference)
{
    addToMany(QStringLiteral("references"), reference);
}
