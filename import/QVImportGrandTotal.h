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

#include "import/OutsideAddress.h"

#include "kit/QVError.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QVImportSession;
class QVManagedObjectContext;
class QVOperation;
class QVOrdaloLibrary;

class QVImportGrandTotal {
public:
    static inline const QString kBundleIdentifier = QStringLiteral("com.mediaatelier.GrandTotal3");
    // The pasteboard type of its records (an array of records).
    static inline const QString kPasteboardType = QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords");
    // The type of an import list file.
    static inline const QString kImportListType = QStringLiteral("com.morvask.ordalo.import");
    static inline const QString kTag = QStringLiteral("GrandTotal");
    static inline const QString kErrorDetailsKey = QStringLiteral("details");

    static QString minimumVersionRequired() { return QStringLiteral("4.3"); }
    // Whether a usable GrandTotal can be asked for its invoices; logs why not.
    static bool canGetInvoices();
    // The invoices of the status ("paid", "sent" or "due") between the dates, as records; empty on failure.
    static QVariantList invoicesBetween(const QDateTime &start, const QDateTime &end, const QString &status);

    // The records of an import list file; nullopt with `error` when it is no property list whose root is an array.
    static std::optional<QVariantList> readImportList(const QString &path, QVError *error = nullptr);

    // "The import list “NAME” could not be imported." with its reason under kErrorDetailsKey; logged.
    static QVError importListError(const QString &path, const QString &details);
    // What keeps records from being imported, one line per faulty entry (numbered from 1); empty when they may be:
    // an entry that is no record, a record without the address of its PDF or with one that is no file, http or
    // https address or one of this machine or its network (by its spelling; the download resolves the name and
    // checks again), and a local PDF that is no readable file, unless the record's uid names a document of
    // `context` (that one is only listed again and needs no file). An empty list is faulty too. With `listFolder`
    // (a list opened from a file, which can come from anywhere) a local PDF must also be a regular file in that
    // folder or below it, so that a list cannot import files the user never chose.
    static QStringList checkRecords(const QVariantList &records, QVManagedObjectContext *context,
                                    const QString &listFolder = {},
                                    const OutsideAddress::Policy &policy = OutsideAddress::Policy::outsideOnly());

    // The import itself, for the import service to queue (QVImport::importFromGrandTotal): one new batch, one
    // operation per record (each record saves itself), and a last step that tells the user of the records that
    // could not be imported (a PDF that could not be loaded or stored) in one alert. A record that finds the import
    // stopped sets `stop`: the records not queued by then are left out. Main thread.
    // The records' PDFs are downloaded from hosts `policy` allows (by default outside this machine and its networks).
    struct RecordBatch {
        std::shared_ptr<QVImportSession> session;
        std::vector<std::shared_ptr<QVOperation>> operations; // in the records' order
        std::shared_ptr<QVOperation> completion;              // queued last, after each record queued
        std::shared_ptr<std::atomic<bool>> stop;
    };
    static RecordBatch batchForRecords(QVOrdaloLibrary *library, const QVariantList &records,
                                       const OutsideAddress::Policy &policy = OutsideAddress::Policy::outsideOnly());
};
