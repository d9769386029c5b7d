/*
 * Builds the library's entity model as a list of entity descriptions, and makes from it, once per
 * process, the store model that every caller shares. BaseEntity carries the attributes common to
 * all entities, WorkspaceEntity and WorkspaceRelatedEntity derive from it, and every other entity
 * derives from WorkspaceRelatedEntity, so each one inherits the workspace link. Each relationship
 * is declared on both of its entities, each side naming the other as its inverse, with a delete
 * rule where one is set. Length limits are added last, once all attributes exist, and storeModel
 * turns the finished list into the model.
 */
#include "model/OrdaloModel.h"

#include "kit/Log.h"

namespace {
using T = QVAttributeType;
// The delete rules used in the relationship calls below; where a call passes none, the call's own
// default applies.
constexpr auto Cascade = QVDeleteRule::Cascade;
constexpr auto Nullify = QVDeleteRule::Nullify;

// Adds each name as a string attribute with the other options left at their defaults, and returns
// the entity so that more calls can be chained on it.
QVEntityDescription &strings(QVEntityDescription &e, const QStringList &names)
{
    for (const auto &n : names)
        e.addAttribute(n, T::String);
    return e;
}

// Works like strings but takes the attribute type as an argument: for example, typed(document,
// T::Decimal, {...}) adds eight decimal attributes in one call.
QVEntityDescription &typed(QVEntityDescription &e, QVAttributeType type, const QStringList &names)
{
    for (const auto &n : names)
        e.addAttribute(n, type);
    return e;
}
} // namespace

QList<QVEntityDescription> OrdaloModel::entityDescriptions()
{
    // These are the attributes every entity inherits; title and name get the title limit in the
    // loop at the end, and notes gets a limit of its own.
    QVEntityDescription base(QStringLiteral("BaseEntity"));
    base.addAttribute(QStringLiteral("uid"), T::String, true)
        .addAttribute(QStringLiteral("title"), T::String, true)
        .addAttribute(QStringLiteral("name"), T::String)
        .addLongAttribute(QStringLiteral("notes"))
        .addAttribute(QStringLiteral("dateCreated"), T::Date)
        .addAttribute(QStringLiteral("dateUpdated"), T::Date)
        .addAttribute(QStringLiteral("archived"), T::Boolean, true)
        .addLongAttribute(QStringLiteral("keyValueData"), T::Binary)
        .addAttribute(QStringLiteral("type"), T::String)
        .addAttribute(QStringLiteral("deviceUID"), T::String)
        .addAttribute(QStringLiteral("color"), T::Binary)
        .addAttribute(QStringLiteral("index"), T::Integer64);

    // The second argument names the parent entity, whose attributes and relationships this one
    // inherits.
    QVEntityDescription workspace(QStringLiteral("WorkspaceEntity"), QStringLiteral("BaseEntity"));
    // entities pairs with WorkspaceRelatedEntity's workspace, and me pairs with ContactEntity's
    // me: a side that is renamed must be renamed in its inverse as well.
    strings(workspace, {QStringLiteral("countryCode"), QStringLiteral("currencyCode")})
        .addToMany(QStringLiteral("entities"), QStringLiteral("WorkspaceRelatedEntity"), QStringLiteral("workspace"))
        .addToOne(QStringLiteral("me"), QStringLiteral("ContactEntity"), QStringLiteral("me"));

    QVEntityDescription related(QStringLiteral("WorkspaceRelatedEntity"), QStringLiteral("BaseEntity"));
    related.addToOne(QStringLiteral("workspace"), QStringLiteral("WorkspaceEntity"), QStringLiteral("entities"));

    // This is the parent of every entity that follows, which thereby gets the base attributes and
    // the workspace link.
    const QString rel = QStringLiteral("WorkspaceRelatedEntity");

    QVEntityDescription document(QStringLiteral("DocumentEntity"), rel);
    // Money amounts are decimals, not doubles, here as in tax values, categories and transactions.
    typed(document, T::Decimal,
          {QStringLiteral("gross"), QStringLiteral("tax"), QStringLiteral("net"), QStringLiteral("amount"),
           QStringLiteral("exchangeRate"), QStringLiteral("deductible"), QStringLiteral("otherAmount"),
           QStringLiteral("tip")});
    document.addAttribute(QStringLiteral("date"), T::Date)
        .addAttribute(QStringLiteral("paymentDate"), T::Date)
        .addAttribute(QStringLiteral("importGroupDate"), T::Date, true);
    typed(document, T::Date,
          {QStringLiteral("exchangeRateDate"), QStringLiteral("dueDate"), QStringLiteral("endDate"),
           QStringLiteral("startDate")});
    typed(document, T::Boolean,
          {QStringLiteral("credit"), QStringLiteral("confirmed"), QStringLiteral("inbox"), QStringLiteral("busy"),
           QStringLiteral("ocr"), QStringLiteral("payed"), QStringLiteral("printed"), QStringLiteral("repeating"),
           QStringLiteral("sent")});
    // statusCode and rotation are 32-bit integers; content and metaData are long text, added
    // through addLongAttribute like notes.
    document.addAttribute(QStringLiteral("statusCode"), T::Integer32)
        .addAttribute(QStringLiteral("rotation"), T::Integer32)
        .addLongAttribute(QStringLiteral("content"))
        .addLongAttribute(QStringLiteral("metaData"))
        .addAttribute(QStringLiteral("repeatingInfo"), T::Binary);
    strings(document, {QStringLiteral("currencyCode"), QStringLiteral("countryString"), QStringLiteral("statusMessage"),
                       QStringLiteral("urlString"), QStringLiteral("originalFilePath"), QStringLiteral("filePath"),
                       QStringLiteral("tagsString"), QStringLiteral("author"), QStringLiteral("countryCode"),
                       QStringLiteral("errorMessage"), QStringLiteral("invoiceNumber"), QStringLiteral("languageCode"),
                       QStringLiteral("recognizedFeatures"), QStringLiteral("reference"), QStringLiteral("sourceType"),
                       QStringLiteral("taxIdent"), QStringLiteral("vatIdent"), QStringLiteral("voucherNumber")});
    // A document owns its files, tax lines and bank records; senders, categories, tags and watched folders
    // outlive it and only lose the link.
    document.addToOne(QStringLiteral("documentFile"), QStringLiteral("FileEntity"), QStringLiteral("document"), Cascade)
        .addToOne(QStringLiteral("originalFile"), QStringLiteral("FileEntity"), QStringLiteral("original"), Cascade)
        .addToOne(QStringLiteral("sender"), QStringLiteral("SenderEntity"), QStringLiteral("documents"), Nullify)
        .addToOne(QStringLiteral("category"), QStringLiteral("CategoryEntity"), QStringLiteral("documents"), Nullify)
        .addToMany(QStringLiteral("tags"), QStringLiteral("TagEntity"), QStringLiteral("document"), Nullify)
        .addToMany(QStringLiteral("taxValues"), QStringLiteral("TaxValueEntity"), QStringLiteral("document"), Cascade)
        .addToMany(QStringLiteral("banks"), QStringLiteral("BankEntity"), QStringLiteral("documents"), Cascade)
        .addToOne(QStringLiteral("source"), QStringLiteral("SourceEntity"), QStringLiteral("documents"), Nullify)
        .addToOne(QStringLiteral("documentType"), QStringLiteral("DocumentTypeEntity"), QStringLiteral("documents"))
        .addToMany(QStringLiteral("payments"), QStringLiteral("PaymentEntity"), QStringLiteral("document"))
        .addToMany(QStringLiteral("transactions"), QStringLiteral("TransactionEntity"), QStringLiteral("document"));
    // The sidebar's badges count documents grouped by these keys under the trash, busy and unconfirmed filters:
    // with the filter keys in the index each group is one ordered scan of the index alone, never a table scan
    // and a sort. An index led by a to-one stands in for that relationship's own index. The list sorts and
    // filters by date, payment date and the busy and trash flags.
    const QString archived = QStringLiteral("archived");
    const QString busy = QStringLiteral("busy");
    const QString confirmed = QStringLiteral("confirmed");
    // Makes {category, archived, busy, confirmed} and {sender, archived, busy, confirmed}, one
    // index for each of the two to-ones that the badges group by under all three filters.
    for (const char *key : {"category", "sender"})
        document.addIndex({QString::fromLatin1(key), archived, busy, confirmed});
    // Makes four indexes, from {confirmed, archived, busy} to {credit, archived, busy}, for groups
    // filtered only by the trash and busy flags.
    for (const char *key : {"confirmed", "inbox", "currencyCode", "credit"})
        document.addIndex({QString::fromLatin1(key), archived, busy});
    // addIndex returns the entity, so the remaining indexes chain on it; each list's keys stay in
    // the order given.
    document.addIndex({QStringLiteral("date"), archived, confirmed})
        .addIndex({QStringLiteral("paymentDate"), archived, busy, confirmed})
        .addIndex({QStringLiteral("documentFile"), archived})
        .addIndex({busy, archived})
        .addIndex({archived, QStringLiteral("date")})
        // The badge pass reads every key its nodes group by in one scan of the unconfirmed documents: this
        // index holds them all, so the scan never touches the table.
        .addIndex({archived, confirmed, QStringLiteral("date"), QStringLiteral("sender"), QStringLiteral("category")});
    // The search field's free text looks into these fields of every document as the user types: a text index
    // answers that without folding each document's text again.
    document.setSearchIndex({QStringLiteral("content"), QStringLiteral("notes"), QStringLiteral("title"),
                             QStringLiteral("name"), QStringLiteral("currencyCode")});

    // The sender's address and identifiers are strings, its coordinates are doubles and its logo
    // is long binary data; deleting a sender nullifies its documents' sender link and leaves the
    // documents in place.
    QVEntityDescription sender(QStringLiteral("SenderEntity"), rel);
    strings(sender, {QStringLiteral("ceo"), QStringLiteral("company"), QStringLiteral("countryCode"),
                     QStringLiteral("countryString"), QStringLiteral("currency"), QStringLiteral("email"),
                     QStringLiteral("faxNumber"), QStringLiteral("firstName"), QStringLiteral("iban"),
                     QStringLiteral("language"), QStringLiteral("mobile"), QStringLiteral("phone"),
                     QStringLiteral("taxIdent"), QStringLiteral("tradeIdent"), QStringLiteral("vatIdent"),
                     QStringLiteral("website"), QStringLiteral("zip")});
    typed(sender, T::Double, {QStringLiteral("geoLat"), QStringLiteral("geoLon")});
    sender.addLongAttribute(QStringLiteral("logoData"), T::Binary)
        .addToMany(QStringLiteral("documents"), QStringLiteral("DocumentEntity"), QStringLiteral("sender"), Nullify)
        .addToOne(QStringLiteral("bank"), QStringLiteral("BankEntity"), QStringLiteral("sender"))
        .addToOne(QStringLiteral("contact"), QStringLiteral("ContactEntity"), QStringLiteral("sender"))
        .addToOne(QStringLiteral("payment"), QStringLiteral("PaymentEntity"), QStringLiteral("sender"));

    // Categories form a tree through parent and children; deleting one nullifies its documents'
    // category and its children's parent, so both outlive it.
    QVEntityDescription category(QStringLiteral("CategoryEntity"), rel);
    typed(category, T::Decimal, {QStringLiteral("budget"), QStringLiteral("budgetMax"), QStringLiteral("budgetMin")});
    category.addAttribute(QStringLiteral("reference"), T::String)
        .addAttribute(QStringLiteral("sortIndex"), T::Integer64)
        .addToMany(QStringLiteral("documents"), QStringLiteral("DocumentEntity"), QStringLiteral("category"), Nullify)
        .addToOne(QStringLiteral("parent"), QStringLiteral("CategoryEntity"), QStringLiteral("children"))
        .addToMany(QStringLiteral("children"), QStringLiteral("CategoryEntity"), QStringLiteral("parent"), Nullify,
                   true)
        .addToMany(QStringLiteral("transactions"), QStringLiteral("TransactionEntity"), QStringLiteral("category"));

    // The to-many named document is the inverse of the document's tags, which makes tags
    // many-to-many; deleting a tag removes only the links.
    QVEntityDescription tag(QStringLiteral("TagEntity"), rel);
    tag.addToMany(QStringLiteral("document"), QStringLiteral("DocumentEntity"), QStringLiteral("tags"), Nullify);

    // Deleting a file deletes its storage and its references with it. Since a document cascades to
    // both of its files, deleting a document removes the whole chain down to the stored data.
    QVEntityDescription file(QStringLiteral("FileEntity"), rel);
    file.addToOne(QStringLiteral("document"), QStringLiteral("DocumentEntity"), QStringLiteral("documentFile"))
        .addToOne(QStringLiteral("original"), QStringLiteral("DocumentEntity"), QStringLiteral("originalFile"))
        .addToOne(QStringLiteral("storage"), QStringLiteral("FileStorageEntity"), QStringLiteral("file"), Cascade)
        .addToMany(QStringLiteral("references"), QStringLiteral("FileReferenceEntity"), QStringLiteral("file"),
                   Cascade);

    // This holds a file's bytes, with md5, size, type and extension beside the long binary data.
    QVEntityDescription storage(QStringLiteral("FileStorageEntity"), rel);
    strings(storage, {QStringLiteral("uti"), QStringLiteral("extension")});
    storage.addAttribute(QStringLiteral("md5"), T::String, true)
        .addAttribute(QStringLiteral("size"), T::Integer64)
        .addLongAttribute(QStringLiteral("data"), T::Binary)
        .addToOne(QStringLiteral("file"), QStringLiteral("FileEntity"), QStringLiteral("storage"));

    // This refers to a file by path, with its type, md5, size and bookmark data, and belongs to
    // one FileEntity through references.
    QVEntityDescription reference(QStringLiteral("FileReferenceEntity"), rel);
    reference.addAttribute(QStringLiteral("path"), T::String, true)
        .addAttribute(QStringLiteral("uti"), T::String)
        .addAttribute(QStringLiteral("md5"), T::String, true)
        .addAttribute(QStringLiteral("size"), T::Integer64)
        .addAttribute(QStringLiteral("bookmark"), T::Binary)
        .addToOne(QStringLiteral("file"), QStringLiteral("FileEntity"), QStringLiteral("references"));

    // A tax value ties one document to one tax rate; the document side cascades, so a document's
    // tax values go with it.
    QVEntityDescription taxValue(QStringLiteral("TaxValueEntity"), rel);
    typed(taxValue, T::Decimal, {QStringLiteral("percent"), QStringLiteral("amount")});
    taxValue.addAttribute(QStringLiteral("currencyCode"), T::String)
        .addToOne(QStringLiteral("document"), QStringLiteral("DocumentEntity"), QStringLiteral("taxValues"))
        .addToOne(QStringLiteral("taxRate"), QStringLiteral("TaxRateEntity"), QStringLiteral("taxValues"));

    // The inverse of TaxValueEntity's taxRate; no delete rule is passed here.
    QVEntityDescription taxRate(QStringLiteral("TaxRateEntity"), rel);
    taxRate.addAttribute(QStringLiteral("apply"), T::Boolean)
        .addAttribute(QStringLiteral("taxPercent"), T::Decimal)
        .addToMany(QStringLiteral("taxValues"), QStringLiteral("TaxValueEntity"), QStringLiteral("taxRate"));

    // Bank records link to documents, payments, a sender and a contact; on the contact's side the
    // link is named contactBank.
    QVEntityDescription bank(QStringLiteral("BankEntity"), rel);
    strings(bank, {QStringLiteral("iban"), QStringLiteral("account"), QStringLiteral("bic"), QStringLiteral("bnc"),
                   QStringLiteral("countryCode"), QStringLiteral("email")});
    bank.addAttribute(QStringLiteral("paymentCounter"), T::Integer64)
        .addToMany(QStringLiteral("documents"), QStringLiteral("DocumentEntity"), QStringLiteral("banks"))
        .addToMany(QStringLiteral("payments"), QStringLiteral("PaymentEntity"), QStringLiteral("bank"))
        .addToOne(QStringLiteral("sender"), QStringLiteral("SenderEntity"), QStringLiteral("bank"))
        .addToOne(QStringLiteral("contact"), QStringLiteral("ContactEntity"), QStringLiteral("contactBank"));

    // A watched folder with its path, a mode stored as a 16-bit integer, a pattern and its sync
    // state; deleting a source nullifies its documents' source and keeps the documents.
    QVEntityDescription source(QStringLiteral("SourceEntity"), rel);
    source.addAttribute(QStringLiteral("folderPath"), T::String)
        .addAttribute(QStringLiteral("mode"), T::Integer16)
        .addAttribute(QStringLiteral("active"), T::Boolean)
        .addAttribute(QStringLiteral("pattern"), T::String)
        .addAttribute(QStringLiteral("syncDate"), T::Date)
        .addAttribute(QStringLiteral("syncError"), T::String)
        .addAttribute(QStringLiteral("unreadCount"), T::Integer64)
        .addToMany(QStringLiteral("documents"), QStringLiteral("DocumentEntity"), QStringLiteral("source"), Nullify);

    // A contact keeps its coordinates as doubles, as a sender does, and links back to a bank, a
    // workspace (as me) and a sender.
    QVEntityDescription contact(QStringLiteral("ContactEntity"), rel);
    strings(contact, {QStringLiteral("address"), QStringLiteral("city"), QStringLiteral("countryCode"),
                      QStringLiteral("email"), QStringLiteral("fax"), QStringLiteral("firstName"),
                      QStringLiteral("lastName"), QStringLiteral("organisation"), QStringLiteral("phone"),
                      QStringLiteral("state"), QStringLiteral("website"), QStringLiteral("zip")});
    typed(contact, T::Double, {QStringLiteral("geoLat"), QStringLiteral("geoLon")});
    contact.addToOne(QStringLiteral("contactBank"), QStringLiteral("BankEntity"), QStringLiteral("contact"))
        .addToOne(QStringLiteral("me"), QStringLiteral("WorkspaceEntity"), QStringLiteral("me"))
        .addToOne(QStringLiteral("sender"), QStringLiteral("SenderEntity"), QStringLiteral("contact"));

    QVEntityDescription payment(QStringLiteral("PaymentEntity"), rel);
    payment.addAttribute(QStringLiteral("account"), T::String)
        .addToOne(QStringLiteral("bank"), QStringLiteral("BankEntity"), QStringLiteral("payments"))
        .addToOne(QStringLiteral("document"), QStringLiteral("DocumentEntity"), QStringLiteral("payments"))
        .addToOne(QStringLiteral("sender"), QStringLiteral("SenderEntity"), QStringLiteral("payment"));

    // Transactions carry their own dates and decimal amounts, and link to one category and one
    // document.
    QVEntityDescription transaction(QStringLiteral("TransactionEntity"), rel);
    typed(transaction, T::Date, {QStringLiteral("date"), QStringLiteral("startDate"), QStringLiteral("endDate")});
    typed(transaction, T::Decimal,
          {QStringLiteral("gross"), QStringLiteral("net"), QStringLiteral("taxAmount"), QStringLiteral("taxRate"),
           QStringLiteral("deductible")});
    transaction.addToOne(QStringLiteral("category"), QStringLiteral("CategoryEntity"), QStringLiteral("transactions"))
        .addToOne(QStringLiteral("document"), QStringLiteral("DocumentEntity"), QStringLiteral("transactions"));

    // Here mode is a string, unlike SourceEntity's 16-bit integer mode.
    QVEntityDescription documentType(QStringLiteral("DocumentTypeEntity"), rel);
    documentType.addAttribute(QStringLiteral("mode"), T::String)
        .addToMany(QStringLiteral("documents"), QStringLiteral("DocumentEntity"), QStringLiteral("documentType"));

    // Notes get their own limit here; the loop below limits only string attributes that are not
    // stored apart.
    base.limitLength(QStringLiteral("notes"), kMaxNotesLength);
    // Lists all eighteen entities, with the parents first.
    QList<QVEntityDescription> all{base, workspace, related, document,  sender,      category,
                                   tag,  file,      storage, reference, taxValue,    taxRate,
                                   bank, source,    contact, payment,   transaction, documentType};
    // Only each entity's own attributes are visited, so base's title and name are limited once, on
    // BaseEntity. For example, title gets kMaxTitleLength, while document's invoiceNumber gets
    // kMaxTextLength. Dates, numbers, binaries and strings stored apart are skipped.
    for (QVEntityDescription &entity : all) {
        // Iterates over a copy of the attribute list, so that changing the entity inside the loop
        // cannot disturb the iteration.
        for (const QVAttributeDescription &attribute : QList(entity.ownAttributes())) {
            if (attribute.type != T::String || attribute.storedApart)
                continue;
            const bool named = attribute.name == QLatin1String("title") || attribute.name == QLatin1String("name");
            entity.limitLength(attribute.name, named ? kMaxTitleLength : kMaxTextLength);
        }
    }
    return all;
}

std::shared_ptr<const QVManagedObjectModel> OrdaloModel::storeModel()
{
    // Built on the first call only, as a static local that is initialized once even when several
    // threads call, and every caller shares this one model.
    static const std::shared_ptr<const QVManagedObjectModel> s_model = [] {
        QVError error;
        auto model = QVManagedObjectModel::make(entityDescriptions(), &error);
        // On failure the error is logged, and the same empty result is handed out on every later
        // call as well.
        if (!model)
            QVLogError(QStringLiteral("The library's entity model is inconsistent: %1").arg(error.toString()));
        return std::shared_ptr<const QVManagedObjectModel>(std::move(model));
    }();
    return s_model;
}
