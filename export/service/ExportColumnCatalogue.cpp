#include "export/service/ExportColumnCatalogue.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/SenderEntity.h"

#include "values/QVValueTransformer.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVLocalize.h"

#include <QDateTime>

#include <algorithm>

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
    {"reference", "Reference", true, true, 0, false, false, false},
    {"date", "Date", false, true, 0, false, false, false},
    {"paid", "Paid", true, true, 0, false, false, false},
    {"provider", "Contact", false, false, 3, false, false, false},
    {"category", "Category", false, false, 3, false, false, false},
    {"tags", "Tags", false, false, 3, false, false, false},
    {"title", "Title", true, false, 3, false, false, false},
    {"filename", "Export File Name", true, false, 3, false, false, false},
    {"note", "Note", false, false, 3, true, false, false},
    {"currency", "Currency", true, true, 0, false, false, false},
    {"tax", "Tax", true, true, 0, false, true, true},
    {"gross", "Amount", true, true, 0, false, true, true},
    {"taxNorm", "Tax in %@", false, true, 0, false, true, true},
    {"netNorm", "Net in %@", false, true, 0, false, true, true},
    {"amount", "Amount in %@", false, true, 0, false, true, true},
    {"exchangeRate", "Exchange Rate", true, true, 0, false, true, false},
    {"exchangeRateDate", "Exchange Rate Date", true, true, 0, false, false, false},
    {"credit", "Credit & Debit", true, false, 3, false, false, false},
};

QVariant decimal(const std::optional<QVDecimal> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QString());
}

QVariant dateOrEmpty(const QDateTime &date)
{
    return date.isValid() ? QVariant(date) : QVariant(QString());
}

QString shortDate(const QDateTime &date)
{
    return QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), date).toString();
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

QVariant catalogueValue(const DocumentEntity &document, int value, qsizetype rate, bool sign,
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
        return document.dateString();
    case ValueNote:
        return document.notes();
    case ValueProvider: {
        const SenderEntity *sender = document.sender();
        return sender ? sender->title() : QString();
    }
    case ValueCategory: {
        const CategoryEntity *category = document.category();
        return category ? category->title() : QString();
    }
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
        return DocumentFiles::promisedFileName(document);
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

QVariantList ExportColumnCatalogue::outputRow(const DocumentEntity &document, bool sign,
                                              const QList<QVDecimal> &taxRates, const QList<ColumnRef> &columns)
{
    QVariantList row;
    row.reserve(columns.size());
    for (const ColumnRef &column : columns) {
        QVariant value = catalogueValue(document, column.value, column.rate, sign, taxRates);
        if (value.typeId() == QMetaType::QDateTime)
            value = shortDate(value.toDateTime());
        row.append(std::move(value));
    }
    return row;
}

void ExportColumnCatalogue::forEachOutputRow(const QList<DocumentEntity *> &documents, bool sign,
                                             const QList<QVDecimal> &taxRates, const QStringList &visibleIds,
                                             const std::function<bool(const QVariantList &row)> &row)
{
    const QList<ColumnRef> columns = columnRefs(visibleIds, taxRates);
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (i % kPrefetchBatch == 0)
            prefetchValues(documents.mid(i, kPrefetchBatch));
        if (!row(outputRow(*documents.at(i), sign, taxRates, columns)))
            return;
    }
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
        row.append(value.typeId() == QMetaType::QDateTime ? QVariant(shortDate(value.toDateTime())) : value);
    }
    return row;
}
