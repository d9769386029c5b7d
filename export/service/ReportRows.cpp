#include "export/service/ReportRows.h"

#include "export/service/ExportColumnCatalogue.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFigures.h"
#include "model/QVLibrarySettings.h"

#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/DecimalSum.h"
#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {
const QString kReportTitleKey = QStringLiteral("ReportTitle");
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

const QString kNoteKey = QStringLiteral("unconvertedNote");
// The fewest places a rate is printed with.
constexpr int kRatePlaces = 5;

// The keys of the row values in the library's currency: those a document without an exchange rate has none of.
bool isLibraryCurrencyKey(const QString &key)
{
    return key == QLatin1String("taxNorm") || key == QLatin1String("netNorm") || key == QLatin1String("amount") ||
           ExportColumnCatalogue::isRateTaxColumn(key);
}

// What the sums of the report add: the signed row values of every document, and the currencies of the figures in
// each column of the documents' own currencies.
struct Sums {
    QMap<QString, DecimalSum> totals;
    QMap<QString, QSet<QString>> currencies;

    Sums(const QList<DocumentEntity *> &documents, const QList<QVDecimal> &taxRates)
    {
        QStringList keys{QStringLiteral("taxNorm"), QStringLiteral("netNorm"), QStringLiteral("amount"),
                         QStringLiteral("tax"), QStringLiteral("gross")};
        for (const QVDecimal &rate : taxRates)
            keys.append(ExportColumnCatalogue::taxColumnId(rate));
        for (const QString &key : std::as_const(keys))
            totals.insert(key, DecimalSum());
        for (const DocumentEntity *document : documents) {
            // The values the rows show, signed: the sums add exactly what the rows say.
            const QVariantMap values = ExportColumnCatalogue::valuesForDocument(*document, true, taxRates, false);
            const DocumentFigures figures = document->figures();
            for (const QString &key : std::as_const(keys)) {
                const QVariant value = values.value(key);
                if (value.metaType() != QMetaType::fromType<QVDecimal>())
                    continue;
                if (isLibraryCurrencyKey(key) && figures.isInNoSum())
                    continue;
                // A figure of the document's own currency is added as its row shows it, in its minor units.
                if (ExportColumnCatalogue::isOwnCurrencyColumn(key)) {
                    currencies[key].insert(figures.currencyCode());
                    totals[key] += DocumentFigures::inMinorUnits(value.value<QVDecimal>(), figures.currencyCode());
                    continue;
                }
                totals[key] += value.value<QVDecimal>();
            }
        }
    }
    // A column of the documents' own currencies holding more than one has no sum.
    bool summed(const QString &key) const { return currencies.value(key).size() <= 1; }
};
} // namespace

ReportOptions ReportOptions::fromLibrarySettings(const QVLibrarySettings &settings)
{
    ReportOptions options;
    options.title = settings.objectForKey(kReportTitleKey).toString();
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
    settings.setObjectForKey(title, kReportTitleKey);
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

QVariant ReportRows::formatted(const QVariant &value, int places)
{
    if (value.metaType() == QMetaType::fromType<QVDecimal>()) {
        const QVDecimal decimal = value.value<QVDecimal>();
        // A rate with five places at least, as the window shows it, and every place of its own beyond.
        return DocumentFigures::placesText(
            decimal, places < 0 ? std::max(kRatePlaces, DocumentFigures::placesOf(decimal)) : places);
    }
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return transformed<QVShortDateTransformer>(value);
    return value;
}

QVariantMap ReportRows::documentRow(const DocumentEntity &document, bool sign, const QList<QVDecimal> &taxRates)
{
    QVariantMap values = ExportColumnCatalogue::valuesForDocument(document, sign, taxRates);
    const DocumentFigures figures = document.figures(true);
    // An amount in its currency's minor units, the document's own or the library's.
    const int own = DocumentFigures::minorUnits(figures.currencyCode());
    const int library = DocumentFigures::minorUnits(document.defaultCurrencyCode());
    for (auto it = values.begin(); it != values.end(); ++it)
        it.value() = formatted(it.value(), ExportColumnCatalogue::isOwnCurrencyColumn(it.key()) ? own
                                           : isLibraryCurrencyKey(it.key())                     ? library
                                                                                                : -1);
    // Without a rate there are no figures in the library's currency: the row says why its cells are empty.
    if (figures.isInNoSum()) {
        const QString noRate = qv::localize(QStringLiteral("no exchange rate"));
        for (const QString &key : {QStringLiteral("taxNorm"), QStringLiteral("netNorm"), QStringLiteral("amount")})
            values.insert(key, noRate);
        for (const QVDecimal &rate : taxRates)
            if (figures.taxForRate(rate))
                values.insert(ExportColumnCatalogue::taxColumnId(rate), noRate);
    }
    return values;
}

QVariantMap ReportRows::sumRow(const QList<DocumentEntity *> &documents, const QList<QVDecimal> &taxRates)
{
    const Sums sums(documents, taxRates);
    // The sums are of the signed figures whatever the rows show: their note says so, or a row of expenses printed
    // positive would sum to a negative figure unexplained.
    QVariantMap row{{QStringLiteral("summary"), true},
                    {kNoteKey, qv::localize(QStringLiteral("Sum: income minus expenses"))}};
    // Each sum in the minor units of its one currency, as its rows show them.
    const QString library = documents.isEmpty() ? QString() : documents.first()->defaultCurrencyCode();
    for (auto it = sums.totals.cbegin(); it != sums.totals.cend(); ++it) {
        if (!sums.summed(it.key()))
            continue;
        const QSet<QString> own = sums.currencies.value(it.key());
        const bool inOwn = ExportColumnCatalogue::isOwnCurrencyColumn(it.key()) && !own.isEmpty();
        row.insert(it.key(), DocumentFigures::moneyText(it.value(), inOwn ? *own.cbegin() : library));
    }
    return row;
}

QList<QVariantMap> ReportRows::unconvertedRows(const QList<DocumentEntity *> &documents)
{
    QMap<QString, QList<DocumentFigures>> byCurrency;
    for (const DocumentEntity *document : documents)
        if (const DocumentFigures figures = document->figures(); figures.isInNoSum())
            byCurrency[figures.currencyCode()].append(figures);
    QList<QVariantMap> rows;
    for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it) {
        const qsizetype count = it.value().size();
        const QString note =
            qv::localizeCount(QStringLiteral("Not in the sum, no exchange rate: %n document in %@"),
                              QStringLiteral("Not in the sum, no exchange rate: %n documents in %@"), count)
                .replace(QStringLiteral("%@"), it.key());
        DecimalSum total;
        const int places = DocumentFigures::minorUnits(it.key());
        for (const DocumentFigures &figures : it.value())
            total += figures.signedIf(figures.gross(), true)
                         .value_or(QVDecimal::zero())
                         .roundedToDecimalPlaces(places, QVDecimal::RoundingMode::Plain);
        rows.append({{QStringLiteral("summary"), true},
                     {kNoteKey, note},
                     {QStringLiteral("amount"),
                      QStringLiteral("%1\u00A0%2").arg(DocumentFigures::moneyText(total, it.key()), it.key())}});
    }
    return rows;
}

QList<QVariantMap> ReportRows::severalCurrenciesRows(const QList<DocumentEntity *> &documents,
                                                     const QVariantList &columns)
{
    const Sums sums(documents, {});
    QStringList titles;
    for (const QVariant &column : ExportColumnCatalogue::visible(columns)) {
        const QVariantMap definition = column.toMap();
        const QString id = definition.value(QStringLiteral("id")).toString();
        if (ExportColumnCatalogue::isOwnCurrencyColumn(id) && !sums.summed(id))
            titles.append(definition.value(QStringLiteral("title")).toString());
    }
    if (titles.isEmpty())
        return {};
    return {{{QStringLiteral("summary"), true}, {kNoteKey, ExportColumnCatalogue::severalCurrenciesNote(titles)}}};
}

QList<QVariantMap> ReportRows::rows(const QList<DocumentEntity *> &documents, bool sign, bool sum,
                                    const QList<QVDecimal> &taxRates, const QVariantList &columns)
{
    QList<QVariantMap> rows;
    rows.reserve(documents.size() + 1);
    for (const DocumentEntity *document : documents)
        rows.append(documentRow(*document, sign, taxRates));
    if (sum) {
        rows.append(sumRow(documents, taxRates));
        rows.append(unconvertedRows(documents));
        rows.append(severalCurrenciesRows(documents, columns));
    }
    return rows;
}
