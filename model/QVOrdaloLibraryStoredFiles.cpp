// What a run that was cut off left in the library, set right at the open: documents left busy queued again or
// removed, stored files and info files in flight settled by what the store holds (and those an edit let go of,
// once it can no longer be undone), and stored files no record names brought back as documents or kept aside.
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloLibrary_p.h"

#include "model/BroughtBackFiles.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"

#include "platform/store/QVBaseUndoManager.h"

#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/PackageFolder.h"
#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

bool QVOrdaloLibrary::isReanalysisStatus(const QString &statusMessage)
{
    if (statusMessage.isEmpty())
        return false;
    for (const QString &text : {QStringLiteral("Reanalyze"), QStringLiteral("Forced OCR")}) {
        if (statusMessage == text || statusMessage == qv::localize(text))
            return true;
    }
    return false;
}

void QVOrdaloLibraryPrivate::recoverBusyDocuments()
{
    recoveredBusy = false;
    interruptedImports.clear();
    const QVPredicate isBusy = *QVPredicate::parse(QStringLiteral("busy == TRUE"));
    // Counted first, through the index on the flag: the fetch reads in key order and so walks every document
    // (a quarter of a second at 100,000 on each open), and almost every open finds none.
    const auto busy = qv::count(*q->moc(), DocumentEntity::entityName(), isBusy) > 0
                          ? qv::fetch(*q->moc(), DocumentEntity::entityName(), isBusy)
                          : std::optional<QList<QVManagedObject *>>(QList<QVManagedObject *>());
    if (!busy || busy->isEmpty())
        return;
    recoveredBusy = true;
    qint64 broughtBack = 0;
    for (auto *object : *busy) {
        auto *document = static_cast<DocumentEntity *>(object);
        const QString status = document->value(QStringLiteral("statusMessage")).toString();
        const bool analysis = q->isReanalysisStatus(status);
        if (status != QVOrdaloLibrary::kBroughtBackStatus)
            document->setValue(QStringLiteral("statusMessage"), QVariant());
        const QString pdf = DocumentFiles::pdfFilePath(*document);
        const bool stored = !pdf.isEmpty() && QFileInfo(pdf).isFile();
        if (analysis || stored) {
            // A document whose work was cut off keeps what it has and is analysed again from its stored PDF. It stays
            // busy until then: a quit before the analysis runs leaves it to the next open again (one without a
            // stored PDF, which no analysis can read, is no longer busy).
            if (!stored)
                document->setBusy(false);
            pendingReanalysis.append(document->objectID());
            broughtBack += status == QVOrdaloLibrary::kBroughtBackStatus ? 1 : 0;
            QVLogInfo(QStringLiteral("Interrupted %1 queued again: %2")
                          .arg(analysis ? QStringLiteral("analysis") : QStringLiteral("import"), document->uid()));
        } else {
            // An import stores its files only when it ends, and its source stays where it was until then: a document
            // cut off before that holds nothing but its title. What becomes of it waits for the pending list.
            interruptedImports.append(document->objectID());
        }
    }
    if (broughtBack > 0)
        q->broughtBackFiles()->expect(broughtBack);
}

void QVOrdaloLibraryPrivate::settleInterruptedImports()
{
    if (!std::exchange(recoveredBusy, false))
        return;
    QList<DocumentEntity *> left;
    for (const QVManagedObjectID &id : std::exchange(interruptedImports, {}))
        if (auto *document = dynamic_cast<DocumentEntity *>(q->moc()->existingObject(id));
            document && !document->isDeleted())
            left.append(document);
    QList<InterruptedImport> rows;
    for (const DocumentEntity *document : left)
        rows.append({document->objectID(), document->value(QStringLiteral("title")).toString(),
                     document->value(QStringLiteral("originalFilePath")).toString(),
                     document->value(QStringLiteral("urlString")).toString()});
    // Removed only when its item is imported again or named to the user: else it was all that is left of it.
    QList<QVManagedObjectID> accounted;
    if (auto *import = q->importService())
        accounted = import->accountedInterruptedImports(rows);
    else
        for (const InterruptedImport &row : std::as_const(rows))
            accounted.append(row.id);
    QList<QVManagedObject *> debris;
    QStringList infoFiles; // of the debris, by uid
    // Set right at the open, as the recovery before the services were made: no edit to undo, nor one that holds files.
    QVBaseUndoManager *undo = q->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    settlingStoredFiles = true;
    for (DocumentEntity *document : left) {
        if (accounted.contains(document->objectID())) {
            debris.append(document);
            infoFiles.append(document->uid());
            QVLogInfo(QStringLiteral("Interrupted import removed: %1").arg(document->uid()));
        } else {
            document->setBusy(false);
            document->setArchived(true);
            QVLogInfo(QStringLiteral("Interrupted import moved to the Trash, its item is not known: %1")
                          .arg(document->uid()));
        }
    }
    if (!debris.isEmpty())
        qv::deleteObjects(*q->moc(), debris);
    q->moc()->processPendingChanges();
    settlingStoredFiles = false;
    if (undo)
        undo->enableUndoRegistration();
    // Their info files go at once, before the store's check lets the save through (an open after a crash): a quit
    // may come first, and a record left without its info file is debris still at the next open, removed then.
    removeInfoFiles(infoFiles);
    if (!qv::saveAndHandleError(*q->moc())) {
        // Held while the store is checked beside the open (an open after a crash): the files go once the check
        // has let the records' save through.
        if (q->isCheckingStore())
            QObject::connect(
                q, &QVLibrary::storeChecked, q,
                [this, infoFiles](bool sound) {
                    if (sound && q->moc() && !q->moc()->hasChanges())
                        removeInfoFiles(infoFiles);
                },
                Qt::SingleShotConnection);
        return;
    }
    removeInfoFiles(infoFiles);
}

void QVOrdaloLibraryPrivate::removeInfoFiles(const QStringList &uids)
{
    for (const QString &uid : uids)
        DocumentInfo::removeInfoFile(q->packagePath(), uid);
}

void QVOrdaloLibraryPrivate::tidyStoredFiles()
{
    const bool everyFile = q->storeWasRepaired();
    DocumentInfo::removeUnfinishedWrites(q->packagePath());
    settleInfoFiles(DocumentInfo::uidsInFlight(q->packagePath()));
    const QHash<QString, QVStorage::InFlight> keys = QVStorage::keysInFlight(q->packagePath());
    if (!q->isCheckingStore()) {
        if (settleStoredFiles(keys))
            bringBackUnnamedStoredFiles(everyFile);
        return;
    }
    // Beside the store's check (an open for a window after a kill) a file written before its record was saved goes
    // at once: only reading the records is needed, which a damaged page fails rather than answers wrongly, and a
    // quit may come before the check answers. What writes to the store (the records an edit let go of, the files
    // brought back as documents) waits until the check has found the store sound and the open's changes saved.
    QHash<QString, QVStorage::InFlight> written;
    QHash<QString, QVStorage::InFlight> rest;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        (it.value() == QVStorage::InFlight::Written ? written : rest).insert(it.key(), it.value());
    settleStoredFiles(written);
    QObject::connect(
        q, &QVLibrary::storeChecked, q,
        [this, rest, everyFile](bool sound) {
            if (sound && q->moc() && !q->moc()->hasChanges() && settleStoredFiles(rest))
                bringBackUnnamedStoredFiles(everyFile);
        },
        Qt::SingleShotConnection);
}

bool QVOrdaloLibraryPrivate::settleStoredFiles(const QHash<QString, QVStorage::InFlight> &keys)
{
    if (keys.isEmpty())
        return true;
    QVariantList list;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        list.append(it.key());
    q->moc()->processPendingChanges();
    const auto records = qv::fetch(*q->moc(), FileStorageEntity::entityName(),
                                   QVPredicate::parse(QStringLiteral("uid IN %@"), {QVariant(list)}));
    if (!records)
        return false; // unknown what is named: nothing is removed
    QHash<QString, QList<FileStorageEntity *>> byKey;
    for (auto *object : *records) {
        auto *storage = static_cast<FileStorageEntity *>(object);
        byKey[storage->uid()].append(storage);
    }
    QStringList gone;
    QList<QVManagedObject *> letGo;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const QList<FileStorageEntity *> named = byKey.value(it.key());
        if (it.value() == QVStorage::InFlight::Written) {
            if (named.isEmpty())
                gone.append(it.key());
            continue;
        }
        // An edit that can no longer be undone: the file it let go of goes with its record, unless a file holds it
        // again (the edit was undone).
        if (std::any_of(named.cbegin(), named.cend(), [](const FileStorageEntity *storage) { return storage->file(); }))
            continue;
        gone.append(it.key());
        for (auto *storage : named)
            letGo.append(storage);
    }
    if (!letGo.isEmpty()) {
        QVBaseUndoManager *undo = q->undoManager();
        if (undo)
            undo->disableUndoRegistration();
        settlingStoredFiles = true;
        qv::deleteObjects(*q->moc(), letGo);
        q->moc()->processPendingChanges();
        settlingStoredFiles = false;
        if (undo)
            undo->enableUndoRegistration();
        // The records go before their files: a kill between leaves a file in flight, never a record without one.
        if (!qv::saveAndHandleError(*q->moc()))
            return false;
    }
    const QVStorage storage(q->packagePath());
    for (const QString &key : std::as_const(gone))
        QVLogInfo(QStringLiteral("Stored file without a record removed: %1").arg(key));
    storage.removeWithLeftovers(gone);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        storage.settle(it.key());
    return true;
}

std::optional<QList<QVManagedObject *>> QVOrdaloLibraryPrivate::documentsWithUids(const QStringList &uids) const
{
    QVariantList list;
    for (const QString &uid : uids)
        list.append(uid);
    return qv::fetch(*q->moc(), DocumentEntity::entityName(),
                     QVPredicate::parse(QStringLiteral("uid IN %@"), {QVariant(list)}));
}

bool QVOrdaloLibraryPrivate::settleInfoFiles(const QStringList &uids)
{
    if (uids.isEmpty())
        return true;
    const auto documents = documentsWithUids(uids);
    if (!documents)
        return false; // unknown which documents there are: nothing is removed
    QSet<QString> held;
    for (auto *object : *documents)
        held.insert(static_cast<DocumentEntity *>(object)->uid());
    for (const QString &uid : uids) {
        // Written for a document whose record never reached the store, or whose record went for good.
        if (!held.contains(uid)) {
            QVLogInfo(QStringLiteral("Info file without a document removed: %1").arg(uid));
            DocumentInfo::removeInfoFile(q->packagePath(), uid);
        }
        DocumentInfo::settle(q->packagePath(), uid);
    }
    return true;
}

void QVOrdaloLibraryPrivate::settleSavedInfoFiles()
{
    // Only what the store holds counts: a store under its check, or a save refused, leaves the notes to the next open.
    if (!q->moc() || q->isCheckingStore())
        return;
    const QStringList uids = DocumentInfo::uidsInFlight(q->packagePath());
    if (uids.isEmpty() || !q->moc()->save())
        return;
    for (auto *object : documentsWithUids(uids).value_or(QList<QVManagedObject *>())) {
        const auto *document = static_cast<DocumentEntity *>(object);
        if (!document->isBusy())
            DocumentInfo::settle(q->packagePath(), document->uid());
    }
}

void QVOrdaloLibrary::noteEditedStoredFile(const QString &key, QVStorage::InFlight kind)
{
    if (key.isEmpty() || !QVStorage(packagePath()).noteInFlight(key, kind))
        return;
    QVStorage::InFlight &noted = d->editedStoredFiles[key];
    if (kind == QVStorage::InFlight::Replaced)
        noted = kind;
}

void QVOrdaloLibraryPrivate::settleEditedStoredFiles()
{
    if ((editedStoredFiles.isEmpty() && editedInfoFiles.isEmpty()) || !q->moc())
        return;
    const QHash<QString, QVStorage::InFlight> keys = std::exchange(editedStoredFiles, {});
    if (!settleStoredFiles(keys))
        editedStoredFiles.insert(keys); // noted on disk still: tried again, at the latest at the next open
    const QSet<QString> uids = std::exchange(editedInfoFiles, {});
    if (!settleInfoFiles(uids.values()))
        editedInfoFiles.unite(uids);
}

namespace {
// Whether the entry is a regular file whose first bytes are a PDF's (opened without blocking or following a link);
// its size then.
std::optional<qint64> pdfFileSize(const PackageFolder &folder, const QString &name)
{
    const int fd = folder.openFile(name, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    char head[5] = {};
    const bool pdf = ::fstat(fd, &info) == 0 && ::read(fd, head, sizeof head) == sizeof head &&
                     std::memcmp(head, "%PDF-", sizeof head) == 0;
    ::close(fd);
    return pdf ? std::optional<qint64>(info.st_size) : std::nullopt;
}
} // namespace

void QVOrdaloLibraryPrivate::bringBackUnnamedStoredFiles(bool everyFile)
{
    const PackageFolder package = PackageFolder::open(q->packagePath());
    const PackageFolder documents = package.folder(QVStorage::kDocumentsFolderName);
    // The names alone are read first (every open; a look at each of 100,000 files took seconds): an ordinary open
    // looks further only when there are more files than records.
    auto entries = documents.entries();
    if (!entries || entries->isEmpty() ||
        (!everyFile && entries->size() <= qv::count(*q->moc(), FileStorageEntity::entityName())))
        return;
    QSet<QString> named;
    if (const auto stored = qv::fetchAll(*q->moc(), FileStorageEntity::entityName())) {
        for (auto *object : *stored)
            named.insert(static_cast<FileStorageEntity *>(object)->uid());
    } else {
        return;
    }
    std::sort(entries->begin(), entries->end(),
              [](const PackageFolder::Entry &a, const PackageFolder::Entry &b) { return a.name < b.name; });
    QList<DocumentEntity *> brought;
    QStringList keptAside;
    QStringList leftAlone;
    const std::shared_ptr<BroughtBackFiles> files = q->broughtBackFiles();
    QVBaseUndoManager *undo = q->undoManager();
    // The records lost are no step the user takes back.
    if (undo)
        undo->disableUndoRegistration();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    for (const PackageFolder::Entry &entry : std::as_const(*entries)) {
        const QString &key = entry.name;
        if (named.contains(key))
            continue;
        if (entry.kind == PackageFolder::Kind::Link) {
            // Never a file this program stored, and it may lead anywhere: neither followed nor moved, and named below.
            leftAlone.append(key);
            QVLogError(
                QStringLiteral("Symbolic link among the stored files left as it is: %1").arg(documents.filePath(key)));
            continue;
        }
        const std::optional<qint64> pdfSize =
            key.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? pdfFileSize(documents, key) : std::nullopt;
        if (pdfSize) {
            // A document again, as an import that stored its PDF and was cut off: analysed from the stored file.
            FileStorageEntity *storage = FileStorageEntity::make(*q->moc());
            // A name that is not UTF-8 can be no record's key: the file takes the new record's own.
            if (!qv::hasEscapedBytes(key))
                storage->setUid(key);
            else if (QString why; !documents.move(key, documents, storage->uid(), &why)) {
                QVLogError(QStringLiteral("Stored file without a record left in place: %1").arg(why));
                qv::deleteObjects(*q->moc(), {storage});
                continue;
            }
            auto *document = qv::makeWithMOC<DocumentEntity>(*q->moc());
            document->setGross(std::nullopt);
            document->setValue(QStringLiteral("importGroupDate"), now);
            document->setCurrencyCode(document->defaultCurrencyCode());
            document->setBusy(true);
            document->setValue(QStringLiteral("statusMessage"), QVOrdaloLibrary::kBroughtBackStatus);
            auto *file = qv::makeWithMOC<FileEntity>(*q->moc());
            storage->setSize(*pdfSize);
            file->setStorage(storage);
            document->setToOne(QStringLiteral("documentFile"), file);
            brought.append(document);
            QVLogInfo(QStringLiteral("Stored file without a record brought back as a document: %1")
                          .arg(documents.filePath(storage->uid())));
            continue;
        }
        // Anything else (an original as received, a file that is no PDF) is kept where the user finds it.
        if (files->keepAside(key))
            keptAside.append(key);
    }
    q->moc()->processPendingChanges();
    if (undo)
        undo->enableUndoRegistration();
    if (!brought.isEmpty() && qv::saveAndHandleError(*q->moc())) {
        files->expect(brought.size());
        for (DocumentEntity *document : std::as_const(brought)) {
            if (displayed && q->importService())
                q->importService()->analyzePosition(document->objectID());
            else
                pendingReanalysis.append(document->objectID());
        }
    }
    if (brought.isEmpty() && keptAside.isEmpty() && leftAlone.isEmpty())
        return;
    QStringList said;
    if (!brought.isEmpty())
        said.append(qv::localizeCount(
            QStringLiteral("%n stored PDF document that the database holds no record of was brought back as a "
                           "document; it is analysed again and shows among the recent imports."),
            QStringLiteral("%n stored PDF documents that the database holds no record of were brought back as "
                           "documents; they are analysed again and show among the recent imports."),
            brought.size()));
    if (!keptAside.isEmpty())
        said.append(qv::localizeCount(QStringLiteral("%n other stored file that the database holds no record of was "
                                                     "kept in the folder “%1” inside the library."),
                                      QStringLiteral("%n other stored files that the database holds no record of "
                                                     "were kept in the folder “%1” inside the library."),
                                      keptAside.size())
                        .arg(files->asideFolderName()));
    if (!leftAlone.isEmpty()) {
        // A few named, so that the user can find them; a package from elsewhere may hold thousands.
        QStringList names = leftAlone.mid(0, 3);
        if (leftAlone.size() > names.size())
            names.append(QStringLiteral("…"));
        said.append(qv::localizeCount(QStringLiteral("The folder “%1” of the stored files holds %n symbolic link, "
                                                     "which is no file of the library: %2. It was neither followed "
                                                     "nor moved."),
                                      QStringLiteral("The folder “%1” of the stored files holds %n symbolic links, "
                                                     "which are no files of the library: %2. They were neither "
                                                     "followed nor moved."),
                                      leftAlone.size())
                        .arg(QVStorage::kDocumentsFolderName, names.join(QStringLiteral(", "))));
    }
    LibraryPresenter::ask({LibraryPresenter::Style::Warning,
                           brought.isEmpty() && keptAside.isEmpty()
                               ? qv::localize(QStringLiteral("The library holds links that are not its own"))
                               : qv::localize(QStringLiteral("Documents were brought back from the library's files")),
                           said.join(QLatin1Char(' ')),
                           {qv::localize(QStringLiteral("OK"))}});
}

std::shared_ptr<BroughtBackFiles> QVOrdaloLibrary::broughtBackFiles()
{
    QMutexLocker lock(&d->stateLock);
    if (!d->broughtBackFiles)
        d->broughtBackFiles = std::make_shared<BroughtBackFiles>(packagePath());
    return d->broughtBackFiles;
}

void QVOrdaloLibrary::tellWhereBroughtBackFilesWent()
{
    const std::shared_ptr<BroughtBackFiles> files = broughtBackFiles();
    const BroughtBackFiles::Counts counts = files->counts();
    if (counts.itsDocument == 0 && counts.aside == 0)
        return;
    QStringList said;
    if (counts.itsDocument > 0)
        said.append(qv::localizeCount(QStringLiteral("%n stored file brought back went back to the document the "
                                                     "database kept without it."),
                                      QStringLiteral("%n stored files brought back went back to the documents the "
                                                     "database kept without them."),
                                      counts.itsDocument));
    if (counts.newDocument > 0)
        said.append(qv::localizeCount(QStringLiteral("%n is a document again, among the recent imports."),
                                      QStringLiteral("%n are documents again, among the recent imports."),
                                      counts.newDocument));
    if (counts.aside > 0)
        said.append(qv::localizeCount(QStringLiteral("%n held what a document of the library has (its file or its "
                                                     "text) and was kept in the folder “%1” inside the library."),
                                      QStringLiteral("%n held what documents of the library have (their files or "
                                                     "their texts) and were kept in the folder “%1” inside the "
                                                     "library."),
                                      counts.aside)
                        .arg(files->asideFolderName()));
    QVLogInfo(QStringLiteral("Stored files brought back: %1 to their documents, %2 documents, %3 kept aside")
                  .arg(counts.itsDocument)
                  .arg(counts.newDocument)
                  .arg(counts.aside));
    LibraryPresenter::askAsSheet({LibraryPresenter::Style::Informational,
                                  qv::localize(QStringLiteral("The stored files brought back were analysed")),
                                  said.join(QLatin1Char(' ')),
                                  {qv::localize(QStringLiteral("OK"))}},
                                 [](const QString &) {});
}
