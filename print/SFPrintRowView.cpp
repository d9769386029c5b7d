/*
 * Implements the row view: its data lives in an SFPrintRowViewPrivate handed to the base view, and
 * the accessors cast the base's private pointer back to that type. Cells are added as owned child
 * views and are also recorded by column identifier. The base then paints them after the row's own
 * background.
 */
#include "print/SFPrintRowView.h"

#include "print/SFPrintView_p.h"

#include <QPainter>

// Creates the row's own private type and passes it to the base, which takes ownership; the values
// are set afterwards through d_func.
SFPrintRowView::SFPrintRowView(const QRectF &frame, const QVariantMap &values)
    : SFPrintView(*new SFPrintRowViewPrivate, frame)
{
    d_func()->values = values;
}

SFPrintRowView::~SFPrintRowView() = default;

SFPrintRowViewPrivate *SFPrintRowView::d_func()
{
    // The static cast holds because the constructor always gives the base an
    // SFPrintRowViewPrivate.
    return static_cast<SFPrintRowViewPrivate *>(d_ptr.get());
}
const SFPrintRowViewPrivate *SFPrintRowView::d_func() const
{
    return static_cast<const SFPrintRowViewPrivate *>(d_ptr.get());
}

qsizetype SFPrintRowView::index() const
{
    return d_func()->index;
}
void SFPrintRowView::setIndex(qsizetype index)
{
    d_func()->index = index;
}
QColor SFPrintRowView::backgroundColor() const
{
    return d_func()->backgroundColor;
}
void SFPrintRowView::setBackgroundColor(const QColor &color)
{
    d_func()->backgroundColor = color;
}
SFPrintPageView *SFPrintRowView::pageView() const
{
    return d_func()->pageView;
}
void SFPrintRowView::setPageView(SFPrintPageView *pageView)
{
    d_func()->pageView = pageView;
}
QVariantMap SFPrintRowView::values() const
{
    return d_func()->values;
}
QHash<QString, SFPrintView *> SFPrintRowView::cells() const
{
    return d_func()->cells;
}
QList<SFPrintColumn> SFPrintRowView::columns() const
{
    return d_func()->columns;
}
void SFPrintRowView::setColumns(const QList<SFPrintColumn> &columns)
{
    d_func()->columns = columns;
}

SFPrintView *SFPrintRowView::addCell(const QString &identifier, std::unique_ptr<SFPrintView> cell)
{
    // A null cell adds nothing and is not entered. A second cell under the same identifier
    // replaces the table entry, while the earlier view stays a child.
    SFPrintView *added = addSubview(std::move(cell));
    if (added)
        d_func()->cells.insert(identifier, added);
    return added;
}

QRectF SFPrintRowView::rectForColumnIdentifier(const QString &identifier) const
{
    const QList<SFPrintColumn> &columns = d_func()->columns;
    // Searches from the end so that the last matching column wins; x and width come from the
    // column, while y and height come from the row's bounds, whose y is 0.
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        if (it->identifier() == identifier)
            return QRectF(it->x(), bounds().y(), it->width(), bounds().height());
    }
    return QRectF();
}

void SFPrintRowView::draw(QPainter *painter) const
{
    // The bounds are widened to whole points before filling.
    if (d_func()->backgroundColor.isValid())
        painter->fillRect(sfPrintIntegralRect(bounds()), d_func()->backgroundColor);
}
