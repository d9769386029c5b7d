#include "import/QVImportOperation.h"

#include "import/BroughtBackPlacement.h"
#include "import/ImportDuplicates.h"
#include "import/ImportSteps.h"
#include "import/QVImportSession.h"
#include "import/WebFetch.h"

#include "model/BankEntity.h"
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectKit.h"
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
#include "platform/queue/QueueThreadPool.h"
#include "platform/trash/QVTrash.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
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
#include <future>
#include <limits>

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

struct QVImportOperation::EarlyStoredFile {
    QString basePath;
    QString key; // the storage record's uid
    QString path;
    std::shared_future<ImportSteps::StoredFile> written;
};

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
    {
        QMutexLocker lock(&m_inputLock);
        m_library = m_libraryPointer.data();
    }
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
            session->incrementImportCount();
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
            trashed = m_deleteAfterImport && !m_originalFilePath.isEmpty();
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

void QVImportOperation::finishCancelled()
{
    waitForInfoWrites();
    discardEarlyStore();
    if (m_doc && m_doc->value(QStringLiteral("busy")).isValid()) {
        if (m_isNewDoc)
            m_privateMOC->deleteObject(m_doc);
        else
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
    m_storedKeys.clear();
    m_library = nullptr;
}

// --- intake -------------------------------------------------------------------------------------------------------

QString QVImportOperation::mainImport()
{
    m_originalFilePath.clear();
    m_originalData.clear();
    m_data.clear();

    QVManagedObjectID objectID;
    QUrl url;
    QByteArray importData;
    QString importUTI;
    OutsideAddress::Policy addressPolicy;
    {
        QMutexLocker lock(&m_inputLock);
        objectID = m_objectID;
        url = m_url;
        importData = m_importData;
        importUTI = m_importUTI;
        addressPolicy = m_addressPolicy;
    }
    if (objectID.isValid()) {
        m_doc = dynamic_cast<DocumentEntity *>(m_privateMOC->existingObject(objectID));
        QVAssertMsg(m_doc, QStringLiteral("!!(_doc)"));
    }

    bool testForDuplicates = false;
    QStringList tags;
    QString comment;
    if (!importData.isEmpty() && !importUTI.isEmpty()) {
        m_data = m_originalData = importData;
        m_uti = m_originalUTI = importUTI;
        testForDuplicates = true;
    } else if (url.isValid() && !url.isLocalFile()) {
        // Downloaded before anything else: a failed download ends the item, and the bytes tell a page that is in
        // the library already.
        m_webRoad = true;
        QString fetchError;
        const auto body = WebFetch::fetch(url, &fetchError, addressPolicy, WebFetch::kTimeoutMilliseconds,
                                          WebFetch::kMaximumBytes, [this] { return QVOperation::isCancelled(); });
        if (!body)
            return fetchError;
        m_webBody = *body;
        testForDuplicates = true;
    } else if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!qv::qvIsFileOfUTITypes(path, supportedFileTypes())) {
            QVLogWarn(QStringLiteral("File type not supported of %1").arg(path));
            // Told at the batch's end with the files skipped as duplicates: a file handed over is never dropped
            // without a word.
            if (m_session)
                m_session->addUnsupportedFile(path);
            QMutexLocker lock(&m_outcomeLock);
            m_outcome = Outcome::Unsupported;
            return {};
        }
        m_originalFilePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!objectID.isValid()) {
            tags = qv::qvFileTagNames(m_originalFilePath).value_or(QStringList());
            tags += qv::qvFileTagNames(QFileInfo(m_originalFilePath).absolutePath()).value_or(QStringList());
            comment = qv::qvFileComment(m_originalFilePath);
            testForDuplicates = true;
        }
    } else {
        // A re-analysis: the document's own stored PDF is analysed again.
        m_reanalysis = true;
        const StoredFile::Place place = m_doc ? DocumentFiles::pdfPlace(*m_doc) : StoredFile::Place();
        // Read once through the package's folder: a regular file only (a FIFO or device put into the file store would
        // hold this lane for good), never what a link at its name points to.
        StoredFile stored = place.isEmpty() ? StoredFile() : StoredFile::open(place);
        const std::optional<QByteArray> bytes = stored.readAll();
        if (!bytes) {
            if (!place.isEmpty())
                QVLogError(QStringLiteral("Stored PDF not read: %1: %2").arg(place.path(), stored.error()));
            return qv::localized("The document has no stored PDF to analyse");
        }
        m_data = *bytes;
        m_uti = QVTypeIdentifier::PDF;
        m_broughtBack =
            m_doc && m_doc->value(QStringLiteral("statusMessage")).toString() == QVOrdaloLibrary::kBroughtBackStatus;
        m_forceOCR = m_doc && qv::toBool(DocumentInfo::infoObjectForKey(*m_doc, QStringLiteral("forceOCR")));
        // Asked once: a later plain re-analysis reads the PDF as it is.
        if (m_forceOCR)
            DocumentInfo::setInfoObjectForKey(*m_doc, QVariant(), QStringLiteral("forceOCR"));
    }

    if (checkpoint(QStringLiteral("intake")))
        return {};
    if (testForDuplicates && !m_doc) {
        QString readError;
        if (m_duplicates->isDuplicate(m_originalFilePath, m_webRoad ? m_webBody : m_originalData, &readError)) {
            QMutexLocker lock(&m_outcomeLock);
            m_outcome = Outcome::Duplicate;
            return {};
        }
        if (!readError.isEmpty())
            return readError;
    }
    postEvent(QStringLiteral("import"));

    if (!m_doc)
        makeDocument(tags, comment);
    m_doc->setBusy(true);
    // The item this import takes, until it ends: a kill leaves the document busy, and the next open matches it to the
    // list of what was pending.
    if (m_isNewDoc && url.isLocalFile())
        m_doc->setValue(QStringLiteral("originalFilePath"), url.toLocalFile());
    if (m_doc->value(QStringLiteral("urlString")).toString().isEmpty())
        m_doc->setValue(QStringLiteral("urlString"),
                        !m_originalFilePath.isEmpty() || !url.isValid() ? QVariant() : QVariant(url.toString()));
    // Saved at once, so the busy document shows in the library while the work goes on; nothing here waits for that
    // write (it goes with the other lanes' next one), and the last save waits for it first.
    m_privateMOC->saveToParentWithoutWaiting();
    if (checkpoint(QStringLiteral("marked")))
        return {};

    if (m_webRoad)
        return importFromWeb();
    if (m_reanalysis)
        return importContent();
    return importByType();
}

void QVImportOperation::makeDocument(const QStringList &tags, const QString &comment)
{
    m_isNewDoc = true;
    m_doc = qv::makeWithMOC<DocumentEntity>(*m_privateMOC);
    const std::shared_ptr<QVImportSession> session = importSession();
    if (session && session->sourceID().isValid())
        m_doc->setToOne(QStringLiteral("source"), m_privateMOC->existingObject(session->sourceID()));
    m_doc->setGross(std::nullopt);
    const QUrl source = url();
    const QString name = QFileInfo(source.path()).fileName();
    m_doc->setValue(QStringLiteral("title"), name.isEmpty() ? QVariant() : QVariant(name));
    const QString notes = session ? session->notes() : QString();
    m_doc->setValue(QStringLiteral("notes"), !notes.isEmpty()     ? QVariant(notes)
                                             : !comment.isEmpty() ? QVariant(comment)
                                                                  : QVariant());
    m_doc->setValue(QStringLiteral("importGroupDate"),
                    session ? session->date()
                            : QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC));
    m_doc->setCurrencyCode(m_doc->defaultCurrencyCode());
    if (!tags.isEmpty())
        DocumentAssignment::useTags(*m_doc, tags);
}

QString QVImportOperation::readSourceFile()
{
    QFile file(m_originalFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return qv::localize(QStringLiteral("The file “%1” cannot be read: %2"))
            .arg(m_originalFilePath, file.errorString());
    m_data = m_originalData = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return qv::localize(QStringLiteral("The file “%1” cannot be read: %2"))
            .arg(m_originalFilePath, file.errorString());
    m_uti = m_originalUTI = QVTypeIdentifier::typeOfFile(m_originalFilePath);
    return {};
}

bool QVImportOperation::conformsToUTITypes(const QStringList &types) const
{
    for (const QString &type : types)
        if (QVTypeIdentifier::conformsTo(m_uti, type))
            return true;
    return false;
}

// --- conversion roads ---------------------------------------------------------------------------------------------

QString QVImportOperation::typeOfWebAddress(const QUrl &address)
{
    const QString extension = QFileInfo(address.path()).suffix();
    if (address.host() == QLatin1String("localhost") ||
        QVTypeIdentifier::filenameExtensionIsValidForType(extension, QVTypeIdentifier::PDF))
        return QVTypeIdentifier::PDF;
    if (QVTypeIdentifier::filenameExtensionIsValidForType(extension, QVTypeIdentifier::Image))
        return QVTypeIdentifier::Image;
    return QVTypeIdentifier::HTML;
}

QString QVImportOperation::importFromWeb()
{
    const QUrl address = url();
    const QString type = typeOfWebAddress(address);
    const bool asPDF = type == QVTypeIdentifier::PDF;
    const bool asImage = type == QVTypeIdentifier::Image;
    if (asPDF || asImage) {
        postEvent(asPDF ? QStringLiteral("import_type_url_pdf") : QStringLiteral("import_type_url_image"));
        m_data = m_originalData = m_webBody;
        m_uti = m_originalUTI = asPDF ? QVTypeIdentifier::PDF : QVTypeIdentifier::Image;
        if (asImage) {
            QString message = convertImageToPDF();
            if (!message.isNull())
                return message;
        }
        return importContent();
    }

    postEvent(QStringLiteral("import_type_url_html"));
    m_uti = m_originalUTI = QVTypeIdentifier::HTML;
    // The renderer gets the downloaded page, so it never reaches the network itself.
    QString message = convertHTMLToPDF(m_webBody);
    if (!message.isNull())
        return message;
    return importContent();
}

QString QVImportOperation::importByType()
{
    if (!m_originalFilePath.isEmpty()) {
        QString message = readSourceFile();
        if (!message.isNull())
            return message;
    }
    // Whatever its type: no road would find more in it than that it is empty.
    if (m_data.isEmpty())
        return emptyItem();
    if (conformsToUTITypes({QVTypeIdentifier::PDF})) {
        postEvent(QStringLiteral("import_type_pdf"));
        return importContent();
    }
    if (conformsToUTITypes({QVTypeIdentifier::HTML})) {
        const QString message = convertHTMLToPDF(m_originalData);
        return message.isNull() ? importContent() : message;
    }
    if (conformsToUTITypes({QVTypeIdentifier::Image})) {
        postEvent(QStringLiteral("import_type_image"));
        const QString message = convertImageToPDF();
        return message.isNull() ? importContent() : message;
    }
    if (conformsToUTITypes({QVTypeIdentifier::MailEmail, QVTypeIdentifier::MailEmlx}))
        return importMail();
    return qv::localized("Unsupported file type");
}

QString QVImportOperation::convertImageToPDF()
{
    postEvent(QStringLiteral("import_ocr_perform"));
    QVProcessOCR processor;
    QVError error;
    const auto pdf = processor.performWithData(m_data, m_uti, this, &error);
    if (pdf && !pdf->isEmpty()) {
        m_data = *pdf;
        m_doc->setValue(QStringLiteral("ocr"), true);
        return {};
    }
    // A PDF too long to recognise, or with a page beyond a limit, is kept as it is, without text: the document is
    // there, only not searchable. A limit is told.
    if ((error.code() == QVProcessOCR::TooManyPages || error.code() == QVProcessOCR::PageTooLarge) &&
        m_uti == QVTypeIdentifier::PDF) {
        QVLogWarn(QStringLiteral("OCR skipped: %1").arg(error.localizedDescription()));
        if (error.code() == QVProcessOCR::PageTooLarge)
            noteLimitsReached({error.localizedDescription()});
        return {};
    }
    // An input fault (no bytes, a PDF whose page cannot be rendered) says what went wrong.
    if (error.isValid())
        return error.localizedDescription();
    return qv::localized("Text recognition (OCR) did fail, very likely due to a timeout");
}

QString QVImportOperation::convertHTMLToPDF(const QVariant &html)
{
    QVProcessHTML processor;
    const QByteArray pdf = processor.performWithData(html, QVProcessHTML::PageMode::MultiplePages,
                                                     [this] { return QVOperation::isCancelled(); });
    if (pdf.isEmpty())
        return qv::localized("HTML to PDF conversion did fail");
    m_data = pdf;
    m_doc->setValue(QStringLiteral("ocr"), false);
    return {};
}

QString QVImportOperation::importMail()
{
    postEvent(QStringLiteral("import_type_email"));
    ImportSteps::MailContent mail;
    const QString failed = ImportSteps::readMail(m_data, m_uti, mail);
    if (!failed.isNull())
        return failed;
    if (!mail.link.isEmpty())
        m_doc->setValue(QStringLiteral("urlString"), mail.link);
    if (mail.date.isValid() && m_isNewDoc)
        m_doc->setDayDate(mail.date);
    if (mail.hasPDF) {
        if (m_isNewDoc)
            m_doc->setValue(QStringLiteral("title"), mail.attachmentName);
        m_uti = QVTypeIdentifier::PDF;
        m_data = mail.pdf;
    }
    if (!mail.subject.isEmpty() && m_isNewDoc)
        m_doc->setValue(QStringLiteral("title"), mail.subject);
    if (mail.hasPDF)
        return importContent();
    const QString rendered = convertHTMLToPDF(mail.html);
    return rendered.isNull() ? importContent() : rendered;
}

// --- content step -------------------------------------------------------------------------------------------------

std::optional<RecognitionResult> QVImportOperation::extractTextAndFeaturesFromPDF()
{
    if (m_data.isEmpty()) {
        QVLogWarn(QStringLiteral("Analyze did fail, because of no data"));
        return std::nullopt;
    }
    QString failure;
    QStringList limits;
    auto result = ImportSteps::recognitionResult(
        m_data, qv::toStringNotEmpty(m_library->settingForKey(QStringLiteral("QVDefaultCurrency"))),
        m_library->settings()->taxRatesForAnalyze(), &failure, &limits);
    noteLimitsReached(limits);
    if (!result)
        QVLogWarn(failure);
    return result;
}

QString QVImportOperation::emptyItem() const
{
    QVLogError(QStringLiteral("Nothing to import, the item is empty: %1").arg(url().toDisplayString()));
    return qv::localize(QStringLiteral("The file is empty."));
}

QString QVImportOperation::importContent()
{
    if (m_data.isEmpty())
        return emptyItem();
    const auto textLength = [](const std::optional<RecognitionResult> &result) {
        return result ? qv::strip(result->text).size() : 0;
    };
    if (checkpoint(QStringLiteral("extract")))
        return {};
    // A stored file brought back with the bytes of a file a kept document has is no document of its own: it is not
    // read any further.
    if (m_broughtBack && placeBroughtBack({}))
        return {};
    // A re-analysis keeps its stored PDF unless OCR makes a new one.
    if (!m_reanalysis)
        startEarlyStore();
    std::optional<RecognitionResult> result = extractTextAndFeaturesFromPDF();
    if (checkpoint(QStringLiteral("extracted")))
        return {};

    // Eight characters or fewer is no text (a page number, a stamp): the PDF is recognised by OCR. Other items
    // (an image already recognised, a rendered page or mail) are not recognised again.
    if ((textLength(result) <= 8 || m_forceOCR) && conformsToUTITypes({QVTypeIdentifier::PDF})) {
        // A document that keeps an original of its own (the scanned image) keeps it; the PDF read here becomes
        // the original only when there is none.
        if (m_originalData.isNull() && !(m_reanalysis && m_doc->originalFile()))
            m_originalData = m_data, m_originalUTI = m_uti;
        // The PDF written early is no longer the one to store.
        discardEarlyStore();
        QString message = convertImageToPDF();
        if (!message.isNull())
            return message;
        m_pdfReplaced = true;
        if (checkpoint(QStringLiteral("reextract")))
            return {};
        result = extractTextAndFeaturesFromPDF();
    }
    if (m_broughtBack &&
        placeBroughtBack(textLength(result) > 8 ? QStringList{result->text, DocumentInfo::recognisedText(result->info)}
                                                : QStringList()))
        return {};
    if (checkpoint(QStringLiteral("values")))
        return {};
    if (textLength(result) > 8)
        takeValues(*result);
    if (checkpoint(QStringLiteral("store")))
        return {};
    QString message = storeFiles();
    if (!message.isNull())
        return message;
    m_doc->setBusy(false);
    return {};
}

bool QVImportOperation::placeBroughtBack(const QStringList &texts)
{
    const std::shared_ptr<BroughtBackFiles> files = m_library->broughtBackFiles();
    const QString md5 = qv::md5HexString(m_data);
    const BroughtBackPlacement::Decision decision =
        texts.isEmpty() && !m_placedByDigest ? BroughtBackPlacement::byDigest(*m_privateMOC, *m_doc, md5)
                                             : BroughtBackPlacement::byText(*m_privateMOC, *m_doc, texts, md5, *files);
    m_placedByDigest = true;
    if (texts.isEmpty() && decision.place == BroughtBackFiles::Place::NewDocument)
        return false; // the text decides
    FileEntity *file = m_doc->documentFile();
    FileStorageEntity *stored = file ? file->storage() : nullptr;
    switch (decision.place) {
    case BroughtBackFiles::Place::NewDocument:
        m_broughtBackPlace = BroughtBackFiles::Place::NewDocument;
        return false;
    case BroughtBackFiles::Place::Aside:
        // Moved out of the file store before its records go: a kill between leaves a busy document without its file,
        // which the next open removes, never a file deleted for want of a record.
        if (!stored || !files->keepAside(stored->uid()))
            return false;
        QVLogInfo(QStringLiteral("Stored file brought back kept aside, %1: %2").arg(decision.why, stored->uid()));
        m_privateMOC->deleteObject(m_doc);
        m_doc = nullptr;
        m_broughtBackPlace = BroughtBackFiles::Place::Aside;
        {
            QMutexLocker lock(&m_outcomeLock);
            m_outcome = Outcome::Duplicate;
        }
        return true;
    case BroughtBackFiles::Place::ItsDocument:
        break;
    }
    DocumentEntity *owner = decision.owner;
    if (stored && stored->md5().isEmpty()) {
        stored->setSize(m_data.size());
        stored->setMd5(md5);
    }
    if (FileEntity *kept = owner->documentFile(); kept && !kept->storage() && stored) {
        // The document kept its file record, whose storage record was lost: the record takes the stored file.
        file->setStorage(nullptr);
        kept->setStorage(stored);
    } else {
        m_doc->setToOne(QStringLiteral("documentFile"), nullptr);
        owner->setToOne(QStringLiteral("documentFile"), file);
    }
    QVLogInfo(QStringLiteral("Stored file brought back given to its document %1").arg(owner->uid()));
    m_privateMOC->deleteObject(m_doc);
    m_doc = owner;
    m_isNewDoc = false;
    m_broughtBackPlace = BroughtBackFiles::Place::ItsDocument;
    return true;
}

void QVImportOperation::takeValues(const RecognitionResult &result)
{
    // A re-analysis had its values cleared by its caller: they are recognised again as for a new document.
    // The info file's write and disk sync go on a pool thread; the last save waits for them. An earlier write of
    // the same file goes first.
    const auto inBackground = [this](const std::function<void()> &write) {
        waitForInfoWrites();
        auto written = std::make_shared<std::promise<void>>();
        m_infoWrites.push_back(written->get_future().share());
        QueueThreadPool::start(QStringLiteral("Info file"), [written, write] {
            write();
            written->set_value();
        });
    };
    if (storeValues(*m_doc, result, m_isNewDoc || m_reanalysis, m_library, inBackground))
        postEvent(QStringLiteral("import_ocr_based"));
}

bool QVImportOperation::storeValues(DocumentEntity &document, const RecognitionResult &result, bool fill,
                                    QVOrdaloLibrary *library,
                                    const std::function<void(const std::function<void()> &write)> &diskWait)
{
    QVManagedObjectContext *context = document.managedObjectContext();
    QVAssert(context);
    const bool ocr = result.ocr;
    document.setValue(QStringLiteral("ocr"), ocr);
    document.setValue(QStringLiteral("content"), result.text.isNull() ? QVariant() : QVariant(result.text));

    if (fill) {
        if (document.date().isValid())
            document.setDayDate(document.date());
        else
            document.setDayDate(result.date);
        document.setCurrencyCode(result.currency.isEmpty() ? document.defaultCurrencyCode() : result.currency);
        document.setGross(result.gross && !result.gross->isZero() ? result.gross : std::nullopt);
        // With "Recognise VAT in documents" off, no VAT value is taken (the rates still help to find the gross).
        const bool takesTax = !library || !library->settings() || library->settings()->recognizesTax();
        document.setStoredNet(result.net);
        document.setTax(takesTax ? result.tax : std::nullopt);
        const QList<RecognitionResult::TaxLine> lines =
            takesTax ? result.taxLines : QList<RecognitionResult::TaxLine>();
        for (const RecognitionResult::TaxLine &found : lines) {
            auto *line = qv::makeWithMOC<TaxValueEntity>(*context);
            line->setPercent(found.percent);
            line->setAmount(found.amount);
            line->setCurrencyCode(document.currencyCode());
            document.addToMany(QStringLiteral("taxValues"), line);
        }
    }
    for (const QString &iban : result.ibans) {
        auto *bank = qv::makeWithMOC<BankEntity>(*context);
        bank->setIban(iban);
        document.addToMany(QStringLiteral("banks"), bank);
    }
    DocumentInfo::setInfoObjectForKey(document, result.info, QStringLiteral("info"), diskWait);
    if (fill) {
        if (SenderEntity *sender = DocumentAssignment::guessSender(document))
            DocumentAssignment::setSmartSender(document, sender, false, true);
        if (library)
            if (auto *rates = qobject_cast<LibraryExchangeRates *>(library->service(LibraryServices::Role::Exchange)))
                rates->updateExchangeRateFromCache(document);
    }
    return ocr;
}

QString QVImportOperation::storeFiles()
{
    const QString basePath = qv::databaseBasePathURL(*m_privateMOC).toLocalFile();
    QVAssertMsg(!basePath.isEmpty(), QStringLiteral("!!(basePath)"));
    if (basePath.isEmpty())
        return qv::localize(QStringLiteral("The library has no folder to store files in"));
    // A re-analysis that did not change the PDF keeps the stored one; a record that lacks what an import notes of it
    // (a stored file the library brought back) gets it from the bytes read.
    if (m_reanalysis && m_originalData.isNull() && !m_pdfReplaced) {
        if (FileStorageEntity *stored = m_doc->documentFile() ? m_doc->documentFile()->storage() : nullptr;
            stored && stored->md5().isEmpty()) {
            stored->setSize(m_data.size());
            stored->setMd5(qv::md5HexString(m_data));
        }
        return {};
    }

    FileEntity *file = m_doc->documentFile();
    if (!file)
        file = qv::makeWithMOC<FileEntity>(*m_privateMOC);
    file->setToMany(QStringLiteral("references"), {});
    if (!m_webRoad && !m_originalFilePath.isEmpty()) {
        FileReferenceEntity *reference = FileReferenceEntity::make(*m_privateMOC, m_originalFilePath);
        if (!reference)
            return qv::localize(QStringLiteral("Not able to create a reference to file: %1")).arg(m_originalFilePath);
        file->addReference(reference);
    }
    // The earlier stored file stays in the library; the document only lets go of it.
    if (file->storage())
        file->setStorage(nullptr);
    FileStorageEntity *storage = FileStorageEntity::make(*m_privateMOC);
    file->setStorage(storage);
    QString message;
    if (const auto early = std::exchange(m_earlyStored, nullptr);
        early && early->key.endsWith(QLatin1Char('.') + storage->value(QStringLiteral("extension")).toString())) {
        storage->setUid(early->key);
        m_storedKeys.append(early->key);
        // A file still on its way to the disk: the lane starts the next item while this one waits for the sync.
        if (early->written.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            qv::waitOffLane(*this, [&early] { early->written.wait(); });
        const ImportSteps::StoredFile written = early->written.get();
        message = written.error;
        storage->setSize(written.size);
        storage->setMd5(written.md5);
    } else {
        if (early) {
            early->written.wait();
            const QVStorage storage(basePath);
            storage.deleteFilesForID(early->key);
            storage.settle(early->key);
        }
        m_storedKeys.append(storage->uid());
        message = ImportSteps::writeStored(*storage, basePath, m_data);
    }
    if (!message.isNull())
        return message;
    m_doc->setToOne(QStringLiteral("documentFile"), file);

    if (!m_originalData.isNull() && m_originalData != m_data && !m_originalUTI.isEmpty()) {
        auto *original = qv::makeWithMOC<FileEntity>(*m_privateMOC);
        FileStorageEntity *originalStorage = FileStorageEntity::make(*m_privateMOC, m_originalUTI);
        original->setStorage(originalStorage);
        m_storedKeys.append(originalStorage->uid());
        message = ImportSteps::writeStored(*originalStorage, basePath, m_originalData);
        if (!message.isNull())
            return message;
        m_doc->setToOne(QStringLiteral("originalFile"), original);
    }
    return {};
}

void QVImportOperation::startEarlyStore()
{
    discardEarlyStore();
    const QString basePath = qv::databaseBasePathURL(*m_privateMOC).toLocalFile();
    if (basePath.isEmpty() || m_data.isEmpty())
        return;
    auto early = std::make_shared<EarlyStoredFile>();
    early->basePath = basePath;
    early->key = qv::uuidShort() + QStringLiteral(".pdf");
    early->path = QVStorage(basePath).storagePathForKey(early->key);
    if (early->path.isEmpty())
        return;
    auto promise = std::make_shared<std::promise<ImportSteps::StoredFile>>();
    early->written = promise->get_future().share();
    QueueThreadPool::start(QStringLiteral("Stored file"), [promise, basePath, key = early->key, bytes = m_data] {
        promise->set_value(ImportSteps::writeStoredFile(basePath, key, bytes));
    });
    m_earlyStored = std::move(early);
}

void QVImportOperation::waitForInfoWrites()
{
    for (const std::shared_future<void> &written : std::exchange(m_infoWrites, {}))
        written.wait();
}

void QVImportOperation::discardEarlyStore()
{
    const auto early = std::exchange(m_earlyStored, nullptr);
    if (!early)
        return;
    // Removed once written: a kill meanwhile leaves a stored file in flight that no record names, which the next
    // open removes.
    early->written.wait();
    const QVStorage storage(early->basePath);
    storage.deleteFilesForID(early->key);
    storage.settle(early->key);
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
