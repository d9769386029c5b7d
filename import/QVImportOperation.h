#pragma once
// One import of one item into the open library, as one operation of the import queue: a file, a web address, a
// block of bytes of a known type, a replacement file for an existing document, or the re-analysis of a document's
// stored PDF. It works in its own private child context: it tests the item for duplicates, makes the document and
// marks it busy (saved at once, so the window shows it), turns the item into a PDF (images by OCR, HTML and mail
// bodies by rendering, a mail's first PDF attachment as it is), reads the PDF's text and values (by OCR when it
// has no usable text), stores the PDF and the item as received in the library's file store, and saves. It leaves
// a stored document, or one error message in its batch's session; a cancelled or skipped item leaves nothing.
//
// Set the inputs before the operation is queued; read the outcome once it has finished. The operation reaches
// the library (its main context, settings, batch keys and exchange rates) from its own thread: the library must
// stay open until the operation has finished (a library's close cancels its import queue and waits until it has
// drained).

#include "import/OutsideAddress.h"

#include "model/BroughtBackFiles.h"

#include "platform/queue/QVOperation.h"
#include "platform/store/QVManagedObjectID.h"

#include "recognition/QVProcessOCRProtocol.h"
#include "recognition/RecognitionResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class DocumentEntity;
class ImportDuplicates;
class QVImportSession;
class QVOrdaloLibrary;
class QVPrivateManagedObjectContext;

class QVImportOperation : public QVOperation, public QVProcessOCRProtocol {
public:
    // How the item ended.
    enum class Outcome {
        Pending,     // not run yet
        Imported,    // a document was stored (or re-analysed)
        Duplicate,   // the item is in the library or the running batches already
        Unsupported, // a file of a type that is not imported
        Failed,      // the error message went to the session
        Cancelled,
    };

    // Background quality of service and low queue priority: the interface and other work go first.
    QVImportOperation();
    ~QVImportOperation() override;

    // Inputs.
    void setLibrary(QVOrdaloLibrary *library);
    void setImportSession(std::shared_ptr<QVImportSession> session);
    std::shared_ptr<QVImportSession> importSession() const;
    // The existing document to work on (a replacement file, or a re-analysis when nothing else is set).
    void setObjectID(const QVManagedObjectID &id);
    QVManagedObjectID objectID() const;
    // A file URL or a web URL.
    void setURL(const QUrl &url);
    QUrl url() const;
    // Bytes of a known type, imported as a file of that type.
    void setImportData(const QByteArray &data, const QString &uti);
    // Move the source file to the Trash once its document is stored and saved (this item only).
    void setDeleteAfterImport(bool on);
    // Which hosts a web address may be fetched from; outside this machine and its networks only unless set.
    void setAddressPolicy(const OutsideAddress::Policy &policy);
    // Runs on the operation's thread as its work begins, before the item is read; not for one that ends unrun.
    void setStartBlock(std::function<void()> block);

    // Writes a recognition result into the document, in the document's context: the OCR flag, text, info and bank
    // data; with `fill` (a new document, or one whose values were cleared) also the date (one it has stays), the
    // currency (else the library's), the amounts and tax lines, the guessed sender and a cached exchange rate.
    // Answers whether the result came from OCR. `diskWait` runs the info file's write (DocumentInfo::DiskWait).
    static bool storeValues(DocumentEntity &document, const RecognitionResult &result, bool fill,
                            QVOrdaloLibrary *library,
                            const std::function<void(const std::function<void()> &write)> &diskWait = {});

    // The file types imported from file URLs: PDFs, images and mail messages. The program's global state may
    // install its own list at start-up.
    // What the web road takes a downloaded address's body for, by the address: a PDF or an image as it is (its
    // type identifier), anything else a page to render (HTML).
    static QString typeOfWebAddress(const QUrl &address);
    static QStringList supportedFileTypes();
    static void setSupportedFileTypes(const QStringList &types);

    // For tests: called on the operation's thread at each of its cancellation points, by name, just before the
    // operation tests whether it has been cancelled ("intake", "marked", "extract", "extracted", "reextract",
    // "values", "store").
    void setCheckpointObserver(std::function<void(const QString &checkpoint)> observer);

    // Cancels for the end of the run or the library's close rather than at the user's word: a document whose
    // analysis this cuts off stays at work, so that the next open analyses it again.
    void cancelKeepingItsDocumentAtWork();

    // Outcome, once finished.
    Outcome outcome() const;
    // The error message without the title ("Unsupported file type"); null unless Failed.
    QString errorMessage() const;
    // The stored document; invalid unless Imported.
    QVManagedObjectID documentID() const;
    QString documentUID() const;
    // Why pages of the imported document were read only in part or not at all (PdfDocument::Limits); the
    // document is kept with what was read, its file as received.
    QStringList limitsReached() const;

    // The OCR job's delegate.
    void progressCallbackFunction(const QVOCRProgressInfo &info) override;
    bool isCancelled() override { return QVOperation::isCancelled(); }
    using QVOperation::isCancelled;

protected:
    void main() override;

private:
    // The import itself: null when the item was imported or skipped, else the error message.
    QString mainImport();
    bool checkpoint(const QString &name);
    void postEvent(const QString &event) const;

    // Intake.
    QString readSourceFile();
    bool conformsToUTITypes(const QStringList &types) const;
    void makeDocument(const QStringList &tags, const QString &comment);

    // Conversion roads.
    QString importFromWeb();
    QString importByType();
    QString importMail();
    QString convertImageToPDF();
    // `headerCharset`: what the header that brought HTML bytes names, empty when none.
    QString convertHTMLToPDF(const QVariant &html, const QByteArray &headerCharset = {});

    // Content step and file store.
    QString importContent();
    // An empty file or download is bad input, not a fault of ours: logged plainly, and the user is told so.
    QString emptyItem() const;
    std::optional<RecognitionResult> extractTextAndFeaturesFromPDF();
    void takeValues(const RecognitionResult &result);
    // A document brought back from a stored file no record named (BroughtBackPlacement): by the bytes before the text
    // is read (no texts), then by the texts. Its file goes back to the document the store kept without it, which
    // keeps its own values, or aside; the one brought back goes then, and the item is done (true).
    bool placeBroughtBack(const QStringList &texts);
    QString storeFiles();

    // The stored PDF is written and synced on a pool thread while the text is read, so its disk sync does not wait
    // in line with the info file's; storeFiles takes it, else it is removed.
    struct EarlyStoredFile;
    void startEarlyStore();
    void discardEarlyStore();
    // The info file is written and synced on a pool thread too, while the item goes on; the item's last save (and
    // any save of a stopped item) waits for it first, so no record is stored before the file it names.
    void waitForInfoWrites();

    void finishCancelled();
    void scheduleMoveToTrash() const;
    void clearWork();

    // Inputs (guarded: the creator and the queue's thread both touch them).
    mutable QMutex m_inputLock;
    QPointer<QVOrdaloLibrary> m_libraryPointer;
    std::shared_ptr<QVImportSession> m_session;
    QVManagedObjectID m_objectID;
    QUrl m_url;
    QByteArray m_importData;
    QString m_importUTI;
    bool m_deleteAfterImport = false;
    OutsideAddress::Policy m_addressPolicy;
    std::function<void(const QString &)> m_checkpointObserver;
    std::function<void()> m_startBlock;

    // Work fields: the operation's thread only.
    QVOrdaloLibrary *m_library = nullptr;
    std::unique_ptr<QVPrivateManagedObjectContext> m_privateMOC;
    std::unique_ptr<ImportDuplicates> m_duplicates;
    DocumentEntity *m_doc = nullptr;
    QByteArray m_data;
    QString m_uti;
    QByteArray m_originalData;
    QString m_originalUTI;
    QString m_originalFilePath;
    QByteArray m_webBody;        // a web item as downloaded
    QByteArray m_webContentType; // the Content-Type header it came with
    bool m_webRoad = false;
    bool m_reanalysis = false;
    // A re-analysis asked to recognise the pages by OCR even though the PDF has text ("forceOCR" in the info).
    bool m_forceOCR = false;
    // The re-analysis made a new PDF for the document, which is stored even without a new original.
    bool m_pdfReplaced = false;
    // The document was made of a stored file no record named (QVOrdaloLibrary::kBroughtBackStatus): where it went.
    bool m_broughtBack = false;
    bool m_placedByDigest = false;
    BroughtBackFiles::Place m_broughtBackPlace = BroughtBackFiles::Place::NewDocument;
    bool m_isNewDoc = false;
    std::atomic<bool> m_keepsDocumentAtWork{false};
    double m_prevProgress = -1;
    std::shared_ptr<EarlyStoredFile> m_earlyStored;
    // The keys this item stored files under, in flight until its last save is through.
    QStringList m_storedKeys;
    std::vector<std::shared_future<void>> m_infoWrites;

    // Outcome.
    mutable QMutex m_outcomeLock;
    Outcome m_outcome = Outcome::Pending;
    QString m_errorMessage;
    QStringList m_limitsReached; // under m_outcomeLock
    void noteLimitsReached(const QStringList &limits);
    QVManagedObjectID m_documentID;
    QString m_documentUID;
};
