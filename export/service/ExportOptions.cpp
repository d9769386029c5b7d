/*
 * Builds the export switches from the standard user defaults, one key per field. A key without a
 * value keeps the field's initializer as its fallback.
 */
#include "export/service/ExportOptions.h"

#include "platform/defaults/QVUserDefaults.h"

namespace {
bool flag(const QVUserDefaults &defaults, const char *key, bool fallback)
{
    const QVariant value = defaults.objectForKey(QString::fromLatin1(key));
    // An invalid QVariant means the key holds nothing.
    return value.isValid() ? value.toBool() : fallback;
}
} // namespace

ExportOptions ExportOptions::fromUserDefaults()
{
    const QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    ExportOptions options;
    options.zip = flag(defaults, "ExportZIP", options.zip);
    options.datev = flag(defaults, "ExportDATEV", options.datev);
    options.xls = flag(defaults, "ExportXLS", options.xls);
    options.xlsGrouped = flag(defaults, "ExportXLSGrouped", options.xlsGrouped);
    options.csv = flag(defaults, "ExportCSV", options.csv);
    options.json = flag(defaults, "ExportJSON", options.json);
    options.pdf = flag(defaults, "ExportPDF", options.pdf);
    // pdfMode takes no fallback: toInt() of an absent key's invalid QVariant gives 0, which equals
    // the initializer.
    options.pdfMode = defaults.objectForKey(QStringLiteral("ExportPDFMode")).toInt();
    options.pdfFormatted = flag(defaults, "ExportPDFFormatted", options.pdfFormatted);
    options.original = flag(defaults, "ExportOriginal", options.original);
    return options;
}
