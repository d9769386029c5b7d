#pragma once
// The spreadsheet of an export: one worksheet of all documents, or one per category ("Unassigned" first for
// the documents without one). Each sheet has a bold header row, one row per document with amounts as numbers,
// a bold row that sums the columns marked "sum", and column widths from the column definitions.

#include "export/service/ExportSettings.h"

#include "kit/QVError.h"

#include <QList>

class DocumentEntity;
class QVXLS;

class ExportXlsxFile {
public:
    explicit ExportXlsxFile(const ExportSettings &settings) : m_settings(settings) {}

    // False with the reason when the workbook cannot be written; no file is left then.
    bool write(const QList<DocumentEntity *> &documents, const QString &path, bool groupByCategory,
               QVError *error = nullptr) const;
    // The current worksheet's layout for the documents.
    void writePositions(const QList<DocumentEntity *> &documents, QVXLS &xls) const;

private:
    ExportSettings m_settings;
};
