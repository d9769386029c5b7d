/*
 * Turns one document into a dictionary and back. toObjectWithTransformer reads the entity, its
 * file storage, tags, tax lines and infos into a map, passing each value through a converter;
 * toPlistObject and toJSONObject pick the converter and strip the nulls. On the way in,
 * insertFromJSONObject first refuses objects whose amounts read as no number and uids already in
 * the context, then fromJSONObject fills a new entity. That fill finds or creates linked tags,
 * categories and senders through linkedObject, and copies asset bytes into the library's storage
 * through storedFile and assetBytes. apiEnvelope and withoutStoreFields wrap or trim finished
 * objects.
 */
#include "model/DocumentObject.h"

#include "model/BankEntity.h"
#include "model/CategoryEntity.h"
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVLibrary.h"
#include "model/QVStorage.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
using Convert = BaseEntity::ValueConverter;

QVariant dec(const std::optional<QVDecimal> &value)
{
    return BaseEntity::decimalVariant(value);
}

QVariant text(const QString &value)
{
    // An empty text becomes no value, the same as a missing one, so the object never holds blank
    // strings.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

QVariantMap converted(const QVariantMap &map, const Convert &convert)
{
    // Only the top level is walked: a nested map or list reaches `convert` as one value.
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), convert(it.value()));
    return out;
}

QVariantMap assetOf(const FileEntity *file, const QUrl &url, const Convert &convert)
{
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    if (!storage)
        return {};
    return converted({{QStringLiteral("url"), url.isValid() ? QVariant(url) : QVariant()},
                      {QStringLiteral("path"), url.isValid() ? QVariant(url.toLocalFile()) : QVariant()},
                      {QStringLiteral("md5"), text(storage->md5())},
                      {QStringLiteral("size"), storage->size()},
                      {QStringLiteral("uti"), text(storage->uti())},
                      {QStringLiteral("ext"), text(storage->extension())}},
                     convert);
}

QVariant objectForm(const BaseEntity *entity, const Convert &convert)
{
    return entity ? QVariant(entity->toObjectWithTransformer(convert)) : QVariant();
}

// A flag the store never set reads NO, as the reader sets it for a missing key.
QVariant flag(const DocumentEntity &document, const QString &key)
{
    return document.value(key).toBool();
}

std::optional<QVDecimal> decimalOrNil(const QVariant &value)
{
    // Nil and the null object give nothing. Any other value is converted even when it reads as no
    // number, so the result may be NaN. unreadableAmount is what refuses such values before a
    // document is inserted.
    if (qv::isNil(qv::nilOrObject(value)))
        return std::nullopt;
    return qv::toDecimalNumber(value);
}

// A value there (not nil, the null object or blank text) that reads as no decimal.
bool isGivenButNoNumber(const QVariant &value)
{
    // "", "  " and nil count as not given and give false; a text such as "abc", which the
    // conversion reads as NaN, gives true; "12.5" gives false.
    const QVariant given = qv::nilOrObject(value);
    if (qv::isNil(given) || (given.typeId() == QMetaType::QString && given.toString().trimmed().isEmpty()))
        return false;
    return qv::toDecimalNumber(given).isNaN();
}

QString textOrNull(const QVariant &value)
{
    // A non-text value such as a number comes back as its text form; only nil or the null object
    // gives a null string.
    const QVariant v = qv::nilOrObject(value);
    return v.isValid() ? qv::toString(v) : QString();
}

void setDateFrom(DocumentEntity &document, const QString &key, const QVariant &value)
{
    // A missing or unparsable date clears the key instead of keeping an older value.
    const QDateTime date = qv::dateFromISO8601String(qv::nilOrObject(value));
    document.setValue(key, date.isValid() ? QVariant(date) : QVariant());
}

// A category or sender from its object form: by uid when that exists here, else by title.
QVManagedObject *linkedObject(DocumentEntity &document, const QString &entityName, const QVariant &value)
{
    // A plain text is a title only. Any type other than text or map links nothing.
    if (value.typeId() == QMetaType::QString)
        return DocumentAssignment::managedObjectWithEntityName(document, entityName, value.toString());
    if (value.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap form = value.toMap();
    const QString id = textOrNull(form.value(QStringLiteral("id")));
    const QString title = DocumentAssignment::cleanedTitle(textOrNull(form.value(QStringLiteral("title"))));
    // A uid match in this context wins over the title. With no match, the cleaned title finds or
    // makes the object, handing over the id only when it is a short uid, so that a new object can
    // keep it.
    if (!id.isEmpty()) {
        const auto found = qv::fetch(*document.managedObjectContext(), entityName,
                                     QVPredicate::parse(QStringLiteral("%K == %@"), {QStringLiteral("uid"), id}));
        if (found && !found->isEmpty())
            return found->first();
    }
    return DocumentAssignment::managedObjectWithEntityName(document, entityName, title,
                                                           DocumentObject::adoptableUid(id));
}

// A stored file of a library: a file directly inside the "Documents" folder of a library package, where an object
// written by another library points its assets.
bool isInLibraryFileStore(const QString &canonicalPath)
{
    const QFileInfo info(canonicalPath);
    const QDir folder = info.dir();
    QDir package = folder;
    // For /x/Lib.<ext>/Documents/a.pdf the folder is "Documents", its parent ends in the library
    // extension and holds the store file. cdUp fails at the file system root, which ends the
    // check.
    return folder.dirName() == QLatin1String("Documents") && package.cdUp() &&
           package.dirName().endsWith(QStringLiteral(".") + QVLibrary::kExtension) &&
           QFileInfo(package.filePath(QVLibrary::kStoreFileName)).isFile();
}

// The bytes of an asset: only a regular file below `folder` or in another library's file store, named by a file
// URL or a path relative to the folder.
std::optional<QByteArray> assetBytes(const QVariantMap &asset, const QString &folder)
{
    const QString urlText = textOrNull(asset.value(QStringLiteral("url")));
    // Without a URL or a folder to check against, nothing is read.
    if (urlText.isEmpty() || folder.isEmpty())
        return std::nullopt;
    const QUrl url(urlText);
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.scheme().isEmpty())
        path = QDir(folder).filePath(urlText);
    else {
        QVLogWarn(QStringLiteral("Asset not read, only files beside the document object are: %1").arg(urlText));
        return std::nullopt;
    }
    // Canonical paths resolve links and "..", and are empty for a path that does not exist, so
    // both the missing file and the escape through a link end here. The added '/' keeps "/a/bc"
    // from passing as below "/a/b".
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || !info.isFile() ||
        (!canonical.startsWith(root + QLatin1Char('/')) && !isInLibraryFileStore(canonical))) {
        QVLogWarn(QStringLiteral("Asset not read, it is no file below %1: %2").arg(folder, urlText));
        return std::nullopt;
    }
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly)) {
        QVLogWarn(QStringLiteral("Asset not read: %1: %2").arg(canonical, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

// A new file of the document with the bytes stored under a PDF storage record; null when nothing was stored.
FileEntity *storedFile(DocumentEntity &document, const QVariantMap &asset, const QString &folder)
{
    const auto bytes = assetBytes(asset, folder);
    if (!bytes)
        return nullptr;
    QVManagedObjectContext &moc = *document.managedObjectContext();
    // The storage record is made first because its uid names the file written; on failure it is
    // deleted again so no record points at no bytes.
    FileStorageEntity *storage = FileStorageEntity::make(moc);
    const QString base = document.basePath();
    // A document outside any library has no base path, so the write is replaced by an error result
    // and the asset is dropped.
    const QVStorage::Written written = base.isEmpty()
                                           ? QVStorage::Written{QStringLiteral("the document is in no library"), 0, {}}
                                           : QVStorage(base).writeFile(storage->uid(), *bytes);
    if (!written.error.isNull()) {
        QVLogError(QStringLiteral("Asset not stored: %1").arg(written.error));
        moc.deleteObject(storage);
        return nullptr;
    }
    // Size and md5 are those of the bytes just written, never the values the object claims.
    storage->setSize(written.size);
    storage->setMd5(written.md5);
    // Both come from outside and later name files ("<name>.<ext>"): only plain forms are kept.
    static const QRegularExpression s_plainExtension(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    static const QRegularExpression s_plainType(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.+-]{0,127}$"));
    const QString uti = textOrNull(asset.value(QStringLiteral("uti")));
    const QString ext = textOrNull(asset.value(QStringLiteral("ext")));
    // A type or extension that fails its pattern is logged, cut to 80 characters, and left unset,
    // while the file is still kept.
    if (!uti.isEmpty() && s_plainType.match(uti).hasMatch())
        storage->setValue(QStringLiteral("uti"), uti);
    else if (!uti.isEmpty())
        QVLogError(QStringLiteral("Asset type refused: %1").arg(uti.left(80)));
    if (!ext.isEmpty() && s_plainExtension.match(ext).hasMatch())
        storage->setValue(QStringLiteral("extension"), ext);
    else if (!ext.isEmpty())
        QVLogError(QStringLiteral("Asset extension refused: %1").arg(ext.left(80)));
    auto *file = qv::makeWithMOC<FileEntity>(moc);
    file->setStorage(storage);
    return file;
}
} // namespace

QVariantMap DocumentObject::toObjectWithTransformer(const DocumentEntity &document, const Convert &convert)
{
    QVariantMap object;
    const QString uid = document.uid();
    // A document without a uid gets a fresh short uid, so two calls for it give different ids.
    object.insert(QStringLiteral("id"), uid.isEmpty() ? qv::uuidShort() : uid);
    object.insert(QStringLiteral("isConfirmed"), convert(flag(document, QStringLiteral("confirmed"))));
    // Paid is derived from a valid payment date and written as 1 or 0, not read from a stored
    // flag.
    object.insert(QStringLiteral("isPaid"), convert(document.paymentDate().isValid() ? 1 : 0));
    object.insert(QStringLiteral("isMarked"), convert(flag(document, QStringLiteral("inbox"))));
    object.insert(QStringLiteral("isCredit"), convert(flag(document, QStringLiteral("credit"))));
    object.insert(QStringLiteral("title"), convert(document.title()));
    object.insert(QStringLiteral("reference"), convert(document.value(QStringLiteral("name"))));
    object.insert(QStringLiteral("notes"), convert(document.value(QStringLiteral("notes"))));
    object.insert(QStringLiteral("text"), convert(document.value(QStringLiteral("content"))));
    object.insert(QStringLiteral("category"), convert(objectForm(document.category(), convert)));
    // The sender is written under both keys with the same value, and fromJSONObject reads either
    // of them.
    const QVariant sender = objectForm(document.sender(), convert);
    object.insert(QStringLiteral("provider"), convert(sender));
    object.insert(QStringLiteral("contact"), convert(sender));
    // Tags and tax lines by title and rate, so that two writes of one document read the same.
    QList<TagEntity *> tagEntities = document.tags();
    std::sort(tagEntities.begin(), tagEntities.end(),
              [](const TagEntity *a, const TagEntity *b) { return a->title() < b->title(); });
    QVariantList tags;
    for (const TagEntity *tag : tagEntities)
        tags.append(tag->toObjectWithTransformer(convert));
    object.insert(QStringLiteral("tags"), convert(tags));
    object.insert(QStringLiteral("date"), convert(document.value(QStringLiteral("date"))));
    object.insert(QStringLiteral("datePayment"), convert(document.value(QStringLiteral("paymentDate"))));
    const QDateTime added = document.dateCreated();
    // A document with no creation date reports the current time, so such objects differ from call
    // to call.
    object.insert(QStringLiteral("dateAdded"), convert(added.isValid() ? added : QDateTime::currentDateTimeUtc()));

    // "amounts" holds the values normalized to the default currency and the exchange rate;
    // "amountsOriginal" holds those in the document's own currency.
    object.insert(QStringLiteral("amounts"),
                  converted({{QStringLiteral("net"), dec(document.netNormalized())},
                             {QStringLiteral("gross"), dec(document.amountNormalized())},
                             {QStringLiteral("tax"), dec(document.taxNormalized())},
                             {QStringLiteral("currency"), text(document.defaultCurrencyCode())},
                             {QStringLiteral("exchangeRate"), dec(document.exchangeRate())}},
                            convert));
    QList<TaxValueEntity *> lines = document.taxValues();
    // A line without a rate sorts as a default-constructed decimal. Lines with equal rates keep no
    // defined order between them.
    std::sort(lines.begin(), lines.end(), [](const TaxValueEntity *a, const TaxValueEntity *b) {
        return a->percent().value_or(QVDecimal()) < b->percent().value_or(QVDecimal());
    });
    QVariantList taxDetails;
    for (const TaxValueEntity *line : lines)
        taxDetails.append(converted(
            {{QStringLiteral("percent"), dec(line->percent())}, {QStringLiteral("value"), dec(line->amount())}},
            convert));
    QVariantMap original = converted({{QStringLiteral("net"), dec(document.net())},
                                      {QStringLiteral("gross"), dec(document.gross())},
                                      {QStringLiteral("tax"), dec(document.tax())},
                                      {QStringLiteral("currency"), text(document.currencyCode())}},
                                     convert);
    // The tax lines are converted entry by entry; the list and the two maps holding them are
    // inserted without a further pass through `convert`.
    original.insert(QStringLiteral("taxDetails"), taxDetails);
    object.insert(QStringLiteral("amountsOriginal"), original);

    // The document's own IBAN first, so that a duplicate or a round trip keeps what the user entered.
    const QString iban = document.iban();
    object.insert(QStringLiteral("iban"), convert(text(iban.isEmpty() ? DocumentInfo::ibanDefault(document) : iban)));
    object.insert(QStringLiteral("asset"), assetOf(document.documentFile(), DocumentFiles::fileURL(document), convert));
    object.insert(QStringLiteral("assetOriginal"),
                  assetOf(document.originalFile(), DocumentFiles::originalFileURL(document), convert));
    object.insert(QStringLiteral("exportFileName"), convert(DocumentFiles::promisedFileName(document)));
    return object;
}

QVariantMap DocumentObject::toPlistObject(const DocumentEntity &document)
{
    // Same object as the JSON form apart from the converter, then every null value is stripped.
    return qv::copyWithNullsStripped(toObjectWithTransformer(document, &BaseEntity::plistValue));
}

QVariantMap DocumentObject::toJSONObject(const DocumentEntity &document)
{
    return qv::copyWithNullsStripped(toObjectWithTransformer(document, &BaseEntity::jsonValue));
}

void DocumentObject::fromJSONObject(DocumentEntity &document, const QVariantMap &object, const QString &assetFolder)
{
    QVManagedObjectContext &moc = *document.managedObjectContext();
    // A missing or nil text gives an invalid variant, which clears the attribute.
    auto textValue = [&](const QString &key) {
        const QString value = textOrNull(object.value(key));
        return value.isNull() ? QVariant() : QVariant(value);
    };
    document.setValue(QStringLiteral("title"), textValue(QStringLiteral("title")));
    document.setValue(QStringLiteral("notes"), textValue(QStringLiteral("notes")));
    document.setValue(QStringLiteral("name"), textValue(QStringLiteral("reference")));
    // The text comes back too, so that a duplicate or a JSON import is found by the search at once.
    document.setValue(QStringLiteral("content"), textValue(QStringLiteral("text")));

    document.setDayDate(qv::dateFromISO8601String(qv::nilOrObject(object.value(QStringLiteral("date")))));
    setDateFrom(document, QStringLiteral("paymentDate"), object.value(QStringLiteral("datePayment")));
    // A missing or unparsable date added becomes now, and the update date is set to the same
    // moment.
    QDateTime added = qv::dateFromISO8601String(qv::nilOrObject(object.value(QStringLiteral("dateAdded"))));
    if (!added.isValid())
        added = QDateTime::currentDateTimeUtc();
    document.setDateCreated(added);
    document.setDateUpdated(added);

    document.setValue(QStringLiteral("confirmed"), qv::toBool(object.value(QStringLiteral("isConfirmed"))));
    document.setValue(QStringLiteral("inbox"), qv::toBool(object.value(QStringLiteral("isMarked"))));
    document.setCredit(qv::toBool(object.value(QStringLiteral("isCredit"))));

    const QVariantMap amounts = object.value(QStringLiteral("amounts")).toMap();
    const QVariantMap original = object.value(QStringLiteral("amountsOriginal")).toMap();
    // The currency is set first: the default-currency check below and every tax line's currency
    // depend on it.
    document.setCurrencyCode(textOrNull(original.value(QStringLiteral("currency"))));
    document.setGross(decimalOrNil(original.value(QStringLiteral("gross"))));
    document.setTax(decimalOrNil(original.value(QStringLiteral("tax"))));
    document.setExchangeRate(decimalOrNil(amounts.value(QStringLiteral("exchangeRate"))));
    // The converted gross is taken only for a foreign currency and only when it is a number. For
    // the default currency the amount is left to the entity's own handling of gross.
    if (!document.isDefaultCurrency()) {
        const auto converted = decimalOrNil(amounts.value(QStringLiteral("gross")));
        if (converted && !converted->isNaN())
            document.setAmount(converted);
    }
    // Entries that are not maps are skipped. Each entry adds a new tax line, nothing is matched
    // against existing ones, which is why the document must be fresh.
    for (const QVariant &entry : original.value(QStringLiteral("taxDetails")).toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap detail = entry.toMap();
        auto *line = qv::makeWithMOC<TaxValueEntity>(moc);
        line->setPercent(decimalOrNil(detail.value(QStringLiteral("percent"))));
        line->setAmount(decimalOrNil(detail.value(QStringLiteral("value"))));
        line->setCurrencyCode(document.currencyCode());
        document.addToMany(QStringLiteral("taxValues"), line);
    }

    // Tags as categories: a tag object's "id" finds that tag or names a new one, so a round trip keeps the ids.
    if (object.contains(QStringLiteral("tags"))) {
        QList<QVManagedObject *> tags;
        // A text is one comma-separated list, not a list of its characters.
        const QVariant given = object.value(QStringLiteral("tags"));
        QVariantList entries;
        if (given.typeId() == QMetaType::QString) {
            // "a, b,,c" gives the entries "a", "b" and "c": names are trimmed and empty ones
            // dropped.
            for (const QString &name : given.toString().split(QLatin1Char(',')))
                if (!name.trimmed().isEmpty())
                    entries.append(name.trimmed());
        } else {
            entries = given.toList();
        }
        for (const QVariant &entry : std::as_const(entries)) {
            QVManagedObject *tag =
                linkedObject(document, TagEntity::entityName(),
                             entry.typeId() == QMetaType::QVariantMap ? entry : QVariant(textOrNull(entry)));
            // Two entries that resolve to the same tag link it once.
            if (tag && !tags.contains(tag))
                tags.append(tag);
        }
        document.setToMany(QStringLiteral("tags"), tags);
    }
    // A present key whose value finds nothing, or finds an object of another type, so that the
    // cast gives null, clears the category.
    if (object.contains(QStringLiteral("category")))
        document.setCategory(dynamic_cast<CategoryEntity *>(
            linkedObject(document, CategoryEntity::entityName(), object.value(QStringLiteral("category")))));
    const QVariant sender = qv::keys(object, {QStringLiteral("provider"), QStringLiteral("contact")});
    if (sender.isValid())
        document.setSender(dynamic_cast<SenderEntity *>(linkedObject(document, SenderEntity::entityName(), sender)));

    const QString iban = textOrNull(object.value(QStringLiteral("iban")));
    // Each import with an IBAN adds a new bank record to the document as well as setting the
    // document's own IBAN.
    if (!iban.isEmpty()) {
        auto *bank = qv::makeWithMOC<BankEntity>(moc);
        bank->setIban(iban);
        document.addToMany(QStringLiteral("banks"), bank);
        document.setIban(iban);
    }
    // An asset that cannot be read or stored leaves the relation unset; the document is still
    // filled.
    if (object.contains(QStringLiteral("asset")))
        if (FileEntity *file = storedFile(document, object.value(QStringLiteral("asset")).toMap(), assetFolder))
            document.setToOne(QStringLiteral("documentFile"), file);
    if (object.contains(QStringLiteral("assetOriginal")))
        if (FileEntity *file = storedFile(document, object.value(QStringLiteral("assetOriginal")).toMap(), assetFolder))
            document.setToOne(QStringLiteral("originalFile"), file);

    // An imported document is never left busy or archived, whatever the object says.
    document.setBusy(false);
    document.setArchived(false);
}

QString DocumentObject::unreadableAmount(const QVariantMap &object)
{
    // The checks run in order: the original gross, the converted gross, the tax, then each tax
    // line's rate and amount. The first failure is the message returned.
    const QVariantMap original = object.value(QStringLiteral("amountsOriginal")).toMap();
    for (const QVariant &gross : {original.value(QStringLiteral("gross")),
                                  object.value(QStringLiteral("amounts")).toMap().value(QStringLiteral("gross"))})
        if (isGivenButNoNumber(gross))
            return qv::localize(QStringLiteral("The gross “%1” is not a number.")).arg(qv::toString(gross));
    const QVariant tax = original.value(QStringLiteral("tax"));
    if (isGivenButNoNumber(tax))
        return qv::localize(QStringLiteral("The tax “%1” is not a number.")).arg(qv::toString(tax));
    // A non-map entry reads as an empty map, so its values count as not given and pass.
    for (const QVariant &entry : original.value(QStringLiteral("taxDetails")).toList()) {
        const QVariantMap detail = entry.toMap();
        const QVariant rate = detail.value(QStringLiteral("percent"));
        if (isGivenButNoNumber(rate))
            return qv::localize(QStringLiteral("The rate “%1” of a tax line is not a number.")).arg(qv::toString(rate));
        const QVariant amount = detail.value(QStringLiteral("value"));
        if (isGivenButNoNumber(amount))
            return qv::localize(QStringLiteral("The amount “%1” of a tax line is not a number."))
                .arg(qv::toString(amount));
    }
    return {};
}

DocumentEntity *DocumentObject::insertFromJSONObject(QVManagedObjectContext &context, const QVariantMap &object,
                                                     const QString &assetFolder, QString *refused)
{
    // Refused before anything is made, so a refusal leaves the context unchanged.
    if (const QString why = unreadableAmount(object); !why.isEmpty()) {
        if (refused)
            *refused = why;
        return nullptr;
    }
    const QString uid = adoptableUid(object.value(QStringLiteral("id")));
    // A duplicate uid also gives null but leaves `refused` untouched, so an empty reason with a
    // null result means the document exists already.
    if (!uid.isEmpty() && qv::hasAny(context, DocumentEntity::entityName(),
                                     QVPredicate::parse(QStringLiteral("%K == %@"), {QStringLiteral("uid"), uid})))
        return nullptr;
    auto *document = qv::makeWithMOC<DocumentEntity>(context);
    if (!uid.isEmpty())
        document->setUid(uid);
    fromJSONObject(*document, object, assetFolder);
    return document;
}

bool DocumentObject::isShortUid(const QString &text)
{
    // Lower-case only: 32 upper-case hexadecimal digits are not adopted.
    static const QRegularExpression s_uid(QStringLiteral("^[0-9a-f]{32}$"));
    return s_uid.match(text).hasMatch();
}

QString DocumentObject::adoptableUid(const QVariant &id)
{
    // A number or any other non-text id gives a null uid.
    const QString text = id.typeId() == QMetaType::QString ? id.toString() : QString();
    return isShortUid(text) ? text : QString();
}

QVariantMap DocumentObject::apiEnvelope(const QVManagedObjectContext &context)
{
    // Without a store coordinator there is no URL, and the empty id is stripped with the other
    // empty texts.
    const QString url = context.persistentStoreCoordinator() ? qv::databaseURLString(context) : QString();
    return qv::copyWithNullsStripped({{QStringLiteral("creator"), text(qv::bundleName())},
                                      {QStringLiteral("creatorVersion"), text(QCoreApplication::applicationVersion())},
                                      {QStringLiteral("apiVersion"), QStringLiteral("1.0")},
                                      {QStringLiteral("type"), QStringLiteral("ordalo")},
                                      {QStringLiteral("id"), text(url)}});
}

QVariantMap DocumentObject::withoutStoreFields(const QVariantMap &object)
{
    QVariantMap out = object;
    // Only the two keys that name the source library are removed; md5, size, type and extension
    // stay for the comparison.
    for (const QString &key : {QStringLiteral("asset"), QStringLiteral("assetOriginal")}) {
        QVariantMap asset = out.value(key).toMap();
        asset.remove(QStringLiteral("url"));
        asset.remove(QStringLiteral("path"));
        // An absent asset key stays absent instead of appearing as an empty map, so objects
        // without assets still compare equal.
        if (out.contains(key))
            out.insert(key, asset);
    }
    return out;
}
