#pragma once
// Analyses one PDF for a document its caller has made already, and stores the PDF as that document's file: the
// road of invoices that bring their own amounts and dates (the invoicing application's records), which keep only
// the text, the recognition result, the sender guess and the stored file. Made for one document and used on one
// thread (the import queue's). Also the two steps the import operation shares with it: reading a PDF's
// recognition result, and writing bytes into the library's file store.

#include "kit/QVDecimal.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

class DocumentEntity;
class FileStorageEntity;
class QVOrdaloLibrary;

// A failed analysis; what() is the text ("Could not open document", "Text extraction process failed",
// "Text extraction found no content").
class QVProcessFileError : public std::runtime_error {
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
    const std::optional<QVariantMap> &result() const { return m_result; }

    // The recognition result, or nullopt when its text strips to 8 characters or fewer (no failure: nothing is
    // kept then). Throws QVProcessFileError.
    std::optional<QVariantMap> analyzePDF();
    // The text as the document's content and the whole result as its info "info"; false, changing nothing,
    // without a result.
    bool storeBasicValuesForDocumentEntity(DocumentEntity &document) const;
    // A sender guessed from the documents filed before, with its category.
    bool storeGuessesForDocumentEntity(DocumentEntity &document) const;
    // The PDF into the library's file store as the document's file (no reference, no original). False when it
    // could not be written; the document then keeps no new file.
    bool storeFileForDocumentEntity(DocumentEntity &document) const;

    // The receipt parser's result for PDF bytes; nullopt with `failure` set to one of the texts above.
    static std::optional<QVariantMap> recognitionResult(const QByteArray &pdf, const QString &defaultCurrency,
                                                        const QList<QVDecimal> &taxRates, QString *failure);
    // Writes the bytes atomically under the storage record's uid in the file store of `basePath`, and takes size
    // and digest from the written file. Null on success, else the message.
    static QString writeStored(FileStorageEntity &storage, const QString &basePath, const QByteArray &bytes);

private:
    QPointer<QVOrdaloLibrary> m_library;
    QByteArray m_data;
    QList<QVDecimal> m_taxRates;
    std::optional<QVariantMap> m_result;
};
