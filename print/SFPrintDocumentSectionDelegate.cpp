/*
 * Supplies the default bodies for every section-delegate hook, so a subclass overrides only the
 * hooks it needs. Each optional-returning hook answers with an empty optional and each page-break
 * hook with false; the page layout reads both as "keep the section's own value". The notification
 * hooks do nothing.
 */
#include "print/SFPrintDocumentSectionDelegate.h"

SFPrintDocumentSectionDelegate::~SFPrintDocumentSectionDelegate() = default;

// Called by the page layout once per filled page; an empty optional keeps the section's
// pageMargins.
std::optional<SFPrintMargins> SFPrintDocumentSectionDelegate::pageMarginsForPageIndex(SFPrintDocument *, qsizetype)
{
    return std::nullopt;
}

std::optional<QVariantMap> SFPrintDocumentSectionDelegate::headersForPageIndex(SFPrintDocument *, qsizetype)
{
    return std::nullopt;
}

std::optional<QList<SFPrintColumn>> SFPrintDocumentSectionDelegate::headerColumnsForPageIndex(SFPrintDocument *,
                                                                                              qsizetype)
{
    return std::nullopt;
}

std::optional<QList<SFPrintColumn>>
SFPrintDocumentSectionDelegate::columnsForValues(SFPrintDocument *, const QVariantMap &, SFPrintPageView *)
{
    return std::nullopt;
}

// False lets the row join the current page; only a true answer ends the page early.
bool SFPrintDocumentSectionDelegate::shouldInsertPageBreakBeforeValues(SFPrintDocument *, const QVariantMap &,
                                                                       SFPrintPageView *)
{
    return false;
}

std::optional<double> SFPrintDocumentSectionDelegate::heightForRowView(SFPrintDocument *, SFPrintRowView *)
{
    return std::nullopt;
}

void SFPrintDocumentSectionDelegate::willAddRowView(SFPrintDocument *, SFPrintRowView *) {}
void SFPrintDocumentSectionDelegate::didRejectRowView(SFPrintDocument *, SFPrintRowView *) {}
void SFPrintDocumentSectionDelegate::didAddRowView(SFPrintDocument *, SFPrintRowView *) {}

bool SFPrintDocumentSectionDelegate::shouldInsertPageBreakAfterValues(SFPrintDocument *, const QVariantMap &,
                                                                      SFPrintPageView *)
{
    return false;
}

// An empty body means that, by default, a filled page gets no extra decorations.
void SFPrintDocumentSectionDelegate::didAddPageView(SFPrintDocument *, SFPrintPageView *) {}
void SFPrintDocumentSectionDelegate::didFinishRenderingPages(SFPrintDocument *, const QList<SFPrintPageView *> &) {}
