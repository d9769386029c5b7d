/*
 * Turns documents into report rows, which are maps from column id to value. Each decimal and date
 * in a row is formatted for display through value transformers looked up by class name. The rows
 * can end with a summary row of the signed, normalized tax, net and gross totals. Report options
 * are read from and written to the library settings under fixed keys.
 */
#include "export/service/QVReportRows.h"

#include "export/service/QVExportColumns.h"

#include "model/DocumentEntity.h"
#include "model/QVLibrarySettings.h"

#include "window/values/QVValueTransformer.h"

#include <QDateTime>

namespace {
// These library-settings keys are used both for reading and for writing the report options.
const QString kTitle = QStringLiteral("ReportTitle");
const QString kSum = QStringLiteral("ReportShowSum");
const QString kSign = QStringLiteral("ReportShowSign");
const QString kLandscape = QStringLiteral("ReportShowLandscape");
const QString kAttach = QStringLiteral("ReportAttach");
const QString kAttachFormatted = QStringLiteral("ReportAttachFormatted");
const QString kColumns = QStringLiteral("ReportColumns");

// When no transformer is registered under the class name, the value is returned unchanged.
QVariant transformed(const char *className, const QVariant &value)
{
    // The shared instance: one lookup per class, not one transformer per cell.
    const QVValueTransformer *transformer = QVValueTransformer::valueTransformerForName(QString::fromLatin1(className));
    return transformer ? transformer->transformedValue(value) : value;
}

// Adds the getter's value for each document and skips any document whose getter gives no value, so
// an empty list, or one where no document has a value, sums to zero.
QVDecimal sum(const QList<DocumentEntity *> &documents, std::optional<QVDecimal> (DocumentEntity::*getter)() const)
{
    QVDecimal total = QVDecimal::zero();
    for (const DocumentEntity *document : documents)
        if (const std::optional<QVDecimal> value = (document->*getter)())
            total = total + *value;
    return total;
}
} // namespace

QVReportOptions QVReportOptions::fromLibrarySettings(const QVLibrarySettings &settings)
{
    QVReportOptions options;
    options.title = settings.objectForKey(kTitle).toString();
    options.showSum = settings.objectForKey(kSum).toBool();
    options.showSign = settings.objectForKey(kSign).toBool();
    options.showLandscape = settings.objectForKey(kLandscape).toBool();
    options.attach = settings.objectForKey(kAttach).toBool();
    options.attachFormatted = settings.objectForKey(kAttachFormatted).toBool();
    options.columns = settings.objectForKey(kColumns);
    return options;
}

// The columns are stored only when they are valid, so an unset column choice keeps whatever the
// settings already hold; synchronize runs once, after every key has been set.
void QVReportOptions::writeToLibrarySettings(QVLibrarySettings &settings) const
{
    settings.setObjectForKey(title, kTitle);
    settings.setObjectForKey(showSum, kSum);
    settings.setObjectForKey(showLandscape, kLandscape);
    if (columns.isValid())
        settings.setObjectForKey(columns, kColumns);
    settings.setObjectForKey(showSign, kSign);
    settings.synchronize();
}

QVariantMap QVReportRows::headerRow(const QVariantList &columns)
{
    QVariantMap row{{QStringLiteral("type"), QStringLiteral("header")}};
    for (const QVariant &column : QVExportColumns::visible(columns)) {
        const QVariantMap definition = column.toMap();
        row.insert(definition.value(QStringLiteral("id")).toString(), definition.value(QStringLiteral("title")));
    }
    return row;
}

// An exchange rate goes through the exchange transformer and every other decimal through the
// amount transformer, so the column key decides how a decimal looks; dates and date-times get the
// short-date form; any other value is returned as it is.
QVariant QVReportRows::formatted(const QString &key, const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVDecimal>())
        return transformed(key == QLatin1String("exchangeRate") ? "QVExchangeTransformer" : "QVAmountTransformer",
                           value);
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return transformed("QVShortDateTransformer", value);
    return value;
}

// Each value is replaced in place under its own column id, because formatted needs the key to
// choose the transformer for a decimal.
QVariantMap QVReportRows::documentRow(const DocumentEntity &document, bool sign, const QList<QVDecimal> &taxRates)
{
    QVariantMap values = QVExportColumns::valuesForDocument(document, sign, taxRates);
    for (auto it = values.begin(); it != values.end(); ++it)
        it.value() = formatted(it.key(), it.value());
    return values;
}

// The sum row fills only the tax, net and amount columns and is marked by "summary" set to true;
// every other column stays empty.
QVariantMap QVReportRows::sumRow(const QList<DocumentEntity *> &documents)
{
    auto amount = [](const QVDecimal &value) { return transformed("QVAmountTransformer", QVariant::fromValue(value)); };
    return {
        {QStringLiteral("summary"), true},
        {QStringLiteral("taxNorm"), amount(sum(documents, &DocumentEntity::signedTaxNormalized))},
        {QStringLiteral("netNorm"), amount(sum(documents, &DocumentEntity::signedNetNormalized))},
        {QStringLiteral("amount"), amount(sum(documents, &DocumentEntity::signedAmountNormalized))},
    };
}

// Builds one row per document, in list order, and then the sum row when asked for; the reserve
// call counts that extra row.
QList<QVariantMap> QVReportRows::rows(const QList<DocumentEntity *> &documents, bool sign, bool sum,
                                      const QList<QVDecimal> &taxRates)
{
    QList<QVariantMap> rows;
    rows.reserve(documents.size() + 1);
    for (const DocumentEntity *document : documents)
        rows.append(documentRow(*document, sign, taxRates));
    if (sum)
        rows.append(sumRow(documents));
    return rows;
}
