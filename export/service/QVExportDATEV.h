#pragma once
// The DATEV package of an export: a zip archive of the index "document.xml" and, per document with a gross,
// a date and a stored PDF, the PDF and a ledger file that books the gross split by VAT rate as a payable
// (expense) or receivable (income). A document whose PDF cannot be copied is left out with its ledger and
// index entry and named in `missing`.

#include "model/StoredFile.h"

#include "kit/QVDecimal.h"
#include "kit/QVError.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QStringList>

#include <optional>

class DocumentEntity;

class QVExportDATEV {
public:
    // Writes the archive; false with the reason when it cannot be written (no file is left then).
    static bool write(const QList<DocumentEntity *> &documents, const QString &archive, QStringList *missing,
                      QVError *error = nullptr);

    // The same in steps: begin, then writeSome on the main thread until done (each document's ledger is written
    // in memory, with its stored PDF's path and its name), then finish, which needs no store object: any thread.
    void begin(const QList<DocumentEntity *> &documents);
    void writeSome(qsizetype count);
    bool done() const { return m_next >= m_documents.size(); }
    bool ready() const { return true; }
    // The package from what was read: the PDFs copied, the ledgers and the index written, all zipped.
    bool finish(const QString &archive, QStringList *missing, QVError *error = nullptr) const;

    // The ledger element of one share of the gross, made in `xml`.
    static QDomElement legderElementFromDoc(QDomDocument &xml, const DocumentEntity &document, const QVDecimal &amount,
                                            const std::optional<QVDecimal> &rate);
    // The shares of the gross: (amount, rate) per tax value, the rest without rate.
    static QList<std::pair<QVDecimal, std::optional<QVDecimal>>> split(const DocumentEntity &document);
    // The reference, else the title, else the uid, else "Unbekannt"; words joined by "-", first 12 characters.
    static QString invoiceId(const DocumentEntity &document);

    // The value of "generatingSystem" and "generating_system".
    static inline const QString kGeneratingSystem = QStringLiteral("morvask.com");

private:
    // What the package takes of one document that can be booked.
    struct Entry {
        StoredFile::Place pdf; // the stored PDF
        QString wanted;        // its name in the package, before it is made unique there
        bool income = false;
        QString month; // "yyyy-MM" of its date
        QByteArray ledger;
    };
    QList<DocumentEntity *> m_documents;
    qsizetype m_next = 0;
    QList<Entry> m_entries;
};
