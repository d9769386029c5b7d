/*
 * Supplies the report's page styling through print-section callbacks. The first page gets extra
 * top margin for a title. Header rows and summary rows are set in bold. A row with a note has its
 * columns rebuilt so the note spans the widest run of non-sum columns. Once rows and pages exist,
 * the section paints stripes, the title, page numbers and grey rules. The margin callback and
 * didAddPageView test the same condition (first page, non-empty title), so the title cell always
 * lands in the space reserved for it.
 */
#include "gui/sheets/QVPrintDocumentSectionDefault.h"

#include "print/SFPrintCellView.h"
#include "print/SFPrintFrameView.h"
#include "print/SFPrintPageView.h"
#include "print/SFPrintRowView.h"

#include "kit/QVLocalize.h"

#include <algorithm>

namespace {
// Takes the font by value, so the caller's font is left as it was and a bold copy comes back.
QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}
} // namespace

std::optional<SFPrintMargins> QVPrintDocumentSectionDefault::pageMarginsForPageIndex(SFPrintDocument *,
                                                                                     qsizetype pageIndex)
{
    SFPrintMargins margins = pageMargins();
    // Only page 0 with a title grows: a top margin of 40 becomes 70, and didAddPageView draws the
    // title in those 30 points just above the inner rect.
    if (pageIndex == 0 && !m_titleString.isEmpty())
        margins.setTop(margins.top() + kTitleHeight);
    return margins;
}

std::optional<QVariantMap> QVPrintDocumentSectionDefault::headersForPageIndex(SFPrintDocument *, qsizetype)
{
    // The same map is returned for every page, so each page repeats the header row.
    return m_headers;
}

std::optional<QList<SFPrintColumn>> QVPrintDocumentSectionDefault::headerColumnsForPageIndex(SFPrintDocument *document,
                                                                                             qsizetype)
{
    QList<SFPrintColumn> list = columns();
    for (SFPrintColumn &column : list)
        column.setFont(bold(column.font().value_or(m_baseFont)));
    return list;
}

std::optional<QList<SFPrintColumn>>
QVPrintDocumentSectionDefault::columnsForValues(SFPrintDocument *, const QVariantMap &values, SFPrintPageView *page)
{
    QList<SFPrintColumn> list = page->columns();
    // A summary row drops any per-column font for the bold base font; this runs before the note
    // step, so a note column copied from this list is bold too.
    if (isSummary(values))
        for (SFPrintColumn &column : list)
            column.setFont(bold(m_baseFont));
    if (values.contains(kNoteKey))
        return withNoteColumn(list, values);
    return list;
}

QList<SFPrintColumn> QVPrintDocumentSectionDefault::withNoteColumn(const QList<SFPrintColumn> &columns,
                                                                   const QVariantMap &values)
{
    // The note takes the widest run of side-by-side columns that hold no sum (squeezed into one of them, the Date
    // column, it ran over five lines); the sum columns stay where they are: those of the library's currency, and
    // any other that the row fills.
    const auto holdsSum = [&values](const SFPrintColumn &column) {
        // The note's own key never counts as a sum, because every row that reaches here has a
        // value under it.
        const QString id = column.identifier();
        return id == QLatin1String("amount") || id == QLatin1String("taxNorm") || id == QLatin1String("netNorm") ||
               (id != kNoteKey && values.contains(id));
    };
    qsizetype bestFirst = -1;
    qsizetype bestLast = -1;
    double bestWidth = 0;
    for (qsizetype first = 0; first < columns.size(); ++first) {
        if (holdsSum(columns.at(first)))
            continue;
        qsizetype last = first;
        while (last + 1 < columns.size() && !holdsSum(columns.at(last + 1)))
            ++last;
        // Width runs from the first column's left edge to the last one's right edge, so gaps
        // count. With A(x 0, w 50), B(55, 40), amount(100, 60), C(165, 30), the runs are A–B at 95
        // and C at 30, and A–B wins.
        const double width = columns.at(last).x() + columns.at(last).width() - columns.at(first).x();
        // A strict comparison keeps the leftmost run when two runs are equally wide.
        if (width > bestWidth) {
            bestWidth = width;
            bestFirst = first;
            bestLast = last;
        }
        // The run ended at a sum column or at the end, so the loop's increment resumes just past
        // it.
        first = last;
    }
    // When every column holds a sum, the columns come back unchanged, with no column for the note.
    if (bestFirst < 0)
        return columns;
    // A copy of the run's first column keeps its x position and font; in the example the result is
    // note(0, 95), amount, C.
    SFPrintColumn note = columns.at(bestFirst);
    note.setIdentifier(kNoteKey);
    note.setWidth(bestWidth);
    note.setTextAlignment(Qt::AlignLeft);
    QList<SFPrintColumn> placed = columns.mid(0, bestFirst);
    placed.append(note);
    placed.append(columns.mid(bestLast + 1));
    return placed;
}

std::optional<double> QVPrintDocumentSectionDefault::heightForRowView(SFPrintDocument *, SFPrintRowView *row)
{
    // Rows taller than kMaxRowHeight are reported at 160 points.
    return std::min(row->height(), kMaxRowHeight);
}

void QVPrintDocumentSectionDefault::didAddRowView(SFPrintDocument *, SFPrintRowView *row)
{
    const QVariantMap values = row->values();
    if (isSummary(values) || isHeader(values))
        return;
    // Odd row indexes get 0.9 grey and even ones 0.98, giving alternating stripes. Summary and
    // header rows keep their default background.
    const double grey = row->index() % 2 == 1 ? 0.9 : 0.98;
    row->setBackgroundColor(QColor::fromRgbF(grey, grey, grey, 1));
}

void QVPrintDocumentSectionDefault::didAddPageView(SFPrintDocument *, SFPrintPageView *page)
{
    const QRectF inner = page->innerRect();
    if (page->index() == 0 && !m_titleString.isEmpty()) {
        QFont font = m_baseFont;
        font.setPointSizeF(16);
        page->addSubview(SFPrintCellView::cellViewWithFrame(
            QRectF(inner.x(), inner.top() - kTitleHeight, inner.width(), kTitleHeight), m_titleString, font));
    }
    // The "%@" placeholder is replaced after localizing, so a translation can move it; page
    // numbers count from 1.
    const QString number =
        qv::localize(QStringLiteral("Page %@")).replace(QLatin1String("%@"), QString::number(page->index() + 1));
    // The number sits 30 points above the page frame's bottom, 20 points high, right-aligned
    // across the inner width.
    page->addSubview(SFPrintCellView::cellViewWithFrame(
        QRectF(inner.x(), page->frame().height() - 30, inner.width(), 20), number, m_baseFont, Qt::AlignRight));
    for (const SFPrintRowView *row : page->rows()) {
        if (isSummary(row->values()))
            continue;
        const QRectF frame = row->frame();
        // A 0.2-point grey rule is drawn along each row's bottom edge.
        auto rule = std::make_unique<SFPrintFrameView>(QRectF(frame.x(), frame.bottom(), frame.width(), 0.2));
        rule->setLineWidth(0.2);
        rule->setFrameColor(QColor::fromRgbF(0.5, 0.5, 0.5));
        page->addSubview(std::move(rule));
    }
}
