/*
 * Keeps a library's watched folders (SourceEntity records) in step with the file system and
 * imports their files through the library's QVImport service. A source runs only when it is active
 * and its folder is recorded in TrackedFolderRecord for this library, a record cached in
 * m_setUpHere; moving imported files to the Trash needs both the source's flag and a recorded
 * confirmation. startAll fills that cache, syncs running sources and calls updateFileObservers,
 * which watches their folders and starts a timer whose availability checks run off the main thread
 * and report back through applyAvailability. Observed changes go through filesChanged to
 * importClaimed, which hands each path to the running folder holding it.
 */
#include "import/QVSources.h"

#include "import/QVImport.h"
#include "import/QVImportSession.h"

#include "model/LibraryPresenter.h"
#include "model/ManagedObjectKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SourceEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/fsevents/FSDirectoryObserver.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <sys/stat.h>

namespace {
// Device and inode of a folder, or "" when there is no folder at the path.
QString folderIdentity(const QString &path)
{
    // A failed stat and a path that is not a directory both answer "", so a file put in the
    // folder's place counts as missing; e.g. device 2049 and inode 131074 give "2049:131074".
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}
} // namespace

void QVSources::registerService()
{
    // What earlier builds remembered as the library last open, before this run opens one.
    const QUrl last(QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey));
    // TrackedFolderRecord is begun with the local path of the library remembered in the defaults,
    // or an empty string when that entry is not a local file address, before the Sources maker is
    // registered.
    TrackedFolderRecord::begin(last.isLocalFile() ? last.toLocalFile() : QString());
    LibraryServices::registerMaker(LibraryServices::Role::Sources, [] { return new QVSources; });
}

QVSources::QVSources(QObject *parent) : LibrarySourcesService(parent)
{
    // The timer is only configured here; updateFileObservers starts and stops it.
    m_availabilityTimer.setInterval(kAvailabilityCheckMs);
    connect(&m_availabilityTimer, &QTimer::timeout, this, &QVSources::checkAvailability);
}

QVSources::~QVSources()
{
    releaseLibrary();
}

QVOrdaloLibrary *QVSources::ordaloLibrary() const
{
    // Null when no library is attached or it is not a QVOrdaloLibrary.
    return qobject_cast<QVOrdaloLibrary *>(library());
}

QHash<QString, QStringList> QVSources::claimPaths(const QStringList &folders, const QStringList &paths)
{
    // Each path goes to the longest folder that strictly contains it, and paths under no folder
    // are dropped. With folders "/A" and "/A/B", "/A/B/x.pdf" goes to "/A/B", "/A/y.pdf" to "/A",
    // while "/A" itself and "/AB/z.pdf" go nowhere. Of two folders of equal length, the first one
    // listed wins.
    QHash<QString, QStringList> claimed;
    for (const QString &path : paths) {
        QString owner;
        for (const QString &folder : folders) {
            if (folder.isEmpty() || folder.size() <= owner.size())
                continue;
            const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
            if (path.startsWith(prefix) && path.size() > prefix.size())
                owner = folder;
        }
        if (!owner.isEmpty())
            claimed[owner].append(path);
    }
    return claimed;
}

QList<SourceEntity *> QVSources::sources() const
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc())
        return {};
    // A failed fetch answers an empty list.
    return qv::fetchWithMOC<SourceEntity>(*library->moc()).value_or(QList<SourceEntity *>());
}

QList<SourceEntity *> QVSources::runningSources() const
{
    QList<SourceEntity *> running;
    for (SourceEntity *source : sources())
        if (isRunning(*source))
            running.append(source);
    return running;
}

TrackedFolderRecord::Library QVSources::recordLibrary() const
{
    QVOrdaloLibrary *library = ordaloLibrary();
    // Without a context or a saved package path an empty Library key is answered.
    if (!library || !library->moc() || library->packagePath().isEmpty())
        return {};
    return TrackedFolderRecord::libraryOf(library->packagePath(),
                                          library->moc()->persistentStoreCoordinator()->storeUUID());
}

const QHash<QString, bool> &QVSources::setUpHere() const
{
    // Read from the record once and cached; startAll refills the cache, and noteSetUp writes to
    // the record and the cache together.
    if (!m_setUpHere) {
        m_setUpHere.emplace();
        for (const TrackedFolderRecord::Folder &folder : TrackedFolderRecord::folders(recordLibrary()))
            m_setUpHere->insert(folder.path, folder.deleteAfterImport);
    }
    return *m_setUpHere;
}

void QVSources::noteSetUp(const QString &folder, bool deleteAfterImport)
{
    TrackedFolderRecord::note(recordLibrary(), {folder, deleteAfterImport});
    // Loads the cache first; inserting into a cache that was never loaded would hide every other
    // folder in the record.
    setUpHere();
    m_setUpHere->insert(folder, deleteAfterImport);
}

bool QVSources::isRunning(const SourceEntity &source) const
{
    // All three must hold: active, a folder, and that folder recorded for this library.
    return source.isActive() && !source.folderPath().isEmpty() && setUpHere().contains(source.folderPath());
}

bool QVSources::deletesAfterImport(const SourceEntity &source) const
{
    // A folder not recorded here answers false whatever the source says.
    return source.deleteAfterImport() && setUpHere().value(source.folderPath(), false);
}

bool QVSources::confirmDeleteAfterImport(const QString &folder)
{
    LibraryPresenter::Alert alert;
    alert.message = qv::localize(QStringLiteral("Move imported files to the Trash?"));
    alert.informativeText =
        qv::localize(QStringLiteral("This library's watched folder is set to move every file it imports to the "
                                    "Trash:\n\n%1\n\nOrdalo does so only once you confirm it on this computer."))
            .arg(folder);
    const QString keep = qv::localize(QStringLiteral("Keep Files"));
    const QString move = qv::localize(QStringLiteral("Move to Trash"));
    // Keeping is the default: a dismissed alert moves nothing.
    alert.buttons = {keep, move};
    // True only when "Move to Trash" was chosen; the answer is matched against the localized
    // button text.
    return LibraryPresenter::ask(alert) == move;
}

QStringList QVSources::watchedFolders() const
{
    QStringList folders;
    // Folders are listed once each, in the order of the running sources.
    for (SourceEntity *source : runningSources())
        if (!source->folderPath().isEmpty() && !folders.contains(source->folderPath()))
            folders.append(source->folderPath());
    return folders;
}

SourceEntity *QVSources::addTrackedFolder(const QString &folder, bool sync)
{
    QVAssertMainThread();
    QVOrdaloLibrary *library = ordaloLibrary();
    // An empty standardized path answers null before anything is made.
    const QString path = qv::standardizedPath(folder);
    if (!library || !library->moc() || path.isEmpty())
        return nullptr;
    SourceEntity *source = nullptr;
    // When several sources hold the path, the last one found is used.
    for (SourceEntity *existing : sources())
        if (existing->folderPath() == path)
            source = existing;
    if (!source) {
        source = qv::makeWithMOC<SourceEntity>(*library->moc());
        const QString name = QFileInfo(path).fileName();
        // The folder's last component becomes the title; "New Source" when there is none, as for
        // "/".
        source->setTitle(name.isEmpty() ? qv::localize(QStringLiteral("New Source")) : name);
        source->setFolderPath(path);
        source->setDeleteAfterImport(false);
    }
    // A confirmation given here before stays.
    noteSetUp(path, setUpHere().value(path, false));
    source->setActive(true);
    // Saved before syncing, so the import sees the active source.
    qv::saveAndHandleError(*library->moc());
    if (sync)
        syncSource(source);
    updateFileObservers();
    return source;
}

bool QVSources::syncSource(SourceEntity *source)
{
    QVAssertMainThread();
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !source)
        return false;
    const QString path = source->folderPath();
    // A missing folder is reported, with its alert, and nothing is imported.
    if (path.isEmpty() || !qv::qvIsDir(path)) {
        reportMissing(source);
        return false;
    }
    auto *import = qobject_cast<QVImport *>(library->importService());
    if (!import)
        return false;
    // The whole folder is imported in a session carrying the source and whether its files go to
    // the Trash.
    auto session = std::make_shared<QVImportSession>();
    session->setSourceID(source->objectID());
    session->setDeleteAfterImport(deletesAfterImport(*source));
    import->importFiles(QVariantList{path}, session);
    return true;
}

void QVSources::setDeleteAfterImport(SourceEntity *source, bool on)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc() || !source)
        return;
    source->setDeleteAfterImport(on);
    // Turning the flag on here also records it as confirmed for this library.
    noteSetUp(source->folderPath(), on);
    qv::saveAndHandleError(*library->moc());
}

bool QVSources::startSource(SourceEntity *source)
{
    QVAssertMainThread();
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc() || !source || source->folderPath().isEmpty())
        return false;
    const QVManagedObjectID id = source->objectID();
    const QString path = source->folderPath();
    // The alert is shown only when the source asks for the Trash; declining it starts the source
    // without moving files.
    const bool deletes = source->deleteAfterImport() && confirmDeleteAfterImport(path);
    // The alert ran the main loop: look the library and the source up again.
    library = ordaloLibrary();
    // A deleted source, an object of another type or a changed folder path ends the start with
    // false.
    source = library && library->moc() ? dynamic_cast<SourceEntity *>(library->moc()->existingObject(id)) : nullptr;
    if (!source || source->folderPath() != path)
        return false;
    QVLogInfo(QStringLiteral("File Tracker: Started by the user %1%2")
                  .arg(path, deletes ? QStringLiteral(", imported files go to the Trash") : QString()));
    noteSetUp(path, deletes);
    source->setActive(true);
    qv::saveAndHandleError(*library->moc());
    syncSource(source);
    updateFileObservers();
    return true;
}

void QVSources::adoptSources()
{
    // Paths and flags are copied first, because each confirmation alert runs the main loop while
    // no source pointer is held.
    QList<QPair<QString, bool>> adopted;
    for (SourceEntity *source : sources())
        if (source->isActive() && !source->folderPath().isEmpty())
            adopted.append({source->folderPath(), source->deleteAfterImport()});
    for (const auto &[path, deletes] : std::as_const(adopted)) {
        QVLogInfo(QStringLiteral("File Tracker: Taken as set up here %1").arg(path));
        // Each active source with a folder is recorded here, with the Trash only if the user
        // confirms it.
        noteSetUp(path, deletes && confirmDeleteAfterImport(path));
    }
}

bool QVSources::reportMissing(SourceEntity *source)
{
    const QString path = source->folderPath();
    // A folder already reported gets no second alert; true means the source stays.
    if (m_missing.contains(path))
        return true;
    m_missing.insert(path);
    // Its identity is forgotten, so the identity seen when it returns is taken as new.
    m_identity.remove(path);
    QVLogWarn(QStringLiteral("File Tracker: Tracked folder not found %1").arg(path));
    emit folderAvailabilityChanged(path, false);
    LibraryPresenter::Alert alert;
    alert.message = qv::localize(QStringLiteral("Tracked Folder Not Found"));
    alert.informativeText =
        qv::localize(QStringLiteral("We were not able to locate the following folder?\n\n%@"))
            .replace(QStringLiteral("%@"), path.isEmpty() ? qv::localize(QStringLiteral("<Empty>")) : path);
    const QString keep = qv::localize(QStringLiteral("Continue"));
    const QString remove = qv::localize(QStringLiteral("Remove Tracker"));
    alert.buttons = {keep, remove};
    const QVManagedObjectID id = source->objectID();
    // Any answer but "Remove Tracker", a dismissed alert included, keeps the source.
    if (LibraryPresenter::ask(alert) != remove)
        return true;
    // The alert ran the main loop: look the source up again.
    QVOrdaloLibrary *library = ordaloLibrary();
    QVManagedObject *still = library && library->moc() ? library->moc()->existingObject(id) : nullptr;
    if (!still)
        return false;
    // The source is deleted and saved and is no longer counted as missing; false tells the caller
    // the source is gone.
    library->moc()->deleteObject(still);
    library->saveDocument();
    m_missing.remove(path);
    updateFileObservers();
    return false;
}

bool QVSources::startAll()
{
    QVAssertMainThread();
    bool adopt = false;
    // The cache is refilled from the record; when the record answers adopt, active sources are
    // taken over by adoptSources.
    m_setUpHere.emplace();
    for (const TrackedFolderRecord::Folder &folder : TrackedFolderRecord::folders(recordLibrary(), &adopt))
        m_setUpHere->insert(folder.path, folder.deleteAfterImport);
    if (adopt)
        adoptSources();
    for (SourceEntity *source : sources()) {
        // Sources that do not run are only logged, as "not set up here" when active and otherwise
        // as "paused".
        if (isRunning(*source))
            syncSource(source);
        else
            QVLogInfo(QStringLiteral("File Tracker: Not started, %1: %2")
                          .arg(source->isActive() ? QStringLiteral("not set up here") : QStringLiteral("paused"),
                               source->folderPath()));
    }
    updateFileObservers();
    return true;
}

bool QVSources::stopAll()
{
    m_availabilityTimer.stop();
    // The observer is kept, so updateFileObservers can point it at folders again.
    if (m_observer)
        m_observer->stopObservingDirectories();
    return true;
}

void QVSources::removeObservers()
{
    stopAll();
}

void QVSources::updateFileObservers()
{
    QVAssertMainThread();
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc())
        return;
    // Made once; the callback holds a QPointer, so changes reported after this service is gone are
    // dropped.
    if (!m_observer) {
        QPointer<QVSources> weak(this);
        m_observer = std::make_unique<FSDirectoryObserver>([weak](const QStringList &paths) {
            if (weak)
                weak->filesChanged(paths);
        });
    }
    library->moc()->processPendingChanges();
    // Pending changes are processed and saved first, so the fetch behind watchedFolders sees
    // sources changed just before.
    qv::saveAndHandleError(*library->moc());
    const QStringList folders = watchedFolders();
    // Folders that are not there are watched once they return (checkAvailability).
    QStringList present;
    for (const QString &folder : folders)
        if (!m_missing.contains(folder))
            present.append(folder);
    // Identities and missing marks of folders no longer watched are dropped.
    for (auto it = m_identity.begin(); it != m_identity.end();)
        it = folders.contains(it.key()) ? std::next(it) : m_identity.erase(it);
    for (auto it = m_missing.begin(); it != m_missing.end();)
        it = folders.contains(*it) ? std::next(it) : m_missing.erase(it);
    m_observer->observeDirectories(folders);
    // With nothing to watch the timer stops.
    if (folders.isEmpty()) {
        m_availabilityTimer.stop();
        return;
    }
    m_availabilityTimer.start();
    // Checked at once, not only after the first interval.
    checkAvailability();
}

void QVSources::checkAvailability()
{
    // m_checking allows one check at a time; applyAvailability resets it.
    if (m_checking || !m_observer)
        return;
    const QStringList folders = m_observer->observedDirectories();
    if (folders.isEmpty())
        return;
    m_checking = true;
    // A folder on a network share that stopped answering may block its look-up: never on the main thread.
    QPointer<QVSources> weak(this);
    // The pool thread only computes identities; they are applied on the main queue, and only while
    // this service still exists.
    QThreadPool::globalInstance()->start([weak, folders] {
        QHash<QString, QString> identities;
        for (const QString &folder : folders)
            identities.insert(folder, folderIdentity(folder));
        QVMainQueue::async([weak, identities] {
            if (weak)
                weak->applyAvailability(identities);
        });
    });
}

void QVSources::applyAvailability(const QHash<QString, QString> &identities)
{
    // Reset before the early return, so checks go on even when nothing is applied.
    m_checking = false;
    if (!m_observer || !ordaloLibrary())
        return;
    const QStringList observed = m_observer->observedDirectories();
    for (auto it = identities.cbegin(); it != identities.cend(); ++it) {
        const QString &folder = it.key();
        // A folder no longer observed is skipped: its answer is stale.
        if (!observed.contains(folder))
            continue;
        if (it.value().isEmpty()) {
            if (m_missing.contains(folder))
                continue;
            // A folder that vanished is reported once, through the first source that holds it.
            for (SourceEntity *source : sources())
                if (source->folderPath() == folder) {
                    reportMissing(source);
                    break;
                }
            continue;
        }
        // remove answers true when the folder had been marked missing.
        const bool returned = m_missing.remove(folder);
        const QString known = m_identity.value(folder);
        m_identity.insert(folder, it.value());
        // A folder is watched again after it returned, or when its identity changed (e.g.
        // "2049:100" to "2049:200", a folder replaced at the same path); a first sighting, with no
        // identity known yet, is only recorded.
        if (returned || (!known.isEmpty() && known != it.value())) {
            // Watched from now: what the folder holds is not new to the library.
            QVLogInfo(QStringLiteral("File Tracker: Tracked folder is back %1").arg(folder));
            m_observer->watchAgain(folder);
        }
        // The signal fires only for a return, not for a replaced folder.
        if (returned)
            emit folderAvailabilityChanged(folder, true);
    }
}

void QVSources::filesChanged(const QStringList &paths)
{
    QStringList kept;
    // Hidden paths are dropped; when none remain nothing is scheduled.
    for (const QString &path : paths)
        if (!FSDirectoryObserver::isHiddenPath(path))
            kept.append(path);
    if (kept.isEmpty())
        return;
    QPointer<QVSources> weak(this);
    // Handled later on the main queue, and only while this service exists.
    QVMainQueue::async([weak, kept] {
        if (weak)
            weak->importClaimed(kept);
    });
}

void QVSources::importClaimed(const QStringList &paths)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library)
        return;
    // The notification carries every path and goes out even when no import service follows.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_willUpdateWatchedFoldersList, paths);
    auto *import = qobject_cast<QVImport *>(library->importService());
    if (!import)
        return;
    const QList<SourceEntity *> all = runningSources();
    QStringList folders;
    for (SourceEntity *source : all)
        folders.append(source->folderPath());
    const QHash<QString, QStringList> claimed = claimPaths(folders, paths);
    // Several running sources with the same folder import its files once, for the first of them.
    QSet<QString> done;
    for (SourceEntity *source : all) {
        const QString folder = source->folderPath();
        if (!claimed.contains(folder) || done.contains(folder))
            continue;
        done.insert(folder);
        auto session = std::make_shared<QVImportSession>();
        session->setSourceID(source->objectID());
        session->setDeleteAfterImport(deletesAfterImport(*source));
        const QStringList &files = claimed[folder];
        import->importFiles(QVariantList(files.cbegin(), files.cend()), session);
    }
}
