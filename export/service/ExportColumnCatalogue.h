#pragma once
// The columns that the CSV file, the spreadsheet and the report share: the catalogue of default column
// definitions (plus one per VAT rate of the library), the merge of a stored column set into it, the move of
// one column in the editor, and the row values of a document keyed by column identifier.

#include "kit/QVDecimal.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

class DocumentEntity;

class ExportColumnCatalogue {
public:
    // The 18 default definitions, then one per rate ("tax19", title "Tax 19%"), titles translated; `currency`
    // fills the three titles that name the library currency.
    static QVariantList catalogue(const QList<QVDecimal> &taxRates, const QString &currency);
    // The stored set with the catalogue's layout keys brought in (its own "title" and "hidden" survive) and the
    // catalogue's new definitions appended; the catalogue itself for a set that is not a list.
    static QVariantList merged(const QVariant &stored, const QVariantList &catalogue);
    // The set after dragging row `from` to the drop row `to` (between rows, 0 … count).
    static QVariantList moved(const QVariantList &columns, int from, int to);

    // The definitions whose "hidden" is not true, in order.
    static QVariantList visible(const QVariantList &columns);
    // The "title" of each visible definition; "" for one without a title, so headers and values line up.
    static QStringList headers(const QVariantList &columns);

    // The document's values keyed by column identifier: texts, decimals (QVDecimal), dates (QDateTime, the
    // document's date among them); a value the document does not have is "". With `sign` an expense's amounts are
    // negative. The tax of each rate is in the library's currency, as "taxNorm" is; the figures are the model's
    // (DocumentFigures).
    // Without `withFileName` the "filename" value is left out: building the export file name is the dearest value
    // of a row, and most exports show no such column.
    static QVariantMap valuesForDocument(const DocumentEntity &document, bool sign, const QList<QVDecimal> &taxRates,
                                         bool withFileName = true);
    // Reads what valuesForDocument reads of the documents (their contacts, categories, notes, tags and tax lines)
    // in a few statements, not several for each document.
    static void prefetchValues(const QList<DocumentEntity *> &documents);
    // How many documents one prefetchValues call should take, so that a large export holds no more than that.
    static constexpr qsizetype kPrefetchBatch = 500;
    // Whether a visible definition has the identifier `id`.
    static bool showsColumn(const QVariantList &columns, const QString &id);
    // One value per visible definition, in order, dates as QDateTime (each writer formats them), "" for a value
    // the row lacks.
    static QVariantList outputRow(const QVariantMap &values, const QVariantList &columns);
    // The same by the identifiers of the visible definitions (visibleIds), read once for many rows.
    static QVariantList outputRow(const QVariantMap &values, const QStringList &visibleIds);
    static QStringList visibleIds(const QVariantList &columns);
    // The visible columns resolved once for many rows: what each shows, a rate's tax by the rate's index.
    struct ColumnRef {
        int value = -1; // -1: a column without a value
        qsizetype rate = -1;
    };
    static QList<ColumnRef> columnRefs(const QStringList &visibleIds, const QList<QVDecimal> &taxRates);
    // outputRow(valuesForDocument(document, …), visibleIds) for the columns columnRefs resolved, making only the
    // values of those columns.
    static QVariantList outputRow(const DocumentEntity &document, bool sign, const QList<QVDecimal> &taxRates,
                                  const QList<ColumnRef> &columns);
    // The output rows of `documents` in order, their values prefetched a batch at a time; `row` answers whether to
    // go on.
    static void forEachOutputRow(const QList<DocumentEntity *> &documents, bool sign, const QList<QVDecimal> &taxRates,
                                 const QStringList &visibleIds,
                                 const std::function<bool(const QVariantList &row)> &row);
    // A document whose amount has no figure in the library's currency (DocumentFigures::isInNoSum): its cells of
    // the library's currency stay empty and no sum counts it.
    struct NotInSums {
        QString name;     // "Title (GBP 45.00)"
        QString currency; // "GBP"
    };
    // Whether the columns show a figure in the library's currency, which such a document leaves empty.
    static bool showsLibraryCurrencyFigures(const QVariantList &columns);
    // Whether the column shows figures in each document's own currency ("tax", "gross"), which one sum adds only
    // while every row has the same currency.
    static bool isOwnCurrencyColumn(const QString &id);
    // The line under the sums that says why the columns of these titles have none.
    static QString severalCurrenciesNote(const QStringList &titles);
    // Whether the column shows the tax of one rate ("tax19"), in the library's currency.
    static bool isRateTaxColumn(const QString &id);

    // The same rows taken a few at a time, so that a writer can let the window's events through between them:
    // each batch's values are read on a pool thread while the rows before it are made. Main thread.
    class OutputRows {
    public:
        OutputRows(const QList<DocumentEntity *> &documents, bool sign, const QList<QVDecimal> &taxRates,
                   const QStringList &visibleIds);
        ~OutputRows(); // waits for a read that is still going: a stopped export leaves none behind
        OutputRows(const OutputRows &) = delete;
        OutputRows &operator=(const OutputRows &) = delete;

        bool atEnd() const;
        // Whether the next row is there without waiting for the store's read of its batch.
        bool ready() const;
        // Up to `count` further rows to `row`, in order; false as soon as `row` answers false.
        bool next(qsizetype count, const std::function<bool(const QVariantList &row)> &row);
        // The places each figure of the last row made shows, by column: the minor units of its currency for an
        // amount (ISO 4217: 0 for JPY, 3 for BHD), -1 (all its own) for a rate or anything else.
        const QList<int> &places() const;
        // The places of the column's sum over the rows made so far: the library currency's minor units, or those
        // of the one currency of a column in the documents' own; -1 where there is no such currency.
        int sumPlacesIn(qsizetype column) const;
        // The documents of the rows made so far that are in no sum, in order.
        const QList<NotInSums> &notInSums() const;
        // The currencies, sorted, of the figures the rows made so far have in a column of the documents' own
        // currency (by its index among the visible ones); none for any other column.
        QStringList currenciesIn(qsizetype column) const;

    private:
        struct State;
        std::unique_ptr<State> d;
    };

    // The identifier of a rate's column ("tax19", "tax5.5").
    static QString taxColumnId(const QVDecimal &rate);
};
