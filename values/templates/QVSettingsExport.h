#pragma once
// The default name templates a library starts with: the export file name, the four corner stamps of formatted
// PDF exports and the reason of bank transfers, each as the keyed archive the library settings store; and the
// palette of tokens the settings offer for them.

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
    static QByteArray defaultReasonPatternForLibrary();      // Title (the reason of a bank transfer)

    // The same templates as lists, for callers that expand them directly.
    static QVariantList defaultExportTemplate();
    static QVariantList defaultTopLeftTemplate();
    static QVariantList defaultTopRightTemplate();
    static QVariantList defaultBottomLeftTemplate();
    static QVariantList defaultBottomRightTemplate();
    static QVariantList defaultReasonTemplate();

    // The palette of the template fields: the 13 tokens a template can hold, one per line (a "\n" text
    // between each two), made without options; a new list on each call.
    static QVariantList defaultToken();
};
