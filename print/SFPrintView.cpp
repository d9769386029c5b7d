/*
 * Base view plumbing: each view owns its private data and, through it, its child views. Painting
 * draws the view itself first, then each child in the order added, with the painter moved to the
 * child's origin.
 */
#include "print/SFPrintView.h"

#include "print/SFPrintView_p.h"

#include <QPainter>
#include <cmath>

SFPrintView::SFPrintView(const QRectF &frame) : SFPrintView(*new SFPrintViewPrivate, frame) {}

// Takes ownership of the private object a subclass allocates, so each subclass can extend the same
// record.
SFPrintView::SFPrintView(SFPrintViewPrivate &dd, const QRectF &frame) : d_ptr(&dd)
{
    d_ptr->frame = frame;
}

SFPrintView::~SFPrintView() = default;

QRectF SFPrintView::frame() const
{
    return d_ptr->frame;
}
void SFPrintView::setFrame(const QRectF &frame)
{
    d_ptr->frame = frame;
}
QRectF SFPrintView::bounds() const
{
    // Keeps the size but puts the origin at 0,0, the space that draw and the children's frames
    // use.
    return QRectF(QPointF(0, 0), d_ptr->frame.size());
}
double SFPrintView::height() const
{
    return d_ptr->frame.height();
}
SFPrintView *SFPrintView::superview() const
{
    return d_ptr->superview;
}

QList<SFPrintView *> SFPrintView::subviews() const
{
    QList<SFPrintView *> views;
    views.reserve(qsizetype(d_ptr->subviews.size()));
    for (const std::unique_ptr<SFPrintView> &view : d_ptr->subviews)
        views.append(view.get());
    return views;
}

// Null answers null and adds nothing; the parent link is set before the view moves into the owning
// list.
SFPrintView *SFPrintView::addSubview(std::unique_ptr<SFPrintView> view)
{
    if (!view)
        return nullptr;
    view->d_ptr->superview = this;
    d_ptr->subviews.push_back(std::move(view));
    return d_ptr->subviews.back().get();
}

void SFPrintView::paint(QPainter *painter) const
{
    draw(painter);
    for (const std::unique_ptr<SFPrintView> &view : d_ptr->subviews) {
        const QPointF origin = view->frame().topLeft();
        // Translates by the child's origin and back afterwards, so offsets add up when views nest:
        // a cell at 10,5 in a row at 0,40 draws at 10,45 in page coordinates.
        painter->translate(origin);
        view->paint(painter);
        painter->translate(-origin);
    }
}

void SFPrintView::draw(QPainter *) const {}

QRectF sfPrintIntegralRect(const QRectF &rect)
{
    // Example: origin 1.2,3.7 with size 4.5 x 2 has far edges at 5.7,5.7 and becomes origin 1,3
    // with size 5 x 3.
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    const double right = std::ceil(rect.right());
    const double bottom = std::ceil(rect.bottom());
    return QRectF(left, top, right - left, bottom - top);
}
