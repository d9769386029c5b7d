#pragma once
// The library's private state, for the QVOrdaloLibrary*.cpp sources: its settings, services and picker lists, the
// window state behind one lock, and the recovery and backup work of the open and close with what it notes meanwhile.

#include "model/QVOrdaloLibrary.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <optional>

class QVManagedObject;

class QVOrdaloLibraryPrivate {
public:
    explicit QVOrdaloLibraryPrivate(QVOrdaloLibrary *library) : q(library) {}

    void backupStore();
    // Both on the "Backup" folder of the package.
    static void pruneBackups(const QString &package);
    static void removeUnfinishedBackups(const QString &package);
    // Documents left busy by a kill: analyses and imports that stored their PDF are queued again; the rest, which hold
    // nothing but a title, wait for settleInterruptedImports.
    void recoverBusyDocuments();
    // Once the import service has judged the pending list: the documents of imports cut off whose items it resumes or
    // names go, the others lose their busy mark and go to the Trash; then the recovery's changes are saved.
    void settleInterruptedImports();
    void removeInfoFiles(const QStringList &uids);
    // The stored files in flight settled, then those no record names brought back; once the store is known sound
    // and what the open changed is saved.
    void tidyStoredFiles();
    // By what the store holds now: a Written key's file goes unless a storage record names it, a Replaced key's
    // unless a file record holds its storage record (its records go with it, saved first). The notes are dropped.
    // False when what is named could not be read or the save failed: nothing is removed then.
    bool settleStoredFiles(const QHash<QString, QVStorage::InFlight> &keys);
    void settleEditedStoredFiles();
    // The info files of the uids, noted in flight: those whose document's record never reached the store, or went
    // (an import undone), go. False when the documents could not be read: nothing is removed then.
    bool settleInfoFiles(const QStringList &uids);
    // The documents the store holds of the uids; nothing when they could not be read.
    std::optional<QList<QVManagedObject *>> documentsWithUids(const QStringList &uids) const;
    // At a clean close, once everything is saved: the notes of info files whose documents the store holds and no
    // import holds any more (an import's save that did not get through at once, a duplicate's mark on another
    // import's document) go. Those of busy documents and of none stay for the next open.
    void settleSavedInfoFiles();
    // Each stored file no record names is the only copy left of a document the store lost: a PDF becomes a document
    // again, analysed from it as an interrupted import is; any other file is moved to "Recovered Files <time>" in the
    // package. The user is told. `everyFile`: look at every file (after a repair or a restore), not only when there
    // are more files than records.
    void bringBackUnnamedStoredFiles(bool everyFile);
    void createSampleCategories();
    void makeServices();
    // Cancels the import service's work and returns once none of it runs any more, then lets the service go: the
    // operations read the library (its main context, settings, batch keys and services) up to their last step.
    void stopImports();
    void releaseServices();
    QVArrayController *arrayControllerForEntity(const QString &entityName, std::unique_ptr<QVArrayController> &slot);

    QVOrdaloLibrary *const q;

    std::unique_ptr<QVOrdaloSettings> settings;
    std::unique_ptr<LibraryWindowController> settingWindowController;
    std::unique_ptr<QObject> importFolderWatcher; // importFolderObserver()
    std::unique_ptr<QVArrayController> sendersArrayController;
    std::unique_ptr<QVArrayController> categoriesArrayController;
    std::unique_ptr<QVArrayController> tagsArrayController;
    QVSafeSet tempDuplicates;
    QHash<int, QPointer<QVOrdaloUtil>> services;
    mutable QMutex stateLock;
    QString currentTreeObjectUID;
    qint64 count = 0;
    QString searchString;
    QList<QVManagedObjectID> pendingReanalysis;
    // Set by recoverBusyDocuments for settleInterruptedImports: documents left busy were found, and those of them that
    // hold nothing but a title.
    bool recoveredBusy = false;
    QList<QVManagedObjectID> interruptedImports;
    QHash<QString, QVStorage::InFlight> editedStoredFiles;
    std::shared_ptr<BroughtBackFiles> broughtBackFiles; // under stateLock
    // The uids of documents deleted meanwhile, their info files noted in flight: settled with the stored files.
    QSet<QString> editedInfoFiles;
    bool loaded = false;
    bool displayed = false;
    bool settlingStoredFiles = false;
};
