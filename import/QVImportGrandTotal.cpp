/*
 * Turns the invoicing application's invoice records into library documents, one queued operation
 * per record. batchForRecords runs on the main thread and builds a session, a shared stop flag, a
 * shared failure map and a completion step. Each record's operation calls importRecord, which
 * either refreshes a document whose uid is already stored, or loads the PDF, analyses it and
 * stores a new confirmed credit document, then writes the record's own amounts, dates and taxes.
 * Failures are kept by record index and shown in one alert by the completion. readImportList and
 * checkRecords vet an import list before anything is queued, and asking the application itself
 * always yields nothing.
 */
#include "import/QVImportGrandTotal.h"

#include "import/QVImportSession.h"
#include "import/QVProcessFile.h"
#include "import/WebFetch.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/plist/QVPropertyList.h"
#include "platform/queue/QVBlockOperation.h"
#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <exception>

namespace {
// Null objects and invalid variants both give a null QString; any other value goes through
// QVariant::toString, so a number in a record also reads as text.
QString textOf(const QVariant &value)
{
    return qv::isNullObject(value) || !value.isValid() ? QString() : value.toString();
}

// A decimal text with a point; nothing for a missing value or a text that is no number.
std::optional<QVDecimal> decimalOf(const QVariant &value)
{
    // Whatever fromString cannot read comes back as NaN and is turned into nullopt, so callers
    // never receive a NaN number.
    const QVDecimal number = QVDecimal::fromString(textOf(value));
    return number.isNaN() ? std::nullopt : std::optional<QVDecimal>(number);
}

// The invoice's PDF: a local file, or a download over http or https from a host the policy allows. Empty when
// there is none.
QByteArray loadBytes(const QUrl &url, const OutsideAddress::Policy &policy)
{
    // A local file is read whole; one that cannot be opened gives empty bytes, which importRecord
    // reports as "Data not found".
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Any other scheme yields nothing, without a network request.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return {};
    QString message;
    // WebFetch applies the session's address policy; its message on failure is only logged, so the
    // user sees the generic "Data not found".
    const auto body = WebFetch::fetch(url, &message, policy);
    if (!body)
        QVLogWarn(QStringLiteral("%1: %2").arg(url.toString(), message));
    return body.value_or(QByteArray());
}

// How the user knows a record: its title, else the address of its PDF.
QString recordName(const QVariantMap &record)
{
    // A record with an empty name falls back to its url text; with neither, the result is empty.
    const QString name = textOf(record.value(QStringLiteral("name")));
    return name.isEmpty() ? textOf(record.value(QStringLiteral("url"))) : name;
}

// Thrown inside a record's guard: the record ends with the log line "Error on GT import %@".
struct RecordFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns what the user is told of a record that made no document, or nothing.
QString importRecord(QVOrdaloLibrary *library, const QVariantMap &record,
                     const std::shared_ptr<QVImportSession> &session, const QVOperation &operation,
                     std::atomic<bool> &stop)
{
    // A cancelled operation sets the batch's shared stop flag and reports nothing, so the
    // completion shows no alert for a stopped import.
    if (operation.isCancelled()) {
        stop = true;
        return {};
    }
    // Each record works in a private context of its own. Without a library (null once it is
    // destroyed after queueing) or a context, the record is skipped with no failure line.
    QVManagedObjectContext *mainContext = library ? library->moc() : nullptr;
    const auto moc = mainContext ? qv::privateMOC(*mainContext) : nullptr;
    if (!moc)
        return {};
    // A record without uid cannot be recognised again: its document gets a uid of its own.
    const QString uid = textOf(record.value(QStringLiteral("uid")));
    DocumentEntity *document = nullptr;
    if (!uid.isEmpty()) {
        const auto found =
            qv::fetchWithMOC<DocumentEntity>(*moc, QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
        if (found && !found->isEmpty())
            document = found->constFirst();
    }
    // A uid match means the invoice is already stored: the document is only given this session's
    // import group date and marked duplicate, and no PDF is loaded or analysed.
    if (document) {
        document->setValue(QStringLiteral("importGroupDate"), session->date());
        document->setValue(QStringLiteral("statusCode"), DocumentEntity::kDuplicateStatusCode);
        QVLogError(QStringLiteral("Doc already exists: %1").arg(document->uid()));
    } else {
        const QUrl url = qv::url(textOf(record.value(QStringLiteral("url"))));
        const QByteArray bytes = loadBytes(url, session->addressPolicy());
        if (bytes.isEmpty()) {
            QVLogError(QStringLiteral("Data not found: %1").arg(url.toString()));
            return QStringLiteral("%1: %2").arg(recordName(record), qv::localize(QStringLiteral("Data not found")));
        }
        // A new document starts not busy, not archived, confirmed and as credit, tagged with kTag
        // and dated into the session's import group.
        document = qv::makeWithMOC<DocumentEntity>(*moc);
        if (!uid.isEmpty())
            document->setUid(uid);
        document->setBusy(false);
        document->setArchived(false);
        document->setValue(QStringLiteral("confirmed"), true);
        document->setCredit(true);
        const QString title = textOf(record.value(QStringLiteral("name")));
        // A missing name is a null string and is stored as no value; an empty name given in the
        // record is stored as an empty title.
        document->setValue(QStringLiteral("title"), title.isNull() ? QVariant() : QVariant(title));
        document->setValue(QStringLiteral("importGroupDate"), session->date());
        DocumentAssignment::useTags(*document, {QVImportGrandTotal::kTag});

        // Analysis runs synchronously on this lane. Recognised values and guesses are stored
        // first, and the record's own gross, currency, dates and taxes overwrite them further
        // down.
        QVProcessFile process;
        process.setLibrary(library);
        process.setTaxRates(library->settings() ? library->settings()->taxRatesForAnalyze() : QList<QVDecimal>());
        process.setData(bytes);
        process.analyzePDF();
        process.storeBasicValuesForDocumentEntity(*document);
        process.storeGuessesForDocumentEntity(*document);
        // Throwing here skips saveToParent below, and the caught text names the record in the
        // alert.
        if (!process.storeFileForDocumentEntity(*document))
            throw RecordFailure(
                qv::localize(QStringLiteral("The invoice's PDF could not be stored in the library")).toStdString());
        const QString client = textOf(record.value(QStringLiteral("clientName")));
        // The sender is set only when the record names a client.
        if (!client.isEmpty())
            DocumentAssignment::setSenderWithTitle(*document, client);
    }
    // Checked again after the slow load and analysis, so a stop issued meanwhile returns before
    // anything is saved.
    if (operation.isCancelled()) {
        stop = true;
        return {};
    }
    // The record's own values, not the recognised ones.
    if (!document->isArchived()) {
        document->setGross(decimalOf(record.value(QStringLiteral("grossAsString"))));
        document->setCurrencyCode(textOf(record.value(QStringLiteral("currency"))));
        document->setDayDate(qv::toDate(record.value(QStringLiteral("dateSent"))));
        document->setPaymentDate(qv::toDate(record.value(QStringLiteral("datePaid"))));
        // Old tax values are removed first, so the record's list replaces them; an entry lacking
        // either amount or rate is dropped.
        document->removeAllTaxValues();
        for (const QVariant &entry : record.value(QStringLiteral("taxes")).toList()) {
            const QVariantMap tax = entry.toMap();
            const auto amount = decimalOf(tax.value(QStringLiteral("taxAsString")));
            const auto rate = decimalOf(tax.value(QStringLiteral("rateAsString")));
            if (amount && rate)
                document->setTaxForRate(amount, rate);
        }
    }
    // Pushes the record's changes to the parent context; exchange rates for the document are then
    // updated asynchronously.
    moc->saveToParent();
    if (auto *rates = qobject_cast<LibraryExchangeRates *>(library->service(LibraryServices::Role::Exchange)))
        rates->asyncUpdateExchangeRateForDocument(*document);
    // The document list refresh is posted on the main queue, once per record.
    QVMainQueue::async([] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDocumentList); });
    return {};
}

// The records run on several lanes at once; their failures are told in the list's order, not the order they end in.
struct GrandTotalFailures {
    // Guards byIndex, which record operations on several lanes write and the completion reads.
    QMutex mutex;
    // Keyed by the record's position, so values() comes out in list order: failures of records 3
    // and 1 are shown as 1, then 3.
    QMap<qsizetype, QString> byIndex;
};
} // namespace

// Returns false unconditionally after logging.
bool QVImportGrandTotal::canGetInvoices()
{
    // The application is found through the desktop's workspace by its bundle identifier; no desktop here knows it.
    QVLogError(QStringLiteral("Error: canGetInvoices = NO, because url not found"));
    return false;
}

QVariantList QVImportGrandTotal::invoicesBetween(const QDateTime &start, const QDateTime &end, const QString &status)
{
    Q_UNUSED(start)
    Q_UNUSED(end)
    if (status != QLatin1String("paid") && status != QLatin1String("sent") && status != QLatin1String("due")) {
        QVLogError(QStringLiteral("Error: Status not valid"));
        return {};
    }
    // Its answer comes through its scripting interface only.
    QVLogError(QStringLiteral("Error: No result"));
    return {};
}

// Any readable property list is accepted as long as its root is an array; entries that are no maps
// are left to checkRecords.
std::optional<QVariantList> QVImportGrandTotal::readImportList(const QString &path, QVError *error)
{
    QVError readError;
    const QVariant root = QVPropertyList::readFile(path, &readError);
    // A read failure hands on the reader's own error; a root of another kind gets an error naming
    // the path.
    if (!root.isValid()) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    if (root.typeId() != QMetaType::QVariantList) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary,
                              qv::localize(QStringLiteral("The import list holds no list of invoices: %1")).arg(path));
        return std::nullopt;
    }
    return root.toList();
}

QStringList QVImportGrandTotal::checkRecords(const QVariantList &records, QVManagedObjectContext *context,
                                             const QString &listFolder, const OutsideAddress::Policy &policy)
{
    // The list's folder is canonicalised once; a folder that does not resolve gives an empty path,
    // and insideFolder then rejects every file.
    const QString folder = listFolder.isEmpty() ? QString() : QFileInfo(listFolder).canonicalFilePath();
    const auto insideFolder = [&](const QFileInfo &file) {
        const QString path = file.canonicalFilePath();
        // A symbolic link is rejected even when its target lies inside; the trailing slash keeps a
        // sibling such as "lists2" from passing as inside "lists".
        return !folder.isEmpty() && !file.isSymLink() && path.startsWith(folder + QLatin1Char('/'));
    };
    // An empty list must yield a problem line, since an empty answer would mean the records may be
    // imported.
    if (records.isEmpty())
        return {qv::localize(QStringLiteral("The list holds no invoices."))};
    QStringList problems;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Entries are numbered from 1 for the user: the third record is reported as "Entry 3".
        const QString entry = qv::localize(QStringLiteral("Entry %1")).arg(i + 1);
        if (records[i].typeId() != QMetaType::QVariantMap) {
            problems.append(qv::localize(QStringLiteral("%1 is no invoice.")).arg(entry));
            continue;
        }
        const QVariantMap record = records[i].toMap();
        const QString address = textOf(record.value(QStringLiteral("url")));
        const QUrl url = qv::url(address);
        const QString scheme = url.scheme().toLower();
        // Each entry gets at most one line, checked in order: no address, a scheme other than
        // file, http or https (compared in lower case), a web address inside, then the local
        // file's folder and readability.
        if (address.isEmpty()) {
            problems.append(
                qv::localize(QStringLiteral("%1 (%2) has no address of its PDF.")).arg(entry, recordName(record)));
        } else if (!url.isLocalFile() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            problems.append(qv::localize(QStringLiteral("%1: %2 is no file or web address.")).arg(entry, address));
        } else if (!url.isLocalFile() && !OutsideAddress::spellsOutside(url, policy)) {
            // A list can come from anywhere: it must not make the program call this machine or its network.
            problems.append(
                qv::localize(QStringLiteral("%1: %2 is no web address outside this computer and its network."))
                    .arg(entry, url.toDisplayString(QUrl::RemoveUserInfo)));
        } else if (url.isLocalFile()) {
            const QFileInfo file(url.toLocalFile());
            // Only an existing file is tested against the folder; a missing one falls through and
            // is reported as missing.
            if (!listFolder.isEmpty() && file.exists() && !insideFolder(file)) {
                problems.append(qv::localize(QStringLiteral("%1: the PDF %2 lies outside the folder of the list."))
                                    .arg(entry, url.toLocalFile()));
                continue;
            }
            // A readable regular file passes; a missing, unreadable or non-regular one passes only
            // by its uid below.
            if (file.isFile() && file.isReadable())
                continue;
            // A record imported before is only listed again: its PDF is in the library already.
            const QString uid = textOf(record.value(QStringLiteral("uid")));
            // Without a context the uid cannot be looked up, so such a local PDF is always
            // reported.
            if (!uid.isEmpty() && context) {
                const auto found =
                    qv::fetchWithMOC<DocumentEntity>(*context, QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
                if (found && !found->isEmpty())
                    continue;
            }
            problems.append(qv::localize(QStringLiteral("%1: the PDF %2 is missing.")).arg(entry, url.toLocalFile()));
        }
    }
    return problems;
}

// The title names only the list's file name; the details go under kErrorDetailsKey and are logged
// together with it.
QVError QVImportGrandTotal::importListError(const QString &path, const QString &details)
{
    const QString title =
        qv::localize(QStringLiteral("The import list “%1” could not be imported.")).arg(QFileInfo(path).fileName());
    QVLogError(QStringLiteral("%1 %2").arg(title, details));
    return QVError::make(QVError::Ordinary, title, {{kErrorDetailsKey, details}});
}

QVImportGrandTotal::RecordBatch QVImportGrandTotal::batchForRecords(QVOrdaloLibrary *library,
                                                                    const QVariantList &records,
                                                                    const OutsideAddress::Policy &policy)
{
    QVAssertMainThread();
    QVLogInfo(QStringLiteral("Start importing %1 entries from GT").arg(records.size()));
    // A fresh session per batch carries the address policy for the downloads and the import group
    // date every document of the batch gets.
    auto session = std::make_shared<QVImportSession>();
    session->setAddressPolicy(policy);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode, QStringLiteral("filter/recent"));
    // Records hold the library weakly: one that runs after the library is gone sees null and
    // imports nothing.
    QPointer<QVOrdaloLibrary> weakLibrary(library);
    // The stop flag and the failure map are shared by every record operation and the completion,
    // so they outlive this call.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto failures = std::make_shared<GrandTotalFailures>();
    // The records that failed, in one alert once every record has run; a stopped import tells nothing.
    auto completion = QVBlockOperation::create([failures, stop] {
        QStringList errors;
        {
            QMutexLocker lock(&failures->mutex);
            errors = failures->byIndex.values();
        }
        // No alert when every record succeeded, or when any record saw the import cancelled, even
        // if others had failed before.
        if (errors.isEmpty() || stop->load())
            return;
        QVMainQueue::async([errors] {
            LibraryPresenter::Alert alert;
            alert.message = qv::localizeCount(QStringLiteral("%n entry failed to import."),
                                              QStringLiteral("%n entries failed to import."), errors.size());
            LibraryPresenter::setEntries(alert, errors);
            alert.buttons = {qv::localize(QStringLiteral("OK"))};
            LibraryPresenter::ask(alert);
        });
    });
    completion->setName(QStringLiteral("GrandTotal completion"));
    RecordBatch batch{session, {}, completion, stop};
    for (qsizetype index = 0; index < records.size(); ++index) {
        // An entry that is no map becomes an empty record, with no uid, url or name.
        const QVariantMap record = records.at(index).toMap();
        auto operation =
            QVBlockOperation::create([weakLibrary, record, session, stop, failures, index](QVBlockOperation &self) {
                QString failure;
                try {
                    // Any std::exception, not only RecordFailure, ends just this record; the other
                    // records still run.
                    failure = importRecord(weakLibrary.data(), record, session, self, *stop);
                } catch (const std::exception &error) {
                    QVLogError(QStringLiteral("Error on GT import %1").arg(QString::fromUtf8(error.what())));
                    failure = QStringLiteral("%1: %2").arg(recordName(record), QString::fromUtf8(error.what()));
                }
                if (failure.isEmpty())
                    return;
                // Failures go both to the session and to the map; only the map feeds the alert.
                session->addErrorMessage(failure);
                QMutexLocker lock(&failures->mutex);
                failures->byIndex.insert(index, failure);
            });
        operation->setName(QStringLiteral("GrandTotal"));
        batch.operations.push_back(std::move(operation));
    }
    return batch;
}
