#pragma once
// Lays a report out: the columns of the column set's visible definitions, the header row, the document rows
// and the sum row in one section of the default page look, on the default paper, portrait or landscape. The
// report sheet and the developer tool both make their print documents here. Main thread.

#include "export/service/ReportRows.h"

#include "print/SFPrintColumn.h"
#include "print/SFPrintPaper.h"

#include <QFont>
#include <memory>

class SFPrintDocument;
class SFPrintDocumentDelegate;
class QVPrintDocumentSectionDefault;

struct ReportLayout {
    QVariantList columns; // the merged column set
    QList<QVariantMap> rows;
    QString title;
    bool landscape = false;
    QFont baseFont = defaultFont();
    SFPrintPaper paper = SFPrintPaper::defaultPaper();

    static constexpr double kFixedWidth = 70;
    static constexpr double kColumnMargin = 5;
    static QFont defaultFont();

    // The section with everything set; columns after their margins, so that every column takes them.
    std::shared_ptr<QVPrintDocumentSectionDefault> makeSection() const;
    // A new print document holding that one section.
    std::shared_ptr<SFPrintDocument> makeDocument(SFPrintDocumentDelegate *delegate = nullptr) const;

private:
    // The columns' widths on a page `available` points wide: fixed columns 70 points and flexible ones sharing
    // the rest, unless that would break a word of the header or the rows in the middle; then the fixed columns
    // narrow towards their widest word and every column gets at least its widest word where the page allows.
    QList<SFPrintColumn> fittedColumns(QList<SFPrintColumn> columns, double available) const;
};
