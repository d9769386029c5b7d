/*
 * Reads an export's settings from the library settings. The tax rates and currency come first
 * because the column catalogue is built from them and then merged with the stored columns. The
 * sign flag and the four stamp templates follow, and an empty stored currency keeps the default.
 */
#include "export/service/ExportSettings.h"

#include "export/service/ExportColumnCatalogue.h"

#include "model/QVOrdaloSettings.h"

ExportSettings ExportSettings::fromLibrarySettings(const QVOrdaloSettings &settings)
{
    ExportSettings result;
    result.taxRates = settings.taxRatesForAnalyze();
    const QString currency = settings.objectForKey(QStringLiteral("QVDefaultCurrency")).toString();
    if (!currency.isEmpty())
        result.currency = currency;
    result.columns = ExportColumnCatalogue::merged(settings.objectForKey(QStringLiteral("ExportColumns")),
                                                   ExportColumnCatalogue::catalogue(result.taxRates, result.currency));
    // The library writes YES when it is made; an absent value counts as NO.
    result.sign = settings.objectForKey(QStringLiteral("ExportSign")).toBool();
    // This key order sets the stamp order used by the PDF boxes: top left, top right, bottom left,
    // bottom right.
    const char *keys[] = {"topLeftPattern", "topRightPattern", "bottomLeftPattern", "bottomRightPattern"};
    for (int i = 0; i < 4; ++i)
        result.stampTemplates[i] = settings.objectForKey(QString::fromLatin1(keys[i]));
    return result;
}
