/*
 * Turns a ReportLayout's settings into a print document. makeSection builds one print column per
 * visible column definition, each in the base font, black, with its alignment and a fixed width
 * when the definition asks for one. It then sets the title, header, rows, margins and page size on
 * a default section. makeDocument wraps that single section in a new print document. The stored
 * rows go to the section as they are, so every row must already be built (by ReportRows) before
 * the layout is made.
 */
#include "export/sheets/ReportLayout.h"

#include "export/sheets/QVPrintDocumentSectionDefault.h"

#include "export/service/ExportColumnCatalogue.h"

#include "print/SFPrintDocument.h"

namespace {
// Maps the definition's "align" number to a Qt alignment: 1 is right, 2 centred and 3 justified. A
// missing value (toInt gives 0), 0 and any other number fall back to left.
Qt::Alignment alignment(const QVariant &align)
{
    switch (align.toInt()) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}
} // namespace

QFont ReportLayout::defaultFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSizeF(8);
    return font;
}

std::shared_ptr<QVPrintDocumentSectionDefault> ReportLayout::makeSection() const
{
    auto section = std::make_shared<QVPrintDocumentSectionDefault>();
    QList<SFPrintColumn> printColumns;
    for (const QVariant &column : ExportColumnCatalogue::visible(columns)) {
        const QVariantMap definition = column.toMap();
        // A definition with "fixed" set gets kFixedWidth (70); any other column passes 0 as its
        // width.
        SFPrintColumn printColumn =
            SFPrintColumn::columnWithIdentifier(definition.value(QStringLiteral("id")).toString(),
                                                definition.value(QStringLiteral("fixed")).toBool() ? kFixedWidth : 0);
        printColumn.setFont(baseFont);
        printColumn.setTextColor(Qt::black);
        printColumn.setTextAlignment(alignment(definition.value(QStringLiteral("align"))));
        printColumns.append(printColumn);
    }
    section->setBaseFont(baseFont);
    section->setTitleString(title);
    // The header row is built from the whole column set, while the print columns above come from
    // its visible subset; headerRow keeps only the visible identifiers, so both line up.
    section->setHeaders(ReportRows::headerRow(columns));
    // A row of unconverted figures keeps its note under its own key: the section writes it across the columns
    // that hold no sum.
    section->setValues(rows);
    section->setColumnMargins(SFPrintMargins::margins(5));
    section->setColumns(printColumns);
    section->setPageMargins(SFPrintMargins::marginsWithTop(20, 20, 40, 40));
    // The page size follows the landscape switch: the paper's landscape size when it is set,
    // otherwise its plain size.
    section->setPageSize(landscape ? paper.landscapeSize() : paper.size());
    return section;
}

std::shared_ptr<SFPrintDocument> ReportLayout::makeDocument(SFPrintDocumentDelegate *delegate) const
{
    std::shared_ptr<SFPrintDocument> document = SFPrintDocument::create(delegate);
    document->setSections({makeSection()});
    return document;
}
