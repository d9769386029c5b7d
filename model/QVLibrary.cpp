#include "model/QVLibrary.h"

#include "model/LibraryPresenter.h"
#include "model/QVManagedObjectContextKit.h"
#include "model/QVStorage.h"

#include "platform/store/StoreCheck.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/trash/QVTrash.h"

#include "kit/QVAssert.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/QVLog.h"
#include "kit/QVString.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {
QMutex s_scriptMutex;
QString s_repairScriptPath;

// Around 100 ms of the check with the file's pages on the disk.
std::atomic<qint64> s_backgroundCheckFrom{8 * 1024 * 1024};

// Stores whose check, run after their library opened, found damage: the next open of each offers the repair at once.
QMutex s_foundDamagedMutex;
QSet<QString> s_foundDamaged;

void noteFoundDamaged(const QString &store)
{
    QMutexLocker lock(&s_foundDamagedMutex);
    s_foundDamaged.insert(store);
}

bool takeFoundDamaged(const QString &store)
{
    QMutexLocker lock(&s_foundDamagedMutex);
    return s_foundDamaged.remove(store);
}

// The work beside an open still to answer; shared by its threads, which end the store's write hold with the last
// answer (or at once with damage).
class LibraryWriteHoldCount {
public:
    explicit LibraryWriteHoldCount(int pending) : m_pending(pending) {}
    // True when this answer ends the hold: damage, or the last one to answer.
    bool answer(bool writable)
    {
        std::lock_guard lock(m_mutex);
        if (m_refused)
            return false;
        m_refused = !writable;
        return !writable || --m_pending == 0;
    }

private:
    std::mutex m_mutex;
    int m_pending;
    bool m_refused = false;
};

// Serves the main loop (paints, input, the main queue's hops) until `done`; false when a quit came first, which ends
// every loop of the thread.
bool libraryServeUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

// The same after a quit, when no loop of the thread runs until the application's own has returned.
void libraryServeAfterQuit(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The script resource written out once to a private, executable file.
QString repairScript()
{
    QMutexLocker lock(&s_scriptMutex);
    if (!s_repairScriptPath.isEmpty())
        return s_repairScriptPath;
    QFile resource(QStringLiteral(":/library/repair-ordalo-database.sh"));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    QString path = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("sh"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(resource.readAll()) < 0)
        return {};
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s_repairScriptPath = path;
    return path;
}
} // namespace

QVLibrary::QVLibrary(QObject *parent) : QObject(parent) {}

QVLibrary::~QVLibrary()
{
    QVAssertMsg(!moc(), QStringLiteral("!!(!_moc)"));
    QVAssertMsg(!m_coredata, QStringLiteral("!!(!_coredata)"));
    releaseStore();
    unlockPackage();
}

bool QVLibrary::packageIsLockedElsewhere(const QString &packagePath)
{
    if (QFileInfo(packagePath).isSymLink())
        return false;
    const QByteArray path = QFile::encodeName(qv::joinPath(packagePath, kLockFileName));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // closing drops the probe's own lock
    return held;
}

QString QVLibrary::lockedLibraryAt(const QString &path)
{
    if (packageIsLockedElsewhere(path))
        return path;
    // A folder that holds libraries goes to the Trash whole, so none inside may be open either.
    QDirIterator it(path, {kLockFileName}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString package = QFileInfo(it.next()).absolutePath();
        if (packageIsLockedElsewhere(package))
            return package;
    }
    return {};
}

bool QVLibrary::createDocumentAtURL(const QUrl &url, QVError *error)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty()) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The library needs a local folder.")));
        return false;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // What stands there goes to the Trash, never away: not while another program has it open, and the new
        // library is not made when the old one could not be moved.
        QString refusal;
        if (const QString open = lockedLibraryAt(path); !open.isEmpty())
            refusal = qv::localize(QStringLiteral("The library %1 is open in another program and cannot be replaced."))
                          .arg(open);
        QVError trashError;
        if (refusal.isEmpty() && QVTrash::trashItem(path, &trashError).isEmpty())
            refusal = qv::localize(QStringLiteral("%1 could not be moved to the Trash: %2"))
                          .arg(path, trashError.localizedDescription());
        if (!refusal.isEmpty()) {
            QVLogError(refusal);
            if (error)
                *error = QVError::make(QVError::Ordinary, refusal);
            return false;
        }
    }
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        const QString message = qv::localize(QStringLiteral("The folder %1 could not be created.")).arg(path);
        QVLogError(message);
        if (error)
            *error = QVError::make(QVError::Ordinary, message);
        return false;
    }
    return true;
}

QString QVLibrary::joinPath(const QString &subPath) const
{
    QVAssertMsg(m_fileURL.isValid(), QStringLiteral("!!(self.fileURL)"));
    const QString base = packagePath();
    QVAssertMsg(!base.isEmpty(), QStringLiteral("!!(self.fileURL.path)"));
    QVAssertMsg(!subPath.isEmpty(), QStringLiteral("!!([subPath isTrue])"));
    QString result = base.isEmpty() || subPath.isEmpty() ? QString() : qv::joinPath(base, subPath);
    QVAssertMsg(!result.isEmpty(), QStringLiteral("!!([result isTrue])"));
    return result;
}

QString QVLibrary::symlinkedEntry(const QString &packagePath)
{
    const QString store = kStoreFileName;
    QStringList entries{store,
                        store + QStringLiteral("-wal"),
                        store + QStringLiteral("-shm"),
                        store + QStringLiteral("-journal"),
                        kSettingsFileName,
                        kBackupFolderName,
                        kBackupFolderName + QLatin1Char('/') + store,
                        kLockFileName,
                        kNewerFormatFileName,
                        QStringLiteral("Documents"),
                        QStringLiteral("Infos"),
                        QVStorage::kInFlightFolderName};
    // Each build writes its own backup file, so every file in the backup folder counts.
    const QDir backups(qv::joinPath(packagePath, kBackupFolderName));
    for (const QString &name : backups.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        entries << kBackupFolderName + QLatin1Char('/') + name;
    for (const QString &entry : entries) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(qv::joinPath(packagePath, entry));
        if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return entry;
    }
    return {};
}

bool QVLibrary::askAboutNewerFormat()
{
    if (!QFileInfo(joinPath(kNewerFormatFileName)).isFile())
        return true;
    const QString openAnyway = qv::localize(QStringLiteral("Open anyway"));
    const QString answer =
        LibraryPresenter::ask({LibraryPresenter::Style::Warning,
                               qv::localize(QStringLiteral("Ordalo 2.0 Library")),
                               qv::localize(QStringLiteral("This file require Ordalo 2.0 to open. Please upgrade.")),
                               {qv::localize(QStringLiteral("Close")), openAnyway}});
    return answer == openAnyway;
}

bool QVLibrary::lockPackage()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(joinPath(kLockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_readError =
            QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The library %1 cannot be opened: %2"))
                                                 .arg(packagePath(), QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        m_readError = QVError::make(
            QVError::Ordinary,
            reason == EWOULDBLOCK
                ? qv::localize(QStringLiteral("The library %1 is already open in another program.")).arg(packagePath())
                : qv::localize(QStringLiteral("The library %1 cannot be locked: %2"))
                      .arg(packagePath(), QString::fromLocal8Bit(strerror(reason))));
        return false;
    }
    m_lockFd = fd;
    return true;
}

void QVLibrary::unlockPackage()
{
    if (m_lockFd < 0)
        return;
    // The file stays: removing it would let a waiting process lock a name that is no longer the lock.
    ::flock(m_lockFd, LOCK_UN);
    ::close(m_lockFd);
    m_lockFd = -1;
}

bool QVLibrary::openStore()
{
    switch (offerRestoreOfMissingStore()) {
    case MissingStore::Refused:
        return false;
    case MissingStore::Opened:
        return true;
    case MissingStore::Proceed:
        break;
    }
    QVLogInfo(QStringLiteral("Document open database"));
    const QString storePath = joinPath(kStoreFileName);
    const bool foundDamaged = takeFoundDamaged(storePath);
    // An open for a window of a store large enough for its work to be felt: the open itself writes nothing, so that
    // a change of the store's tables runs beside the main loop and a copy or check beside the open sees the store
    // as found.
    const bool forWindow = m_checksInBackground && QFileInfo(storePath).size() >= s_backgroundCheckFrom.load();
    // The build's backup, if one is due: beside an open for a window (its writes held until the copy is in place),
    // else before the store opens.
    QString backupBeside = std::exchange(m_backupTarget, {});
    if (!backupBeside.isEmpty() && !(forWindow && !foundDamaged))
        takeStoreBackupNow(std::exchange(backupBeside, {}));
    // Asked before the open, which writes a log beside the store: a log found then was left by someone else.
    const bool unchanged = StoreFile::unchangedSinceClosed(storePath);
    const bool checkBeside = forWindow && !unchanged && !foundDamaged;
    if (forWindow) {
        if (!openStoreForWindow(backupBeside, foundDamaged))
            return false;
        // Nothing beside the open waits to let the writes through.
        if (m_moc && !checkBeside && backupBeside.isEmpty())
            m_moc.load()->persistentStoreCoordinator()->endWriteHold(true);
    } else {
        m_coredata = std::make_unique<QVCoreData>(QVariant(storePath));
        m_moc = m_coredata->moc();
    }
    QVLogInfo(QStringLiteral("Document did open database"));
    if (m_moc) {
        if (checkBeside || (!foundDamaged && storeLooksSound(unchanged))) {
            if (checkBeside || !backupBeside.isEmpty())
                startWorkBesideOpen(checkBeside, backupBeside);
            return true;
        }
        // Opened, but pages inside are damaged: offered for repair like a store that does not open.
        QVLogError(QStringLiteral("Store damaged: quick_check failed for %1").arg(storePath));
    } else if (!m_coredata->offersRepair() &&
               // A store known damaged that this build would change is offered the repair, unchanged.
               !(foundDamaged &&
                 m_coredata->storeError().code() == QVPersistentStoreCoordinator::StoreOpenWouldWrite)) {
        // Another model version or an unwritable folder: a repair would only damage it, so it is not offered.
        LibraryPresenter::ask(LibraryPresenter::alertWithError(m_coredata->storeError()));
        releaseStore();
        return false;
    }
    const QString repair = qv::localize(QStringLiteral("Repair"));
    const QString answer = LibraryPresenter::ask(
        {LibraryPresenter::Style::Critical,
         qv::localize(QStringLiteral("No valid database found!")),
         qv::localize(QStringLiteral("Would you like to try to repair the database automatically? Please wait for "
                                     "repair to finish completely in the background, it may take some minutes.")),
         {repair, qv::localize(QStringLiteral("Cancel"))}});
    releaseStore(); // the script replaces the files under the stack
    if (answer != repair)
        return false;
    return repairAndReport();
}

bool QVLibrary::repairAndReport(bool announceRestore)
{
    if (!repairDatabase() && m_repairOutcome != RepairOutcome::Partial) {
        // A repair that recovered nothing is no success: the library does not open as an empty one.
        const QString message =
            m_repairOutcome == RepairOutcome::NothingRecovered
                ? qv::localize(QStringLiteral("Nothing could be recovered from the damaged database, and no usable "
                                              "backup was found. The damaged files were kept in the library folder. "
                                              "Please contact support."))
                : qv::localize(
                      QStringLiteral("An error occured while repairing the database. Please contact support."));
        LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(QVError::Ordinary, message)));
        return false;
    }
    if (m_repairOutcome == RepairOutcome::Partial) {
        if (!choosePartialRepair())
            return false;
    } else if (m_repairOutcome == RepairOutcome::RestoredBackup && announceRestore) {
        const QDateTime when = QFileInfo(m_restoredBackup).lastModified();
        LibraryPresenter::ask(
            {LibraryPresenter::Style::Warning,
             qv::localize(QStringLiteral("The database was restored from a backup")),
             qv::localize(QStringLiteral("Nothing could be read from the damaged database. The backup of %1 was "
                                         "restored; changes made since then are missing. The damaged files were kept "
                                         "in the library folder."))
                 .arg(QLocale().toString(when, QLocale::ShortFormat)),
             {qv::localize(QStringLiteral("OK"))}});
    }
    const QString storePath = joinPath(kStoreFileName);
    if (m_checksInBackground && QFileInfo(storePath).size() >= s_backgroundCheckFrom.load()) {
        // A backup restored from an earlier build is changed as it opens, beside the main loop.
        QString noBackup;
        if (!openStoreForWindow(noBackup, false))
            return false;
        if (m_moc)
            m_moc.load()->persistentStoreCoordinator()->endWriteHold(true);
    } else {
        m_coredata = std::make_unique<QVCoreData>(QVariant(storePath));
        m_moc = m_coredata->moc();
    }
    if (!m_moc || !storeLooksSound()) {
        LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The repair did not solve the problem. Please contact support.")))));
        releaseStore();
        return false;
    }
    return true;
}

bool QVLibrary::choosePartialRepair()
{
    const PartialRepair &found = m_partial;
    const QString useSalvage = qv::localize(QStringLiteral("Use Recovered Data"));
    const QString useBackup = qv::localize(QStringLiteral("Use Backup"));
    // Never fewer than were lost: a figure from the file's statistics or its highest key can be far below it.
    // Each sentence takes the plural form of the count it speaks of (the lost ones where it names two).
    QString text =
        found.lost <= 0
            ? qv::localizeCount(QStringLiteral("%n document could be read from the damaged database, which could not "
                                               "be read whole; what it held besides is not known."),
                                QStringLiteral("%n documents could be read from the damaged database, which could "
                                               "not be read whole; what it held besides is not known."),
                                found.salvaged)
            : (found.exact ? qv::localizeCount(QStringLiteral("Only %1 of the %2 documents could be read from the "
                                                              "damaged database; %n is lost from it."),
                                               QStringLiteral("Only %1 of the %2 documents could be read from the "
                                                              "damaged database; %n are lost from it."),
                                               found.lost)
                           : qv::localizeCount(QStringLiteral("Only %1 of at least %2 documents could be read from "
                                                              "the damaged database; at least %n is lost from it."),
                                               QStringLiteral("Only %1 of at least %2 documents could be read from "
                                                              "the damaged database; at least %n are lost from it."),
                                               found.lost))
                  .arg(found.salvaged)
                  .arg(found.salvaged + found.lost);
    QStringList buttons{useSalvage};
    if (!found.backup.isEmpty()) {
        text += QLatin1Char(' ') +
                qv::localizeCount(QStringLiteral("The backup of %1 holds %n document; changes made since then are "
                                                 "missing from it."),
                                  QStringLiteral("The backup of %1 holds %n documents; changes made since then are "
                                                 "missing from it."),
                                  found.backupCount)
                    .arg(QLocale().toString(QFileInfo(found.backup).lastModified(), QLocale::ShortFormat));
        // The one that holds more comes first.
        if (found.backupCount > found.salvaged)
            buttons.prepend(useBackup);
        else
            buttons.append(useBackup);
    }
    // The stored files are the only copy left of what the database lost: neither choice removes any.
    text += QLatin1Char(' ') +
            (found.backup.isEmpty()
                 ? qv::localizeCount(QStringLiteral("The one stored file the recovered data does not name is "
                                                    "brought back as a document and analysed again; it is not "
                                                    "deleted."),
                                     QStringLiteral("The %n stored files the recovered data does not name are "
                                                    "brought back as documents and analysed again; none is deleted."),
                                     found.unnamedFiles)
                 : qv::localize(QStringLiteral("Whichever you choose, the stored files it does not name (%1 beside the "
                                               "recovered data, %2 beside the backup) are brought back as documents "
                                               "and analysed again; none is deleted."))
                       .arg(found.unnamedFiles)
                       .arg(found.backupUnnamedFiles));
    text += QLatin1Char(' ') +
            qv::localize(QStringLiteral("The damaged files were kept in the library folder; Cancel leaves the "
                                        "library closed and offers the choice again at the next open."));
    buttons.append(qv::localize(QStringLiteral("Cancel")));
    QVLogError(QStringLiteral("Partial repair: %1 documents read, %2%3 lost, %4 stored files unnamed; backup %5 with "
                              "%6, %7 stored files unnamed")
                   .arg(found.salvaged)
                   .arg(found.exact ? QString() : QStringLiteral("at least "))
                   .arg(found.lost)
                   .arg(found.unnamedFiles)
                   .arg(found.backup.isEmpty() ? QStringLiteral("none") : found.backup)
                   .arg(found.backupCount)
                   .arg(found.backupUnnamedFiles));
    const QString answer = LibraryPresenter::ask({LibraryPresenter::Style::Critical,
                                                  qv::localize(QStringLiteral("Only part of the database could be "
                                                                              "recovered")),
                                                  text, buttons});
    QString chosen;
    if (answer == useSalvage)
        chosen = found.salvage;
    else if (answer == useBackup && !found.backup.isEmpty())
        chosen = found.backup;
    if (chosen.isEmpty())
        return false;
    if (!installRepairCandidate(chosen)) {
        LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The chosen database could not be put in place. Please contact support.")))));
        return false;
    }
    m_repairOutcome = chosen == found.backup ? RepairOutcome::RestoredBackup : RepairOutcome::Recovered;
    m_restoredBackup = chosen == found.backup ? chosen : QString();
    return true;
}

bool QVLibrary::installRepairCandidate(const QString &candidate)
{
    const QString store = joinPath(kStoreFileName);
    if (storeFileIsPresent())
        return false;
    for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(store + side);
    QFile::remove(store); // empty, or it would be present
    // Copied, so the "Damaged …" folder keeps what it offered; renamed in, so a kill leaves no half store.
    const QString temporary = store + QStringLiteral(".repair");
    QFile::remove(temporary);
    if (!QFile::copy(candidate, temporary) || !QFile::rename(temporary, store)) {
        QFile::remove(temporary);
        QVLogError(QStringLiteral("Repair candidate %1 could not be put in place").arg(candidate));
        return false;
    }
    QVLogInfo(QStringLiteral("Repair candidate %1 put in place").arg(candidate));
    return true;
}

bool QVLibrary::storeFileIsPresent() const
{
    const QFileInfo store(joinPath(kStoreFileName));
    if (store.exists() && store.size() > 0)
        return true;
    // A store killed while it was first made is empty beside a log that holds its pages: sqlite reads them back.
    const QFileInfo log(joinPath(kStoreFileName + QStringLiteral("-wal")));
    return store.exists() && log.exists() && log.size() > 0;
}

QVLibrary::MissingStore QVLibrary::offerRestoreOfMissingStore()
{
    if (storeFileIsPresent())
        return MissingStore::Proceed;
    const QString store = joinPath(kStoreFileName);
    const QDir backups(joinPath(kBackupFolderName));
    const QFileInfoList candidates =
        backups.entryInfoList({QStringLiteral("Database-*.sqlite"), kStoreFileName}, QDir::Files, QDir::Time);
    // A repair that was interrupted or declined left its folder: the library is damaged, not new.
    const bool repairedBefore =
        !QDir(packagePath()).entryList({QStringLiteral("Damaged *")}, QDir::Dirs | QDir::NoSymLinks).isEmpty();
    if (candidates.isEmpty() && !repairedBefore)
        return MissingStore::Proceed; // a new library: its store is made now
    QVLogError(QStringLiteral("Store missing or empty beside %1: %2")
                   .arg(repairedBefore ? QStringLiteral("an earlier repair") : QStringLiteral("a backup"), store));
    const QString restore = qv::localize(QStringLiteral("Restore"));
    const QString text =
        repairedBefore
            ? qv::localize(QStringLiteral("The library holds no database, but what an earlier repair found was kept. "
                                          "Would you like to restore the library from it?"))
            : qv::localize(QStringLiteral("The library holds no database, but a backup of %1 was found. Would you like "
                                          "to restore it? Changes made since then are missing."))
                  .arg(QLocale().toString(candidates.first().lastModified(), QLocale::ShortFormat));
    const QString answer = LibraryPresenter::ask({LibraryPresenter::Style::Critical,
                                                  qv::localize(QStringLiteral("The database of this library is "
                                                                              "missing")),
                                                  text,
                                                  {restore, qv::localize(QStringLiteral("Cancel"))}});
    if (answer != restore)
        return MissingStore::Refused;
    if (!repairAndReport(false))
        return MissingStore::Refused;
    return MissingStore::Opened;
}

bool QVLibrary::storeLooksSound(bool unchangedSinceClose)
{
    // A store left by a clean close and not changed since needs no check of every page (seconds at 100,000
    // documents): only a crash or a change from outside can have damaged it.
    const QString path = joinPath(kStoreFileName);
    m_storeSound = unchangedSinceClose || StoreFile::looksSound(path);
    return m_storeSound;
}

void QVLibrary::setStoreCheckInBackgroundFrom(qint64 bytes)
{
    s_backgroundCheckFrom = bytes;
}

void QVLibrary::startWorkBesideOpen(bool check, const QString &backupTarget)
{
    QVPersistentStoreCoordinator *store = m_moc.load()->persistentStoreCoordinator();
    const QString path = joinPath(kStoreFileName);
    const int generation = ++m_storeCheckGeneration;
    auto hold = std::make_shared<LibraryWriteHoldCount>(int(check) + int(!backupTarget.isEmpty()));
    // The callbacks run on the work's threads, which are joined before the store closes and the library goes. The
    // hold ends there rather than on the main thread: writes waiting for it go on at once, also while the main
    // thread waits for one of them.
    if (check) {
        QVLogInfo(QStringLiteral("Store check runs beside the open: %1").arg(path));
        m_storeCheck = std::make_unique<StoreCheck>(path, [this, store, hold, generation](StoreCheck::Answer answer) {
            if (answer == StoreCheck::Answer::Stopped)
                return;
            const bool sound = answer == StoreCheck::Answer::Sound;
            if (hold->answer(sound))
                store->endWriteHold(sound);
            QMetaObject::invokeMethod(
                this, [this, generation, sound] { storeCheckAnswered(generation, sound); }, Qt::QueuedConnection);
        });
    }
    if (!backupTarget.isEmpty()) {
        QVLogInfo(QStringLiteral("Backup runs beside the open: %1").arg(backupTarget));
        m_storeBackup = std::make_unique<StoreSnapshot>(
            path, backupTarget, [this, store, hold, generation](StoreSnapshot::Answer answer, const QString &why) {
                if (answer == StoreSnapshot::Answer::Stopped)
                    return;
                // A failed backup does not keep the library from being written (it is tried again at the next open).
                if (hold->answer(true))
                    store->endWriteHold(true);
                const bool taken = answer == StoreSnapshot::Answer::Taken;
                QMetaObject::invokeMethod(
                    this, [this, generation, taken, why] { storeBackupDone(generation, taken, why); },
                    Qt::QueuedConnection);
            });
    }
}

bool QVLibrary::openStoreForWindow(QString &backupTarget, bool damaged)
{
    const QString path = joinPath(kStoreFileName);
    const auto openHeld = [&] {
        m_coredata = std::make_unique<QVCoreData>(QVariant(path));
        m_coredata->holdWritesAtOpen(true);
        m_moc = m_coredata->moc();
    };
    openHeld();
    if (m_moc || damaged || m_coredata->storeError().code() != QVPersistentStoreCoordinator::StoreOpenWouldWrite)
        return true;
    // This build changes the store as it opens it: the copy of the store as it was comes first (when due), then the
    // change, both on threads of their own while the main loop serves the note saying so (seconds for a large
    // library).
    QVLogInfo(QStringLiteral("Update before the open: %1").arg(m_coredata->storeError().localizedDescription()));
    m_coredata.reset();
    std::unique_ptr<QVCoreData> failed;
    switch (backUpAndUpdateStore(std::exchange(backupTarget, {}), &failed)) {
    case StoreUpdate::Quit:
        m_readError = QVError::make(1, qv::localize(QStringLiteral("The open of the library was stopped.")));
        return false;
    case StoreUpdate::Stopped:
        // Told where the open came from (the first-launch window shows it); nothing else is to be done about it.
        m_stoppedByUser = true;
        m_readError = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The open of the library was "
                                                                                   "stopped.")));
        return false;
    case StoreUpdate::Done:
        break;
    }
    if (failed) {
        // Told by the caller as any store that does not open, without trying the change again on this thread.
        m_coredata = std::move(failed);
        m_moc = m_coredata->moc();
    } else {
        openHeld();
    }
    return true;
}

QVLibrary::StoreUpdate QVLibrary::backUpAndUpdateStore(const QString &target, std::unique_ptr<QVCoreData> *failed)
{
    const QString path = joinPath(kStoreFileName);
    bool stopAsked = false;
    bool quit = false;
    // Serves the main loop until `done` or a quit; `toTheEnd`, until `done` also after a quit.
    const auto serve = [&quit](const std::function<bool()> &done, bool toTheEnd) {
        if (!quit && !libraryServeUntil(done))
            quit = true;
        if (quit && toTheEnd)
            libraryServeAfterQuit(done);
    };
    const std::unique_ptr<LibraryProgressNote> note = LibraryWindowHooks::makeProgressNote(this);
    if (note)
        note->setStopAction([&stopAsked] { stopAsked = true; });
    const auto say = [&note](const QString &text) {
        if (note)
            note->setText(text);
    };
    if (!target.isEmpty()) {
        say(qv::localize(QStringLiteral("Backing up the library…")));
        QVLogInfo(QStringLiteral("Backup before the update runs beside the main loop: %1").arg(target));
        StoreSnapshot backup(path, target, nullptr);
        const auto answered = [&] { return backup.hasAnswered(); };
        serve([&] { return answered() || stopAsked; }, false);
        if (quit || !answered()) {
            // A copy not finished by now is not wanted, and leaves nothing; its last steps (a sync of the whole copy)
            // can take seconds to notice the stop, which the note tells meanwhile.
            backup.interrupt();
            say(qv::localize(QStringLiteral("Stopping the backup of the library…")));
            serve(answered, true);
        }
        const StoreSnapshot::Answer answer = backup.wait();
        if (answer != StoreSnapshot::Answer::Stopped)
            storeBackupAnswered(answer == StoreSnapshot::Answer::Taken, backup.why());
        if (quit || stopAsked || answer == StoreSnapshot::Answer::Stopped) {
            QVLogInfo(QStringLiteral("The open of the library was stopped by the %1 before its update; the store was "
                                     "left as it was")
                          .arg(quit ? QStringLiteral("quit") : QStringLiteral("user")));
            return quit || !stopAsked ? StoreUpdate::Quit : StoreUpdate::Stopped;
        }
    }
    say(qv::localize(QStringLiteral("Updating the library…")));
    QVLogInfo(QStringLiteral("Store update runs beside the main loop: %1").arg(path));
    // The open makes the change in one transaction and closes again; the library's own open follows on this thread.
    std::atomic<bool> done = false;
    std::unique_ptr<QVCoreData> updating;
    std::thread update([&] {
        auto coredata = std::make_unique<QVCoreData>(QVariant(path));
        if (coredata->persistentStoreCoordinator())
            coredata->close();
        else
            updating = std::move(coredata);
        done = true;
    });
    const auto updated = [&] { return done.load(); };
    serve([&] { return updated() || stopAsked; }, false);
    if (!updated()) {
        // Its transaction is not cut off: either all of it or nothing is in the store when the open ends.
        say(qv::localize(QStringLiteral("Finishing the update of the library…")));
        serve(updated, true);
    }
    update.join();
    if (updating)
        QVLogError(QStringLiteral("Store update failed: %1").arg(updating->storeError().toString()));
    if (quit || stopAsked) {
        QVLogInfo(QStringLiteral("The open of the library was stopped by the %1")
                      .arg(quit ? QStringLiteral("quit") : QStringLiteral("user")));
        return quit ? StoreUpdate::Quit : StoreUpdate::Stopped;
    }
    *failed = std::move(updating);
    return StoreUpdate::Done;
}

void QVLibrary::takeStoreBackupNow(const QString &target)
{
    QString why;
    const bool taken = StoreFile::snapshot(joinPath(kStoreFileName), target, &why);
    storeBackupAnswered(taken, why);
}

void QVLibrary::storeCheckAnswered(int generation, bool sound)
{
    if (generation != m_storeCheckGeneration || !m_storeCheck)
        return;
    m_storeCheck.reset();
    m_storeSound = sound;
    const QString path = joinPath(kStoreFileName);
    if (sound) {
        QVLogInfo(QStringLiteral("Store checked, sound: %1").arg(path));
        finishWorkBesideOpen();
        return;
    }
    QVLogError(QStringLiteral("Store damaged: quick_check failed for %1").arg(path));
    noteFoundDamaged(path);
    // A copy of damaged pages is no way back: the repair offered next looks at the backups there are.
    if (m_storeBackup) {
        m_storeBackup->stop();
        if (m_storeBackup->wait() == StoreSnapshot::Answer::Taken)
            storeBackupAnswered(true, {});
        m_storeBackup.reset();
    }
    emit storeChecked(false);
    emit storeFoundDamaged();
}

void QVLibrary::storeBackupDone(int generation, bool taken, const QString &why)
{
    if (generation != m_storeCheckGeneration || !m_storeBackup)
        return;
    m_storeBackup.reset();
    storeBackupAnswered(taken, why);
    // Damage found meanwhile was told already; nothing is saved then.
    if (m_storeSound)
        finishWorkBesideOpen();
}

void QVLibrary::finishWorkBesideOpen()
{
    if (isCheckingStore())
        return;
    // What the main context kept back meanwhile.
    if (auto *context = moc())
        qv::saveAndHandleError(*context);
    emit storeChecked(true);
}

void QVLibrary::endStoreCheck()
{
    if (!isCheckingStore())
        return;
    ++m_storeCheckGeneration; // an answer on its way is not taken
    QVManagedObjectContext *context = moc();
    if (context)
        context->processPendingChanges();
    if (context && context->hasChanges()) {
        // Held back by the check or the backup: saved once they answer, never written over pages the check has not
        // seen nor before the backup is in place.
        QVLogInfo(QStringLiteral("The library closes while its store is checked: waiting for the check to save%1")
                      .arg(m_storeBackup ? QStringLiteral(" and for the backup") : QString()));
        // Seconds for a large library: the main loop goes on meanwhile, with a note saying what the close waits for.
        const auto answered = [this] {
            return (!m_storeCheck || m_storeCheck->hasAnswered()) && (!m_storeBackup || m_storeBackup->hasAnswered());
        };
        if (!answered()) {
            const std::unique_ptr<LibraryProgressNote> note = LibraryWindowHooks::makeProgressNote(this);
            if (note)
                note->setText(m_storeBackup ? qv::localize(QStringLiteral("Finishing the backup of the library…"))
                                            : qv::localize(QStringLiteral("Finishing the check of the library…")));
            if (!libraryServeUntil(answered))
                libraryServeAfterQuit(answered);
        }
    } else {
        if (m_storeCheck)
            m_storeCheck->stop();
        if (m_storeBackup)
            m_storeBackup->stop();
    }
    bool stopped = false;
    if (m_storeCheck) {
        const StoreCheck::Answer answer = m_storeCheck->wait();
        m_storeCheck.reset();
        m_storeSound = answer == StoreCheck::Answer::Sound;
        stopped = answer == StoreCheck::Answer::Stopped;
    }
    if (m_storeBackup) {
        const StoreSnapshot::Answer answer = m_storeBackup->wait();
        const QString why = m_storeBackup->why();
        m_storeBackup.reset();
        if (answer == StoreSnapshot::Answer::Stopped) {
            // Nothing of it is left: the next open takes it again.
            QVLogInfo(QStringLiteral("Backup stopped by the close"));
            stopped = true;
        } else {
            storeBackupAnswered(answer == StoreSnapshot::Answer::Taken, why);
        }
    }
    // Stopped before it answered: writes waiting for it fail now, or the main context's end would wait for a
    // work context's write that waits for the check.
    if (stopped && context)
        context->persistentStoreCoordinator()->endWriteHold(false);
    if (!m_storeSound && context && context->hasChanges())
        QVLogError(QStringLiteral("Changes made while the store was checked are not saved: it is damaged"));
}

bool QVLibrary::readFromURL(const QUrl &url)
{
    QVAssertMainThread();
    if (!m_fileURL.isValid())
        m_fileURL = url;
    QVAssertMsg(url == m_fileURL, QStringLiteral("!!([url isEqual:self.fileURL])"));
    m_readError = {};
    m_stoppedByUser = false;
    m_repairOutcome = RepairOutcome::None;
    if (!QFileInfo(packagePath()).isDir()) {
        m_readError = QVError::make(QVError::Ordinary,
                                    qv::localize(QStringLiteral("The library %1 does not exist.")).arg(packagePath()));
        return false;
    }
    if (const QString entry = symlinkedEntry(packagePath()); !entry.isEmpty()) {
        m_readError = QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The library %1 cannot be opened: \"%2\" inside it is a symbolic link."))
                .arg(packagePath(), entry));
        QVLogError(m_readError.localizedDescription());
        return false;
    }
    // Asked before anything of the package is written, so that "Close" leaves it as it was.
    if (!askAboutNewerFormat())
        return false;
    if (!lockPackage()) {
        QVLogError(m_readError.localizedDescription());
        return false;
    }
    QVLogInfo(QStringLiteral("Document start reading"));
    qvDocumentWillLoad();
    if (!openStore()) {
        unlockPackage();
        return false;
    }
    qvDocumentLoad();
    QVLogInfo(QStringLiteral("Document finished reading"));
    return true;
}

bool QVLibrary::repairDatabase()
{
    m_repairOutcome = RepairOutcome::Failed;
    m_restoredBackup.clear();
    const QString script = repairScript();
    const QString package = packagePath();
    if (script.isEmpty() || package.isEmpty())
        return false;
    QProcess task;
    task.setProgram(script);
    task.setArguments({package});
    task.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    task.start();
    if (!task.waitForFinished(-1)) {
        QVLogError(QStringLiteral("Repair script failed: %1").arg(task.errorString()));
        return false;
    }
    QVLogInfo(QStringLiteral("Repair script exited with %1").arg(task.exitCode()));
    // The store the repair leaves may lack records of files noted in flight that were saved: none of them may be
    // taken for debris of a kill any more. (The script leaves the noted info files out of its count of what was
    // lost: they may be debris.)
    QVStorage::forgetKeysInFlight(package);
    if (task.exitStatus() != QProcess::NormalExit)
        return false;
    // 0: read from the damaged file; 10: a backup (named on standard output) restored; 20: nothing recovered.
    switch (task.exitCode()) {
    case 0:
        m_repairOutcome = RepairOutcome::Recovered;
        return true;
    case 10:
        m_repairOutcome = RepairOutcome::RestoredBackup;
        m_restoredBackup = QString::fromLocal8Bit(task.readAllStandardOutput()).trimmed();
        return true;
    case 20:
        m_repairOutcome = RepairOutcome::NothingRecovered;
        return false;
    case 30: {
        m_partial = {};
        const QStringList lines = QString::fromLocal8Bit(task.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            const QString key = line.left(equals);
            const QString value = line.mid(equals + 1);
            if (key == QLatin1String("salvage"))
                m_partial.salvage = value;
            else if (key == QLatin1String("salvaged"))
                m_partial.salvaged = value.toLongLong();
            else if (key == QLatin1String("lost"))
                m_partial.lost = value.toLongLong();
            else if (key == QLatin1String("exact"))
                m_partial.exact = value == QLatin1String("1");
            else if (key == QLatin1String("unnamedFiles"))
                m_partial.unnamedFiles = value.toLongLong();
            else if (key == QLatin1String("backup"))
                m_partial.backup = value;
            else if (key == QLatin1String("backupCount"))
                m_partial.backupCount = value.toLongLong();
            else if (key == QLatin1String("backupUnnamedFiles"))
                m_partial.backupUnnamedFiles = value.toLongLong();
        }
        if (m_partial.salvage.isEmpty())
            return false;
        m_repairOutcome = RepairOutcome::Partial;
        return false;
    }
    default:
        return false;
    }
}

void QVLibrary::setRepairScriptPath(const QString &path)
{
    QMutexLocker lock(&s_scriptMutex);
    s_repairScriptPath = path;
}

void QVLibrary::makeWindowControllers()
{
    if (auto factory = LibraryWindowHooks::windowFactory()) {
        if (auto controller = factory(this, windowLayoutName())) {
            controller->setRepresentedObject(this);
            m_windowControllers.push_back(std::move(controller));
        }
    }
    qvDocumentDisplay();
    for (auto &controller : m_windowControllers)
        controller->showWindow();
}

void QVLibrary::saveDocument()
{
    QVAssertMainThread();
    if (!m_windowControllers.empty())
        m_windowControllers.front()->forceEndEditing();
    if (auto *context = moc()) {
        context->processPendingChanges();
        qv::saveAndHandleError(*context);
    }
    m_edited = false;
}

bool QVLibrary::canCloseDocument()
{
    saveDocument();
    for (auto &controller : m_windowControllers) {
        if (!controller->canClose())
            return false;
    }
    return true;
}

void QVLibrary::close()
{
    for (auto &controller : m_windowControllers)
        controller->close();
    m_windowControllers.clear();
    releaseStore();
    unlockPackage();
}

void QVLibrary::releaseStore()
{
    endStoreCheck();
    if (auto *context = m_moc.exchange(nullptr))
        qv::saveAndHandleError(*context);
    const bool sound = std::exchange(m_storeSound, false) && m_coredata;
    if (m_coredata)
        m_coredata->close(); // saves again (nothing left) and checkpoints the log into the store file
    m_coredata.reset();
    if (sound)
        StoreFile::noteClosed(joinPath(kStoreFileName));
}
