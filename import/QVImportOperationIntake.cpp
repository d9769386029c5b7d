// The import operation's intake: the item's road chosen, its document made, the source file read and its type.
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
#include "model/QVStorage.h"
#include "model/SenderEntity.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVProcessOCR.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/OperationLane.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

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
        const auto body = WebFetch::fetch(
            url, &fetchError, addressPolicy, WebFetch::kTimeoutMilliseconds, WebFetch::kMaximumBytes,
            [this] { return QVOperation::isCancelled(); }, &m_webContentType);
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
