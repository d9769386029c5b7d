#pragma once
// The spreadsheet of an export: one worksheet of all documents, or one per category ("Unassigned" first for
// the documents without one). Each sheet has a bold header row, one row per document with amounts as numbers
// and dates as date cells, a bold row that sums the columns marked "sum" with a note under it for each currency
// whose documents no sum counts (no exchange rate), and column widths from the column definitions.

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"
#include "export/service/QVXLS.h"

#include "kit/QVError.h"

#include <QHash>
#include <QList>

#include <memory>

class CategoryEntity;
class DocumentEntity;

class ExportXlsxFile {
public:
    explicit ExportXlsxFile(const ExportSettings &settings);
    ~ExportXlsxFile();

    // False with the reason when the workbook cannot be written; no file is left then.
    bool write(const QList<DocumentEntity *> &documents, const QString &path, bool groupByCategory,
               QVError *error = nullptr);

    // The same in steps: begin, writeSome until done (by category, the first steps split the documents), then
    // the workbook taken and closed (closing it writes the file, which needs no store object: any thread may do
    // it).
    void begin(const QList<DocumentEntity *> &documents, const QString &path, bool groupByCategory);
    void writeSome(qsizetype count);
    bool done() const;
    // Whether writeSome goes on without waiting for the store.
    bool ready() const;
    std::unique_ptr<QVXLS> takeWorkbook();
    // The documents of the sheets written so far that are in no sum, in order.
    const QList<ExportColumnCatalogue::NotInSums> &notInSums() const { return m_notInSums; }

private:
    struct Sheet {
        QString name; // null: the one default sheet
        QList<DocumentEntity *> documents;
    };
    // The documents by category, read a piece at a time before the first sheet.
    struct Split {
        QList<DocumentEntity *> documents;
        qsizetype next = 0;
        QList<DocumentEntity *> unassigned;
        QList<CategoryEntity *> categories; // in the order first met
        QHash<CategoryEntity *, QList<DocumentEntity *>> byCategory;
    };
    void splitSome();
    void startSheet();
    void endSheet();

    ExportSettings m_settings;
    std::unique_ptr<QVXLS> m_xls;
    std::unique_ptr<Split> m_split; // while the documents are split by category
    QList<Sheet> m_sheets;          // those still to write, the current one first
    bool m_inSheet = false;
    std::unique_ptr<ExportColumnCatalogue::OutputRows> m_rows;
    QList<double> m_cellSums; // by column: the sum of its cells' doubles, as the spreadsheet adds them
    qsizetype m_rowCount = 0;
    QVXLS::Format m_sumFormat = nullptr;
    QList<ExportColumnCatalogue::NotInSums> m_notInSums;
};
