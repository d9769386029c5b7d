/*
 * Builds a reference record for a file on disk, filling type, digest, name, recorded path, dates
 * and size, and follows a reference back to its file record.
 */
#include "model/FileReferenceEntity.h"

#include "model/FileEntity.h"

#include "platform/types/QVTypeIdentifier.h"

#include "kit/NativePath.h"
#include "kit/QVFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

FileReferenceEntity *FileReferenceEntity::make(QVManagedObjectContext &moc, const QVariant &pathOrURL)
{
    // A URL that is not a local file gives an empty text, which the next check turns into null.
    const QString given = pathOrURL.typeId() == QMetaType::QUrl
                              ? (pathOrURL.toUrl().isLocalFile() ? pathOrURL.toUrl().toLocalFile() : QString())
                              : pathOrURL.toString();
    if (given.isEmpty() || !qv::qvIsFile(given) || !QFileInfo(given).isFile())
        return nullptr;
    const QString uti = QVTypeIdentifier::typeOfFile(given);
    QString path = given;
    // A leading tilde is expanded to the home folder before cleaning, e.g. "~/in/../a.pdf" becomes
    // the home path plus "/a.pdf".
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    path = QDir::cleanPath(path);

    auto *reference = qv::makeWithMOC<FileReferenceEntity>(moc);
    if (!reference)
        return nullptr;
    // Digest, type and attributes come from the path as given; only the stored name and path use
    // the expanded, cleaned form.
    reference->setValue(QStringLiteral("md5"), qv::qvFileMD5String(given));
    reference->setValue(QStringLiteral("uti"), uti.isEmpty() ? QVariant() : QVariant(uti));
    const QString fileName = QFileInfo(path).fileName();
    reference->setName(fileName);
    reference->setTitle(fileName);
    // A stand-in for a name that is not UTF-8 goes once its import ends: the record names the file it stands for, in
    // a form the store keeps byte for byte.
    reference->setValue(QStringLiteral("path"), qv::recordedSourcePath(path));
    const QVariantMap attributes = qv::qvAttributes(given);
    reference->setDateCreated(attributes.value(qv::kFileCreationDate).toDateTime());
    reference->setDateUpdated(attributes.value(qv::kFileModificationDate).toDateTime());
    reference->setValue(QStringLiteral("size"), attributes.value(qv::kFileSize));
    return reference;
}

FileEntity *FileReferenceEntity::file() const
{
    return dynamic_cast<FileEntity *>(toOne(QStringLiteral("file")));
}
