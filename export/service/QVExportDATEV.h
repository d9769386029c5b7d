#pragma once
// The DATEV package of an export: a zip archive of the index "document.xml" and, per document with a gross,
// a date and a stored PDF, the PDF and a ledger file that books the gross split by VAT rate as a payable
// (expense) or receivable (income). A document whose PDF cannot be copied is left out with its ledger and
// index entry and named in `missing`.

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

    // The ledger element of one share of the gross, made in `xml`.
    static QDomElement legderElementFromDoc(QDomDocument &xml, const DocumentEntity &document, const QVDecimal &amount,
                                            const std::optional<QVDecimal> &rate);
    // The shares of the gross: (amount, rate) per tax value, the rest without rate.
    static QList<std::pair<QVDecimal, std::optional<QVDecimal>>> split(const DocumentEntity &document);
    // The reference, else the title, else the uid, else "Unbekannt"; words joined by "-", first 12 characters.
    static QString invoiceId(const DocumentEntity &document);

    // The value of "generatingSystem" and "generating_system".
    static inline const QString kGeneratingSystem = QStringLiteral("morvask.com");
};
