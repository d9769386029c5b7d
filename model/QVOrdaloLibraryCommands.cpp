// The library's commands: settings, import, export and report, the Trash emptied and documents deleted for good,
// the view's options and the search.
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloLibrary_p.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/store/QVBaseUndoManager.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include <QPointer>

void QVOrdaloLibrary::doShowSettings()
{
    // The window is made once, through the factory the hook supplies, and kept for later calls;
    // with no factory installed, nothing is shown.
    if (!d->settingWindowController) {
        if (auto factory = LibraryWindowHooks::settingsWindowFactory())
            d->settingWindowController = factory(this);
    }
    if (d->settingWindowController)
        d->settingWindowController->showWindow();
}

void QVOrdaloLibrary::doImport(const QStringList &paths)
{
    // Before the load or after the close there is no import service, and the paths are dropped
    // without a word.
    if (auto *import = importService())
        import->importFiles(paths);
}

void QVOrdaloLibrary::doImportFromGrandTotal()
{
    // The invoicing application does not exist on this system, so its invoices can never be delivered.
    LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(
        QVError::Ordinary, qv::localize(QStringLiteral("This feature requires GrandTotal 4.3 or newer.")))));
}

bool QVOrdaloLibrary::doExport()
{
    auto *exporter = qobject_cast<LibraryOutputService *>(service(LibraryServices::Role::Export));
    // Export takes the documents as faults (Values::Later) because its rows are read from the
    // store in batches. The result is false when no Export service is bound or its run fails.
    return exporter && exporter->runForPositions(exportDocuments(Values::Later));
}

bool QVOrdaloLibrary::doReport()
{
    auto *report = qobject_cast<LibraryOutputService *>(service(LibraryServices::Role::Report));
    // Report, unlike export, takes the documents with their stored values read.
    return report && report->runForPositions(exportDocuments());
}

void QVOrdaloLibrary::doEmptyTrash(std::function<void(bool)> completion)
{
    // The button names what it does: nothing brings the documents back.
    const QString ok = qv::localize(QStringLiteral("Delete"));
    // The guard lets the answer, which may come much later, tell whether the library was destroyed
    // while the sheet was up.
    QPointer<QVOrdaloLibrary> weak(this);
    LibraryPresenter::askAsSheet(
        {LibraryPresenter::Style::Warning,
         qv::localize(QStringLiteral("This will delete permanently")),
         qv::localize(QStringLiteral(
             "Continuing will also delete the corresponding file copies. This operation is not undoable")),
         {ok, qv::localize(QStringLiteral("Cancel"))}},
        [weak, ok, completion](const QString &answer) {
            // Any answer but the "Delete" button, Cancel included, reports false and deletes
            // nothing.
            if (answer != ok) {
                if (completion)
                    completion(false);
                return;
            }
            // The deletion runs on the main queue after the sheet's handler has returned;
            // emptyTrash asserts the main thread.
            QVMainQueue::async([weak, completion] {
                // A library closed meanwhile deletes nothing.
                const bool deleted = weak && weak->isOpen() && weak->emptyTrash();
                if (completion)
                    completion(deleted);
            });
        });
}

bool QVOrdaloLibrary::emptyTrash()
{
    QVAssertMainThread();
    if (!moc())
        return false;
    // The Trash is every document with archived true. A failed fetch or an empty Trash gives
    // false, so the completion hears that nothing was deleted.
    const auto trashed =
        qv::fetch(*moc(), DocumentEntity::entityName(), QVPredicate::parse(QStringLiteral("archived == TRUE")));
    if (!trashed || trashed->isEmpty())
        return false;
    QList<DocumentEntity *> documents;
    for (auto *object : *trashed)
        documents.append(static_cast<DocumentEntity *>(object));
    return deleteDocumentsForGood(documents);
}

bool QVOrdaloLibrary::deleteDocumentsForGood(const QList<DocumentEntity *> &documents)
{
    QVAssertMainThread();
    if (!moc() || documents.isEmpty())
        return false;
    QSet<QString> storageKeys;
    QStringList uids;
    for (DocumentEntity *document : documents) {
        // One document of another context rejects the whole batch before anything is noted or
        // deleted.
        if (document->managedObjectContext() != moc())
            return false; // the library's own documents only
        // The keys go into a set because a document's file and its original, or several documents,
        // may share one storage uid; each key is then noted, checked and settled once.
        for (FileEntity *file : {document->documentFile(), document->originalFile()}) {
            if (file && file->storage() && !file->storage()->uid().isEmpty())
                storageKeys.insert(file->storage()->uid());
        }
        if (!DocumentInfo::infoFilePath(*document).isEmpty())
            uids.append(document->uid());
    }
    // Noted before the records go: a kill after the save leaves files whose records are gone, which the next open
    // removes rather than takes for documents the store lost.
    const QVStorage storage(packagePath());
    for (const QString &key : std::as_const(storageKeys))
        storage.noteInFlight(key);
    for (const QString &uid : std::as_const(uids))
        DocumentInfo::noteInFlight(packagePath(), uid);
    for (DocumentEntity *document : documents)
        moc()->deleteObject(document);
    moc()->processPendingChanges();
    // On a failed save the method returns before the undo stack is emptied and before any file is
    // touched.
    if (!qv::saveAndHandleError(*moc())) {
        updateChangeCount();
        return false;
    }
    saveDocument();
    // The files go for good, so the deletion can no longer be undone.
    if (auto *undo = undoManager())
        undo->removeAllActions();
    for (const QString &key : std::as_const(storageKeys)) {
        // Stored data some document still refers to stays.
        if (!qv::hasAny(*moc(), FileStorageEntity::entityName(),
                        QVPredicate::parse(QStringLiteral("uid == %@"), {key})))
            storage.deleteFilesForID(key);
        // The note is cleared whether the files went or stayed. Dropping the key from the edited
        // set keeps the close's settling from handling it again.
        storage.settle(key);
        d->editedStoredFiles.remove(key);
    }
    for (const QString &uid : std::as_const(uids)) {
        DocumentInfo::removeInfoFile(packagePath(), uid);
        DocumentInfo::settle(packagePath(), uid);
        d->editedInfoFiles.remove(uid);
    }
    // The info cache is keyed by the store's URL string.
    DocumentInfo::clearCache(qv::databaseURLString(*moc()));
    return true;
}

void QVOrdaloLibrary::doUpdateView(const QString &userDefaultKey)
{
    QVAssertMainThread();
    // An empty key is asserted against and, should the assertion let it through, ignored.
    QVAssertMsg(!userDefaultKey.isEmpty(), QStringLiteral("!!(!!key)"));
    if (userDefaultKey.isEmpty())
        return;
    auto &defaults = QVUserDefaults::standardUserDefaults();
    // Each call flips the option: a key that reads true is written false, and the reverse.
    defaults.setBool(!defaults.boolForKey(userDefaultKey), userDefaultKey);
    defaults.synchronize();
    auto &center = QVNotificationCenter::defaultCenter();
    center.post(NOTIFICATION_shouldTrackEvent, QStringLiteral("update_view"));
    center.post(NOTIFICATION_shouldUpdateView);
}

void QVOrdaloLibrary::doSearch(const QString &text)
{
    // Only non-blank text is counted as a search event; the filtering itself is not done here.
    if (!text.trimmed().isEmpty())
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("action_search"));
}

void QVOrdaloLibrary::doAddSearchTerm(const QVariant &term)
{
    // A term that is not a string gives a null text and is ignored.
    const QString text = term.typeId() == QMetaType::QString ? term.toString() : QString();
    if (text.isNull())
        return;
    // Terms are appended with a space: with "rent" already searched, the term "office" gives "rent
    // office"; with no search text the term stands alone.
    setSearchString(d->searchString.isNull() ? text : QStringLiteral("%1 %2").arg(d->searchString, text));
}

bool QVOrdaloLibrary::doSearchHelp()
{
    // The address passes through localisation so that a translation can point elsewhere; the
    // result is whether it opened.
    return LibraryWindowHooks::openURL(QUrl(qv::localize(QStringLiteral("https://ordalo.app/help/search"))));
}
