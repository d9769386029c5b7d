#pragma once
// The watched folders of one library (tracked folders). Each folder is a SourceEntity of the library, so the
// folders live as long as the library does, through restarts. At start every folder's files are imported once
// (files already in the library are found as duplicates), then one folder observer watches all folders and every
// file that arrives in one is imported in a batch whose session names that folder.
//
// A changed file belongs to the folder it lies in (the folder's path followed by "/"); of nested folders the
// deepest wins, so a folder "B" never claims the files of its sibling "BC". A folder that goes away (an unmounted
// disk, a network share) is reported once; when it comes back it is watched again from that moment, and the files
// it holds are not imported as new.
//
// A folder is watched only when its source is active and this program set it up here for this user
// (TrackedFolderRecord): a package from elsewhere names folders of its own, which stay paused until the user starts
// them in Library Settings. Files imported from a folder go to the Trash only when its source says so and the user
// confirmed it here.
//
// Everything here runs on the main thread.

#include "import/TrackedFolderRecord.h"

#include "model/LibraryServices.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class FSDirectoryObserver;
class QVManagedObjectContext;
class QVOrdaloLibrary;
class SourceEntity;

class QVSources : public LibrarySourcesService {
    Q_OBJECT
public:
    // Makes this class the watched-folder service of every library opened afterwards. At the start of a run, before
    // any library opens: begins the record of the folders set up here (TrackedFolderRecord::begin) when there is none.
    static void registerService();

    explicit QVSources(QObject *parent = nullptr);
    ~QVSources() override;

    // Makes `folder` (a path or a file URL's path; "~" expands to the home folder) a watched folder: a new
    // SourceEntity titled after the folder's last component, saved at once. With `sync` the folder's present files
    // are imported now (the settings pane); without, only files arriving from now on are (the offer after a drop,
    // whose batch imports the present files already). A folder that is watched already gets no second source.
    // Answers the source (in the library's main context); null without a library or for an empty path. The folder is
    // the user's choice here: it runs, a source of it that was paused too.
    SourceEntity *addTrackedFolder(const QString &folder, bool sync) override;
    // The user's own choice here (the tool's option): files imported from the source's folder go to the Trash.
    void setDeleteAfterImport(SourceEntity *source, bool on);
    bool isRunning(const SourceEntity &source) const override;
    // Asks before delete-after-import is taken from the store ("Move to Trash"), then runs the source: its files are
    // imported now and it is watched.
    bool startSource(SourceEntity *source) override;
    // Imports the files of the source's folder in one batch naming the source. A folder that is not there is
    // reported ("Tracked Folder Not Found": "Continue" keeps the source and waits for the folder to return,
    // "Remove Tracker" deletes the source); false then.
    bool syncSource(SourceEntity *source);
    // Syncs every running source once, then watches their folders (the import service's start-up step). The library
    // the record was begun with has its active sources taken as set up here first, delete-after-import asked.
    bool startAll() override;
    // Watches nothing any more.
    bool stopAll();
    // Saves the main context and points the one folder observer at every source's folder. Call it after removing
    // sources (the settings pane).
    void updateFileObservers() override;

    // The folders currently watched (the running sources' folder paths).
    QStringList watchedFolders() const;
    // Whether the folder was found missing (and reported) and has not come back yet.
    bool isFolderMissing(const QString &folderPath) const { return m_missing.contains(folderPath); }

    // The folder of `folders` that claims each path: the longest one the path lies inside. Paths no folder claims
    // are left out. Keys are folders, values the claimed paths in their given order.
    static QHash<QString, QStringList> claimPaths(const QStringList &folders, const QStringList &paths);

    // How often the folders are checked for having gone away or come back.
    static constexpr int kAvailabilityCheckMs = 2000;

signals:
    // A watched folder went away (after its one report) or came back (and is watched again).
    void folderAvailabilityChanged(const QString &folderPath, bool available);

protected:
    void addObservers() override {}
    void removeObservers() override;

private:
    QVOrdaloLibrary *ordaloLibrary() const;
    QList<SourceEntity *> sources() const;
    QList<SourceEntity *> runningSources() const;
    TrackedFolderRecord::Library recordLibrary() const;
    // The folders set up here, each with whether delete-after-import was confirmed; read once, then kept.
    const QHash<QString, bool> &setUpHere() const;
    void noteSetUp(const QString &folder, bool deleteAfterImport);
    bool deletesAfterImport(const SourceEntity &source) const;
    // The user's answer whether files imported from the folder go to the Trash.
    static bool confirmDeleteAfterImport(const QString &folder);
    // The active sources of the library the record was begun with are taken as set up here.
    void adoptSources();
    // The changed readable files the observer hands over.
    void filesChanged(const QStringList &paths);
    void importClaimed(const QStringList &paths);
    // "Tracked Folder Not Found" once per disappearance; false when the user removed the source.
    bool reportMissing(SourceEntity *source);
    void checkAvailability();
    void applyAvailability(const QHash<QString, QString> &identities);

    std::unique_ptr<FSDirectoryObserver> m_observer;
    QSet<QString> m_missing;
    // Device and inode of each folder when last seen: a folder replaced or mounted over is watched anew.
    QHash<QString, QString> m_identity;
    QTimer m_availabilityTimer;
    bool m_checking = false;
    mutable std::optional<QHash<QString, bool>> m_setUpHere;
};
