#include "export/service/ExportColumnCatalogue.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/queue/QueueThreadPool.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QSet>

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

// A document's row as its object gives it: its texts through its getters, its figures from the model.
class ObjectDocument {
public:
    ObjectDocument(const DocumentEntity &entity, bool withTaxLines)
        : m_entity(entity), m_figures(entity.figures(withTaxLines))
    {
    }

    QString name() const { return m_entity.name(); }
    QString title() const { return m_entity.title(); }
    QDateTime date() const { return m_entity.date(); }
    QString notes() const { return m_entity.notes(); }
    QString senderTitle() const
    {
        const SenderEntity *sender = m_entity.sender();
        return sender ? sender->title() : QString();
    }
    QString categoryTitle() const
    {
        const CategoryEntity *category = m_entity.category();
        return category ? category->title() : QString();
    }
    QString tagsString() const { return m_entity.tagsString(); }
    QDateTime exchangeRateDate() const { return m_entity.exchangeRateDate(); }
    QDateTime paymentDate() const { return m_entity.paymentDate(); }
    QVariant fileName() const { return DocumentFiles::promisedFileName(m_entity); }
    const DocumentFigures &figures() const { return m_figures; }

private:
    const DocumentEntity &m_entity;
    const DocumentFigures m_figures;
};

// The same row from the values a batch's joined statement read from the store, without making the objects: the
// texts as stored, the figures made by the model from the stored amounts.
class StoredDocument {
public:
    StoredDocument(const QVariantList &values, const StoredRead &read, const DocumentEntity &entity)
        : m_values(values), m_read(read), m_entity(entity), m_figures(storedFigures())
    {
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
    QDateTime exchangeRateDate() const { return at(KeyExchangeRateDate).toDateTime(); }
    QDateTime paymentDate() const { return at(KeyPaymentDate).toDateTime(); }
    // Rows read from the store never show the file name (forEachOutputRow takes the objects for it).
    QVariant fileName() const { return QString(); }
    const DocumentFigures &figures() const { return m_figures; }

private:
    QVariant at(StoredKey key) const
    {
        const int slot = m_read.positions[key];
        return slot < 0 ? QVariant() : m_values.at(slot);
    }
    std::optional<QVDecimal> decimal(StoredKey key) const { return BaseEntity::decimalOf(at(key)); }
    DocumentFigures storedFigures() const
    {
        DocumentFigures::Stored stored;
        stored.gross = decimal(KeyGross);
        stored.tax = decimal(KeyTax);
        stored.amount = decimal(KeyAmount);
        stored.exchangeRate = decimal(KeyExchangeRate);
        stored.currencyCode = at(KeyCurrency);
        stored.libraryCurrency = m_read.libraryCurrency;
        stored.credit = at(KeyCredit).toBool();
        const QVariantList percents = at(KeyTaxPercents).toList();
        const QVariantList amounts = at(KeyTaxAmounts).toList();
        for (qsizetype i = 0; i < percents.size() && i < amounts.size(); ++i)
            stored.taxLines.append({BaseEntity::decimalOf(percents[i]), BaseEntity::decimalOf(amounts[i])});
        return DocumentFigures(std::move(stored));
    }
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
    const DocumentFigures m_figures;
};

template <class Document>
QVariant catalogueValue(const Document &document, int value, qsizetype rate, bool sign,
                        const QList<QVDecimal> &taxRates)
{
    const DocumentFigures &figures = document.figures();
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
        return document.senderTitle();
    case ValueCategory:
        return document.categoryTitle();
    case ValueTags:
        return document.tagsString();
    case ValueTax:
        return decimal(figures.signedIf(figures.tax(), sign));
    case ValueGross:
        return decimal(figures.signedIf(figures.gross(), sign));
    case ValueCurrency:
        return figures.currencyCode();
    case ValueTaxNorm:
        return decimal(figures.signedIf(figures.taxNormalized(), sign));
    case ValueNetNorm:
        return decimal(figures.signedIf(figures.netNormalized(), sign));
    case ValueExchangeRate:
        return !figures.isDefaultCurrency() ? decimal(figures.exchangeRate()) : QVariant(QString());
    case ValueExchangeRateDate:
        return !figures.isDefaultCurrency() ? dateOrEmpty(document.exchangeRateDate()) : QVariant(QString());
    case ValueAmount:
        return decimal(figures.signedIf(figures.amountNormalized(), sign));
    case ValuePaid:
        return dateOrEmpty(document.paymentDate());
    case ValueCredit:
        return qv::localize(figures.credit() ? QStringLiteral("Credit/s") : QStringLiteral("Debit/s"));
    case ValueFileName:
        return document.fileName();
    case ValueRateTax:
        // In the library's currency, as the column is summed: a GBP line's tax at face value joined the euros.
        return decimal(figures.signedIf(figures.taxForRateNormalized(taxRates.at(rate)), sign));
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
        QString title = qv::localized(d.title);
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
    const ObjectDocument row(document, !taxRates.isEmpty());
    QVariantMap values;
    for (int value = 0; value < ValueCount; ++value)
        if (value != ValueFileName || withFileName)
            values.insert(QLatin1String(kCatalogueValueIds[value]), catalogueValue(row, value, -1, sign, taxRates));
    for (qsizetype rate = 0; rate < taxRates.size(); ++rate)
        values.insert(taxColumnId(taxRates[rate]), catalogueValue(row, ValueRateTax, rate, sign, taxRates));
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
    const DocumentFigures &figures = document.figures();
    if (!figures.isInNoSum())
        return std::nullopt;
    return ExportColumnCatalogue::NotInSums{figures.notInSumsName(document.title()), figures.currencyCode()};
}

// Whether the value is a figure in the document's own currency.
bool isOwnCurrencyValue(int value)
{
    return value == ValueTax || value == ValueGross;
}

// The places the value shows: the minor units of its currency for an amount, all its own for a rate.
int placesOfValue(int value, const DocumentFigures &figures, int libraryPlaces)
{
    switch (value) {
    case ValueTax:
    case ValueGross:
        return DocumentFigures::minorUnits(figures.currencyCode());
    case ValueTaxNorm:
    case ValueNetNorm:
    case ValueAmount:
    case ValueRateTax:
        return libraryPlaces;
    default:
        return -1;
    }
}

// Whether a column shows a figure of the rates' tax lines, which the objects read from a relation of their own.
bool showsRateTax(const QList<ExportColumnCatalogue::ColumnRef> &columns)
{
    return std::any_of(columns.cbegin(), columns.cend(),
                       [](const ExportColumnCatalogue::ColumnRef &column) { return column.value == ValueRateTax; });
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
    return outputRowOf(ObjectDocument(document, showsRateTax(columns)), sign, taxRates, columns);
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
    QList<int> places;               // by column: the places of the last row's figures
    bool rateTax = false;            // a column shows a rate's tax: the objects read their tax lines
    QList<QSet<QString>> currencies; // by column: the currencies of its figures in the documents' own
    int libraryPlaces = 2;           // the minor units of the library's currency, looked up once for every row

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
    d->rateTax = showsRateTax(d->columns);
    d->currencies.resize(d->columns.size());
    d->places = QList<int>(d->columns.size(), -1);
    d->libraryPlaces =
        DocumentFigures::minorUnits(documents.isEmpty() ? QString() : documents.first()->defaultCurrencyCode());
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
        // The figures of the document's own currency are noted by currency: a sum of them adds one currency only.
        const auto take = [this](const auto &source) {
            QVariantList made = outputRowOf(source, d->sign, d->taxRates, d->columns);
            for (qsizetype k = 0; k < made.size(); ++k) {
                const int value = d->columns.at(k).value;
                d->places[k] = placesOfValue(value, source.figures(), d->libraryPlaces);
                if (isOwnCurrencyValue(value) && made.at(k).typeId() == qMetaTypeId<QVDecimal>())
                    d->currencies[k].insert(source.figures().currencyCode());
            }
            return std::make_pair(std::move(made), notInSumsOf(source));
        };
        auto [made, unconverted] =
            values ? take(StoredDocument(*values, d->read, *document)) : take(ObjectDocument(*document, d->rateTax));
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

const QList<int> &ExportColumnCatalogue::OutputRows::places() const
{
    return d->places;
}

int ExportColumnCatalogue::OutputRows::sumPlacesIn(qsizetype column) const
{
    const int value = d->columns.value(column).value;
    if (isOwnCurrencyValue(value)) {
        const QStringList codes = currenciesIn(column);
        return codes.size() == 1 ? DocumentFigures::minorUnits(codes.first()) : -1;
    }
    return value == ValueExchangeRate ? -1 : d->libraryPlaces;
}

QStringList ExportColumnCatalogue::OutputRows::currenciesIn(qsizetype column) const
{
    QStringList codes = d->currencies.value(column).values();
    std::sort(codes.begin(), codes.end());
    return codes;
}

bool ExportColumnCatalogue::isOwnCurrencyColumn(const QString &id)
{
    return id == QLatin1String(kCatalogueValueIds[ValueTax]) || id == QLatin1String(kCatalogueValueIds[ValueGross]);
}

bool ExportColumnCatalogue::showsLibraryCurrencyFigures(const QVariantList &columns)
{
    for (const QString &id : visibleIds(columns))
        if (id == QLatin1String("taxNorm") || id == QLatin1String("netNorm") || id == QLatin1String("amount") ||
            isRateTaxColumn(id))
            return true;
    return false;
}

QString ExportColumnCatalogue::severalCurrenciesNote(const QStringList &titles)
{
    return qv::localize(QStringLiteral("Not summed, the documents are in more than one currency: %@"))
        .replace(QStringLiteral("%@"), titles.join(QStringLiteral(", ")));
}

bool ExportColumnCatalogue::isRateTaxColumn(const QString &id)
{
    return id.size() > 3 && id.startsWith(QLatin1String("tax")) && id.at(3).isDigit();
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
