#pragma once
// The switches of one export run: which outputs to write and whether to deliver a zip archive instead of a
// folder. The export sheet stores them as user defaults; a run takes them as a plain value, so the developer
// tool and the tests drive it without a window.

#include <QStringList>
#include <QVariantMap>

struct ExportOptions {
    bool zip = false;         // "ExportZIP"
    bool datev = false;       // "ExportDATEV"
    bool xls = true;          // "ExportXLS"
    bool xlsGrouped = false;  // "ExportXLSGrouped"
    bool csv = false;         // "ExportCSV"
    bool json = false;        // "ExportJSON"
    bool pdf = true;          // "ExportPDF"
    int pdfMode = 0;          // "ExportPDFMode": 1 one joined file, anything else one file per document
    bool pdfFormatted = true; // "ExportPDFFormatted"
    bool original = false;    // "ExportOriginal"

    // Read from the user defaults now; an absent key keeps the registered value above.
    static ExportOptions fromUserDefaults();
    // The registered values of the switches that have one (the application's defaults table).
    static QVariantMap registeredDefaults()
    {
        return {{QStringLiteral("ExportPDF"), true},
                {QStringLiteral("ExportPDFFormatted"), true},
                {QStringLiteral("ExportXLS"), true},
                {QStringLiteral("ExportCSV"), false},
                {QStringLiteral("ExportJSON"), false}};
    }
    // At least one output besides the originals.
    bool canExport() const { return pdf || xls || json || datev || csv; }
};
