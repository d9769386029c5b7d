/*
 * Builds the export settings from the library's settings: its tax rates, its default currency when
 * one is set, the stored column choice merged over the catalogue for those rates and that
 * currency, the sign flag, and the four corner stamp templates.
 */
#include "export/service/QVExportSettings.h"

#include "export/service/QVExportColumns.h"

#include "model/QVOrdaloSettings.h"

QVExportSettings QVExportSettings::fromLibrarySettings(const QVOrdaloSettings &settings)
{
    QVExportSettings result;
    result.taxRates = settings.taxRatesForAnalyze();
    const QString currency = settings.objectForKey(QStringLiteral("QVDefaultCurrency")).toString();
    // An empty stored currency leaves the currency that QVExportSettings starts with in place.
    if (!currency.isEmpty())
        result.currency = currency;
    result.columns = QVExportColumns::merged(settings.objectForKey(QStringLiteral("ExportColumns")),
                                             QVExportColumns::catalogue(result.taxRates, result.currency));
    // The library writes YES when it is made; an absent value counts as NO.
    result.sign = settings.objectForKey(QStringLiteral("ExportSign")).toBool();
    const char *keys[] = {"topLeftPattern", "topRightPattern", "bottomLeftPattern", "bottomRightPattern"};
    for (int i = 0; i < 4; ++i)
        result.stampTemplates[i] = settings.objectForKey(QString::fromLatin1(keys[i]));
    return result;
}
