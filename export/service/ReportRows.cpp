#include "export/service/ReportRows.h"

#include "export/service/ExportColumnCatalogue.h"

#include "model/DocumentEntity.h"
#include "model/QVLibrarySettings.h"

#include "values/QVAmountTransformer.h"
#include "values/QVExchangeTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QMap>

#include <functional>

namespace {
const QString kTitle = QStringLiteral("ReportTitle");
const QString kSum = QStringLiteral("ReportShowSum");
const QString kSign = QStringLiteral("ReportShowSign");
const QString kLandscape = QStringLiteral("ReportShowLandscape");
const QString kAttach = QStringLiteral("ReportAttach");
const QString kAttachFormatted = QStringLiteral("ReportAttachFormatted");
const QString kColumns = QStringLiteral("ReportColumns");

// The shared instance: one transformer per class, not one per cell.
template <class Transformer> QVariant transformed(const QVariant &value)
{
    return QVValueTransformer::shared<Transformer>().transformedValue(value);
}

QVDecimal sum(const QList<DocumentEntity *> &documents, std::optional<QVDecimal> (DocumentEntity::*getter)() const)
{
    QVDecimal total = QVDecimal::zero();
    for (const DocumentEntity *document : documents)
        if (const std::optional<QVDecimal> value = (document->*getter)())
            total = total + *value;
    return total;
}

// The figures of a document in another currency than the library's are in the library's currency only with an
// exchange rate; without one they stay in their own and never join the library's sum.
bool inLibraryCurrency(const DocumentEntity &document)
{
    return document.currencyCode().isEmpty() || document.isDefaultCurrency() || document.exchangeRate().has_value();
}

// A figure of the document in the library's currency: as it is in that currency, else converted with the
// document's exchange rate (rounded to cents as the converted amount is); nothing without a rate.
std::optional<QVDecimal> inLibraryCurrencyOf(const DocumentEntity &document, const std::optional<QVDecimal> &value)
{
    if (!value || document.currencyCode().isEmpty() || document.isDefaultCurrency())
        return value;
    const std::optional<QVDecimal> rate = document.exchangeRate();
    if (!rate)
        return std::nullopt;
    return (*value * *rate).roundedToDecimalPlaces(2, QVDecimal::RoundingMode::Plain);
}
} // namespace

ReportOptions ReportOptions::fromLibrarySettings(const QVLibrarySettings &settings)
{
    ReportOptions options;
    options.title = settings.objectForKey(kTitle).toString();
    options.showSum = settings.objectForKey(kSum).toBool();
    options.showSign = settings.objectForKey(kSign).toBool();
    options.showLandscape = settings.objectForKey(kLandscape).toBool();
    options.attach = settings.objectForKey(kAttach).toBool();
    options.attachFormatted = settings.objectForKey(kAttachFormatted).toBool();
    options.columns = settings.objectForKey(kColumns);
    return options;
}

void ReportOptions::writeToLibrarySettings(QVLibrarySettings &settings) const
{
    settings.setObjectForKey(title, kTitle);
    settings.setObjectForKey(showSum, kSum);
    settings.setObjectForKey(showLandscape, kLandscape);
    if (columns.isValid())
        settings.setObjectForKey(columns, kColumns);
    settings.setObjectForKey(showSign, kSign);
    settings.synchronize();
}

QVariantMap ReportRows::headerRow(const QVariantList &columns)
{
    QVariantMap row{{QStringLiteral("type"), QStringLiteral("header")}};
    for (const QVariant &column : ExportColumnCatalogue::visible(columns)) {
        const QVariantMap definition = column.toMap();
        row.insert(definition.value(QStringLiteral("id")).toString(), definition.value(QStringLiteral("title")));
    }
    return row;
}

QVariant ReportRows::formatted(const QString &key, const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVDecimal>())
        return key == QLatin1String("exchangeRate") ? transformed<QVExchangeTransformer>(value)
                                                    : transformed<QVAmountTransformer>(value);
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return transformed<QVShortDateTransformer>(value);
    return value;
}

QVariantMap ReportRows::documentRow(const DocumentEntity &document, bool sign, const QList<QVDecimal> &taxRates)
{
    QVariantMap values = ExportColumnCatalogue::valuesForDocument(document, sign, taxRates);
    for (auto it = values.begin(); it != values.end(); ++it)
        it.value() = formatted(it.key(), it.value());
    // Without a rate the "normalised" figures are the document's own currency: under a heading "in EUR" they
    // would read as euros, so the row says why it has none.
    if (!inLibraryCurrency(document)) {
        const QString noRate = qv::localize(QStringLiteral("no exchange rate"));
        for (const QString &key : {QStringLiteral("taxNorm"), QStringLiteral("netNorm"), QStringLiteral("amount")})
            values.insert(key, noRate);
    }
    return values;
}

QVariantMap ReportRows::sumRow(const QList<DocumentEntity *> &documents, const QList<QVDecimal> &taxRates)
{
    QList<DocumentEntity *> summed;
    for (DocumentEntity *document : documents)
        if (inLibraryCurrency(*document))
            summed.append(document);
    auto amount = [](const QVDecimal &value) { return transformed<QVAmountTransformer>(QVariant::fromValue(value)); };
    // The columns in the document's own currency are summed in the library's, each figure converted with its
    // document's exchange rate, so that one sum never adds two currencies.
    auto convertedSum = [&summed](const std::function<std::optional<QVDecimal>(const DocumentEntity &)> &value) {
        QVDecimal total = QVDecimal::zero();
        for (const DocumentEntity *document : std::as_const(summed))
            if (const std::optional<QVDecimal> converted = inLibraryCurrencyOf(*document, value(*document)))
                total = total + *converted;
        return total;
    };
    // The sums are of the signed figures whatever the rows show: their note says so, or a row of expenses printed
    // positive would sum to a negative figure unexplained.
    QVariantMap row{
        {QStringLiteral("summary"), true},
        {QStringLiteral("unconvertedNote"), qv::localize(QStringLiteral("Sum: income minus expenses"))},
        {QStringLiteral("taxNorm"), amount(sum(summed, &DocumentEntity::signedTaxNormalized))},
        {QStringLiteral("netNorm"), amount(sum(summed, &DocumentEntity::signedNetNormalized))},
        {QStringLiteral("amount"), amount(sum(summed, &DocumentEntity::signedAmountNormalized))},
        {QStringLiteral("tax"), amount(convertedSum([](const DocumentEntity &d) { return d.signedTax(); }))},
        {QStringLiteral("gross"), amount(convertedSum([](const DocumentEntity &d) { return d.signedGross(); }))},
    };
    for (const QVDecimal &rate : taxRates)
        row.insert(ExportColumnCatalogue::taxColumnId(rate),
                   amount(convertedSum([&rate](const DocumentEntity &d) { return d.taxForRate(rate, true); })));
    return row;
}

QList<QVariantMap> ReportRows::unconvertedRows(const QList<DocumentEntity *> &documents)
{
    QMap<QString, QList<DocumentEntity *>> byCurrency;
    for (DocumentEntity *document : documents)
        if (!inLibraryCurrency(*document))
            byCurrency[document->currencyCode()].append(document);
    QList<QVariantMap> rows;
    for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it) {
        const qsizetype count = it.value().size();
        const QString note =
            qv::localizeCount(QStringLiteral("Not in the sum, no exchange rate: %n document in %@"),
                              QStringLiteral("Not in the sum, no exchange rate: %n documents in %@"), count)
                .replace(QStringLiteral("%@"), it.key());
        const QString total =
            transformed<QVAmountTransformer>(QVariant::fromValue(sum(it.value(), &DocumentEntity::signedGross)))
                .toString();
        rows.append({{QStringLiteral("summary"), true},
                     {QStringLiteral("unconvertedNote"), note},
                     {QStringLiteral("amount"), QStringLiteral("%1\u00A0%2").arg(total, it.key())}});
    }
    return rows;
}

QList<QVariantMap> ReportRows::rows(const QList<DocumentEntity *> &documents, bool sign, bool sum,
                                    const QList<QVDecimal> &taxRates)
{
    QList<QVariantMap> rows;
    rows.reserve(documents.size() + 1);
    for (const DocumentEntity *document : documents)
        rows.append(documentRow(*document, sign, taxRates));
    if (sum) {
        rows.append(sumRow(documents, taxRates));
        rows.append(unconvertedRows(documents));
    }
    return rows;
}
