#pragma once
// Lays a report out: the columns of the column set's visible definitions, the header row, the document rows
// and the sum row in one section of the default page look, on the default paper, portrait or landscape. The
// report sheet and the developer tool both make their print documents here. Main thread.

#include "export/service/ReportRows.h"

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
    static QFont defaultFont();

    // The section with everything set; columns after their margins, so that every column takes them.
    std::shared_ptr<QVPrintDocumentSectionDefault> makeSection() const;
    // A new print document holding that one section.
    std::shared_ptr<SFPrintDocument> makeDocument(SFPrintDocumentDelegate *delegate = nullptr) const;
};
