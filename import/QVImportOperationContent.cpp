// The import operation's content step and file store: the PDF's text and values read, a document brought back placed,
// and the PDF and the item as received stored.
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
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVStorage.h"
#include "model/SenderEntity.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVProcessOCR.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/queue/OperationLane.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QueueThreadPool.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <future>

struct QVImportOperation::EarlyStoredFile {
    QString basePath;
    QString key; // the storage record's uid
    QString path;
    std::shared_future<ImportSteps::StoredFile> written;
};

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
        const QByteArray read = m_data;
        QString message = convertImageToPDF();
        if (!message.isNull())
            return message;
        // The PDF written early is no longer the one to store once OCR made a new one; one that OCR left as it was (a
        // page beyond a limit, too many pages) keeps it, written and digested once.
        if (!m_data.isSharedWith(read))
            discardEarlyStore();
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
    const bool madeFile = !file;
    if (!file)
        file = qv::makeWithMOC<FileEntity>(*m_privateMOC);
    file->setToMany(QStringLiteral("references"), {});
    FileReferenceEntity *reference = nullptr;
    if (!m_webRoad && !m_originalFilePath.isEmpty()) {
        reference = FileReferenceEntity::make(*m_privateMOC, m_originalFilePath);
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
    if (!message.isNull()) {
        // A new document's file that was not stored leaves no record naming it.
        if (madeFile) {
            m_privateMOC->deleteObject(storage);
            if (reference)
                m_privateMOC->deleteObject(reference);
            m_privateMOC->deleteObject(file);
        }
        return message;
    }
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
