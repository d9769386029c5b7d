/*
 * Lays out one printed page from a section's row values. addValues takes the page margins and
 * column layout from the section, places an optional header row and then data rows from top to
 * bottom, and asks the section's hooks at each step. It stops when a row does not fit or a hook
 * asks for a break, and returns the index of the first row it left over. Rows are built by
 * rowViewForValues as a cell per column, either an image or text, with the row height grown to its
 * tallest cell. The page owns the placed rows as subviews and keeps them in order in its rows
 * list.
 */
#include "print/SFPrintPageView.h"

#include "print/PrintText_p.h"
#include "print/PrintValueDescription_p.h"
#include "print/SFPrintCellView.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentSection.h"
#include "print/SFPrintImageView.h"
#include "print/SFPrintRowView.h"
#include "print/SFPrintTableView.h"
#include "print/SFPrintView_p.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace {
// The minimum height of every row.
constexpr double kMinimumRowHeight = 10;
// Columns whose content is this narrow or narrower show nothing.
constexpr double kMinimumContentWidth = 10;

// An invalid QVariant and a null pointer both count as no value; the cell is skipped.
bool isNone(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

// Accepts a QImage or a QPixmap, converting the pixmap to an image; any other type returns false
// so the value is printed as text.
bool imageOf(const QVariant &value, QImage *image)
{
    if (value.typeId() == QMetaType::QImage) {
        *image = value.value<QImage>();
        return true;
    }
    if (value.typeId() == QMetaType::QPixmap) {
        *image = value.value<QPixmap>().toImage();
        return true;
    }
    return false;
}
} // namespace

SFPrintPageView::SFPrintPageView(SFPrintDocument *document, SFPrintDocumentSection *section, const QRectF &frame)
    : SFPrintView(*new SFPrintPageViewPrivate, frame)
{
    SFPrintPageViewPrivate *d = d_func();
    d->document = document;
    d->section = section;
    // Without a section the margins stay at their default.
    if (section)
        d->margins = section->pageMargins();
}

SFPrintPageView::~SFPrintPageView() = default;

SFPrintPageViewPrivate *SFPrintPageView::d_func()
{
    return static_cast<SFPrintPageViewPrivate *>(d_ptr.get());
}
const SFPrintPageViewPrivate *SFPrintPageView::d_func() const
{
    return static_cast<const SFPrintPageViewPrivate *>(d_ptr.get());
}

SFPrintDocument *SFPrintPageView::document() const
{
    return d_func()->document;
}
SFPrintDocumentSection *SFPrintPageView::section() const
{
    return d_func()->section;
}
qsizetype SFPrintPageView::index() const
{
    return d_func()->index;
}
void SFPrintPageView::setIndex(qsizetype index)
{
    d_func()->index = index;
}
QList<SFPrintColumn> SFPrintPageView::columns() const
{
    return d_func()->columns;
}
QList<SFPrintRowView *> SFPrintPageView::rows() const
{
    return d_func()->rows;
}
SFPrintMargins SFPrintPageView::margins() const
{
    return d_func()->margins;
}

// Fixed-width columns keep their width, and those with width 0 share the rest of the inner width
// equally. Then each column gets an x from the running sum. Example: page 600, margins 20 and 20,
// widths 100, 0 and 0 give shares of 230 and x values of 0, 100 and 330.
QList<SFPrintColumn> SFPrintPageView::setupColumns(const QList<SFPrintColumn> &columns) const
{
    const SFPrintMargins &m = d_func()->margins;
    const double available = frame().width() - m.left() - m.right();
    QList<SFPrintColumn> copies = columns;
    float fixed = 0;
    int flexible = 0;
    for (const SFPrintColumn &column : copies) {
        if (column.width() != 0)
            fixed += float(column.width());
        else
            ++flexible;
    }
    if (flexible > 0) {
        const double share = (available - double(fixed)) / flexible;
        for (SFPrintColumn &column : copies) {
            if (column.width() == 0)
                column.setWidth(share);
        }
    }
    double sum = 0;
    for (SFPrintColumn &column : copies) {
        column.setX(std::floor(float(sum)));
        sum += column.width();
    }
    return copies;
}

// Builds a row at y 0 across the inner width, at least kMinimumRowHeight tall. Each column with a
// value and enough room becomes a cell placed at the column's x plus its margins, and the row
// grows to the tallest cell plus that column's top and bottom margins.
std::unique_ptr<SFPrintRowView>
SFPrintPageView::rowViewForValues(const QVariantMap &values, const QList<SFPrintColumn> &columns, bool isHeader) const
{
    const SFPrintMargins &pageMargins = d_func()->margins;
    const double width = frame().width() - pageMargins.left() - pageMargins.right();
    auto row = std::make_unique<SFPrintRowView>(QRectF(pageMargins.left(), 0, width, kMinimumRowHeight), values);
    // Text falls back to 8-point Helvetica when the page has no document.
    const QFont documentFont = document() ? document()->font() : QFont(QStringLiteral("Helvetica"), 8);

    for (const SFPrintColumn &column : columns) {
        QVariant value = values.value(column.identifier());
        if (isNone(value))
            value = QVariant();
        // Header rows show their values as given; only data rows pass through the column's
        // transformer.
        if (column.valueTransformer() && !isHeader)
            value = column.valueTransformer()(value);
        const SFPrintMargins margins = column.margins().value_or(SFPrintMargins());
        const double contentWidth = column.width() - margins.left() - margins.right();
        if (isNone(value) || contentWidth <= kMinimumContentWidth)
            continue;

        QRectF rowFrame = row->frame();
        std::unique_ptr<SFPrintView> cell;
        QImage image;
        if (imageOf(value, &image)) {
            if (image.isNull() || image.width() <= 0 || image.height() <= 0)
                continue;
            // The image keeps its aspect ratio at the content width, e.g. width 100 for a 400 by
            // 200 image gives height 50.
            const double imageHeight = contentWidth / (double(image.width()) / image.height());
            auto imageView = std::make_unique<SFPrintImageView>(
                QRectF(column.x() + margins.left(), margins.top(), contentWidth, imageHeight), image);
            imageView->setImageAlignment(column.imageAlignment());
            imageView->setImageScaling(column.imageScaling());
            rowFrame.setHeight(qMax(rowFrame.height(), imageHeight + margins.top() + margins.bottom()));
            cell = std::move(imageView);
        } else {
            PrintAttributedString text;
            // An attributed string is used as it is; other values become text in the column's
            // font, or else the document font, with the column's colour and alignment.
            if (value.canConvert<PrintAttributedString>() && value.typeId() == qMetaTypeId<PrintAttributedString>()) {
                text = value.value<PrintAttributedString>();
            } else {
                text = PrintAttributedString(pagewell::valueDescription(value), column.font().value_or(documentFont),
                                             column.textColor(), column.textAlignment());
            }
            const double textHeight = pagewell::textHeight(text, contentWidth);
            cell = std::make_unique<SFPrintCellView>(
                QRectF(column.x() + margins.left(), margins.top(), contentWidth, textHeight), text);
            rowFrame.setHeight(qMax(rowFrame.height(), margins.top() + textHeight + margins.bottom()));
        }
        // The row is snapped to whole units after each cell, so a later cell compares against the
        // snapped height.
        row->setFrame(sfPrintIntegralRect(rowFrame));
        row->addCell(column.identifier(), std::move(cell));
    }
    row->setColumns(columns);
    return row;
}

// Places rows from values[from] onward and returns the index of the first one not placed, or
// values.size() when all were handled. Rejected rows count as handled.
qsizetype SFPrintPageView::addValues(const QList<QVariantMap> &values, qsizetype from)
{
    SFPrintPageViewPrivate *d = d_func();
    SFPrintDocumentSection *section = d->section;
    SFPrintDocument *document = d->document;
    if (!section)
        return values.size();

    // Reset from the section on every call so that one page's override does not carry over to the
    // next.
    d->margins = section->pageMargins();
    if (std::optional<SFPrintMargins> margins = section->pageMarginsForPageIndex(document, d->index))
        d->margins = *margins;
    d->columns = setupColumns(section->columns());
    double y = d->margins.top();

    const std::optional<QVariantMap> header = section->headersForPageIndex(document, d->index);
    const qsizetype firstData = header ? 1 : 0;
    // Example: from 12 with a header and 30 values gives count 19: slot 0 is the header and slot 1
    // maps to values[12].
    const qsizetype count = firstData + qMax<qsizetype>(0, values.size() - from);
    // Maps a place in the working list (header first) to the caller's list.
    const auto valuesIndex = [&](qsizetype i) { return from + i - firstData; };
    const double limit = frame().height() - d->margins.bottom();
    const double innerHeight = innerRect().height();

    for (qsizetype i = 0; i < count; ++i) {
        const bool isHeader = header && i == 0;
        const QVariantMap rowValues = isHeader ? *header : values.at(valuesIndex(i));

        QList<SFPrintColumn> columns = d->columns;
        if (isHeader) {
            if (std::optional<QList<SFPrintColumn>> answer = section->headerColumnsForPageIndex(document, d->index))
                columns = setupColumns(*answer);
        } else {
            // The first data row is never asked, so a break-before answer cannot leave a page with
            // no data rows.
            if (i != firstData && section->shouldInsertPageBreakBeforeValues(document, rowValues, this))
                return valuesIndex(i);
            if (std::optional<QList<SFPrintColumn>> answer = section->columnsForValues(document, rowValues, this))
                columns = setupColumns(*answer);
        }

        std::unique_ptr<SFPrintRowView> row = rowViewForValues(rowValues, columns, isHeader);
        row->setPageView(this);
        row->setIndex(i);
        double height = row->frame().height();
        // The hook's height replaces the measured one, and the row is then moved to the current y.
        if (std::optional<double> answer = section->heightForRowView(document, row.get()))
            height = *answer;
        row->setFrame(QRectF(row->frame().x(), y, row->frame().width(), height));
        section->willAddRowView(document, row.get());

        // A row taller than the whole inner area would fit no page, so it is dropped instead of
        // being carried forward.
        if (height > innerHeight) {
            section->didRejectRowView(document, row.get());
            continue;
        }
        if (y + height > limit) {
            // The first data row below a header row fits no page of this geometry: dropping it keeps every
            // page taking at least one row.
            if (header && i == firstData) {
                section->didRejectRowView(document, row.get());
                continue;
            }
            // The page is full; this row starts the next page.
            return valuesIndex(i);
        }
        SFPrintRowView *placed = static_cast<SFPrintRowView *>(addSubview(std::move(row)));
        d->rows.append(placed);
        section->didAddRowView(document, placed);
        y += height;
        // A page ends only at a data row, so the header row never reaches the rows left.
        if (!isHeader && section->shouldInsertPageBreakAfterValues(document, rowValues, this))
            return valuesIndex(i + 1);
    }
    // Every row was placed or dropped.
    return values.size();
}

QList<QVariantMap> SFPrintPageView::addValues(const QList<QVariantMap> &values)
{
    // Returns the values this page left, from the first row it did not place.
    return SFPrintSubArrayFromIndex(values, addValues(values, 0));
}

QRectF SFPrintPageView::innerRect() const
{
    const SFPrintMargins &m = d_func()->margins;
    return QRectF(m.left(), m.top(), frame().width() - m.left() - m.right(), frame().height() - m.top() - m.bottom());
}

QRectF SFPrintPageView::rowsRect() const
{
    QRectF rect;
    for (const SFPrintRowView *row : d_func()->rows)
        rect = rect.isNull() ? row->frame() : rect.united(row->frame());
    return rect;
}

double SFPrintPageView::rowHeightForValues(const QVariantMap &values) const
{
    // Measures a data row with the page's current columns, without placing it or asking any hook.
    return rowViewForValues(values, d_func()->columns, false)->frame().height();
}

double SFPrintPageView::remainingHeight() const
{
    const SFPrintMargins &m = d_func()->margins;
    // Inner height minus the height spanned by the rows placed so far.
    return frame().height() - m.top() - rowsRect().height() - m.bottom();
}

QRectF SFPrintPageView::rectForColumnIdentifier(const QString &identifier) const
{
    const QList<SFPrintColumn> &columns = d_func()->columns;
    // Searches from the end, so the last column with a matching identifier wins. The rect spans
    // that column's width and the placed rows' height; an unknown identifier gives an empty rect.
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        if (it->identifier() == identifier) {
            const QRectF rows = rowsRect();
            return QRectF(it->x() + d_func()->margins.left(), rows.y(), it->width(), rows.height());
        }
    }
    return QRectF();
}

void SFPrintPageView::draw(QPainter *painter) const
{
    // The sheet's white background; the rows are subviews and paint over it.
    painter->fillRect(bounds(), Qt::white);
}
