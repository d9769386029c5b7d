#include "export/service/ExportColumnCatalogue.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "values/QVAmountTransformer.h"
#include "values/QVValueTransformer.h"

#include "platform/queue/QueueThreadPool.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/QVLocalize.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

namespace {

const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kHidden = QStringLiteral("hidden");

struct Default {
    const char *id;
    const char *title;
    bool hidden;
    bool fixed;
    int col; // 0: none
    bool wrapped;
    bool right;
    bool sum;
};

const Default kDefaults[] = {
    {"reference", QT_TRID_NOOP("Reference"), true, true, 0, false, false, false},
    {"date", QT_TRID_NOOP("Date"), false, true, 0, false, false, false},
    {"paid", QT_TRID_NOOP("Paid"), true, true, 0, false, false, false},
    {"provider", QT_TRID_NOOP("Contact"), false, false, 3, false, false, false},
    {"category", QT_TRID_NOOP("Category"), false, false, 3, false, false, false},
    {"tags", QT_TRID_NOOP("Tags"), false, false, 3, false, false, false},
    {"title", QT_TRID_NOOP("Title"), true, false, 3, false, false, false},
    {"filename", QT_TRID_NOOP("Export File Name"), true, false, 3, false, false, false},
    {"note", QT_TRID_NOOP("Note"), false, false, 3, true, false, false},
    {"currency", QT_TRID_NOOP("Currency"), true, true, 0, false, false, false},
    {"tax", QT_TRID_NOOP("Tax"), true, true, 0, false, true, true},
    {"gross", QT_TRID_NOOP("Amount"), true, true, 0, false, true, true},
    {"taxNorm", QT_TRID_NOOP("Tax in %@"), false, true, 0, false, true, true},
    {"netNorm", QT_TRID_NOOP("Net in %@"), false, true, 0, false, true, true},
    {"amount", QT_TRID_NOOP("Amount in %@"), false, true, 0, false, true, true},
    {"exchangeRate", QT_TRID_NOOP("Exchange Rate"), true, true, 0, false, true, false},
    {"exchangeRateDate", QT_TRID_NOOP("Exchange Rate Date"), true, true, 0, false, false, false},
    {"credit", QT_TRID_NOOP("Credit & Debit"), true, false, 3, false, false, false},
};

QVariant decimal(const std::optional<QVDecimal> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QString());
}

QVariant dateOrEmpty(const QDateTime &date)
{
    return date.isValid() ? QVariant(date) : QVariant(QString());
}

// The values of a row, in the order of kCatalogueValueIds; a rate's tax has one column per rate.
enum CatalogueValue {
    ValueType,
    ValueReference,
    ValueTitle,
    ValueDate,
    ValueNote,
    ValueProvider,
    ValueCategory,
    ValueTags,
    ValueTax,
    ValueGross,
    ValueCurrency,
    ValueTaxNorm,
    ValueNetNorm,
    ValueExchangeRate,
    ValueExchangeRateDate,
    ValueAmount,
    ValuePaid,
    ValueCredit,
    ValueFileName,
    ValueCount,
    ValueRateTax = ValueCount,
};

const char *const kCatalogueValueIds[ValueCount] = {
    "type", "reference", "title",    "date",    "note",    "provider",     "category",         "tags",
    "tax",  "gross",     "currency", "taxNorm", "netNorm", "exchangeRate", "exchangeRateDate", "amount",
    "paid", "credit",    "filename",
};

// A document's values as a batch's joined statement read them from the store, with the getters of DocumentEntity
// that the row's columns use, computed by the same functions.
enum StoredKey {
    KeyName,
    KeyTitle,
    KeyDate,
    KeySender,
    KeyCategory,
    KeyTax,
    KeyGross,
    KeyCurrency,
    KeyAmount,
    KeyExchangeRate,
    KeyExchangeRateDate,
    KeyPaymentDate,
    KeyCredit,
    KeyScalarCount, // the keys above are read for every row: they cost no join
    KeyNotes = KeyScalarCount,
    KeySenderTitle,
    KeyCategoryTitle,
    KeyTagTitles,
    KeyTaxPercents,
    KeyTaxAmounts,
    KeyCount,
};

const char *const kStoredKeyPaths[KeyCount] = {
    "name",
    "title",
    "date",
    "sender",
    "category",
    "tax",
    "gross",
    "currencyCode",
    "amount",
    "exchangeRate",
    "exchangeRateDate",
    "paymentDate",
    "credit",
    "notes",
    "sender.title",
    "category.title",
    "tags.title",
    "taxValues.percent",
    "taxValues.amount",
};

} // namespace

// Outside the anonymous namespace: the rows' state, a member of a public class, holds one.
namespace export_column_catalogue {
// What one batch read: the slot of each key in a row (-1: not read) and what the values need beside them.
struct StoredRead {
    int positions[KeyCount];
    QString libraryCurrency;
    const QVPersistentStoreCoordinator *store = nullptr;
};
} // namespace export_column_catalogue

namespace {

using export_column_catalogue::StoredRead;

class StoredDocument {
public:
    StoredDocument(const QVariantList &values, const StoredRead &read, const DocumentEntity &entity)
        : m_values(values), m_read(read), m_entity(entity)
    {
        m_defaultCurrency = DocumentEntity::isDefaultCurrencyOf(read.libraryCurrency, at(KeyCurrency));
        m_credit = at(KeyCredit).toBool();
    }

    QString name() const { return at(KeyName).toString(); }
    QString title() const
    {
        const QVariant title = at(KeyTitle);
        return title.isValid() ? title.toString() : m_entity.titleBaseString();
    }
    QDateTime date() const { return at(KeyDate).toDateTime(); }
    QString notes() const { return at(KeyNotes).toString(); }
    QString senderTitle() const { return relatedTitle(KeySender, KeySenderTitle); }
    QString categoryTitle() const { return relatedTitle(KeyCategory, KeyCategoryTitle); }
    QString tagsString() const
    {
        QStringList titles;
        for (const QVariant &title : at(KeyTagTitles).toList())
            titles.append(title.isValid() ? title.toString() : BaseEntity::titleBaseString(TagEntity::entityName()));
        return DocumentEntity::tagsStringOf(std::move(titles));
    }
    std::optional<QVDecimal> tax() const { return decimal(KeyTax); }
    std::optional<QVDecimal> gross() const { return decimal(KeyGross); }
    std::optional<QVDecimal> exchangeRate() const { return decimal(KeyExchangeRate); }
    QString currencyCode() const { return at(KeyCurrency).toString(); }
    bool isDefaultCurrency() const { return m_defaultCurrency; }
    bool credit() const { return m_credit; }
    QDateTime exchangeRateDate() const { return at(KeyExchangeRateDate).toDateTime(); }
    QDateTime paymentDate() const { return at(KeyPaymentDate).toDateTime(); }
    std::optional<QVDecimal> amountNormalized() const
    {
        return DocumentEntity::amountNormalizedOf(m_defaultCurrency, gross(), decimal(KeyAmount));
    }
    std::optional<QVDecimal> netNormalized() const
    {
        return DocumentEntity::netNormalizedOf(m_defaultCurrency, DocumentEntity::netOf(gross(), tax()),
                                               exchangeRate());
    }
    std::optional<QVDecimal> taxNormalized() const
    {
        if (m_defaultCurrency)
            return tax();
        return DocumentEntity::taxNormalizedOf(false, tax(), decimal(KeyAmount), netNormalized());
    }
    std::optional<QVDecimal> signedTax() const { return DocumentEntity::signedOf(tax(), m_credit); }
    std::optional<QVDecimal> signedGross() const { return DocumentEntity::signedOf(gross(), m_credit); }
    std::optional<QVDecimal> signedTaxNormalized() const { return DocumentEntity::signedOf(taxNormalized(), m_credit); }
    std::optional<QVDecimal> signedNetNormalized() const { return DocumentEntity::signedOf(netNormalized(), m_credit); }
    std::optional<QVDecimal> signedAmountNormalized() const
    {
        return DocumentEntity::signedOf(amountNormalized(), m_credit);
    }
    std::optional<QVDecimal> taxForRate(const QVDecimal &rate, bool isSigned) const
    {
        const QVariantList percents = at(KeyTaxPercents).toList();
        const QVariantList amounts = at(KeyTaxAmounts).toList();
        QList<DocumentEntity::TaxLine> lines;
        for (qsizetype i = 0; i < percents.size() && i < amounts.size(); ++i)
            lines.append({BaseEntity::decimalOf(percents[i]), BaseEntity::decimalOf(amounts[i])});
        return DocumentEntity::taxForRateOf(lines, rate, isSigned, m_credit);
    }

private:
    QVariant at(StoredKey key) const
    {
        const int slot = m_read.positions[key];
        return slot < 0 ? QVariant() : m_values.at(slot);
    }
    std::optional<QVDecimal> decimal(StoredKey key) const { return BaseEntity::decimalOf(at(key)); }
    // A related object's title as its title() gives it: its entity's untitled name when it has none.
    QString relatedTitle(StoredKey related, StoredKey title) const
    {
        const QVariant pk = at(related);
        if (!pk.isValid())
            return QString();
        const QVariant stored = at(title);
        if (stored.isValid())
            return stored.toString();
        const QVEntityDescription *entity = m_read.store->entityForPk(pk.toLongLong());
        return BaseEntity::titleBaseString(entity ? entity->name() : QString());
    }

    const QVariantList &m_values;
    const StoredRead &m_read;
    const DocumentEntity &m_entity;
    bool m_defaultCurrency = false;
    bool m_credit = false;
};

QString senderTitle(const DocumentEntity &document)
{
    const SenderEntity *sender = document.sender();
    return sender ? sender->title() : QString();
}

QString senderTitle(const StoredDocument &document)
{
    return document.senderTitle();
}

QString categoryTitle(const DocumentEntity &document)
{
    const CategoryEntity *category = document.category();
    return category ? category->title() : QString();
}

QString categoryTitle(const StoredDocument &document)
{
    return document.categoryTitle();
}

QVariant fileName(const DocumentEntity &document)
{
    return DocumentFiles::promisedFileName(document);
}

// Rows read from the store never show the file name (forEachOutputRow takes the objects for it).
QVariant fileName(const StoredDocument &)
{
    return QString();
}

template <class Document>
QVariant catalogueValue(const Document &document, int value, qsizetype rate, bool sign,
                        const QList<QVDecimal> &taxRates)
{
    switch (value) {
    case ValueType:
        return QStringLiteral("row");
    case ValueReference:
        return document.name();
    case ValueTitle:
        return document.title();
    case ValueDate:
        return dateOrEmpty(document.date());
    case ValueNote:
        return document.notes();
    case ValueProvider:
        return senderTitle(document);
    case ValueCategory:
        return categoryTitle(document);
    case ValueTags:
        return document.tagsString();
    case ValueTax:
        return decimal(sign ? document.signedTax() : document.tax());
    case ValueGross:
        return decimal(sign ? document.signedGross() : document.gross());
    case ValueCurrency:
        return document.currencyCode();
    case ValueTaxNorm:
        return decimal(sign ? document.signedTaxNormalized() : document.taxNormalized());
    case ValueNetNorm:
        return decimal(sign ? document.signedNetNormalized() : document.netNormalized());
    case ValueExchangeRate:
        return !document.isDefaultCurrency() ? decimal(document.exchangeRate()) : QVariant(QString());
    case ValueExchangeRateDate:
        return !document.isDefaultCurrency() ? dateOrEmpty(document.exchangeRateDate()) : QVariant(QString());
    case ValueAmount:
        return decimal(sign ? document.signedAmountNormalized() : document.amountNormalized());
    case ValuePaid:
        return dateOrEmpty(document.paymentDate());
    case ValueCredit:
        return qv::localize(document.credit() ? QStringLiteral("Credit/s") : QStringLiteral("Debit/s"));
    case ValueFileName:
        return fileName(document);
    case ValueRateTax:
        return decimal(document.taxForRate(taxRates.at(rate), sign));
    default:
        return QString();
    }
}

} // namespace

QString ExportColumnCatalogue::taxColumnId(const QVDecimal &rate)
{
    return QStringLiteral("tax") + rate.toString();
}

QVariantList ExportColumnCatalogue::catalogue(const QList<QVDecimal> &taxRates, const QString &currency)
{
    QVariantList columns;
    for (const Default &d : kDefaults) {
        QString title = qv::localize(QString::fromLatin1(d.title));
        title.replace(QLatin1String("%@"), currency);
        QVariantMap column{{kId, QString::fromLatin1(d.id)}, {kTitle, title}, {kHidden, d.hidden}};
        if (d.fixed)
            column.insert(QStringLiteral("fixed"), true);
        if (d.col)
            column.insert(QStringLiteral("col"), d.col);
        if (d.wrapped)
            column.insert(QStringLiteral("wrapped"), true);
        if (d.right)
            column.insert(QStringLiteral("align"), 1);
        if (d.sum)
            column.insert(QStringLiteral("sum"), true);
        columns.append(column);
    }
    for (const QVDecimal &rate : taxRates) {
        QString title = qv::localize(QStringLiteral("Tax %@%%"));
        title.replace(QLatin1String("%@"), rate.toString()).replace(QLatin1String("%%"), QLatin1String("%"));
        columns.append(QVariantMap{{kId, taxColumnId(rate)},
                                   {kTitle, title},
                                   {kHidden, false},
                                   {QStringLiteral("fixed"), true},
                                   {QStringLiteral("align"), 1},
                                   {QStringLiteral("sum"), true}});
    }
    return columns;
}

QVariantList ExportColumnCatalogue::merged(const QVariant &stored, const QVariantList &catalogue)
{
    if (stored.typeId() != QMetaType::QVariantList)
        return catalogue;
    QVariantList result = stored.toList();
    for (const QVariant &entry : catalogue) {
        const QVariantMap defaults = entry.toMap();
        const QString id = defaults.value(kId).toString();
        auto found = std::find_if(result.begin(), result.end(),
                                  [&](const QVariant &column) { return column.toMap().value(kId).toString() == id; });
        if (found == result.end()) {
            result.append(defaults);
            continue;
        }
        QVariantMap column = found->toMap();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            if (it.key() != kTitle && it.key() != kHidden)
                column.insert(it.key(), it.value());
        *found = column;
    }
    return result;
}

QVariantList ExportColumnCatalogue::moved(const QVariantList &columns, int from, int to)
{
    if (from < 0 || from >= columns.size() || to < 0 || to > columns.size())
        return columns;
    QVariantList result = columns;
    result.insert(to, columns.at(from));
    result.removeAt(from < to ? from : from + 1);
    return result;
}

QVariantList ExportColumnCatalogue::visible(const QVariantList &columns)
{
    QVariantList list;
    for (const QVariant &column : columns)
        if (!column.toMap().value(kHidden).toBool())
            list.append(column);
    return list;
}

QStringList ExportColumnCatalogue::headers(const QVariantList &columns)
{
    QStringList titles;
    for (const QVariant &column : visible(columns))
        titles.append(column.toMap().value(kTitle).toString());
    return titles;
}

bool ExportColumnCatalogue::showsColumn(const QVariantList &columns, const QString &id)
{
    for (const QVariant &column : visible(columns))
        if (column.toMap().value(kId).toString() == id)
            return true;
    return false;
}

void ExportColumnCatalogue::prefetchValues(const QList<DocumentEntity *> &documents)
{
    if (documents.isEmpty() || !documents.first()->managedObjectContext())
        return;
    QVManagedObjectContext *context = documents.first()->managedObjectContext();
    QList<QVManagedObjectID> ids;
    ids.reserve(documents.size());
    for (DocumentEntity *document : documents)
        if (document->managedObjectContext() == context)
            ids.append(document->objectID());
    context->prefetch(ids, {QStringLiteral("sender"), QStringLiteral("category"), QStringLiteral("notes"),
                            QStringLiteral("tags"), QStringLiteral("taxValues")});
}

QVariantMap ExportColumnCatalogue::valuesForDocument(const DocumentEntity &document, bool sign,
                                                     const QList<QVDecimal> &taxRates, bool withFileName)
{
    QVariantMap values;
    for (int value = 0; value < ValueCount; ++value)
        if (value != ValueFileName || withFileName)
            values.insert(QLatin1String(kCatalogueValueIds[value]),
                          catalogueValue(document, value, -1, sign, taxRates));
    for (qsizetype rate = 0; rate < taxRates.size(); ++rate)
        values.insert(taxColumnId(taxRates[rate]), catalogueValue(document, ValueRateTax, rate, sign, taxRates));
    return values;
}

QList<ExportColumnCatalogue::ColumnRef> ExportColumnCatalogue::columnRefs(const QStringList &visibleIds,
                                                                          const QList<QVDecimal> &taxRates)
{
    QList<ColumnRef> refs;
    refs.reserve(visibleIds.size());
    for (const QString &id : visibleIds) {
        ColumnRef ref;
        for (int value = 0; value < ValueCount && ref.value < 0; ++value)
            if (id == QLatin1String(kCatalogueValueIds[value]))
                ref.value = value;
        // Rates of one identifier are the same rate: the first answers.
        for (qsizetype rate = 0; rate < taxRates.size() && ref.value < 0; ++rate)
            if (id == taxColumnId(taxRates[rate]))
                ref = {ValueRateTax, rate};
        refs.append(ref);
    }
    return refs;
}

namespace {

template <class Document>
QVariantList outputRowOf(const Document &document, bool sign, const QList<QVDecimal> &taxRates,
                         const QList<ExportColumnCatalogue::ColumnRef> &columns)
{
    QVariantList row;
    row.reserve(columns.size());
    for (const ExportColumnCatalogue::ColumnRef &column : columns)
        row.append(catalogueValue(document, column.value, column.rate, sign, taxRates));
    return row;
}

// The document when its amount has no figure in the library's currency, named as the dashboard names it.
template <class Document> std::optional<ExportColumnCatalogue::NotInSums> notInSumsOf(const Document &document)
{
    const std::optional<QVDecimal> gross = document.gross();
    if (document.isDefaultCurrency() || !gross || gross->isZero() || gross->isNaN() ||
        (document.exchangeRate() && document.amountNormalized()))
        return std::nullopt;
    const QString money = QStringLiteral("%1\u00A0%2")
                              .arg(document.currencyCode(), QVValueTransformer::shared<QVAmountTransformer>()
                                                                .transformedValue(QVariant::fromValue(*gross))
                                                                .toString());
    const QString title = document.title().simplified();
    return ExportColumnCatalogue::NotInSums{title.isEmpty() ? money : QStringLiteral("%1 (%2)").arg(title, money),
                                            document.currencyCode()};
}

// The store the documents' rows can be read from by joined statements: that of their context when it holds
// nothing unsaved (its objects then show what the store holds), none otherwise.
std::shared_ptr<QVPersistentStoreCoordinator> storeForRows(const QList<DocumentEntity *> &documents)
{
    QVManagedObjectContext *context = documents.isEmpty() ? nullptr : documents.first()->managedObjectContext();
    if (!context || context->parentContext() || context->hasChanges())
        return nullptr;
    for (const DocumentEntity *document : documents)
        if (document->managedObjectContext() != context || !document->objectID().isValid())
            return nullptr;
    return context->sharedCoordinator();
}

using StoredRows = std::optional<QHash<qint64, QVariantList>>;

// One batch's values read on a pool thread (the store's read connections serve any thread), so that the next
// batch is read while the rows of this one are made and written.
std::future<StoredRows> readBatch(const std::shared_ptr<QVPersistentStoreCoordinator> &store,
                                  const QVEntityDescription *entity, const QList<DocumentEntity *> &batch,
                                  const QStringList &keyPaths)
{
    QList<qint64> pks;
    pks.reserve(batch.size());
    for (const DocumentEntity *document : batch)
        pks.append(document->objectID().pk());
    auto promise = std::make_shared<std::promise<StoredRows>>();
    std::future<StoredRows> rows = promise->get_future();
    QueueThreadPool::start(QStringLiteral("Export Rows"), [promise, store, entity, pks, keyPaths] {
        promise->set_value(store->readKeyPaths(entity, pks, keyPaths));
    });
    return rows;
}

// The keys the columns need beyond those read for every row; false for a column only the objects give.
bool storedKeys(const QList<ExportColumnCatalogue::ColumnRef> &columns, QList<int> *keys)
{
    for (int key = 0; key < KeyScalarCount; ++key)
        keys->append(key);
    for (const ExportColumnCatalogue::ColumnRef &column : columns) {
        switch (column.value) {
        case ValueFileName:
            return false;
        case ValueNote:
            keys->append(KeyNotes);
            break;
        case ValueProvider:
            keys->append(KeySenderTitle);
            break;
        case ValueCategory:
            keys->append(KeyCategoryTitle);
            break;
        case ValueTags:
            keys->append(KeyTagTitles);
            break;
        case ValueRateTax:
            keys->append(KeyTaxPercents);
            keys->append(KeyTaxAmounts);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

QVariantList ExportColumnCatalogue::outputRow(const DocumentEntity &document, bool sign,
                                              const QList<QVDecimal> &taxRates, const QList<ColumnRef> &columns)
{
    return outputRowOf(document, sign, taxRates, columns);
}

void ExportColumnCatalogue::forEachOutputRow(const QList<DocumentEntity *> &documents, bool sign,
                                             const QList<QVDecimal> &taxRates, const QStringList &visibleIds,
                                             const std::function<bool(const QVariantList &row)> &row)
{
    OutputRows rows(documents, sign, taxRates, visibleIds);
    while (!rows.atEnd())
        if (!rows.next(kPrefetchBatch, row))
            return;
}

struct ExportColumnCatalogue::OutputRows::State {
    QList<DocumentEntity *> documents;
    bool sign = false;
    QList<QVDecimal> taxRates;
    QList<ColumnRef> columns;
    // Rows come from the store a batch at a time, each batch's values in a few joined statements, without making
    // the related objects; documents the store cannot answer for go through their objects.
    std::shared_ptr<QVPersistentStoreCoordinator> store;
    const QVEntityDescription *entity = nullptr;
    export_column_catalogue::StoredRead read;
    QStringList keyPaths;
    std::future<StoredRows> pending; // the read of the batch after the current one
    qsizetype batchStart = 0;        // the current batch: documents [batchStart, batchEnd)
    qsizetype batchEnd = 0;
    qsizetype position = 0; // the next row's document
    StoredRows stored;      // the current batch's values, when the store gave them
    QList<NotInSums> notInSums;

    // The next batch's values taken, and the read of the one after it started.
    void startBatch()
    {
        batchStart = position;
        batchEnd = std::min(documents.size(), batchStart + kPrefetchBatch);
        stored.reset();
        if (entity) {
            stored = pending.get();
            if (batchEnd < documents.size())
                pending = readBatch(store, entity, documents.mid(batchEnd, kPrefetchBatch), keyPaths);
        }
        if (!stored)
            prefetchValues(documents.mid(batchStart, batchEnd - batchStart));
    }

    void endBatch()
    {
        // The batch's values were read on a pool thread and are let go of on one, not here.
        if (stored)
            QueueThreadPool::start(QStringLiteral("Export Rows"), [done = std::move(*stored)] {});
        stored.reset();
    }
};

ExportColumnCatalogue::OutputRows::OutputRows(const QList<DocumentEntity *> &documents, bool sign,
                                              const QList<QVDecimal> &taxRates, const QStringList &visibleIds)
    : d(std::make_unique<State>())
{
    d->documents = documents;
    d->sign = sign;
    d->taxRates = taxRates;
    d->columns = columnRefs(visibleIds, taxRates);
    d->store = storeForRows(documents);
    std::fill(std::begin(d->read.positions), std::end(d->read.positions), -1);
    QList<int> keys;
    if (d->store && storedKeys(d->columns, &keys)) {
        for (int key : std::as_const(keys))
            if (d->read.positions[key] < 0) {
                d->read.positions[key] = int(d->keyPaths.size());
                d->keyPaths.append(QString::fromLatin1(kStoredKeyPaths[key]));
            }
        d->read.libraryCurrency = documents.first()->defaultCurrencyCode();
        d->read.store = d->store.get();
        d->entity = d->store->model().entity(DocumentEntity::entityName());
    }
    if (d->entity && !documents.isEmpty())
        d->pending = readBatch(d->store, d->entity, documents.mid(0, kPrefetchBatch), d->keyPaths);
}

ExportColumnCatalogue::OutputRows::~OutputRows()
{
    if (d->pending.valid())
        d->pending.wait();
    d->endBatch();
}

bool ExportColumnCatalogue::OutputRows::atEnd() const
{
    return d->position >= d->documents.size();
}

bool ExportColumnCatalogue::OutputRows::ready() const
{
    return atEnd() || d->position < d->batchEnd || !d->pending.valid() ||
           d->pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool ExportColumnCatalogue::OutputRows::next(qsizetype count, const std::function<bool(const QVariantList &)> &row)
{
    for (qsizetype given = 0; given < count && !atEnd(); ++given) {
        if (d->position >= d->batchEnd)
            d->startBatch();
        DocumentEntity *document = d->documents.at(d->position++);
        const QVariantList *values = nullptr;
        if (d->stored)
            if (const auto found = d->stored->constFind(document->objectID().pk()); found != d->stored->cend())
                values = &*found;
        std::optional<NotInSums> unconverted;
        QVariantList made;
        if (values) {
            const StoredDocument stored(*values, d->read, *document);
            made = outputRowOf(stored, d->sign, d->taxRates, d->columns);
            unconverted = notInSumsOf(stored);
        } else {
            made = outputRowOf(*document, d->sign, d->taxRates, d->columns);
            unconverted = notInSumsOf(*document);
        }
        if (unconverted)
            d->notInSums.append(std::move(*unconverted));
        const bool goOn = row(made);
        if (d->position >= d->batchEnd)
            d->endBatch();
        if (!goOn)
            return false;
    }
    return true;
}

const QList<ExportColumnCatalogue::NotInSums> &ExportColumnCatalogue::OutputRows::notInSums() const
{
    return d->notInSums;
}

bool ExportColumnCatalogue::showsLibraryCurrencyFigures(const QVariantList &columns)
{
    for (const char *id : {"taxNorm", "netNorm", "amount"})
        if (showsColumn(columns, QString::fromLatin1(id)))
            return true;
    return false;
}

QStringList ExportColumnCatalogue::visibleIds(const QVariantList &columns)
{
    QStringList ids;
    for (const QVariant &column : visible(columns))
        ids.append(column.toMap().value(kId).toString());
    return ids;
}

QVariantList ExportColumnCatalogue::outputRow(const QVariantMap &values, const QVariantList &columns)
{
    return outputRow(values, visibleIds(columns));
}

QVariantList ExportColumnCatalogue::outputRow(const QVariantMap &values, const QStringList &visibleIds)
{
    QVariantList row;
    row.reserve(visibleIds.size());
    for (const QString &id : visibleIds) {
        // A column without a value (a rate no longer configured) still fills its cell, so that later values
        // stay under their own headings.
        const QVariant value = values.value(id, QString());
        row.append(value);
    }
    return row;
}
