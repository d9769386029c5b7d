#pragma once
// The hooks through which a section steers the pagination of its pages. Every hook is optional: the
// defaults answer "not implemented" (an empty optional, NO, nothing), which is what the layout does
// without the hook. All of them are called on the main thread while a page is filled.

#include "print/SFPrintColumn.h"
#include "print/SFPrintMargins.h"
#include "print/pagewell_export.h"

#include <QList>
#include <QVariantMap>
#include <optional>

class SFPrintDocument;
class SFPrintPageView;
class SFPrintRowView;

class PAGEWELL_EXPORT SFPrintDocumentSectionDelegate {
public:
    virtual ~SFPrintDocumentSectionDelegate();

    // Margins of the page instead of the section's pageMargins; asked once when a page starts.
    virtual std::optional<SFPrintMargins> pageMarginsForPageIndex(SFPrintDocument *document, qsizetype pageIndex);
    // A header row put before the page's rows; none means no header row on that page.
    virtual std::optional<QVariantMap> headersForPageIndex(SFPrintDocument *document, qsizetype pageIndex);
    // Columns of the header row, laid out again for the page.
    virtual std::optional<QList<SFPrintColumn>> headerColumnsForPageIndex(SFPrintDocument *document,
                                                                          qsizetype pageIndex);
    // Columns of one data row, laid out again for the page.
    virtual std::optional<QList<SFPrintColumn>> columnsForValues(SFPrintDocument *document, const QVariantMap &values,
                                                                 SFPrintPageView *page);
    // YES ends the page before this row; not asked for the first data row of a page.
    virtual bool shouldInsertPageBreakBeforeValues(SFPrintDocument *document, const QVariantMap &values,
                                                   SFPrintPageView *page);
    // Replaces the height the row's cells gave it.
    virtual std::optional<double> heightForRowView(SFPrintDocument *document, SFPrintRowView *row);
    // The row's frame is final; the room test follows.
    virtual void willAddRowView(SFPrintDocument *document, SFPrintRowView *row);
    // The row cannot be placed and is dropped.
    virtual void didRejectRowView(SFPrintDocument *document, SFPrintRowView *row);
    virtual void didAddRowView(SFPrintDocument *document, SFPrintRowView *row);
    // YES ends the page after this (data) row.
    virtual bool shouldInsertPageBreakAfterValues(SFPrintDocument *document, const QVariantMap &values,
                                                  SFPrintPageView *page);
    // The page is filled: the place to add page decorations.
    virtual void didAddPageView(SFPrintDocument *document, SFPrintPageView *page);
    virtual void didFinishRenderingPages(SFPrintDocument *document, const QList<SFPrintPageView *> &pages);
};
