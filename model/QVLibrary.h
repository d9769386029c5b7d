#pragma once
// A library package opened as one document: a folder holding the store "Database.sqlite", the settings, the store
// backup, the stored files and the per-document info files. Creates the folder, reads it by opening its store (with
// a warning before a library of a newer format and a repair offer for a damaged store), makes its window when one
// is wanted, and saves and releases the store when it closes. While open it holds an exclusive lock on the package,
// so a second process cannot open the same library. Subclasses add their loading work through three hooks.

#include "model/LibraryWindowHooks.h"
#include "model/QVCoreData.h"

#include "kit/PackageFolder.h"
#include "kit/QVError.h"

#include <QObject>
#include <QUrl>
#include <atomic>
#include <future>
#include <memory>
#include <vector>

class StoreCheck;
class StoreSnapshot;

class QVLibrary : public QObject {
    Q_OBJECT
public:
    static inline const QString kTypeIdentifier = QStringLiteral("com.morvask.ordalo.library");
    static inline const QString kExtension = QStringLiteral("ordalo");
    static inline const QString kStoreFileName = QStringLiteral("Database.sqlite");
    static inline const QString kSettingsFileName = QStringLiteral("Settings.plist");
    static inline const QString kBackupFolderName = QStringLiteral("Backup");
    static inline const QString kNewerFormatFileName = QStringLiteral("info.json");
    // The import's list of what is still to be imported (PendingImports).
    static inline const QString kPendingImportsFileName = QStringLiteral("PendingImports.json");
    // A list of it that was not resumed, kept aside until the user answers.
    static inline const QString kNotResumedImportsFileName = QStringLiteral("PendingImports-NotResumed.json");
    // The record of its items whose import runs now (RunningImports).
    static inline const QString kRunningImportsFileName = QStringLiteral("PendingImports-Running.json");
    // Not "Database.…": the backup copies those names.
    static inline const QString kLockFileName = QStringLiteral(".ordalo-lock");

    explicit QVLibrary(QObject *parent = nullptr);
    ~QVLibrary() override;

    // Moves whatever stands at the URL to the Trash and makes the folder with its parents. False (with the error)
    // when the folder could not be made.
    static bool createDocumentAtURL(const QUrl &url, QVError *error = nullptr);

    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl &url) { m_fileURL = url; }
    QString packagePath() const { return m_fileURL.toLocalFile(); }

    // The read road: newer-format question, lock, willLoad hook, store (with repair offer), load hook.
    bool readFromURL(const QUrl &url);
    // Asked before readFromURL by an open that shows a window: a store that must be checked and is large enough
    // for the check to be felt (storeCheckInBackgroundFrom) opens without waiting for it. The check runs on a
    // thread of its own meanwhile, the store's writes held until it answers (the main context keeps its changes
    // and saves them then). Damage found is logged, every write refused and storeFoundDamaged emitted: the
    // opener closes the library and opens it again, which offers the repair as an open that found the damage
    // does. Headless opens (tools, scripting) check before the open ends.
    void setChecksStoreInBackground(bool on) { m_checksInBackground = on; }
    // Whether work started beside the open still runs: the check of the store's pages or the build's backup
    // (requestStoreBackup). Writes are held until all of it has answered.
    bool isCheckingStore() const { return m_storeCheck != nullptr || m_storeBackup != nullptr; }
    // Whether the build's backup is one of them.
    bool isBackingUpStore() const { return m_storeBackup != nullptr; }
    // The store size from which the check goes to the background (below it the check takes well under 100 ms
    // even from the disk); tests set 0.
    static void setStoreCheckInBackgroundFrom(qint64 bytes);
    // Why the last read answered NO when no alert told the user (the package is locked by another process).
    QVError readError() const { return m_readError; }
    // Whether the last read answered NO because the user stopped the backup or the update of the store before the
    // open (a quit stops it too, but ends the program: its error is never shown).
    bool wasStoppedByUser() const { return m_stoppedByUser; }
    // The store saves itself.
    bool writeToURL() const { return true; }

    // Saves first, then asks the windows; false when a window refuses.
    bool canCloseDocument();
    // Closes the windows, saves the main context, closes the store (its log checkpointed) and unlocks the package.
    virtual void close();
    bool isOpen() const { return moc() != nullptr; }

    // Makes the library window through the installed window factory (none when headless), then the display hook.
    void makeWindowControllers();
    const std::vector<std::unique_ptr<LibraryWindowController>> &windowControllers() const
    {
        return m_windowControllers;
    }
    // The undo manager of the store, for the window's Undo and Redo.
    QVUndoManager *undoManager() const { return m_coredata ? m_coredata->undoManager() : nullptr; }

    // The package path joined with the sub-path; logs assertions for a missing URL or an empty sub-path.
    QString joinPath(const QString &subPath) const;
    // The first of the package's fixed entries (store and its side files, settings, lock, backups, the folders of
    // the stored files, the infos and the notes in flight) that is a symbolic link or not of its kind (a file where
    // a folder belongs, a FIFO where a file does), with what it is; an empty name when there is none. Work on such
    // an entry would land outside the package, or block, so a package holding one is not opened.
    struct ForeignEntry {
        QString name;
        PackageFolder::Kind kind = PackageFolder::Kind::Missing;
    };
    static ForeignEntry foreignEntry(const QString &packagePath);
    // True when another program (or another library object) holds the package's lock.
    static bool packageIsLockedElsewhere(const QString &packagePath);
    // The library at the path, or the first inside it, that another program holds open; empty when there is none.
    static QString lockedLibraryAt(const QString &path);
    // Runs the repair script on the package; true when a store that can be opened is in place again, read from the
    // damaged file or restored from a backup. A salvage that lost documents is not put in place (Partial): the user is
    // told what it and the newest backup hold, and installRepairCandidate puts the one the user chose in place.
    bool repairDatabase();
    enum class RepairOutcome { None, Recovered, RestoredBackup, NothingRecovered, Partial, Failed };
    struct PartialRepair {
        QString salvage;     // what could be read, kept in the "Damaged …" folder
        qint64 salvaged = 0; // its documents
        // The documents lost from the damaged file: at least this many (the damaged file's own count, or the info
        // files of documents the salvage lacks), exactly this many when `exact`; 0 when nothing tells.
        qint64 lost = 0;
        bool exact = false;
        qint64 unnamedFiles = 0; // stored files the salvage names no record of
        QString backup;          // the newest backup read as a store of the model (checked whole once chosen), or empty
        qint64 backupCount = 0;  // its documents
        qint64 backupUnnamedFiles = 0;
        qint64 backupLost = 0; // the documents the backup lacks whose info files are there, each counted once
    };
    // Copies the chosen store file in as the package's store (never over one that is there); false when it failed.
    bool installRepairCandidate(const QString &candidate);
    // Whether the store open now was put in place by a repair or a restore during this read: what it does not name
    // of the package's stored files are records it lost, never debris.
    bool storeWasRepaired() const
    {
        return m_repairOutcome == RepairOutcome::Recovered || m_repairOutcome == RepairOutcome::RestoredBackup;
    }
    // The script the repair runs (a resource of the program, written out to a private file); tests replace it.
    static void setRepairScriptPath(const QString &path);

    QVCoreData *coredata() const { return m_coredata.get(); }
    // Read from any thread (entities of work contexts find their library through it); changed on the main thread.
    QVManagedObjectContext *moc() const { return m_moc.load(); }

    // Ends edits, commits and saves the main context, marks the document clean (whatever the save answered).
    virtual void saveDocument();
    bool isDocumentEdited() const { return m_edited; }
    void updateChangeCount() { m_edited = true; }

signals:
    // The work beside the open answered (isCheckingStore() is false from then on): writes go on, and the main
    // context's held changes are saved (sound), or every write is refused (the check found damage).
    void storeChecked(bool sound);
    // The check found the open store damaged: nothing more is written to it.
    void storeFoundDamaged();

protected:
    // Before the store is opened.
    virtual void qvDocumentWillLoad() {}
    // After the store is open.
    virtual void qvDocumentLoad() {}
    // After the window controller has been made.
    virtual void qvDocumentDisplay() {}
    // The window layout the library window is made from.
    virtual QString windowLayoutName() const { return QStringLiteral("QVLibrary"); }

    // Asked by qvDocumentWillLoad: a consistent, checked copy of the store to `target` (StoreSnapshot) before
    // anything is written to the store. An open for a window of a store large enough for the copy to be felt takes
    // it beside the open, writes held until it is in place (an open that would change the store's tables takes it
    // first); other opens take it before the store opens. storeBackupAnswered tells how it went.
    void requestStoreBackup(const QString &target) { m_backupTarget = target; }
    // On the main thread, once the copy is in place (taken) or failed (with why); not for one stopped by the close.
    virtual void storeBackupAnswered(bool taken, const QString &why)
    {
        Q_UNUSED(taken)
        Q_UNUSED(why)
    }

    // For a close that must let work of the library end first (imports it stopped): returns once `ended` is ready.
    // Meanwhile the main queue's hops are served (the work's last saves go through the main context). Work that
    // does not end within a moment is waited for with the main loop turning, the library's windows gone and a note
    // saying `text`; after a quit, with the events served until it ends.
    void waitWhileClosing(const std::shared_future<void> &ended, const QString &text);

    std::vector<std::unique_ptr<LibraryWindowController>> m_windowControllers;

private:
    bool askAboutNewerFormat();
    bool openStore();
    // Runs the repair after the user agreed and tells them what it gave (a partial salvage: what was lost, with the
    // choice of the backup; a schema object the model does not make, which the salvage left out, unless
    // `foreignNamed`: the user was told of it before); true when a store is open again. A restore the user asked for
    // is not announced again.
    bool repairAndReport(bool announceRestore = true, bool foreignNamed = false);
    // The sentence that names the schema object the repair left out of what it read; empty when there was none.
    QString leftOutText() const;
    // Tells the user what a partial salvage lost, offers it and the newest backup, and puts the chosen one in place;
    // false when they cancel or it could not be put in place.
    bool choosePartialRepair();
    // What a package without a store is: new (Proceed), damaged with the user declining or nothing to offer
    // (Refused), or brought back from a backup or an earlier salvage (Opened, the store open).
    enum class MissingStore { Proceed, Refused, Opened };
    // The store file is missing or empty while a backup or the folder of an earlier repair lies beside it: the user
    // is offered what they hold instead of an empty library.
    MissingStore offerRestoreOfMissingStore();
    // True when a package store file is there: not empty, or empty beside a log that holds its pages.
    bool storeFileIsPresent() const;
    // `pragma quick_check` on the store file, for damage the open itself does not notice; skipped when the store
    // was found exactly as the last clean close left it before it was opened (`unchangedSinceClose`).
    // Also remembers the answer: only a store found sound is noted as closed cleanly when it is released.
    bool storeLooksSound(bool unchangedSinceClose = false);
    // The work beside the open: each answer counts down the hold, which ends when all answered (damage ends it
    // at once, refusing writes). Started together, after the store opened with its writes held.
    void startWorkBesideOpen(bool check, const QString &backupTarget);
    void takeStoreBackupNow(const QString &target);
    // The open for a window of a large store, whose open writes nothing (its writes held): a store this build
    // changes as it opens it is changed first by backUpAndUpdateStore (with the build's backup when `backupTarget`
    // names one, which is then taken), never on the main thread. A store known damaged is not changed: it stays
    // unopened with its StoreOpenWouldWrite error and is offered for repair. False when the open was stopped
    // (m_readError says why).
    bool openStoreForWindow(QString &backupTarget, bool damaged);
    // The backup (skipped without a target), then the change of the store, each on a thread of its own while the
    // main loop serves a note saying what happens, with a Stop button. A quit or Stop during the backup stops it
    // and leaves no part of it; the change, one transaction, is let finish first. Stopped then (the store is as it
    // was, or changed whole with its backup in place). A change that failed leaves the store as it was and hands
    // back its stack, whose error says why.
    enum class StoreUpdate { Done, Quit, Stopped };
    StoreUpdate backUpAndUpdateStore(const QString &target, std::unique_ptr<QVCoreData> *failed);
    void storeCheckAnswered(int generation, bool sound);
    void storeBackupDone(int generation, bool taken, const QString &why);
    // Saves what the main context held and tells that writes go on, once nothing beside the open runs.
    void finishWorkBesideOpen();
    // Work still running when the store is released: waited for when the main context holds changes the hold
    // kept back (they are saved if the store is sound), else stopped.
    void endStoreCheck();
    bool lockPackage();
    void unlockPackage();
    void releaseStore();

    QUrl m_fileURL;
    std::unique_ptr<QVCoreData> m_coredata;
    std::atomic<QVManagedObjectContext *> m_moc{nullptr};
    QVError m_readError;
    RepairOutcome m_repairOutcome = RepairOutcome::None;
    QString m_restoredBackup;
    PartialRepair m_partial;
    // The damaged store's first schema object the model does not make, "TYPE NAME", as the repair named it.
    QString m_repairLeftOut;
    int m_lockFd = -1;
    // The package held by its descriptor while it is locked (PackageFolder::hold): a move while open cannot split it.
    QString m_heldPath;
    bool m_storeSound = false;
    bool m_checksInBackground = false;
    bool m_stoppedByUser = false;
    std::unique_ptr<StoreCheck> m_storeCheck;
    std::unique_ptr<StoreSnapshot> m_storeBackup;
    QString m_backupTarget;
    int m_storeCheckGeneration = 0;
    bool m_edited = false;
};
