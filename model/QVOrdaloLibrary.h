#pragma once
// The program's library document. On top of the package it loads the library settings with their defaults, makes
// one consistent backup of the store per program build, recovers documents left busy by an interrupted import,
// adds the sample categories of a new library and the default name templates, and makes and binds the library's
// services. While open it is how the rest of the program reaches the library: settings, services, the window
// state, the document count, the search text, the next reference number, sorted lists for pickers and the
// library's commands.

#include "model/EntityLibrary.h"
#include "model/LibraryServices.h"
#include "model/QVArrayController.h"
#include "model/QVLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/QVStorage.h"

#include "platform/predicate/QVPredicate.h"

#include "kit/QVSafeSet.h"

#include <QPointer>
#include <functional>
#include <memory>

class BaseEntity;
class BroughtBackFiles;
class DocumentEntity;
class QVOrdaloLibraryPrivate;

class QVOrdaloLibrary : public QVLibrary, public EntityLibrary {
    Q_OBJECT
public:
    explicit QVOrdaloLibrary(QObject *parent = nullptr);
    ~QVOrdaloLibrary() override;

    // Makes the package folder and writes its settings {isConsolidated YES, LibraryVersion 2, CreateSamples YES}.
    // False when the folder or the settings file could not be written.
    static bool createDocumentAtURL(const QUrl &url, QVError *error = nullptr);

    // The build the backup key names ("Backup-<build>"); the program's build number unless a test sets another.
    static QString bundleVersion();
    static void setBundleVersion(const QString &version);
    static QString backupKey();
    // The open library whose store the context works on; null when none. Installed as the entities' lookup.
    static EntityLibrary *findLibraryOfContext(const QVManagedObjectContext *context);
    // "Database-<build>.sqlite" in "Backup": one consistent copy of the store per build, the newest few kept.
    static QString backupFileName(const QString &build);
    static constexpr qsizetype kBackupsKept = 3;

    QVOrdaloSettings *settings() const;
    QVSafeSet &tempDuplicates();
    LibraryImportService *importService() const;
    QVOrdaloUtil *service(LibraryServices::Role role) const;

    // The sidebar node whose documents the window lists (the window state); any thread.
    QString currentTreeObjectUID() const override;
    void setCurrentTreeObjectUID(const QString &uid);

    // The number of documents as last counted.
    qint64 count() const;
    // Counts the documents again; posts NOTIFICATION_didChangeDocumentCount when the number changed.
    void handleDocumentsCount();

    // The window's search text; null when there is none.
    QString searchString() const;
    void setSearchString(const QString &text);

    // The reference number the next confirmed document gets; null when the template gives nothing.
    QString nextReferenceNumber() const;
    void updateNextReferenceNumber();
    // Derives "referencePattern" and "referenceCounter" from the highest reference of the confirmed documents.
    void deriveReferencePattern();

    // "busy <> TRUE AND archived <> TRUE": what export and report take.
    static QVPredicate exportPredicate();
    // Whether the documents come with their stored values, or as faults for a caller that reads what it needs in
    // batches (the export's rows come from the store without the objects).
    enum class Values { Read, Later };
    QList<DocumentEntity *> exportDocuments(Values values = Values::Read);
    // Every sender, category or tag of the main context, by title (localised, without regard to case).
    QList<BaseEntity *> sortedEntities(const QString &entityName);
    // The same lists for pickers, made on first use and kept current with the main context; main thread.
    // Nil while no store is open.
    QVArrayController *sendersArrayController();
    QVArrayController *categoriesArrayController();
    QVArrayController *tagsArrayController();

    // The watcher of files promised by a drag; owned, and stopped (destroyed) when the library closes.
    QObject *importFolderObserver() const;

    // A stored file a page edit wrote or let go of, or whose record was deleted, noted in flight until the change can
    // no longer be undone or redone (the undo manager emptied, the close): then the file no record holds goes,
    // with its record (or at the next open, after a kill).
    void noteEditedStoredFile(const QString &key, QVStorage::InFlight kind);

    // The stored files brought back as documents in this open, while their analyses place them (made at the first
    // call). Any thread.
    std::shared_ptr<BroughtBackFiles> broughtBackFiles();
    // Tells the user where the files brought back went, once each is placed, when any went back to its document or
    // aside (that they are documents again the open told already).
    void tellWhereBroughtBackFilesWent();

    // Documents whose interrupted re-analysis waits to be queued again once the import service is configured.
    QList<QVManagedObjectID> pendingReanalysis() const;

    // "<QVOrdaloLibrary docs=… contacts=… categories=… tags=…>" with an open store.
    QString description() const;

    // Commands.
    void doShowSettings();
    void doImport(const QStringList &paths);
    void doImportFromGrandTotal();
    bool doExport();
    bool doReport();
    // Asks first; on "OK" deletes the trashed documents, saves and removes their stored files and info files.
    // The completion gets whether anything was deleted.
    void doEmptyTrash(std::function<void(bool deleted)> completion = {});
    // The work of a confirmed doEmptyTrash: false when the save failed (nothing on disk is removed then).
    bool emptyTrash();
    // Deletes the documents for good: their records are saved at once and their stored files and info files go
    // right after the save (noted in flight before it, so that a kill between leaves nothing the next open takes
    // for a document the store lost); no Undo brings them back. False when the save failed (nothing on disk is
    // removed then).
    bool deleteDocumentsForGood(const QList<DocumentEntity *> &documents);
    void doUpdateView(const QString &userDefaultKey);
    void doSearch(const QString &text);
    void doAddSearchTerm(const QVariant &term);
    bool doSearchHelp();

    void close() override;

    // EntityLibrary.
    QVariant settingForKey(const QString &key) const override;
    void updateExchangeRateForDocument(DocumentEntity *document) override;
    bool isFrontLibrary() const override;

    // The status texts the re-analysis commands set on a busy document; such a document is not an import's.
    static bool isReanalysisStatus(const QString &statusMessage);
    // The status of a document made of a stored file no record named, until its analysis: the file may be that of a
    // document the store kept without it, which then takes it back (QVImportOperation).
    static inline const QString kBroughtBackStatus = QStringLiteral("Brought back");

signals:
    void searchStringAboutToChange();
    void searchStringChanged();
    void nextReferenceNumberAboutToChange();
    void nextReferenceNumberChanged();

protected:
    void qvDocumentWillLoad() override;
    void qvDocumentLoad() override;
    void qvDocumentDisplay() override;
    QString windowLayoutName() const override { return QStringLiteral("QVOrdaloLibrary"); }
    // Prunes the older backups and notes this build's as taken; a failure is logged, the key stays unset.
    void storeBackupAnswered(bool taken, const QString &why) override;

private:
    friend class QVOrdaloLibraryPrivate;
    std::unique_ptr<QVOrdaloLibraryPrivate> d;
};
