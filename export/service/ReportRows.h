#pragma once
// What the report shows, as plain rows for the print layout: the header row (identifier to title of every
// visible column), one row per document (the export's row values, decimals and dates as the window formats
// them) and the sum row of every amount column. Also the report's switches as the library
// settings keep them. Main thread: the rows are read from store objects.

#include "kit/QVDecimal.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class DocumentEntity;
class QVLibrarySettings;

// The report's options, read from and written to the library settings.
struct ReportOptions {
    QString title;                // "ReportTitle"
    bool showSum = false;         // "ReportShowSum"
    bool showSign = false;        // "ReportShowSign"
    bool showLandscape = false;   // "ReportShowLandscape"
    bool attach = false;          // "ReportAttach"
    bool attachFormatted = false; // "ReportAttachFormatted"
    QVariant columns;             // "ReportColumns" as stored (nil on a library that never made a report)

    static ReportOptions fromLibrarySettings(const QVLibrarySettings &settings);
    // Writes the title, the three switches and the columns at once and has the settings written out.
    void writeToLibrarySettings(QVLibrarySettings &settings) const;
};

class ReportRows {
public:
    // "type" = "header" and the identifier of every visible column mapped to its title.
    static QVariantMap headerRow(const QVariantList &columns);
    // The row values of the document with decimals as amount text in the minor units of their currency (the
    // document's own for "tax" and "gross", the library's for the rest), "exchangeRate" with five places or all of
    // its own, and dates as short-date text; other values unchanged. A document in another currency without an exchange
    // rate has "no exchange rate" in its columns of the library's currency.
    static QVariantMap documentRow(const DocumentEntity &document, bool sign, const QList<QVDecimal> &taxRates);
    // "summary" = true, the amount text of the sums of every amount column ("taxNorm", "netNorm", "amount", the tax
    // of each rate, and the document's own "tax" and "gross"), all of signed figures whatever the documents' rows
    // show, and under "unconvertedNote" the note that they are income minus expenses. Each sum adds the signed
    // figures the rows show: those of the library's currency leave the documents in no sum (DocumentFigures) to
    // unconvertedRows, and a column of the documents' own currencies that holds more than one has no sum.
    static QVariantMap sumRow(const QList<DocumentEntity *> &documents, const QList<QVDecimal> &taxRates = {});
    // One row per other currency whose documents have no exchange rate: "summary", the signed sum in that
    // currency under "amount" ("1,234.00 GBP", in the currency's own minor units) and under "unconvertedNote" what
    // it is (the page layout writes it across the columns that hold no sum).
    static QList<QVariantMap> unconvertedRows(const QList<DocumentEntity *> &documents);
    // The row that says which of the visible columns of the documents' own currencies have no sum, as they hold
    // more than one currency; none when every such column has its sum.
    static QList<QVariantMap> severalCurrenciesRows(const QList<DocumentEntity *> &documents,
                                                    const QVariantList &columns);
    // The document rows in order, then the sum row and the rows of unconverted currencies and of columns without
    // a sum when asked (`columns`: the merged column set).
    static QList<QVariantMap> rows(const QList<DocumentEntity *> &documents, bool sign, bool sum,
                                   const QList<QVDecimal> &taxRates, const QVariantList &columns = {});
    // One row value as the report prints it, a decimal with `places` places (a rate's when negative).
    static QVariant formatted(const QVariant &value, int places);
};
