#include "model/QVOrdaloLibrary.h"

#include "model/BroughtBackFiles.h"
#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/OrdaloModel.h"
#include "model/QVLibraryController.h"
#include "model/QVStorage.h"

#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVToken.h"
#include "values/templates/QVTokenCounter.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/store/QVBaseUndoManager.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/PackageFolder.h"
#include "kit/QVLocalize.h"
#include "kit/QVRegex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex s_versionLock;
QString s_bundleVersion;

// Libraries alive in the process, so that an entity finds the library of its context (by the store they share).
QMutex s_librariesLock;
QList<QVOrdaloLibrary *> s_libraries;

struct SampleCategory {
    const char *title;
    bool credit;
};
} // namespace

QVOrdaloLibrary::QVOrdaloLibrary(QObject *parent) : QVLibrary(parent)
{
    QMutexLocker lock(&s_librariesLock);
    s_libraries.append(this);
}

EntityLibrary *QVOrdaloLibrary::findLibraryOfContext(const QVManagedObjectContext *context)
{
    if (!context)
        return nullptr;
    const QVPersistentStoreCoordinator *store = context->persistentStoreCoordinator();
    QMutexLocker lock(&s_librariesLock);
    for (auto *library : std::as_const(s_libraries)) {
        const auto *moc = library->moc();
        if (moc && moc->persistentStoreCoordinator() == store)
            return library;
    }
    return nullptr;
}

QVOrdaloLibrary::~QVOrdaloLibrary()
{
    if (isOpen())
        close();
    QMutexLocker lock(&s_librariesLock);
    s_libraries.removeAll(this);
}

QString QVOrdaloLibrary::bundleVersion()
{
    QMutexLocker lock(&s_versionLock);
    return s_bundleVersion.isEmpty() ? QStringLiteral(ORDALO_BUILD_NUMBER) : s_bundleVersion;
}

void QVOrdaloLibrary::setBundleVersion(const QString &version)
{
    QMutexLocker lock(&s_versionLock);
    s_bundleVersion = version;
}

QString QVOrdaloLibrary::backupKey()
{
    return QStringLiteral("Backup-%1").arg(bundleVersion());
}

bool QVOrdaloLibrary::createDocumentAtURL(const QUrl &url, QVError *error)
{
    if (!QVLibrary::createDocumentAtURL(url, error))
        return false;
    QVariantMap values{{QStringLiteral("isConsolidated"), true},
                       {QStringLiteral("LibraryVersion"), 2},
                       {QStringLiteral("CreateSamples"), true}};
    // Made at the current version: the one-time migrations of older libraries have nothing to do here.
    for (const QString &key : QVOrdaloSettings::migrationKeys())
        values.insert(key, true);
    QVOrdaloSettings settings(QDir(url.toLocalFile()).filePath(kSettingsFileName), values);
    if (!settings.flush()) {
        if (error)
            *error = QVError::make(QVError::Ordinary,
                                   qv::localize(QStringLiteral("The settings of the library %1 could not be written."))
                                       .arg(url.toLocalFile()));
        return false;
    }
    return true;
}

// Loading.

void QVOrdaloLibrary::qvDocumentWillLoad()
{
    setCurrentTreeObjectUID({});
    m_settings = std::make_unique<QVOrdaloSettings>(
        joinPath(kSettingsFileName),
        QVariantMap{{QStringLiteral("QVDefaultCurrency"), QVOrdaloSettings::defaultCurrencyCode()},
                    {QStringLiteral("isConsolidated"), false},
                    {QStringLiteral("ExportSign"), true}});
    if (const QString damaged = m_settings->damagedCopyPath(); !damaged.isEmpty()) {
        // The defaults stand in for this run; the user learns that the settings were lost and where they lie.
        LibraryPresenter::ask(
            {LibraryPresenter::Style::Critical,
             qv::localize(QStringLiteral("The library settings are damaged")),
             qv::localize(QStringLiteral("The settings of this library could not be read. The library opens with "
                                         "default settings; the damaged file was kept as %1."))
                 .arg(damaged),
             {qv::localize(QStringLiteral("OK"))}});
    }
    auto &defaults = QVUserDefaults::standardUserDefaults();
    if (!defaults.objectForKey(QStringLiteral("DateFormatMDY")).isValid()) {
        defaults.setBool(QVOrdaloSettings::defaultCurrencyCode() == QLatin1String("USD"),
                         QStringLiteral("DateFormatMDY"));
        defaults.synchronize();
    }
    backupStore();
}

void QVOrdaloLibrary::backupStore()
{
    const QString folder = joinPath(kBackupFolderName);
    removeUnfinishedBackups(packagePath());
    const QString key = backupKey();
    if (qv::isTrue(m_settings->objectForKey(key)))
        return;
    QString why;
    if (!QVStorage::folderOf(packagePath(), kBackupFolderName, PackageFolder::Make::IfMissing, &why).isOpen()) {
        QVLogError(QStringLiteral("Backup error %1").arg(QStringLiteral("cannot make %1: %2").arg(folder, why)));
        return;
    }
    const QString source = joinPath(kStoreFileName);
    // One copy per build, so that each build's migration keeps the store it started from.
    const QString target = QDir(folder).filePath(backupFileName(bundleVersion()));
    if (!QFileInfo::exists(source)) {
        // A new library: its store is made after this, so the build's backup is taken at its next open.
        QVLogInfo(QStringLiteral("Backup waits for a store: %1").arg(source));
        return;
    }
    if (QFileInfo::exists(target)) {
        QVLogInfo(QStringLiteral("Backup kept %1").arg(target));
        storeBackupAnswered(true, {});
        return;
    }
    QVLogInfo(QStringLiteral("Copy %1 %2").arg(source, target));
    // Taken before anything is written to the store: before it opens, or beside the open with its writes held.
    requestStoreBackup(target);
}

void QVOrdaloLibrary::storeBackupAnswered(bool taken, const QString &why)
{
    if (!taken) {
        // The key stays unset, so the next load tries again.
        QVLogError(QStringLiteral("Backup error %1").arg(why));
        return;
    }
    pruneBackups(packagePath());
    // Answered after the settings went (a close that waited for the backup): the next open finds the copy kept.
    if (!m_settings)
        return;
    m_settings->setObjectForKey(true, backupKey());
    m_settings->synchronize();
}

QString QVOrdaloLibrary::backupFileName(const QString &build)
{
    QString safe = build;
    // A build number names a file inside "Backup" only.
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("Database-%1.sqlite").arg(safe);
}

void QVOrdaloLibrary::removeUnfinishedBackups(const QString &package)
{
    // A snapshot is written under a temporary name beside its target and renamed once checked: one a kill cut off
    // is never a backup and would stay for ever.
    static const QRegularExpression s_unfinished(QStringLiteral("^Database-.*\\.sqlite\\.[0-9a-f]{32}$"));
    const PackageFolder backups = QVStorage::folderOf(package, kBackupFolderName);
    for (const PackageFolder::Entry &entry : backups.entries().value_or(QList<PackageFolder::Entry>())) {
        if (entry.kind != PackageFolder::Kind::File || !s_unfinished.match(entry.name).hasMatch())
            continue;
        QVLogInfo(QStringLiteral("Unfinished backup removed %1").arg(backups.filePath(entry.name)));
        backups.remove(entry.name);
    }
}

void QVOrdaloLibrary::pruneBackups(const QString &package)
{
    static const QRegularExpression s_backup(QStringLiteral("^Database-.*\\.sqlite$"));
    const PackageFolder backups = QVStorage::folderOf(package, kBackupFolderName);
    QList<PackageFolder::Entry> kept;
    for (const PackageFolder::Entry &entry :
         backups.entries(PackageFolder::Details::Stat).value_or(QList<PackageFolder::Entry>()))
        if (entry.kind == PackageFolder::Kind::File && s_backup.match(entry.name).hasMatch())
            kept.append(entry);
    std::sort(kept.begin(), kept.end(),
              [](const PackageFolder::Entry &a, const PackageFolder::Entry &b) { return a.modified > b.modified; });
    for (qsizetype i = kBackupsKept; i < kept.size(); ++i) {
        QVLogInfo(QStringLiteral("Backup removed %1").arg(backups.filePath(kept[i].name)));
        backups.remove(kept[i].name);
    }
}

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

void QVOrdaloLibrary::recoverBusyDocuments()
{
    const QVPredicate isBusy = *QVPredicate::parse(QStringLiteral("busy == TRUE"));
    // Counted first, through the index on the flag: the fetch reads in key order and so walks every document
    // (a quarter of a second at 100,000 on each open), and almost every open finds none.
    const auto busy = qv::count(*moc(), DocumentEntity::entityName(), isBusy) > 0
                          ? qv::fetch(*moc(), DocumentEntity::entityName(), isBusy)
                          : std::optional<QList<QVManagedObject *>>(QList<QVManagedObject *>());
    if (!busy || busy->isEmpty())
        return;
    QList<QVManagedObject *> debris;
    QStringList infoFiles; // of the debris, by uid
    qint64 broughtBack = 0;
    for (auto *object : *busy) {
        auto *document = static_cast<DocumentEntity *>(object);
        const QString status = document->value(QStringLiteral("statusMessage")).toString();
        const bool analysis = isReanalysisStatus(status);
        if (status != kBroughtBackStatus)
            document->setValue(QStringLiteral("statusMessage"), QVariant());
        const QString pdf = DocumentFiles::pdfFilePath(*document);
        const bool stored = !pdf.isEmpty() && QFileInfo(pdf).isFile();
        if (analysis || stored) {
            // A document whose work was cut off keeps what it has and is analysed again from its stored PDF. It stays
            // busy until then: a quit before the analysis runs leaves it to the next open again (one without a
            // stored PDF, which no analysis can read, is no longer busy).
            if (!stored)
                document->setBusy(false);
            m_pendingReanalysis.append(document->objectID());
            broughtBack += status == kBroughtBackStatus ? 1 : 0;
            QVLogInfo(QStringLiteral("Interrupted %1 queued again: %2")
                          .arg(analysis ? QStringLiteral("analysis") : QStringLiteral("import"), document->uid()));
        } else {
            // An import stores its files only when it ends, and its source stays where it was until then: a document
            // cut off before that holds nothing but its title, and is no document.
            debris.append(document);
            infoFiles.append(document->uid());
            QVLogInfo(QStringLiteral("Interrupted import removed: %1").arg(document->uid()));
        }
    }
    if (broughtBack > 0)
        broughtBackFiles()->expect(broughtBack);
    if (!debris.isEmpty())
        qv::deleteObjects(*moc(), debris);
    moc()->processPendingChanges();
    if (!qv::saveAndHandleError(*moc())) {
        // Held while the store is checked beside the open (an open after a crash): the files go once the check
        // has let the records' save through.
        if (isCheckingStore())
            connect(
                this, &QVLibrary::storeChecked, this,
                [this, infoFiles](bool sound) {
                    if (sound && moc() && !moc()->hasChanges())
                        removeInfoFiles(infoFiles);
                },
                Qt::SingleShotConnection);
        return;
    }
    removeInfoFiles(infoFiles);
}

void QVOrdaloLibrary::removeInfoFiles(const QStringList &uids)
{
    for (const QString &uid : uids)
        DocumentInfo::removeInfoFile(packagePath(), uid);
}

void QVOrdaloLibrary::tidyStoredFiles()
{
    const bool everyFile = storeWasRepaired();
    settleInfoFiles(DocumentInfo::uidsInFlight(packagePath()));
    const QHash<QString, QVStorage::InFlight> keys = QVStorage::keysInFlight(packagePath());
    if (!isCheckingStore()) {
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
    connect(
        this, &QVLibrary::storeChecked, this,
        [this, rest, everyFile](bool sound) {
            if (sound && moc() && !moc()->hasChanges() && settleStoredFiles(rest))
                bringBackUnnamedStoredFiles(everyFile);
        },
        Qt::SingleShotConnection);
}

bool QVOrdaloLibrary::settleStoredFiles(const QHash<QString, QVStorage::InFlight> &keys)
{
    if (keys.isEmpty())
        return true;
    QVariantList list;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        list.append(it.key());
    moc()->processPendingChanges();
    const auto records = qv::fetch(*moc(), FileStorageEntity::entityName(),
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
        QVBaseUndoManager *undo = undoManager();
        if (undo)
            undo->disableUndoRegistration();
        m_settlingStoredFiles = true;
        qv::deleteObjects(*moc(), letGo);
        moc()->processPendingChanges();
        m_settlingStoredFiles = false;
        if (undo)
            undo->enableUndoRegistration();
        // The records go before their files: a kill between leaves a file in flight, never a record without one.
        if (!qv::saveAndHandleError(*moc()))
            return false;
    }
    const QVStorage storage(packagePath());
    for (const QString &key : std::as_const(gone))
        QVLogInfo(QStringLiteral("Stored file without a record removed: %1").arg(key));
    storage.removeWithLeftovers(gone);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        storage.settle(it.key());
    return true;
}

bool QVOrdaloLibrary::settleInfoFiles(const QStringList &uids)
{
    if (uids.isEmpty())
        return true;
    QVariantList list;
    for (const QString &uid : uids)
        list.append(uid);
    const auto documents = qv::fetch(*moc(), DocumentEntity::entityName(),
                                     QVPredicate::parse(QStringLiteral("uid IN %@"), {QVariant(list)}));
    if (!documents)
        return false; // unknown which documents there are: nothing is removed
    QSet<QString> held;
    for (auto *object : *documents)
        held.insert(static_cast<DocumentEntity *>(object)->uid());
    for (const QString &uid : uids) {
        // Written for a document whose record never reached the store, or whose record went for good.
        if (!held.contains(uid)) {
            QVLogInfo(QStringLiteral("Info file without a document removed: %1").arg(uid));
            DocumentInfo::removeInfoFile(packagePath(), uid);
        }
        DocumentInfo::settle(packagePath(), uid);
    }
    return true;
}

void QVOrdaloLibrary::noteEditedStoredFile(const QString &key, QVStorage::InFlight kind)
{
    if (key.isEmpty() || !QVStorage(packagePath()).noteInFlight(key, kind))
        return;
    QVStorage::InFlight &noted = m_editedStoredFiles[key];
    if (kind == QVStorage::InFlight::Replaced)
        noted = kind;
}

void QVOrdaloLibrary::settleEditedStoredFiles()
{
    if ((m_editedStoredFiles.isEmpty() && m_editedInfoFiles.isEmpty()) || !moc())
        return;
    const QHash<QString, QVStorage::InFlight> keys = std::exchange(m_editedStoredFiles, {});
    if (!settleStoredFiles(keys))
        m_editedStoredFiles.insert(keys); // noted on disk still: tried again, at the latest at the next open
    const QSet<QString> uids = std::exchange(m_editedInfoFiles, {});
    if (!settleInfoFiles(uids.values()))
        m_editedInfoFiles.unite(uids);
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

void QVOrdaloLibrary::bringBackUnnamedStoredFiles(bool everyFile)
{
    const PackageFolder package = PackageFolder::open(packagePath());
    const PackageFolder documents = package.folder(QVStorage::kDocumentsFolderName);
    // The names alone are read first (every open; a look at each of 100,000 files took seconds): an ordinary open
    // looks further only when there are more files than records.
    auto entries = documents.entries();
    if (!entries || entries->isEmpty() ||
        (!everyFile && entries->size() <= qv::count(*moc(), FileStorageEntity::entityName())))
        return;
    QSet<QString> named;
    if (const auto stored = qv::fetchAll(*moc(), FileStorageEntity::entityName())) {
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
    const std::shared_ptr<BroughtBackFiles> files = broughtBackFiles();
    QVBaseUndoManager *undo = undoManager();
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
            FileStorageEntity *storage = FileStorageEntity::make(*moc());
            // A name that is not UTF-8 can be no record's key: the file takes the new record's own.
            if (!qv::hasEscapedBytes(key))
                storage->setUid(key);
            else if (QString why; !documents.move(key, documents, storage->uid(), &why)) {
                QVLogError(QStringLiteral("Stored file without a record left in place: %1").arg(why));
                qv::deleteObjects(*moc(), {storage});
                continue;
            }
            auto *document = qv::makeWithMOC<DocumentEntity>(*moc());
            document->setGross(std::nullopt);
            document->setValue(QStringLiteral("importGroupDate"), now);
            document->setCurrencyCode(document->defaultCurrencyCode());
            document->setBusy(true);
            document->setValue(QStringLiteral("statusMessage"), kBroughtBackStatus);
            auto *file = qv::makeWithMOC<FileEntity>(*moc());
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
    moc()->processPendingChanges();
    if (undo)
        undo->enableUndoRegistration();
    if (!brought.isEmpty() && qv::saveAndHandleError(*moc())) {
        files->expect(brought.size());
        for (DocumentEntity *document : std::as_const(brought)) {
            if (m_displayed && importService())
                importService()->analyzePosition(document->objectID());
            else
                m_pendingReanalysis.append(document->objectID());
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
    QMutexLocker lock(&m_stateLock);
    if (!m_broughtBackFiles)
        m_broughtBackFiles = std::make_shared<BroughtBackFiles>(packagePath());
    return m_broughtBackFiles;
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

void QVOrdaloLibrary::createSampleCategories()
{
    m_settings->setObjectForKey(false, QStringLiteral("CreateSamples"));
    m_settings->synchronize();
    static const SampleCategory samples[] = {
        {QT_TRID_NOOP("Revenues"), true},         {QT_TRID_NOOP("Food"), false},
        {QT_TRID_NOOP("Communication"), false},   {QT_TRID_NOOP("Travelling Expenses"), false},
        {QT_TRID_NOOP("Office Supplies"), false}, {QT_TRID_NOOP("Gifts"), false},
        {QT_TRID_NOOP("Legal Advice"), false},    {QT_TRID_NOOP("Car"), false},
        {QT_TRID_NOOP("Goods"), false},           {QT_TRID_NOOP("Other"), false},
    };
    for (const auto &sample : samples)
        CategoryEntity::make(*moc(), qv::localize(QString::fromLatin1(sample.title)), sample.credit,
                             qv::localize(QString()));
}

void QVOrdaloLibrary::qvDocumentLoad()
{
    QVAssertMainThread();
    recoverBusyDocuments();
    tidyStoredFiles();
    // A storage record deleted here (the Trash emptied, an import or an edit undone) leaves a file only a redo may
    // want: in flight from before the deletion is saved, so that it is never taken for a document the store lost.
    connect(moc(), &QVManagedObjectContext::objectsDidChange, this, [this](const QVObjectsDidChange &changes) {
        if (m_settlingStoredFiles)
            return;
        for (QVManagedObject *object : changes.deleted) {
            if (auto *storage = dynamic_cast<FileStorageEntity *>(object)) {
                noteEditedStoredFile(storage->uid(), QVStorage::InFlight::Written);
            } else if (auto *document = dynamic_cast<DocumentEntity *>(object)) {
                // Its info file too (an import undone): else it stays for good, and a repair counts it as a
                // document lost.
                const QString info = DocumentInfo::infoFilePath(packagePath(), document->uid());
                if (!info.isEmpty() && QFileInfo::exists(info) && !m_editedInfoFiles.contains(document->uid())) {
                    DocumentInfo::noteInFlight(packagePath(), document->uid());
                    m_editedInfoFiles.insert(document->uid());
                }
            }
        }
    });
    if (QVBaseUndoManager *undo = undoManager())
        // Stored files an edit let go of go once no edit can be undone or redone any more.
        connect(undo, &QVBaseUndoManager::stacksChanged, this, [this, undo] {
            if ((!m_editedStoredFiles.isEmpty() || !m_editedInfoFiles.isEmpty()) && !undo->canUndo() &&
                !undo->canRedo())
                QMetaObject::invokeMethod(this, &QVOrdaloLibrary::settleEditedStoredFiles, Qt::QueuedConnection);
        });
    m_count = qv::count(*moc(), DocumentEntity::entityName());
    if (qv::isTrue(m_settings->objectForKey(QStringLiteral("CreateSamples"))))
        createSampleCategories();
    if (!m_settings->objectForKey(QStringLiteral("exportPattern")).isValid()) {
        m_settings->setObjectForKey(QVSettingsExport::defaultExportPatternForLibrary(),
                                    QStringLiteral("exportPattern"));
        m_settings->synchronize();
    }
    if (!m_settings->objectForKey(QStringLiteral("topLeftPattern")).isValid()) {
        m_settings->setObjectForKey(QVSettingsExport::defaultTopLeftPatternForLibrary(),
                                    QStringLiteral("topLeftPattern"));
        m_settings->setObjectForKey(QVSettingsExport::defaultTopRightPatternForLibrary(),
                                    QStringLiteral("topRightPattern"));
        m_settings->setObjectForKey(QVSettingsExport::defaultBottomLeftPatternForLibrary(),
                                    QStringLiteral("bottomLeftPattern"));
        m_settings->setObjectForKey(QVSettingsExport::defaultBottomRightPatternForLibrary(),
                                    QStringLiteral("bottomRightPattern"));
        m_settings->synchronize();
    }
    if (!m_settings->objectForKey(QStringLiteral("referencePattern")).isValid())
        deriveReferencePattern();

    auto &center = QVNotificationCenter::defaultCenter();
    center.addObserver(this, NOTIFICATION_shouldSaveDocument, [this](const QVNotification &) { saveDocument(); });
    center.addObserver(this, NOTIFICATION_shouldCheckDocumentCount,
                       [this](const QVNotification &) { handleDocumentsCount(); });
    makeServices();
    m_loaded = true;
}

void QVOrdaloLibrary::makeServices()
{
    m_tempDuplicates.removeAllObjects();
    using Role = LibraryServices::Role;
    for (Role role : {Role::Exchange, Role::Import, Role::Report, Role::Export, Role::Sources}) {
        if (QVOrdaloUtil *service = LibraryServices::make(role)) {
            m_services.insert(int(role), service);
            service->setLibrary(this);
        }
    }
}

void QVOrdaloLibrary::qvDocumentDisplay()
{
    QVAssertMainThread();
    m_displayed = true;
    if (auto *import = importService()) {
        import->configure();
        // The queue runs once the window shows; analyses cut off at the last quit wait there with the imports.
        for (const auto &id : std::as_const(m_pendingReanalysis))
            import->analyzePosition(id);
        m_pendingReanalysis.clear();
    }
}

QVOrdaloUtil *QVOrdaloLibrary::service(LibraryServices::Role role) const
{
    return m_services.value(int(role)).data();
}

LibraryImportService *QVOrdaloLibrary::importService() const
{
    return qobject_cast<LibraryImportService *>(service(LibraryServices::Role::Import));
}

// Closing.

void QVOrdaloLibrary::stopImports()
{
    auto *import = importService();
    if (!import)
        return;
    // What is queued is cancelled and stays pending for the next open; what runs sees the stop at its next step.
    auto drained = std::make_shared<std::promise<void>>();
    const std::shared_future<void> ended = drained->get_future().share();
    std::function<void()> end = [drained] { drained->set_value(); };
    import->stopForClose(std::move(end));
    waitWhileClosing(ended, qv::localize(QStringLiteral("Stopping the imports…")));
    // The ends of the last items, handed to the main queue before it drained: each takes its item off the pending
    // list before the list is written for the next open (else an item that ended is imported again then).
    QVMainQueue::serveUntil([] { return true; });
    import->setLibrary(nullptr);
    m_services.remove(int(LibraryServices::Role::Import));
    delete import;
}

void QVOrdaloLibrary::releaseServices()
{
    using Role = LibraryServices::Role;
    for (Role role : {Role::Exchange, Role::Report, Role::Export}) {
        if (auto *service = this->service(role))
            service->setLibrary(nullptr);
    }
    for (Role role : {Role::Exchange, Role::Report, Role::Export}) {
        delete service(role);
        m_services.remove(int(role));
    }
    m_services.clear();
    m_tempDuplicates.removeAllObjects();
}

void QVOrdaloLibrary::close()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    for (auto &controller : m_windowControllers)
        controller->setRepresentedObject(nullptr);
    m_importFolderObserver.reset();
    if (auto *sources = service(LibraryServices::Role::Sources)) {
        sources->setLibrary(nullptr);
        delete sources;
        m_services.remove(int(LibraryServices::Role::Sources));
    }
    // Before anything the imports read goes.
    stopImports();
    if (m_settingWindowController) {
        m_settingWindowController->close();
        m_settingWindowController.reset();
    }
    if (m_settings)
        m_settings->synchronize();
    releaseServices();
    m_sendersArrayController.reset();
    m_categoriesArrayController.reset();
    m_tagsArrayController.reset();
    m_settings.reset();
    setCurrentTreeObjectUID({});
    // The edits end with the library: what they let go of goes now (or, should this fail, at the next open).
    settleEditedStoredFiles();
    m_editedStoredFiles.clear();
    m_editedInfoFiles.clear();
    {
        QMutexLocker lock(&m_stateLock);
        m_broughtBackFiles.reset();
    }
    m_loaded = false;
    m_displayed = false;
    QVLibrary::close();
}

// Accessors and counters.

QString QVOrdaloLibrary::currentTreeObjectUID() const
{
    QMutexLocker lock(&m_stateLock);
    return m_currentTreeObjectUID;
}

void QVOrdaloLibrary::setCurrentTreeObjectUID(const QString &uid)
{
    QMutexLocker lock(&m_stateLock);
    m_currentTreeObjectUID = uid;
}

QVariant QVOrdaloLibrary::settingForKey(const QString &key) const
{
    return m_settings ? m_settings->objectForKey(key) : QVariant();
}

void QVOrdaloLibrary::updateExchangeRateForDocument(DocumentEntity *document)
{
    if (auto *exchange = qobject_cast<LibraryExchangeService *>(service(LibraryServices::Role::Exchange)))
        exchange->updateExchangeRateForDocument(document);
}

bool QVOrdaloLibrary::isFrontLibrary() const
{
    const auto documents = QVLibraryController::sharedController()->documents();
    return documents.isEmpty() || documents.first() == this;
}

void QVOrdaloLibrary::handleDocumentsCount()
{
    if (!moc())
        return;
    moc()->processPendingChanges();
    const qint64 number = qv::count(*moc(), DocumentEntity::entityName());
    if (number == m_count) {
        QVLogVerbose(QStringLiteral("Document Count = unchanged"));
        return;
    }
    m_count = number;
    QVLogVerbose(QStringLiteral("Document Count = %1").arg(number));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeDocumentCount, QVariant::fromValue(number));
}

void QVOrdaloLibrary::setSearchString(const QString &text)
{
    emit searchStringAboutToChange();
    m_searchString = text;
    emit searchStringChanged();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString,
                                               text.isNull() ? QVariant() : QVariant(text));
}

QString QVOrdaloLibrary::nextReferenceNumber() const
{
    if (!m_settings)
        return {};
    const qint64 counter = qv::toInt(m_settings->objectForKey(QStringLiteral("referenceCounter")));
    const QVariantMap object{{QStringLiteral("counter"), counter},
                             {QStringLiteral("today"), QDateTime::currentDateTimeUtc()}};
    return QVToken::stringForObject(TokenObject(object), m_settings->objectForKey(QStringLiteral("referencePattern")));
}

void QVOrdaloLibrary::updateNextReferenceNumber()
{
    if (!m_settings)
        return;
    emit nextReferenceNumberAboutToChange();
    const QVariant stored = m_settings->objectForKey(QStringLiteral("referenceCounter"));
    const qint64 next = stored.isValid() ? qv::toInt(stored) + 1 : 1;
    m_settings->setObjectForKey(QVariant::fromValue(next), QStringLiteral("referenceCounter"));
    m_settings->synchronize();
    emit nextReferenceNumberChanged();
}

void QVOrdaloLibrary::deriveReferencePattern()
{
    QList<DocumentEntity *> confirmed;
    if (const auto fetched = qv::fetch(
            *moc(), DocumentEntity::entityName(),
            QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false) AND (confirmed == true)")))) {
        for (auto *object : *fetched) {
            auto *document = static_cast<DocumentEntity *>(object);
            if (!document->name().isEmpty())
                confirmed.append(document);
        }
    }
    std::stable_sort(confirmed.begin(), confirmed.end(), [](const DocumentEntity *a, const DocumentEntity *b) {
        return a->referenceNumber() > b->referenceNumber();
    });
    QVariantList nameTemplate;
    qint64 counter = 0;
    if (!confirmed.isEmpty()) {
        static const QVRegex s_regex = QVRegex::regexWithPattern(
            QStringLiteral("^(?<prefix>.*?)(?<zeros>0*)(?<number>\\d+)(?<suffix>[^\\d]*)$"), 0, true);
        const QVRegexMatch match = s_regex.firstMatchInString(confirmed.first()->name().trimmed());
        if (match.isValid()) {
            const QString number = match[QStringLiteral("number")];
            counter = number.toLongLong() + 1;
            const qsizetype width = match[QStringLiteral("zeros")].size() + number.size();
            nameTemplate = {
                match[QStringLiteral("prefix")],
                QVToken::toVariant(QVToken::make<QVTokenCounter>(qv::localize(QStringLiteral("Counter")),
                                                                 QStringLiteral("counter"), QString::number(width))),
                match[QStringLiteral("suffix")]};
        }
    }
    if (nameTemplate.isEmpty()) {
        nameTemplate = {QVToken::toVariant(QVToken::make<QVTokenCounter>(
            qv::localize(QStringLiteral("Counter")), QStringLiteral("counter"), QStringLiteral("default")))};
        counter = 0;
    }
    m_settings->setObjectForKey(QVToken::archivedTemplate(nameTemplate), QStringLiteral("referencePattern"));
    m_settings->setObjectForKey(QVariant::fromValue(counter), QStringLiteral("referenceCounter"));
    m_settings->synchronize();
}

QVPredicate QVOrdaloLibrary::exportPredicate()
{
    return *QVPredicate::parse(QStringLiteral("busy <> TRUE AND archived <> TRUE"));
}

QList<DocumentEntity *> QVOrdaloLibrary::exportDocuments(Values values)
{
    QList<DocumentEntity *> documents;
    if (!moc())
        return documents;
    if (const auto fetched = qv::fetch(*moc(), DocumentEntity::entityName(), [values](QVFetchRequest &request) {
            request.predicate = exportPredicate();
            request.returnsObjectsAsFaults = values == Values::Later;
        })) {
        for (auto *object : *fetched)
            documents.append(static_cast<DocumentEntity *>(object));
    }
    return documents;
}

QList<BaseEntity *> QVOrdaloLibrary::sortedEntities(const QString &entityName)
{
    QVAssertMainThread();
    QList<BaseEntity *> entities;
    if (!moc())
        return entities;
    const auto fetched = qv::fetch(*moc(), entityName, [](QVFetchRequest &request) {
        request.sortDescriptors = {QVSortDescriptor::localized(QStringLiteral("title"))};
    });
    if (fetched) {
        for (auto *object : *fetched)
            entities.append(static_cast<BaseEntity *>(object));
    }
    return entities;
}

QVArrayController *QVOrdaloLibrary::arrayControllerForEntity(const QString &entityName,
                                                             std::unique_ptr<QVArrayController> &slot)
{
    QVAssertMainThread();
    if (!slot && moc())
        slot = QVArrayController::arrayControllerWithMOC(moc(), entityName, std::nullopt,
                                                         {QVSortDescriptor::localized(QStringLiteral("title"))});
    return slot.get();
}

QVArrayController *QVOrdaloLibrary::sendersArrayController()
{
    return arrayControllerForEntity(QStringLiteral("SenderEntity"), m_sendersArrayController);
}

QVArrayController *QVOrdaloLibrary::categoriesArrayController()
{
    return arrayControllerForEntity(QStringLiteral("CategoryEntity"), m_categoriesArrayController);
}

QVArrayController *QVOrdaloLibrary::tagsArrayController()
{
    return arrayControllerForEntity(QStringLiteral("TagEntity"), m_tagsArrayController);
}

QString QVOrdaloLibrary::description() const
{
    if (!moc())
        return QStringLiteral("<QVOrdaloLibrary: %1>").arg(packagePath());
    auto &context = *moc();
    return QStringLiteral("<QVOrdaloLibrary docs=%1 contacts=%2 categories=%3 tags=%4>")
        .arg(qv::count(context, QStringLiteral("DocumentEntity")))
        .arg(qv::count(context, QStringLiteral("SenderEntity")))
        .arg(qv::count(context, QStringLiteral("CategoryEntity")))
        .arg(qv::count(context, QStringLiteral("TagEntity")));
}

// Commands.

void QVOrdaloLibrary::doShowSettings()
{
    if (!m_settingWindowController) {
        if (auto factory = LibraryWindowHooks::settingsWindowFactory())
            m_settingWindowController = factory(this);
    }
    if (m_settingWindowController)
        m_settingWindowController->showWindow();
}

void QVOrdaloLibrary::doImport(const QStringList &paths)
{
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
    return exporter && exporter->runForPositions(exportDocuments(Values::Later));
}

bool QVOrdaloLibrary::doReport()
{
    auto *report = qobject_cast<LibraryOutputService *>(service(LibraryServices::Role::Report));
    return report && report->runForPositions(exportDocuments());
}

void QVOrdaloLibrary::doEmptyTrash(std::function<void(bool)> completion)
{
    // The button names what it does: nothing brings the documents back.
    const QString ok = qv::localize(QStringLiteral("Delete"));
    QPointer<QVOrdaloLibrary> weak(this);
    LibraryPresenter::askAsSheet(
        {LibraryPresenter::Style::Warning,
         qv::localize(QStringLiteral("This will delete permanently")),
         qv::localize(QStringLiteral(
             "Continuing will also delete the corresponding file copies. This operation is not undoable")),
         {ok, qv::localize(QStringLiteral("Cancel"))}},
        [weak, ok, completion](const QString &answer) {
            if (answer != ok) {
                if (completion)
                    completion(false);
                return;
            }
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
        if (document->managedObjectContext() != moc())
            return false; // the library's own documents only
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
        storage.settle(key);
        m_editedStoredFiles.remove(key);
    }
    for (const QString &uid : std::as_const(uids)) {
        DocumentInfo::removeInfoFile(packagePath(), uid);
        DocumentInfo::settle(packagePath(), uid);
        m_editedInfoFiles.remove(uid);
    }
    DocumentInfo::clearCache(qv::databaseURLString(*moc()));
    return true;
}

void QVOrdaloLibrary::doUpdateView(const QString &userDefaultKey)
{
    QVAssertMainThread();
    QVAssertMsg(!userDefaultKey.isEmpty(), QStringLiteral("!!(!!key)"));
    if (userDefaultKey.isEmpty())
        return;
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.setBool(!defaults.boolForKey(userDefaultKey), userDefaultKey);
    defaults.synchronize();
    auto &center = QVNotificationCenter::defaultCenter();
    center.post(NOTIFICATION_shouldTrackEvent, QStringLiteral("update_view"));
    center.post(NOTIFICATION_shouldUpdateView);
}

void QVOrdaloLibrary::doSearch(const QString &text)
{
    if (!text.trimmed().isEmpty())
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("action_search"));
}

void QVOrdaloLibrary::doAddSearchTerm(const QVariant &term)
{
    const QString text = term.typeId() == QMetaType::QString ? term.toString() : QString();
    if (text.isNull())
        return;
    setSearchString(m_searchString.isNull() ? text : QStringLiteral("%1 %2").arg(m_searchString, text));
}

bool QVOrdaloLibrary::doSearchHelp()
{
    return LibraryWindowHooks::openURL(QUrl(qv::localize(QStringLiteral("https://ordalo.app/help/search"))));
}
