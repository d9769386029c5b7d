#include "model/QVLibrary.h"

#include "model/QVLibraryPresenter.h"
#include "model/QVManagedObjectContextKit.h"

#include "platform/store/StoreFile.h"
#include "platform/trash/QVTrash.h"

#include "kit/QVAssert.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/QVLog.h"
#include "kit/QVString.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex s_scriptMutex;
QString s_repairScriptPath;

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
        if (packageIsLockedElsewhere(path))
            refusal = qv::localize(QStringLiteral("The library %1 is open in another program and cannot be replaced."))
                          .arg(path);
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
                        QStringLiteral("Documents")};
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
        QVLibraryPresenter::ask({QVLibraryPresenter::Style::Warning,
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
    if (!offerRestoreOfMissingStore())
        return false;
    QVLogInfo(QStringLiteral("Document open database"));
    m_coredata = std::make_unique<QVCoreData>(QVariant(joinPath(kStoreFileName)));
    m_moc = m_coredata->moc();
    QVLogInfo(QStringLiteral("Document did open database"));
    if (m_moc) {
        if (storeLooksSound())
            return true;
        // Opened, but pages inside are damaged: offered for repair like a store that does not open.
        QVLogError(QStringLiteral("Store damaged: quick_check failed for %1").arg(joinPath(kStoreFileName)));
    } else if (!m_coredata->offersRepair()) {
        // Another model version or an unwritable folder: a repair would only damage it, so it is not offered.
        QVLibraryPresenter::ask(QVLibraryPresenter::alertWithError(m_coredata->storeError()));
        releaseStore();
        return false;
    }
    const QString repair = qv::localize(QStringLiteral("Repair"));
    const QString answer = QVLibraryPresenter::ask(
        {QVLibraryPresenter::Style::Critical,
         qv::localize(QStringLiteral("No valid database found!")),
         qv::localize(QStringLiteral("Would you like to try to repair the database automatically? Please wait for "
                                     "repair to finish completely in the background, it may take some minutes.")),
         {repair, qv::localize(QStringLiteral("Cancel"))}});
    releaseStore(); // the script replaces the files under the stack
    if (answer != repair)
        return false;
    return repairAndReport();
}

bool QVLibrary::repairAndReport()
{
    if (!repairDatabase()) {
        // A repair that recovered nothing is no success: the library does not open as an empty one.
        const QString message =
            m_repairOutcome == RepairOutcome::NothingRecovered
                ? qv::localize(QStringLiteral("Nothing could be recovered from the damaged database, and no usable "
                                              "backup was found. The damaged files were kept in the library folder. "
                                              "Please contact support."))
                : qv::localize(
                      QStringLiteral("An error occured while repairing the database. Please contact support."));
        QVLibraryPresenter::ask(QVLibraryPresenter::alertWithError(QVError::make(QVError::Ordinary, message)));
        return false;
    }
    if (m_repairOutcome == RepairOutcome::RestoredBackup) {
        const QDateTime when = QFileInfo(m_restoredBackup).lastModified();
        QVLibraryPresenter::ask(
            {QVLibraryPresenter::Style::Warning,
             qv::localize(QStringLiteral("The database was restored from a backup")),
             qv::localize(QStringLiteral("Nothing could be read from the damaged database. The backup of %1 was "
                                         "restored; changes made since then are missing. The damaged files were kept "
                                         "in the library folder."))
                 .arg(QLocale().toString(when, QLocale::ShortFormat)),
             {qv::localize(QStringLiteral("OK"))}});
    }
    m_coredata = std::make_unique<QVCoreData>(QVariant(joinPath(kStoreFileName)));
    m_moc = m_coredata->moc();
    if (!m_moc || !storeLooksSound()) {
        QVLibraryPresenter::ask(QVLibraryPresenter::alertWithError(QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The repair did not solve the problem. Please contact support.")))));
        releaseStore();
        return false;
    }
    return true;
}

bool QVLibrary::offerRestoreOfMissingStore()
{
    const QFileInfo store(joinPath(kStoreFileName));
    if (store.exists() && store.size() > 0)
        return true;
    const QDir backups(joinPath(kBackupFolderName));
    const QFileInfoList candidates =
        backups.entryInfoList({QStringLiteral("Database*.sqlite")}, QDir::Files, QDir::Time);
    if (candidates.isEmpty())
        return true; // a new library: its store is made now
    const QString restore = qv::localize(QStringLiteral("Restore"));
    const QString answer = QVLibraryPresenter::ask(
        {QVLibraryPresenter::Style::Critical,
         qv::localize(QStringLiteral("The database of this library is missing")),
         qv::localize(QStringLiteral("The library holds no database, but a backup of %1 was found. Would you like "
                                     "to restore it? Changes made since then are missing."))
             .arg(QLocale().toString(candidates.first().lastModified(), QLocale::ShortFormat)),
         {restore, qv::localize(QStringLiteral("Cancel"))}});
    if (answer != restore)
        return false;
    QVLogError(QStringLiteral("Store missing or empty beside a backup: %1").arg(store.filePath()));
    if (!repairDatabase() || m_repairOutcome != RepairOutcome::RestoredBackup) {
        QVLibraryPresenter::ask(QVLibraryPresenter::alertWithError(
            QVError::make(QVError::Ordinary,
                          qv::localize(QStringLiteral("The backup could not be restored. Please contact support.")))));
        return false;
    }
    return true;
}

bool QVLibrary::storeLooksSound() const
{
    return StoreFile::looksSound(joinPath(kStoreFileName));
}

bool QVLibrary::readFromURL(const QUrl &url)
{
    QVAssertMainThread();
    if (!m_fileURL.isValid())
        m_fileURL = url;
    QVAssertMsg(url == m_fileURL, QStringLiteral("!!([url isEqual:self.fileURL])"));
    m_readError = {};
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
    if (auto factory = QVLibraryWindowHooks::windowFactory()) {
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
    if (auto *context = m_moc.exchange(nullptr))
        qv::saveAndHandleError(*context);
    if (m_coredata)
        m_coredata->close(); // saves again (nothing left) and checkpoints the log into the store file
    m_coredata.reset();
}
