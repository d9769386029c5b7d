#pragma once
// Invoices of the invoicing application GrandTotal as confirmed income documents. Its invoice records (read from
// the pasteboard or from an import list file, a property-list array of records) each become one document with
// the invoice's PDF, the PDF's recognised text and the record's own amounts, dates and taxes; an invoice already
// in the library is listed again under Recent Imports and its values refreshed. Asking the application itself
// for its invoices needs its scripting interface, which exists on no platform this program runs on:
// canGetInvoices answers NO and invoicesBetween an empty list.
//
// A record: "uid" (becomes the document's uid), "url" (the PDF: file, http or https), "name" (title),
// "clientName" (sender), "grossAsString", "currency", "dateSent", "datePaid", "taxes" [{"taxAsString",
// "rateAsString"}]; amounts are decimal texts with a point.

#include "kit/QVError.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class QVImport;
class QVImportSession;

class QVImportGrandTotal {
public:
    static inline const QString kBundleIdentifier = QStringLiteral("com.mediaatelier.GrandTotal3");
    // The pasteboard type of its records (an array of records).
    static inline const QString kPasteboardType = QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords");
    // The type of an import list file.
    static inline const QString kImportListType = QStringLiteral("com.morvask.ordalo.import");
    static inline const QString kTag = QStringLiteral("GrandTotal");

    static QString minimumVersionRequired() { return QStringLiteral("4.3"); }
    // Whether a usable GrandTotal can be asked for its invoices; logs why not.
    static bool canGetInvoices();
    // The invoices of the status ("paid", "sent" or "due") between the dates, as records; empty on failure.
    static QVariantList invoicesBetween(const QDateTime &start, const QDateTime &end, const QString &status);

    // The records of an import list file; nullopt with `error` when it is no property list whose root is an array.
    static std::optional<QVariantList> readImportList(const QString &path, QVError *error = nullptr);

    // The import itself (QVImport::importFromGrandTotal): one new batch, one operation per record on the service's
    // queue, no completion (each record saves itself). Main thread. The batch, for callers that wait for it.
    static std::shared_ptr<QVImportSession> importRecords(QVImport &service, const QVariantList &records);
};
