/*
 * Draws a rectangle outline with a given colour and line width inside the view's bounds. The
 * colour and the width are stored in the private part and read only when drawing.
 */
#include "print/SFPrintFrameView.h"

#include "print/SFPrintView_p.h"

#include <QPainter>

SFPrintFrameView::SFPrintFrameView(const QRectF &frame) : SFPrintView(*new SFPrintFrameViewPrivate, frame) {}

SFPrintFrameView::~SFPrintFrameView() = default;

SFPrintFrameViewPrivate *SFPrintFrameView::d_func()
{
    return static_cast<SFPrintFrameViewPrivate *>(d_ptr.get());
}
const SFPrintFrameViewPrivate *SFPrintFrameView::d_func() const
{
    return static_cast<const SFPrintFrameViewPrivate *>(d_ptr.get());
}

QColor SFPrintFrameView::frameColor() const
{
    return d_func()->frameColor;
}
void SFPrintFrameView::setFrameColor(const QColor &color)
{
    d_func()->frameColor = color;
}
double SFPrintFrameView::lineWidth() const
{
    return d_func()->lineWidth;
}
void SFPrintFrameView::setLineWidth(double width)
{
    d_func()->lineWidth = width;
}

void SFPrintFrameView::draw(QPainter *painter) const
{
    // Half the pen width is taken off each side so the stroke, which is centred on the path, stays
    // inside the whole-pixel bounds. Example: width 2 insets the rectangle by 1.
    const double half = d_func()->lineWidth / 2;
    const QRectF rect = sfPrintIntegralRect(bounds()).adjusted(half, half, -half, -half);
    painter->save();
    QPen pen(d_func()->frameColor);
    pen.setWidthF(d_func()->lineWidth);
    // Mitre joins keep the corners square.
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}
