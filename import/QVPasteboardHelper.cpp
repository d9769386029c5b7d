/*
 * Puts library documents on a QMimeData and reads pasteboards back into the library's import
 * service. On the writing side, fillPasteboard builds each format (object URIs, format 1, 2 and 3
 * property lists, plain text) inside writePart, so one failing format is logged and the rest are
 * still written; fillDragPasteboard adds copies of the stored files as a URI list. On the reading
 * side, handlePasteboard tries format 3 first, then invoicing records, then banking transactions,
 * then files and web addresses, and stops at the first that matches. Documents of the same library
 * never reach the import service and go to pasteOwnDocuments instead.
 */
#include "import/QVPasteboardHelper.h"

#include "import/ImportMoneyMoney.h"
#include "import/QVImport.h"
#include "import/QVImportGrandTotal.h"
#include "import/QVImportSession.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentObject.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVLibrary.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/plist/QVPropertyList.h"

#include "values/QVAmountDefaultCurrencyTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/DecimalSum.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <exception>

namespace {
QVariant orEmpty(const QString &text)
{
    // A null text becomes "" so the key is still written with a string value, because formats 1
    // and 2 keep every key. An empty but non-null string passes through unchanged.
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

QVariant decimalText(const std::optional<QVDecimal> &value)
{
    // An absent or NaN decimal is written as "", and any other decimal as its own string form.
    return value && !value->isNaN() ? QVariant(value->toString()) : QVariant(QString(QLatin1String("")));
}

QVariant dateOrEmpty(const QDateTime &date)
{
    // An invalid date becomes "" rather than an invalid QDateTime, which the property list could
    // not hold.
    return date.isValid() ? QVariant(date) : QVariant(QString(QLatin1String("")));
}

QString textValue(const DocumentEntity &document, const QString &key)
{
    const QVariant value = document.value(key);
    // An invalid or null stored value gives a null QString, which orEmpty then writes as "".
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

QString fileURLText(const DocumentEntity &document)
{
    const QUrl url = DocumentFiles::fileURL(document);
    // An invalid URL, for example from a document with no stored file, gives a null string.
    return url.isValid() ? url.toString() : QString();
}

// A property list of the value, or empty with the reason.
QByteArray plistData(const QVariant &value, QString *why)
{
    QVError error;
    QByteArray data = QVPropertyList::serialize(value, QVPropertyList::Format::Xml, &error);
    // Only an empty result counts as a failure; `why` may be null, in which case the reason is
    // dropped.
    if (data.isEmpty() && why)
        *why = error.localizedDescription();
    return data;
}

// Writes one format inside its own guard: a failure is logged with the format's label and the others go on.
void writePart(const QString &label, const std::function<void()> &write)
{
    try {
        write();
    } catch (const std::exception &error) {
        // The label goes into the log as "Pasteboard#<label>", for example "Pasteboard#3", so the
        // failing format can be told apart.
        QVLogError(QStringLiteral("Pasteboard#%1 Exception: %2").arg(label, QString::fromUtf8(error.what())));
    }
}

void setPlist(QMimeData &mime, const QString &type, const QVariant &value)
{
    QString why;
    const QByteArray data = plistData(value, &why);
    // Throwing here hands the reason to the enclosing writePart, which logs it; no data is set for
    // this format.
    if (data.isEmpty())
        throw std::runtime_error(why.toStdString());
    mime.setData(QVPasteboardHelper::mimeFormatForType(type), data);
}

// The property list of a type on the pasteboard; invalid (logged) when it is not there or cannot be read.
QVariant readPlist(const QMimeData &mime, const QString &type)
{
    const QString format = QVPasteboardHelper::mimeFormatForType(type);
    // A missing format returns an invalid QVariant without logging; only a format that is present
    // but cannot be parsed is logged.
    if (!mime.hasFormat(format))
        return {};
    QVError error;
    QVariant value = QVPropertyList::parse(mime.data(format), &error);
    if (!value.isValid())
        QVLogError(QStringLiteral("Pasteboard: %1 not readable: %2").arg(type, error.localizedDescription()));
    return value;
}

// The stored files of documents pasted from another library are read only from that library's file store.
QString sourceAssetFolder(const QString &storeURL)
{
    const QUrl url(storeURL);
    // A store that is not a local file gives an empty folder, so the import reads no stored files
    // from it.
    if (!url.isLocalFile())
        return {};
    const QFileInfo store(url.toLocalFile());
    // The store must be an existing file named kStoreFileName, inside a folder whose name ends in
    // "." plus kExtension. For a store at <parent>/Books.<ext>/<store name>, the result is
    // <parent>/Books.<ext>/Documents.
    if (store.fileName() != QVLibrary::kStoreFileName || !store.isFile() ||
        !store.dir().dirName().endsWith(QLatin1Char('.') + QVLibrary::kExtension))
        return {};
    return store.dir().filePath(QStringLiteral("Documents"));
}

// A property list has no empty value: missing values are left out at every depth, inside lists too.
QVariant withoutEmptyValues(const QVariant &value)
{
    // Maps and lists are rebuilt recursively, dropping entries that are invalid or that
    // qv::isNullObject flags. For example, {"a": invalid, "b": [null, 3]} becomes {"b": [3]}.
    // Empty maps and lists are kept, and any other value is returned unchanged.
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map;
        const QVariantMap given = value.toMap();
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            if (!qv::isNullObject(it.value()) && it.value().isValid())
                map.insert(it.key(), withoutEmptyValues(it.value()));
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &element : value.toList())
            if (!qv::isNullObject(element) && element.isValid())
                list.append(withoutEmptyValues(element));
        return list;
    }
    return value;
}

bool isPlainFileName(const QString &name)
{
    // Rejects an empty name, ".", "..", any "/" and any NUL character, so QDir::filePath cannot
    // place the file outside the target folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
} // namespace

QString QVPasteboardHelper::mimeFormatForType(const QString &type)
{
    return type;
}

const QStringList &QVPasteboardHelper::supportedTypes()
{
    // Built once on the first call. Formats 1 and 2 and "text/plain" are left out, so only format
    // 3 is recognized among the program's record formats.
    static const QStringList types{mimeFormatForType(kFormat3Type), mimeFormatForType(kInternalType),
                                   mimeFormatForType(ImportMoneyMoney::kPasteboardType),
                                   mimeFormatForType(QVImportGrandTotal::kPasteboardType), kURIListFormat};
    return types;
}

const QStringList &QVPasteboardHelper::supportedFileTypes()
{
    static const QStringList types{kURIListFormat};
    return types;
}

bool QVPasteboardHelper::containsSupportedType(const QMimeData *mime)
{
    // A null pointer counts as nothing supported; the loop returns at the first format present.
    if (!mime)
        return false;
    for (const QString &format : supportedTypes())
        if (mime->hasFormat(format))
            return true;
    return false;
}

bool QVPasteboardHelper::containsSupportedFileType(const QMimeData *mime)
{
    if (!mime)
        return false;
    for (const QString &format : supportedFileTypes())
        if (mime->hasFormat(format))
            return true;
    return false;
}

// --- writing ------------------------------------------------------------------------------------------------------

QVariant QVPasteboardHelper::format1(const QList<DocumentEntity *> &documents)
{
    // One flat map per document: "amounts" holds the normalized gross in the library's default
    // currency, and "documentAmounts" holds the document's own gross, tax and currency. A missing
    // sender or category writes "" for both its title and its uuid.
    QVariantList items;
    for (const DocumentEntity *document : documents) {
        const SenderEntity *sender = document->sender();
        const CategoryEntity *category = document->category();
        items.append(QVariantMap{
            {QStringLiteral("provider"), orEmpty(sender ? sender->title() : QString())},
            {QStringLiteral("providerUUID"), orEmpty(sender ? sender->uid() : QString())},
            {QStringLiteral("category"), orEmpty(category ? category->title() : QString())},
            {QStringLiteral("categoryUUID"), orEmpty(category ? category->uid() : QString())},
            {QStringLiteral("amounts"),
             QVariantMap{{QStringLiteral("gross"), decimalText(document->amountNormalized())},
                         {QStringLiteral("currency"), orEmpty(document->defaultCurrencyCode())}}},
            {QStringLiteral("documentAmounts"),
             QVariantMap{{QStringLiteral("gross"), decimalText(document->gross())},
                         {QStringLiteral("tax"), decimalText(document->tax())},
                         {QStringLiteral("currency"), orEmpty(document->currencyCode())}}},
            {QStringLiteral("date"), dateOrEmpty(document->date())},
            {QStringLiteral("note"), orEmpty(textValue(*document, QStringLiteral("notes")))},
            {QStringLiteral("url"), orEmpty(fileURLText(*document))},
            {QStringLiteral("uuid"), orEmpty(document->uid())},
        });
    }
    return QVariantMap{{QStringLiteral("items"), items}};
}

// Like format 1 but nested: provider and category become maps, the original amounts carry tax
// details, and the envelope adds "creator" and "version".
QVariant QVPasteboardHelper::format2(const QList<DocumentEntity *> &documents)
{
    QVariantList items;
    for (const DocumentEntity *document : documents) {
        const SenderEntity *sender = document->sender();
        const CategoryEntity *category = document->category();
        QVariantMap taxDetails;
        // Tax lines with no rate, or a NaN rate, are skipped; a missing or NaN amount is written
        // as "0". Keys are the rate's string form, so two lines with the same rate text keep only
        // the later amount.
        for (const TaxValueEntity *line : document->taxValues()) {
            const auto rate = line->percent();
            if (!rate || rate->isNaN())
                continue;
            const auto amount = line->amount();
            taxDetails.insert(rate->toString(), amount && !amount->isNaN() ? amount->toString() : QStringLiteral("0"));
        }
        QStringList tags;
        // Tags are deduplicated by title, keeping the order in which each title first appears.
        for (const TagEntity *tag : document->tags())
            if (!tags.contains(tag->title()))
                tags.append(tag->title());
        // "paid" is derived from the payment date alone: a document without a valid payment date
        // gets paid 0 and a date of "".
        const QDateTime paid = document->paymentDate();
        items.append(QVariantMap{
            {QStringLiteral("provider"),
             QVariantMap{{QStringLiteral("title"), orEmpty(sender ? sender->title() : QString())},
                         {QStringLiteral("uuid"), orEmpty(sender ? sender->uid() : QString())}}},
            {QStringLiteral("category"),
             QVariantMap{{QStringLiteral("title"), orEmpty(category ? category->title() : QString())},
                         {QStringLiteral("uuid"), orEmpty(category ? category->uid() : QString())}}},
            {QStringLiteral("amounts"),
             QVariantMap{
                 {QStringLiteral("net"), decimalText(document->netNormalized())},
                 {QStringLiteral("tax"), decimalText(document->taxNormalized())},
                 {QStringLiteral("gross"), decimalText(document->amountNormalized())},
                 {QStringLiteral("currency"), orEmpty(document->defaultCurrencyCode())},
                 {QStringLiteral("exchangeRate"), decimalText(document->exchangeRate())},
                 {QStringLiteral("original"),
                  QVariantMap{{QStringLiteral("net"), decimalText(document->net())},
                              {QStringLiteral("gross"), decimalText(document->gross())},
                              {QStringLiteral("tax"), decimalText(document->tax())},
                              {QStringLiteral("currency"), orEmpty(document->currencyCode())},
                              {QStringLiteral("taxDetails"), taxDetails}}},
             }},
            {QStringLiteral("tags"), tags},
            {QStringLiteral("payment"), QVariantMap{{QStringLiteral("paid"), paid.isValid() ? 1 : 0},
                                                    {QStringLiteral("date"), dateOrEmpty(paid)}}},
            {QStringLiteral("reference"), orEmpty(textValue(*document, QStringLiteral("name")))},
            {QStringLiteral("date"), dateOrEmpty(document->date())},
            {QStringLiteral("note"), orEmpty(textValue(*document, QStringLiteral("notes")))},
            {QStringLiteral("url"), orEmpty(fileURLText(*document))},
            {QStringLiteral("uuid"), orEmpty(document->uid())},
        });
    }
    return QVariantMap{
        {QStringLiteral("creator"), QStringLiteral("Ordalo %1").arg(QCoreApplication::applicationVersion())},
        {QStringLiteral("version"), 2},
        {QStringLiteral("items"), items}};
}

QVariant QVPasteboardHelper::format3(const QList<DocumentEntity *> &documents)
{
    // Returns invalid for an empty list or a first document without a context. fillPasteboard
    // skips format 3 for an empty list.
    if (documents.isEmpty() || !documents.constFirst()->managedObjectContext())
        return {};
    // The envelope comes from the first document's context only. Its "id" is what handlePasteboard
    // and holdsDocumentsOf compare with a library's database URL.
    QVariantMap envelope = DocumentObject::apiEnvelope(*documents.constFirst()->managedObjectContext());
    QVariantList items;
    for (const DocumentEntity *document : documents)
        items.append(DocumentObject::toPlistObject(*document));
    envelope.insert(QStringLiteral("items"), items);
    // Unlike formats 1 and 2, format 3 leaves missing values out instead of writing "".
    return withoutEmptyValues(envelope);
}

QString QVPasteboardHelper::plainText(const QList<DocumentEntity *> &documents)
{
    QStringList lines;
    DecimalSum total;
    // Each line reads "date: amount", plus " (original)" when the document's currency is not the
    // default. The total adds only normalized amounts that are present and not NaN. For example,
    // 10.00 and 5.50 give 15.50. An empty list yields just the blank line and a zero total.
    for (const DocumentEntity *document : documents) {
        const QString date =
            QVValueTransformer::shared<QVShortDateTransformer>().transformedValue(document->date()).toString();
        const QString original = document->isDefaultCurrency()
                                     ? QString()
                                     : QStringLiteral(" (%1)").arg(document->grossWithCurrencyString());
        lines.append(QStringLiteral("%1: %2%3").arg(date, document->amountWithCurrencyString(), original));
        if (const auto amount = document->amountNormalized(); amount && !amount->isNaN())
            total += *amount;
    }
    const QString sum = QVValueTransformer::shared<QVAmountDefaultCurrencyTransformer>()
                            .transformedValue(QVariant::fromValue(total))
                            .toString();
    // A blank line separates the document lines from the total.
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + qv::localize(QStringLiteral("Total: %1")).arg(sum);
}

void QVPasteboardHelper::fillPasteboard(QMimeData &mime, const QList<DocumentEntity *> &documents)
{
    QVAssertMainThread();
    // objectURIs takes the base type, so the pointers are copied into a list of QVManagedObject.
    QList<QVManagedObject *> objects(documents.cbegin(), documents.cend());
    writePart(QStringLiteral("internal"), [&] { setPlist(mime, kInternalType, qv::objectURIs(objects)); });
    writePart(QStringLiteral("1"), [&] { setPlist(mime, kFormat1Type, format1(documents)); });
    writePart(QStringLiteral("2"), [&] { setPlist(mime, kFormat2Type, format2(documents)); });
    // Format 3 would return an invalid value for no documents, so it is not attempted.
    if (!documents.isEmpty())
        writePart(QStringLiteral("3"), [&] { setPlist(mime, kFormat3Type, format3(documents)); });
    writePart(QStringLiteral("string"), [&] { mime.setText(plainText(documents)); });
}

QString QVPasteboardHelper::fillDragPasteboard(QMimeData &mime, const QList<DocumentEntity *> &documents,
                                               const QString &folder)
{
    // The drag carries every copy format as well, so drops on the sidebar and pastes elsewhere
    // still work.
    fillPasteboard(mime, documents);
    QString target;
    writePart(QStringLiteral("file"), [&] {
        // Names pair with documents by index, and the loop stops at the shorter list.
        const QStringList names = DocumentFiles::uniquePromisedFileNames(documents, true);
        QByteArray list;
        for (qsizetype i = 0; i < documents.size() && i < names.size(); ++i) {
            // Read once through the package's folder: a link at the stored file's name is not followed.
            const StoredFile source = DocumentFiles::openFile(*documents[i]);
            // A document without an openable stored file is logged and left out; the others are
            // still offered.
            if (!source.isOpen()) {
                QVLogWarn(QStringLiteral("Pasteboard: no stored file to offer for %1: %2")
                              .arg(documents[i]->uid(), source.error()));
                continue;
            }
            // The folder is chosen and created only when the first file is actually copied, so a
            // drag with no stored files creates none. A failure throws, ending the whole "file"
            // part inside writePart.
            if (target.isEmpty()) {
                target = folder.isEmpty() ? qv::qvNewEmptyTempFolder() : folder;
                if (target.isEmpty() || !QDir().mkpath(target))
                    throw std::runtime_error("No folder for the dragged files");
            }
            // The name comes from the user's name template: only a plain name, else the uid, lands in the folder.
            const QString name = isPlainFileName(names[i]) ? names[i] : documents[i]->uid() + QStringLiteral(".pdf");
            const QString path = QDir(target).filePath(name);
            // A failed copy is logged and that document left out; the remaining documents are
            // still copied.
            if (!source.copyTo(path)) {
                QVLogError(QStringLiteral("Pasteboard#file Exception: %1 not written").arg(path));
                continue;
            }
            // Each entry is a percent-encoded file URL ending in CRLF, one per copied file.
            list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        }
        // When nothing was copied, the target is cleared and no URI list is set, so the caller
        // gets an empty string.
        if (list.isEmpty()) {
            target.clear();
            return;
        }
        mime.setData(kURIListFormat, list);
    });
    return target;
}

// --- reading ------------------------------------------------------------------------------------------------------

QVPasteboardHelper::URIList QVPasteboardHelper::readURIList(const QByteArray &data)
{
    // Lines are split on '\n', and trimming removes a trailing '\r' from CRLF lists. For example,
    // a file URL for /tmp/a.pdf, an https address and a "#" comment give paths ["/tmp/a.pdf"], one
    // web URL, and hasFiles true.
    URIList list;
    for (const QByteArray &rawLine : data.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Bare absolute paths are accepted as file entries too, not only file URLs.
        if (line.startsWith(QLatin1Char('/'))) {
            list.hasFiles = true;
            // By its bytes: a name that is not UTF-8 stays whole (qv::pathFromNative), for the import's stand-in.
            if (line != QLatin1String("/"))
                list.paths.append(qv::pathFromNative(rawLine.trimmed()));
            continue;
        }
        const QUrl url(line, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("file")) {
            list.hasFiles = true;
            // An empty host or "localhost" is accepted; a file of any other host is dropped and
            // logged, but hasFiles stays set.
            if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) {
                QVLogWarn(QStringLiteral("Pasteboard: file of another host left out: %1").arg(line));
                continue;
            }
            // The address keeps a name's bytes percent-encoded; toLocalFile() would lose those that are not UTF-8.
            const QString path = qv::pathFromNative(qv::nativePathOf(url));
            if (!path.isEmpty() && path != QLatin1String("/"))
                list.paths.append(path);
        } else if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.isValid() &&
                   !url.host().isEmpty()) {
            list.webURLs.append(url);
        } else {
            // The logged address is cut to 200 characters.
            QVLogWarn(QStringLiteral("Pasteboard: address left out: %1").arg(line.left(200)));
        }
    }
    return list;
}

bool QVPasteboardHelper::handlePasteboard(const QMimeData &mime, QVOrdaloLibrary *library,
                                          const ImportFiles &handleImportFiles)
{
    QVAssertMainThread();
    Q_UNUSED(library)
    if (!mime.hasFormat(kURIListFormat))
        return false;
    const URIList list = readURIList(mime.data(kURIListFormat));
    if (!list.hasFiles && list.webURLs.isEmpty())
        return false;
    // Paths come first as strings, then web addresses as QUrl, so the callback can tell them apart
    // by type.
    QVariantList items(list.paths.cbegin(), list.paths.cend());
    for (const QUrl &url : list.webURLs)
        items.append(url);
    // An empty callback is allowed; the pasteboard still counts as handled.
    if (handleImportFiles)
        handleImportFiles(items);
    return true;
}

bool QVPasteboardHelper::handlePasteboard(const QMimeData &mime, QVOrdaloLibrary *library)
{
    QVAssertMainThread();
    // A null library or one without a context cannot receive anything, so nothing is handled.
    if (!library || !library->moc())
        return false;
    // If format 3 is absent or unreadable, toMap gives an empty map and the source is empty, so
    // the same-library test fails.
    const QVariant documents = readPlist(mime, kFormat3Type);
    const QVariantMap envelope = documents.toMap();
    const QString source = envelope.value(QStringLiteral("id")).toString();
    // The library's own documents need no import.
    if (documents.typeId() == QMetaType::QVariantMap && source == qv::databaseURLString(*library->moc())) {
        pasteOwnDocuments(mime, *library, envelope.value(QStringLiteral("items")).toList().size());
        return true;
    }
    // If the service is not a QVImport, the cast gives null and the paste is refused.
    auto *service = qobject_cast<QVImport *>(library->importService());
    if (!service) {
        QVLogError(QStringLiteral("Pasteboard: the library has no import service"));
        return false;
    }

    // All items of one paste share a single QVImportSession, so they are counted as one batch. An
    // envelope with no items creates no session but is still handled.
    if (documents.typeId() == QMetaType::QVariantMap) {
        const QVariantList items = envelope.value(QStringLiteral("items")).toList();
        if (!items.isEmpty()) {
            auto session = std::make_shared<QVImportSession>();
            // An empty folder here, from a source that is not a local library store, means no
            // stored files are read from the source.
            const QString assets = sourceAssetFolder(source);
            for (const QVariant &item : items)
                service->addImportWithJSON(item, session, assets);
        }
        return true;
    }
    const QVariant records = readPlist(mime, QVImportGrandTotal::kPasteboardType);
    if (records.typeId() == QMetaType::QVariantList) {
        service->importFromGrandTotal(records.toList());
        return true;
    }
    const QVariant transactions = readPlist(mime, ImportMoneyMoney::kPasteboardType);
    if (transactions.typeId() == QMetaType::QVariantMap) {
        ImportMoneyMoney::importTransactions(*service, transactions);
        return true;
    }
    // The callback checks through the QPointer that the service still exists before importing.
    QPointer<QVImport> weak(service);
    return handlePasteboard(mime, library, [weak](const QVariantList &items) {
        if (!weak)
            return;
        // Addresses the user pasted or dropped themselves: fetched from whichever host they name.
        auto session = std::make_shared<QVImportSession>();
        // Addresses the user supplied are fetched from any host, unlike the default session
        // policy.
        session->setAddressPolicy(OutsideAddress::Policy::everyHost());
        weak->importFiles(items, session);
    });
}

void QVPasteboardHelper::markAsCut(QMimeData &mime)
{
    // pasteOwnDocuments treats a paste as a cut only when this format holds exactly "1".
    mime.setData(kCutFormat, QByteArrayLiteral("1"));
}

bool QVPasteboardHelper::holdsDocumentsOf(const QMimeData &mime, QVOrdaloLibrary *library)
{
    // If the library has no context or format 3 is absent, the pasteboard does not hold this
    // library's documents.
    if (!library || !library->moc() || !mime.hasFormat(kFormat3Type))
        return false;
    const QVariantMap envelope = readPlist(mime, kFormat3Type).toMap();
    return envelope.value(QStringLiteral("id")).toString() == qv::databaseURLString(*library->moc());
}

void QVPasteboardHelper::pasteOwnDocuments(const QMimeData &mime, QVOrdaloLibrary &library, qsizetype count)
{
    // Cut and paste inside the library: the documents that Cut left in the Trash come back from it.
    QList<DocumentEntity *> trashed;
    // Only with the cut marker are the internal documents checked, and of those only the ones in
    // the Trash (isArchived) are collected.
    if (mime.data(kCutFormat) == "1")
        for (DocumentEntity *document : internalDocuments(mime, *library.moc()))
            if (document->isArchived())
                trashed.append(document);
    // All restored documents are saved in one save; the last one is then selected through the
    // notification. A cut with nothing in the Trash falls through to the alert below.
    if (!trashed.isEmpty()) {
        for (DocumentEntity *document : std::as_const(trashed))
            document->setArchived(false);
        qv::saveAndHandleError(*library.moc());
        QVLogInfo(QStringLiteral("Pasteboard: %1 cut documents put back from the Trash").arg(trashed.size()));
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, trashed.last()->uid());
        return;
    }
    // Copied ones are in the library already: the paste says so, and how to make a copy.
    QVLogInfo(QStringLiteral("Pasteboard: the documents come from this library; nothing imported"));
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Informational;
    alert.message = qv::localizeCount(QStringLiteral("The document is already in this library."),
                                      QStringLiteral("The %n documents are already in this library."), count);
    alert.informativeText =
        qv::localize(QStringLiteral("To have a copy of a document, choose Duplicate in its context menu."));
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    // The alert offers only OK, so the reply is ignored.
    LibraryPresenter::askAsSheet(alert, [](const QString &) {});
}

QList<DocumentEntity *> QVPasteboardHelper::internalDocuments(const QMimeData &mime, QVManagedObjectContext &context)
{
    // The URIs are resolved in this context; objects that are not DocumentEntity are skipped.
    const QVariantList uris = readPlist(mime, kInternalType).toList();
    QList<DocumentEntity *> documents;
    for (QVManagedObject *object : qv::objectsWithIDs(context, uris))
        if (auto *document = dynamic_cast<DocumentEntity *>(object))
            documents.append(document);
    // The shortfall is logged. For example, five URIs of which three resolve log "2 of 5".
    if (documents.size() != uris.size())
        QVLogWarn(QStringLiteral("Pasteboard: %1 of %2 dropped documents are not of this library")
                      .arg(uris.size() - documents.size())
                      .arg(uris.size()));
    return documents;
}
