#pragma once
// Analyses one PDF for a document its caller has made already, and stores the PDF as that document's file: the
// road of invoices that bring their own amounts and dates (the invoicing application's records), which keep only
// the text, the recognition result, the sender guess and the stored file. Made for one document and used on one
// thread (the import queue's). The steps it shares with the import operation are ImportSteps'.
// The older whole-import operations (loading a file or address, images, mail, all values, the duplicate test) are
// kept as thin ways onto the import operation's own roads; the program itself imports through QVImportOperation.

#include "import/OutsideAddress.h"

#include "recognition/RecognitionResult.h"

#include "kit/QVDecimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class DocumentEntity;
class FileStorageEntity;
class QVImportSession;
class QVManagedObjectContext;
class QVOrdaloLibrary;

// A failed analysis; what() is the text ("Could not open document", "Text extraction process failed",
// "Text extraction found no content").
class ProcessFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QVProcessFile {
public:
    void setLibrary(QVOrdaloLibrary *library) { m_library = library; }
    QVOrdaloLibrary *library() const { return m_library.data(); }
    // The PDF to analyse and store.
    void setData(const QByteArray &data) { m_data = data; }
    const QByteArray &data() const { return m_data; }
    // The VAT rates the parser is given.
    void setTaxRates(const QList<QVDecimal> &rates) { m_taxRates = rates; }
    // What the last analyzePDF kept.
    const std::optional<RecognitionResult> &result() const { return m_result; }

    // What the older operations fill and read.
    QString uti() const { return m_uti; }
    void setUti(const QString &uti) { m_uti = uti; }
    std::shared_ptr<QVImportSession> importSession() const { return m_importSession; }
    void setImportSession(std::shared_ptr<QVImportSession> session) { m_importSession = std::move(session); }
    QString originalReference() const { return m_originalReference; }
    QString originalFilePath() const { return m_originalFilePath; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes) { m_notes = notes; }
    QString originalUTI() const { return m_originalUTI; }
    QStringList tagNames() const { return m_tagNames; }
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }
    QByteArray originalData() const { return m_originalData; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

    // The recognition result, or nullopt when its text strips to 8 characters or fewer (no failure: nothing is
    // kept then). Throws ProcessFileError.
    std::optional<RecognitionResult> analyzePDF();
    // The text as the document's content and the whole result as its info "info"; false, changing nothing,
    // without a result.
    bool storeBasicValuesForDocumentEntity(DocumentEntity &document) const;
    // A sender guessed from the documents filed before, with its category.
    bool storeGuessesForDocumentEntity(DocumentEntity &document) const;
    // The PDF into the library's file store as the document's file (no reference, no original). False when it
    // could not be written; the document then keeps no new file.
    bool storeFileForDocumentEntity(DocumentEntity &document) const;

    // A file of an importable type: fills the original path and type, the tags of the file and its folder and its
    // comment as notes, and answers its bytes; null for another type or an unreadable file (logged).
    QByteArray loadFileURL(const QUrl &url);
    // A file through loadFileURL, a web address by download (not on the main thread); the bytes become data and
    // originalData. Null when nothing could be loaded.
    QByteArray loadURL(const QUrl &url);
    // Which hosts loadURL may fetch from; outside this machine and its networks only unless set.
    void setAddressPolicy(const OutsideAddress::Policy &policy) { m_addressPolicy = policy; }
    // Whether the type read (else the address's extension) is of the given type.
    bool isValidForType(const QString &type) const;
    // Loads the item and analyses a PDF or a mail message; an image is loaded only; other types are left alone.
    // Null when that went well, else the failure text.
    QString analyzeURL(const QUrl &url);
    void analyzeURL(const QUrl &url, const std::function<void(bool done, const QString &failure)> &completion);
    // Starts over on the loaded bytes: the result is cleared.
    void analyzeOriginal();
    // The image in data recognised by OCR into a searchable PDF, which becomes data and is analysed. Null when
    // that went well, else the failure text.
    QString analyzeImage();
    // The mail message in data: its link as originalReference, its day as date, its first PDF attachment (its
    // name, then the subject as title) or else its body rendered to PDF, which becomes data and is analysed. Null
    // when that went well, else the failure text.
    QString analyzeEmail();
    // Every recognised value into the document as an import stores it (amounts, date, currency, tax lines, bank
    // data, sender guess, a cached exchange rate), the notes when it has none and the tags; false without a result.
    bool storeAnalyzeValuesForDocumentEntity(DocumentEntity &document) const;
    // A document of the context that holds a stored file or a reference with the digest of data; null when none.
    DocumentEntity *checkForDuplicateWithMOC(QVManagedObjectContext &context) const;

private:
    // analyzePDF with its failure as text.
    QString analyzePDFText();

    QPointer<QVOrdaloLibrary> m_library;
    QByteArray m_data;
    QList<QVDecimal> m_taxRates;
    std::optional<RecognitionResult> m_result;
    QString m_uti;
    std::shared_ptr<QVImportSession> m_importSession;
    QString m_originalReference;
    QString m_originalFilePath;
    QString m_title;
    QString m_notes;
    QString m_originalUTI;
    QStringList m_tagNames;
    QDateTime m_date;
    QByteArray m_originalData;
    QUrl m_url;
    OutsideAddress::Policy m_addressPolicy;
};
