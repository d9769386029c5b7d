#pragma once
// The default name templates a library starts with: the export file name and the four corner stamps
// of formatted PDF exports, each as the keyed archive the library settings store.

#include <QByteArray>
#include <QVariantList>

class QVSettingsExport {
public:
    // [Category, "/", Date (ISO), "-", Contact]: "Office/2024-03-05-ACME".
    static QByteArray defaultExportPatternForLibrary();
    static QByteArray defaultTopLeftPatternForLibrary();     // Reference (the document's "name")
    static QByteArray defaultTopRightPatternForLibrary();    // Date, ISO
    static QByteArray defaultBottomLeftPatternForLibrary();  // Title
    static QByteArray defaultBottomRightPatternForLibrary(); // Amount

    // The same templates as lists, for callers that expand them directly.
    static QVariantList defaultExportTemplate();
    static QVariantList defaultTopLeftTemplate();
    static QVariantList defaultTopRightTemplate();
    static QVariantList defaultBottomLeftTemplate();
    static QVariantList defaultBottomRightTemplate();
};
