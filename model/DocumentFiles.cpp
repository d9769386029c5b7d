#include "model/DocumentFiles.h"

#include "model/BankEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/EntityLibrary.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"

#include "values/templates/ExportFileName.h"

#include "kit/QVAssert.h"
#include "kit/QVLog.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {
// uid → the name of the last uniquePromisedFileNames call (main thread only).
QHash<QString, QString> &exportNames()
{
    static QHash<QString, QString> s_names;
    return s_names;
}

QString storagePath(const FileEntity *file)
{
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    return storage ? storage->path() : QString();
}

QUrl urlOfPath(const QString &path)
{
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString withPdf(const QString &torso)
{
    return torso + QStringLiteral(".pdf");
}

QString lastComponent(const QString &name)
{
    return name.section(QLatin1Char('/'), -1);
}
} // namespace

QString DocumentFiles::filePath(const DocumentEntity &document)
{
    return storagePath(document.documentFile());
}

QUrl DocumentFiles::fileURL(const DocumentEntity &document)
{
    return urlOfPath(filePath(document));
}

QUrl DocumentFiles::originalFileURL(const DocumentEntity &document)
{
    return urlOfPath(storagePath(document.originalFile()));
}

QUrl DocumentFiles::originalSourceFileURL(const DocumentEntity &document)
{
    const FileEntity *file = document.documentFile();
    if (!file)
        return {};
    for (const FileReferenceEntity *reference : file->references())
        if (!reference->path().isEmpty())
            return urlOfPath(reference->path());
    return {};
}

QString DocumentFiles::pdfFilePath(const DocumentEntity &document)
{
    const FileEntity *file = document.documentFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    if (!storage || storage->uti() != kPDFType)
        return {};
    return filePath(document);
}

QString DocumentFiles::promisedFileNameTorso(const DocumentEntity &document)
{
    const EntityLibrary *library = EntityLibrary::libraryOfContext(document.managedObjectContext());
    const QVariant pattern = library ? library->settingForKey(QStringLiteral("exportPattern")) : QVariant();
    return ExportFileName::torsoForObject(TokenObject(&document), pattern);
}

QString DocumentFiles::promisedFileName(const DocumentEntity &document)
{
    // The table belongs to the main thread; elsewhere the plain name is the answer.
    const QString name = qv::isMainThread() ? exportNames().value(document.uid()) : QString();
    return name.isEmpty() ? withPdf(promisedFileNameTorso(document)) : name;
}

QStringList DocumentFiles::uniquePromisedFileNames(const QList<DocumentEntity *> &documents, bool withoutFolder)
{
    QVAssertMainThread();
    QStringList names;
    exportNames().clear();
    // Names compare case-folded, so an export to a case-insensitive volume never overwrites one file with
    // another; each torso remembers its next number, so many equal names stay linear.
    QSet<QString> taken;
    QHash<QString, int> nextNumber;
    for (DocumentEntity *document : documents) {
        QString name = promisedFileName(*document);
        if (withoutFolder)
            name = lastComponent(name);
        if (taken.contains(name.toCaseFolded())) {
            const QString torso = promisedFileNameTorso(*document);
            int &n = nextNumber[torso.toCaseFolded()];
            n = qMax(n, 2);
            do {
                name = withPdf(QStringLiteral("%1 %2").arg(torso).arg(n++));
                if (withoutFolder)
                    name = lastComponent(name);
            } while (taken.contains(name.toCaseFolded()));
        }
        if (name.isEmpty()) {
            QVLogError(QStringLiteral("Not able to create unique file name for: %1").arg(document->uid()));
            continue;
        }
        names.append(name);
        taken.insert(name.toCaseFolded());
        exportNames().insert(document->uid(), name);
    }
    return names;
}

void DocumentFiles::resetForRescan(DocumentEntity &document)
{
    document.setGross(std::nullopt);
    document.setStoredNet(std::nullopt);
    document.removeAllTaxValues();
    document.setValue(QStringLiteral("ocr"), false);
    document.setDate(QDateTime());
    document.setCurrencyCode(QString());
    document.setToMany(QStringLiteral("banks"), {});
    DocumentInfo::setInfoObject(document, std::nullopt);
    document.setValue(QStringLiteral("content"), QVariant());
}
