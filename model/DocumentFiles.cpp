/*
 * Resolves a document's stored file, its file as received and its import source into paths, URLs
 * and places by following the FileEntity to its storage; a missing link at any step gives an empty
 * result rather than an error. Export names come from the library's "exportPattern" template.
 * UniqueNames numbers clashing names within one batch, comparing them case-folded. finish
 * publishes the batch into a main-thread table that promisedFileName reads until the next batch
 * replaces it.
 */
#include "model/DocumentFiles.h"

#include "model/BankEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/EntityLibrary.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"

#include "values/templates/ExportFileName.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/NativePath.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <utility>

namespace {
// uid → the name of the last uniquePromisedFileNames call (main thread only).
QHash<QString, QString> &exportNames()
{
    // One table for the whole process: each finish replaces it wholesale, so names from an earlier
    // batch are gone.
    static QHash<QString, QString> s_names;
    return s_names;
}

QString storagePath(const FileEntity *file)
{
    // A null file or storage gives a null string, which urlOfPath turns into an empty QUrl.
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
    // Section -1 is the text after the last '/', or the whole name when there is none.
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
    // The first reference with a path wins, in the order references() returns them.
    for (const FileReferenceEntity *reference : file->references())
        if (!reference->path().isEmpty())
            return qv::fileUrlOfRecordedPath(reference->path());
    return {};
}

QString DocumentFiles::pdfFilePath(const DocumentEntity &document)
{
    const FileEntity *file = document.documentFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    // Only the PDF type qualifies: a stored file of any other type gives an empty path even though
    // it exists.
    if (!storage || storage->uti() != kPDFType)
        return {};
    return filePath(document);
}

StoredFile::Place DocumentFiles::filePlace(const DocumentEntity &document)
{
    const FileEntity *file = document.documentFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    return storage ? storage->place() : StoredFile::Place();
}

StoredFile::Place DocumentFiles::pdfPlace(const DocumentEntity &document)
{
    const FileEntity *file = document.documentFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    return storage && storage->uti() == kPDFType ? storage->place() : StoredFile::Place();
}

StoredFile::Place DocumentFiles::originalPlace(const DocumentEntity &document)
{
    const FileEntity *file = document.originalFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    return storage ? storage->place() : StoredFile::Place();
}

QString DocumentFiles::promisedFileNameTorso(const DocumentEntity &document)
{
    const EntityLibrary *library = EntityLibrary::libraryOfContext(document.managedObjectContext());
    // Without a library the pattern is an invalid QVariant, and that is what torsoForObject
    // receives.
    const QVariant pattern = library ? library->settingForKey(QStringLiteral("exportPattern")) : QVariant();
    return ExportFileName::torsoForObject(TokenObject(&document), pattern);
}

QString DocumentFiles::promisedFileName(const DocumentEntity &document)
{
    // The table belongs to the main thread; elsewhere the plain name is the answer.
    const QString name = qv::isMainThread() ? exportNames().value(document.uid()) : QString();
    // A document missing from the last batch, or having an empty entry there, gets the plain torso
    // plus ".pdf".
    return name.isEmpty() ? withPdf(promisedFileNameTorso(document)) : name;
}

QStringList DocumentFiles::uniquePromisedFileNames(const QList<DocumentEntity *> &documents, bool withoutFolder)
{
    UniqueNames names(withoutFolder);
    for (DocumentEntity *document : documents)
        names.add(document);
    return names.finish();
}

void DocumentFiles::UniqueNames::add(DocumentEntity *document)
{
    QVAssertMainThread();
    // The torso is the dear part (the template reads the document): it is made once.
    const QString torso = promisedFileNameTorso(*document);
    QString name = withPdf(torso);
    if (m_withoutFolder)
        name = lastComponent(name);
    // Example: three documents with the torso "Amazon". The first takes "Amazon.pdf". The second
    // clashes, so its counter starts at 2 and it gets "Amazon 2.pdf". The third resumes at 3 from
    // m_nextNumber instead of retrying 2.
    if (m_taken.contains(name.toCaseFolded())) {
        int &n = m_nextNumber[torso.toCaseFolded()];
        // A counter not yet in the hash reads 0; qMax makes the first retry 2.
        n = qMax(n, 2);
        do {
            name = withPdf(QStringLiteral("%1 %2").arg(torso).arg(n++));
            // The number goes after the whole torso, and the folder is stripped only afterwards.
            if (m_withoutFolder)
                name = lastComponent(name);
        } while (m_taken.contains(name.toCaseFolded()));
    }
    // A document left without a name gets no entry in the list or in the table.
    if (name.isEmpty()) {
        QVLogError(QStringLiteral("Not able to create unique file name for: %1").arg(document->uid()));
        return;
    }
    m_names.append(name);
    m_taken.insert(name.toCaseFolded());
    m_byUid.insert(document->uid(), name);
}

QStringList DocumentFiles::UniqueNames::finish()
{
    QVAssertMainThread();
    // Moving the batch in, then clearing, leaves the builder empty and ready for another batch.
    exportNames() = std::move(m_byUid);
    m_byUid.clear();
    m_taken.clear();
    m_nextNumber.clear();
    // Returns the names and leaves m_names empty.
    return std::exchange(m_names, {});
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
    // Passing nullopt drops the cached info and the info file, then recomputes "metaData" from the
    // values at this point.
    DocumentInfo::setInfoObject(document, std::nullopt);
    document.setValue(QStringLiteral("content"), QVariant());
}
