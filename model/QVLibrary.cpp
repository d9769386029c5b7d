#include "model/QVLibrary.h"
#include "model/QVLibrary_p.h"

#include "model/DocumentInfo.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVStorage.h"

#include "platform/store/StoreCheck.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/trash/QVTrash.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

QVLibrary::ForeignEntry QVLibrary::foreignEntry(const QString &packagePath)
{
    using Kind = PackageFolder::Kind;
    const QString store = kStoreFileName;
    const QString notes = QVStorage::kInFlightFolderName;
    // Every fixed name the program lists, writes, moves or removes inside a package, with what it must be if it is
    // there at all. (The names made at run time are made where nothing stands: PackageFolder::newFolder.)
    QList<std::pair<QString, Kind>> entries{
        {store, Kind::File},
        {store + QStringLiteral("-wal"), Kind::File},
        {store + QStringLiteral("-shm"), Kind::File},
        {store + QStringLiteral("-journal"), Kind::File},
        {kSettingsFileName, Kind::File},
        {kLockFileName, Kind::File},
        {kNewerFormatFileName, Kind::File},
        {kPendingImportsFileName, Kind::File},
        {kNotResumedImportsFileName, Kind::File},
        {kRunningImportsFileName, Kind::File},
        {kBackupFolderName, Kind::Folder},
        {QVStorage::kDocumentsFolderName, Kind::Folder},
        {DocumentInfo::kInfosFolder, Kind::Folder},
        {notes, Kind::Folder},
        {notes + QLatin1Char('/') + QVStorage::kInfosInFlightFolderName, Kind::Folder},
    };
    const PackageFolder package = PackageFolder::open(packagePath);
    // Each build writes its own backup file, and the repair reads the newest: every backup counts, and any link;
    // and the files sqlite opens beside each.
    const PackageFolder backups = package.folder(kBackupFolderName);
    static const QRegularExpression s_backup(QStringLiteral("^Database(-.*)?\\.sqlite(-journal|-wal|-shm)?$"));
    for (const PackageFolder::Entry &entry : backups.entries().value_or(QList<PackageFolder::Entry>()))
        if (entry.kind == Kind::Link || s_backup.match(entry.name).hasMatch())
            entries.append({kBackupFolderName + QLatin1Char('/') + entry.name, Kind::File});
    for (const auto &[name, wanted] : std::as_const(entries)) {
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        // Inside a folder that is not there or is refused itself.
        const PackageFolder parent = slash < 0 ? PackageFolder() : package.folder(name.left(slash));
        if (slash >= 0 && !parent.isOpen())
            continue;
        const Kind found = (slash < 0 ? package : parent).kindOf(name.mid(slash + 1));
        if (found != Kind::Missing && found != wanted)
            return {name, found};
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
                                                 .arg(packagePath(), QString::fromLocal8Bit(std::strerror(errno))));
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
                      .arg(packagePath(), QString::fromLocal8Bit(std::strerror(reason))));
        return false;
    }
    m_lockFd = fd;
    if (PackageFolder::hold(packagePath()))
        m_heldPath = packagePath();
    return true;
}

void QVLibrary::unlockPackage()
{
    if (m_lockFd < 0)
        return;
    if (const QString held = std::exchange(m_heldPath, QString()); !held.isEmpty())
        PackageFolder::letGo(held);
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
    const bool foundDamaged = libraryopen::takeFoundDamaged(storePath);
    // An open for a window of a store large enough for its work to be felt: the open itself writes nothing, so that
    // a change of the store's tables runs beside the main loop and a copy or check beside the open sees the store
    // as found.
    const bool forWindow = m_checksInBackground && QFileInfo(storePath).size() >= libraryopen::backgroundCheckFrom();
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
    } else if (const QVError &error = m_coredata->storeError();
               error.domain() == QVPersistentStoreCoordinator::kErrorDomain &&
               error.code() == QVPersistentStoreCoordinator::ForeignSchemaObject) {
        // A store from elsewhere that carries a trigger, a view or a table of its own: nothing of it is run; the
        // repair makes a store of the model's tables and of the rows they hold.
        const QString repair = qv::localize(QStringLiteral("Repair"));
        const QString answer = LibraryPresenter::ask(
            {LibraryPresenter::Style::Critical,
             qv::localize(QStringLiteral("The database holds something this program does not make")),
             error.localizedDescription() + QLatin1Char(' ') +
                 qv::localize(QStringLiteral("It was not opened, and nothing of it was run. A repair makes a new "
                                             "database of what the library's own tables hold, without it; the old "
                                             "one is kept in the library folder.")),
             {repair, qv::localize(QStringLiteral("Cancel"))}});
        releaseStore();
        if (answer != repair)
            return false;
        return repairAndReport(true, true);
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
        // A name whose bytes were no UTF-8 reaches here with replacement characters where they were (a file dialog
        // keeps no bytes): the message says so, rather than only that no such library exists.
        m_readError = QVError::make(
            QVError::Ordinary, (packagePath().contains(QChar::ReplacementCharacter)
                                    ? qv::localize(QStringLiteral(
                                          "The library %1 does not exist: its path holds characters (�) that stand "
                                          "for bytes that are no UTF-8, which were lost on the way. Open it with "
                                          "\"Ordalo --library\" and its path, or rename it."))
                                    : qv::localize(QStringLiteral("The library %1 does not exist.")))
                                   .arg(packagePath()));
        return false;
    }
    if (const ForeignEntry entry = foreignEntry(packagePath()); !entry.name.isEmpty()) {
        const QString text =
            entry.kind == PackageFolder::Kind::Link
                ? qv::localize(QStringLiteral("The library %1 cannot be opened: \"%2\" inside it is a symbolic link."))
            : entry.kind == PackageFolder::Kind::Folder
                ? qv::localize(QStringLiteral("The library %1 cannot be opened: \"%2\" inside it is a folder, not a "
                                              "file."))
            : entry.kind == PackageFolder::Kind::File
                ? qv::localize(QStringLiteral("The library %1 cannot be opened: \"%2\" inside it is a file, not a "
                                              "folder."))
                : qv::localize(QStringLiteral("The library %1 cannot be opened: \"%2\" inside it is neither a file "
                                              "nor a folder."));
        m_readError = QVError::make(QVError::Ordinary, text.arg(packagePath(), entry.name));
        QVLogError(m_readError.localizedDescription());
        return false;
    }
    if (const QString problem = StoreFile::openProblem(joinPath(kStoreFileName)); !problem.isEmpty()) {
        m_readError = QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The library %1 cannot be opened: %2")).arg(packagePath(), problem));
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
