/*
 * Creates storage records for files kept in the library package, giving each uid the file's
 * extension, and exposes the stored file's path, a copy to another place and a derived path value
 * that follows md5.
 */
#include "model/FileStorageEntity.h"

#include "model/FileEntity.h"
#include "model/QVStorage.h"

#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"

FileStorageEntity *FileStorageEntity::make(QVManagedObjectContext &moc, const QString &uti)
{
    // An empty type only asserts; the record is still made and ends up with the pdf extension.
    QVAssertMsg(!uti.isEmpty(), QStringLiteral("!!(uti)"));
    auto *storage = qv::makeWithMOC<FileStorageEntity>(moc);
    if (!storage)
        return nullptr;
    storage->setTitle(QString(QLatin1String("")));
    storage->setValue(QStringLiteral("md5"), QVariant());
    storage->setValue(QStringLiteral("uti"), uti.isEmpty() ? QVariant() : QVariant(uti));
    QString extension = uti.isEmpty() ? QString() : QVTypeIdentifier::preferredFilenameExtension(uti);
    if (extension.isEmpty())
        extension = QStringLiteral("pdf");
    storage->setValue(QStringLiteral("extension"), extension);
    // The extension is appended to the generated uid, e.g. a uid "A1" for a PDF becomes "A1.pdf".
    storage->setUid(QStringLiteral("%1.%2").arg(storage->uid(), extension));
    storage->setValue(QStringLiteral("size"), QVariant());
    return storage;
}

FileStorageEntity *FileStorageEntity::make(QVManagedObjectContext &moc)
{
    return make(moc, QStringLiteral("com.adobe.pdf"));
}

FileEntity *FileStorageEntity::file() const
{
    return dynamic_cast<FileEntity *>(toOne(QStringLiteral("file")));
}

QString FileStorageEntity::path() const
{
    // Read for every document an export writes: it only looks, without making the store's folder.
    return QVStorage::storedFilePath(basePath(), uid());
}

bool FileStorageEntity::copyFileToPath(const QString &destination) const
{
    return open().copyTo(destination);
}

std::optional<QVariant> FileStorageEntity::derivedValue(const QString &key) const
{
    if (key == QLatin1String("path")) {
        const QString p = path();
        // A null path, meaning no stored file, becomes a null QVariant.
        return p.isNull() ? QVariant() : QVariant(p);
    }
    return WorkspaceRelatedEntity::derivedValue(key);
}

const QHash<QString, QStringList> &FileStorageEntity::keyDependencies() const
{
    // Built once on the first call from the base class's table and shared by all instances.
    static const QHash<QString, QStringList> s_deps = [this] {
        auto deps = WorkspaceRelatedEntity::keyDependencies();
        // Listing md5 as a dependency makes a change of md5 count as a change of the derived path.
        deps.insert(QStringLiteral("path"), {QStringLiteral("md5")});
        return deps;
    }();
    return s_deps;
}
