// The import operation itself: its inputs and outcome, the run of one item, its end and what follows it (the source
// file to the Trash). Its other concerns each have a source of their own (QVImportOperation<Concern>.cpp).
#include "import/QVImportOperation.h"

#include "import/BroughtBackPlacement.h"
#include "import/ImportDuplicates.h"
#include "import/ImportSteps.h"
#include "import/QVImportSession.h"

#include "model/BankEntity.h"
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVPrivateManagedObjectContext.h"
#include "model/QVStorage.h"
#include "model/SenderEntity.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVProcessOCR.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/OperationLane.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/trash/QVTrash.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/PackageFolder.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
const QString kClassName = QStringLiteral("QVImportOperation");

QMutex s_typesLock;
QStringList &supportedTypesStore()
{
    static QStringList types{QVTypeIdentifier::PDF, QVTypeIdentifier::Image, QVTypeIdentifier::MailEmail,
                             QVTypeIdentifier::MailEmlx};
    return types;
}
} // namespace

QVImportOperation::QVImportOperation()
{
    setQualityOfService(QualityOfService::Background);
    setQueuePriority(QueuePriority::Low);
}

QVImportOperation::~QVImportOperation()
{
    QVLogVerbose(QStringLiteral("ⓧ dealloc %1").arg(kClassName));
}

void QVImportOperation::setLibrary(QVOrdaloLibrary *library)
{
    QMutexLocker lock(&m_inputLock);
    m_libraryPointer = library;
}

void QVImportOperation::setImportSession(std::shared_ptr<QVImportSession> session)
{
    QMutexLocker lock(&m_inputLock);
    m_session = std::move(session);
}

std::shared_ptr<QVImportSession> QVImportOperation::importSession() const
{
    QMutexLocker lock(&m_inputLock);
    return m_session;
}

void QVImportOperation::setObjectID(const QVManagedObjectID &id)
{
    QMutexLocker lock(&m_inputLock);
    m_objectID = id;
}

QVManagedObjectID QVImportOperation::objectID() const
{
    QMutexLocker lock(&m_inputLock);
    return m_objectID;
}

void QVImportOperation::setURL(const QUrl &url)
{
    QMutexLocker lock(&m_inputLock);
    m_url = url;
}

QUrl QVImportOperation::url() const
{
    QMutexLocker lock(&m_inputLock);
    return m_url;
}

void QVImportOperation::setImportData(const QByteArray &data, const QString &uti)
{
    QMutexLocker lock(&m_inputLock);
    m_importData = data;
    m_importUTI = uti;
}

void QVImportOperation::setDeleteAfterImport(bool on)
{
    QMutexLocker lock(&m_inputLock);
    m_deleteAfterImport = on;
}

void QVImportOperation::setAddressPolicy(const OutsideAddress::Policy &policy)
{
    QMutexLocker lock(&m_inputLock);
    m_addressPolicy = policy;
}

void QVImportOperation::setStartBlock(std::function<void()> block)
{
    QMutexLocker lock(&m_inputLock);
    m_startBlock = std::move(block);
}

void QVImportOperation::setCheckpointObserver(std::function<void(const QString &)> observer)
{
    QMutexLocker lock(&m_inputLock);
    m_checkpointObserver = std::move(observer);
}

QStringList QVImportOperation::supportedFileTypes()
{
    QMutexLocker lock(&s_typesLock);
    return supportedTypesStore();
}

void QVImportOperation::setSupportedFileTypes(const QStringList &types)
{
    QMutexLocker lock(&s_typesLock);
    supportedTypesStore() = types;
}

QVImportOperation::Outcome QVImportOperation::outcome() const
{
    QMutexLocker lock(&m_outcomeLock);
    return m_outcome;
}

QString QVImportOperation::errorMessage() const
{
    QMutexLocker lock(&m_outcomeLock);
    return m_errorMessage;
}

QStringList QVImportOperation::limitsReached() const
{
    QMutexLocker lock(&m_outcomeLock);
    return m_limitsReached;
}

void QVImportOperation::noteLimitsReached(const QStringList &limits)
{
    QMutexLocker lock(&m_outcomeLock);
    for (const QString &why : limits)
        if (!m_limitsReached.contains(why))
            m_limitsReached.append(why);
}

QVManagedObjectID QVImportOperation::documentID() const
{
    QMutexLocker lock(&m_outcomeLock);
    return m_documentID;
}

QString QVImportOperation::documentUID() const
{
    QMutexLocker lock(&m_outcomeLock);
    return m_documentUID;
}

bool QVImportOperation::checkpoint(const QString &name)
{
    std::function<void(const QString &)> observer;
    {
        QMutexLocker lock(&m_inputLock);
        observer = m_checkpointObserver;
    }
    if (observer)
        observer(name);
    return QVOperation::isCancelled();
}

void QVImportOperation::postEvent(const QString &event) const
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, event);
}

// --- main ---------------------------------------------------------------------------------------------------------

void QVImportOperation::main()
{
    if (QVOperation::isCancelled()) {
        QMutexLocker lock(&m_outcomeLock);
        m_outcome = Outcome::Cancelled;
        return;
    }
    if (const std::shared_ptr<QVImportSession> stopped = importSession(); stopped && !stopped->stopReason().isNull()) {
        QMutexLocker lock(&m_outcomeLock);
        m_outcome = Outcome::Failed;
        m_errorMessage = stopped->stopReason();
        return;
    }
    std::function<void()> started;
    {
        QMutexLocker lock(&m_inputLock);
        m_library = m_libraryPointer.data();
        started = m_startBlock;
    }
    if (started)
        started();
    QVManagedObjectContext *mainContext = m_library ? m_library->moc() : nullptr;
    if (!mainContext) {
        QVLogError(QStringLiteral("Error during import: %1").arg(QStringLiteral("library.moc note found")));
        QMutexLocker lock(&m_outcomeLock);
        m_outcome = Outcome::Failed;
        m_errorMessage = QStringLiteral("library.moc note found");
        return;
    }
    m_privateMOC = qv::privateMOC(*mainContext);
    if (!m_privateMOC) {
        QVAssertMsg(m_privateMOC, QStringLiteral("!!(_privateMOC)"));
        QVLogError(QStringLiteral("Error during import: %1").arg(QStringLiteral("subMoc was not created")));
        QMutexLocker lock(&m_outcomeLock);
        m_outcome = Outcome::Failed;
        m_errorMessage = QStringLiteral("subMoc was not created");
        return;
    }
    const std::shared_ptr<QVImportSession> session = importSession();
    m_duplicates = std::make_unique<ImportDuplicates>(m_library->tempDuplicates(), *m_privateMOC, session);

    QString message;
    try {
        message = mainImport();
    } catch (const std::exception &exception) {
        message = QString::fromLocal8Bit(exception.what());
    } catch (...) {
        message = qv::localize(QStringLiteral("Unknown exception"));
    }

    if (QVOperation::isCancelled()) {
        finishCancelled();
        return;
    }

    Outcome outcome;
    {
        QMutexLocker lock(&m_outcomeLock);
        outcome = m_outcome;
    }
    bool kept = false;
    if (!message.isNull()) {
        QVLogError(QStringLiteral("Error during import: %1").arg(message));
        // Without a document yet (a download or read that failed first), the item's own name.
        QString title = m_doc ? m_doc->value(QStringLiteral("title")).toString() : QFileInfo(url().path()).fileName();
        if (title.isEmpty())
            title = QStringLiteral("Unknown");
        if (session)
            session->addErrorMessage(QStringLiteral("%1: %2").arg(title, message));
        // A library moved while open takes no more files: the batch stops rather than failing item by item.
        if (session && PackageFolder::isMoved(m_library->packagePath()))
            session->stop(PackageFolder::movedText(m_library->packagePath()));
        if (m_doc) {
            m_doc->setBusy(false);
            if (m_isNewDoc) {
                m_privateMOC->deleteObject(m_doc);
                m_doc = nullptr;
            }
        }
        // The item may be handed in again: its keys no longer mark it as met.
        m_duplicates->forgetKeys();
        discardEarlyStore();
        outcome = Outcome::Failed;
    } else if (m_doc) {
        m_doc->setValue(QStringLiteral("statusMessage"), QVariant());
        m_doc->setValue(QStringLiteral("originalFilePath"), QVariant());
        if (session)
            for (const QString &why : limitsReached())
                session->addPartlyRead(
                    QStringLiteral("%1: %2").arg(m_doc->value(QStringLiteral("title")).toString(), why));
        kept = true;
        outcome = Outcome::Imported;
    }

    // The item's bytes are of no more use: an item waiting for its save holds little.
    m_data.clear();
    m_originalData.clear();
    m_webBody.clear();
    m_webContentType.clear();
    // False when the store could not be written (a full disk): the document waits in the main context for its
    // next save, and is not yet in the store. The save waits for the store's writer (other lanes' saves first):
    // meanwhile the lane starts the next item, and what is left here after the save is short.
    bool saved = false;
    qv::waitOffLane(
        *this,
        [&] {
            waitForInfoWrites();
            saved = m_privateMOC->saveToParent();
        },
        false);
    // A document the store refused is not imported: the item failed, and the batch names it.
    if (kept && !saved) {
        message = qv::localize(QStringLiteral("The library could not be saved; the document is not in it yet"));
        outcome = Outcome::Failed;
        if (session)
            session->addErrorMessage(
                QStringLiteral("%1: %2").arg(m_doc->value(QStringLiteral("title")).toString(), message));
    } else if (kept && session) {
        session->incrementImportCount();
    }
    if (m_doc) {
        if (auto *rates = qobject_cast<LibraryExchangeRates *>(m_library->service(LibraryServices::Role::Exchange)))
            rates->asyncUpdateExchangeRateForDocument(*m_doc);
    }
    // The records naming the stored files are in the store: the files are no longer in flight. Otherwise (a failed
    // item, a save that did not get through) the next open settles them by what the store holds.
    if (kept && saved) {
        const QString basePath = qv::databaseBasePathURL(*m_privateMOC).toLocalFile();
        const QVStorage storage(basePath);
        for (const QString &key : std::as_const(m_storedKeys))
            storage.settle(key);
        DocumentInfo::settle(basePath, m_doc->uid());
    }
    if (m_broughtBack) {
        // A file brought back that failed stays a document; the library tells where they all went once the last
        // one is placed.
        const std::shared_ptr<BroughtBackFiles> files = m_library->broughtBackFiles();
        if (files->placed(m_broughtBackPlace))
            QVMainQueue::async([library = QPointer<QVOrdaloLibrary>(m_library), files] {
                if (library && library->broughtBackFiles() == files)
                    library->tellWhereBroughtBackFilesWent();
            });
    }

    QVManagedObjectID documentID;
    QString documentUID;
    bool trashed = false;
    if (kept) {
        documentID = m_doc->objectID();
        documentUID = m_doc->uid();
        {
            QMutexLocker lock(&m_inputLock);
            trashed = saved && m_deleteAfterImport && !m_originalFilePath.isEmpty();
        }
        // Only now: the document is kept and saved, so the source file is no longer the only copy.
        if (trashed)
            scheduleMoveToTrash();
    }
    // The item has ended: the stand-in of a name that is not UTF-8 is of no more use (the move to the Trash takes it
    // away once it has moved the file it stands for).
    if (!trashed)
        qv::removeStandIn(m_originalFilePath);
    {
        QMutexLocker lock(&m_outcomeLock);
        m_outcome = outcome;
        m_errorMessage = outcome == Outcome::Failed ? message : QString();
        m_documentID = documentID;
        m_documentUID = documentUID;
    }
    clearWork();

    if (documentID.isValid()) {
        QVariantMap info{{QStringLiteral("docID"), QVariant::fromValue(documentID)},
                         {QStringLiteral("docUID"), documentUID.isEmpty() ? qv::nullObject() : QVariant(documentUID)},
                         {QStringLiteral("session"), session ? QVariant::fromValue(session) : qv::nullObject()},
                         {QStringLiteral("saved"), saved}};
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem, info);
    }
}

void QVImportOperation::cancelKeepingItsDocumentAtWork()
{
    m_keepsDocumentAtWork = true;
    cancel();
}

void QVImportOperation::finishCancelled()
{
    waitForInfoWrites();
    discardEarlyStore();
    if (m_doc && m_doc->value(QStringLiteral("busy")).isValid()) {
        if (m_isNewDoc)
            m_privateMOC->deleteObject(m_doc);
        else if (!m_keepsDocumentAtWork.load())
            m_doc->setBusy(false);
        m_doc = nullptr;
        m_privateMOC->saveToParentWithoutWaiting();
    }
    m_duplicates->forgetKeys();
    {
        QMutexLocker lock(&m_outcomeLock);
        m_outcome = Outcome::Cancelled;
    }
    clearWork();
}

void QVImportOperation::clearWork()
{
    // A file written early that no record took (an item that ended without storing, a duplicate found late).
    discardEarlyStore();
    waitForInfoWrites();
    m_doc = nullptr;
    // The item's keys mark it as in flight only: it has ended, and its record (if any) is saved, so the store now
    // answers for it. Keys held longer would judge a later item by a batch that has gone (a document deleted since
    // would keep its file out of the library without a word).
    if (m_duplicates)
        m_duplicates->forgetKeys();
    m_duplicates.reset();
    m_privateMOC.reset();
    m_data.clear();
    m_originalData.clear();
    m_uti.clear();
    m_originalUTI.clear();
    m_originalFilePath.clear();
    m_webBody.clear();
    m_webContentType.clear();
    m_storedKeys.clear();
    m_library = nullptr;
}

// --- after the import ---------------------------------------------------------------------------------------------

void QVImportOperation::scheduleMoveToTrash() const
{
    const QString imported = m_originalFilePath;
    // A stand-in for a name that is not UTF-8: the file it stands for goes, by its own path, so that the Trash puts it
    // back there (the stand-in's path is in the cache), and the stand-in with it.
    const std::optional<qv::StandInOrigin> origin = qv::standInOrigin(imported);
    const QString path = origin ? qv::pathFromNative(origin->path) : imported;
    const QVManagedObjectID documentID = m_doc->objectID();
    QPointer<QVOrdaloLibrary> library = m_library;
    QVMainQueue::after(2000, [library, documentID, path, imported, origin] {
        const auto standInGone = qScopeGuard([&] {
            if (origin)
                qv::removeStandIn(imported);
        });
        // The document may have been deleted (or the library closed) meanwhile: then the file stays.
        QVManagedObjectContext *context = library ? library->moc() : nullptr;
        QVManagedObject *document = context ? context->existingObject(documentID) : nullptr;
        if (!document || document->isDeleted()) {
            QVLogInfo(QStringLiteral("Source file kept, its document is gone: %1").arg(path));
            return;
        }
        if (origin && !origin->isUnchanged()) {
            QVLogInfo(QStringLiteral("Source file kept, it is not the file imported any more: %1").arg(path));
            return;
        }
        QVError error;
        if (!QVTrash::trashItem(path, &error).isEmpty())
            return;
        QVLogWarn(QStringLiteral("Item at URL %1 has not been moved to trash, due to error: %2")
                      .arg(qv::fileUrlOfNative(qv::nativePath(path)).toString(), error.localizedDescription()));
        // By the path's bytes, which a name that is not UTF-8 needs.
        const QByteArray native = qv::nativePath(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode))
            return;
        QVLogInfo(QStringLiteral("Trying to move to trash folder"));
        const QByteArray folder = native.left(native.lastIndexOf('/')) + "/.OrdaloTrash";
        if (::mkdir(folder.constData(), 0700) != 0 &&
            (errno != EEXIST || ::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))) {
            QVLogWarn(QStringLiteral("Was not able to create folder %1").arg(qv::pathFromNative(folder)));
            return;
        }
        QVLogInfo(QStringLiteral("Moving to %1").arg(qv::pathFromNative(folder)));
        const QByteArray target = folder + native.mid(native.lastIndexOf('/'));
        if (::renameat2(AT_FDCWD, native.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0)
            QVLogWarn(QStringLiteral("Not moved to %1: %2")
                          .arg(qv::pathFromNative(folder), QString::fromLocal8Bit(std::strerror(errno))));
    });
}

void QVImportOperation::progressCallbackFunction(const QVOCRProgressInfo &info)
{
    const double whole = std::floor(info.progress);
    if (whole == m_prevProgress)
        return;
    m_prevProgress = whole;
    const QString uid = m_doc ? m_doc->uid() : QString();
    QVNotificationCenter::defaultCenter().post(
        QStringLiteral("ocr"),
        QVariantMap{{QStringLiteral("docID"), uid.isNull() ? QString(QLatin1String("")) : uid},
                    {QStringLiteral("info"),
                     QVariantMap{{QStringLiteral("progress"), info.progress}, {QStringLiteral("words"), info.words}}}});
}
