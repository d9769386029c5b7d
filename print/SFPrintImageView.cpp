/*
 * Draws one image inside the view's frame. The image is scaled to the frame size under the chosen
 * aspect-ratio mode and then placed by the alignment flags. The image, the alignment and the
 * scaling live in the private part and are read on every draw.
 */
#include "print/SFPrintImageView.h"

#include "print/SFPrintView_p.h"

#include <QPainter>

SFPrintImageView::SFPrintImageView(const QRectF &frame, const QImage &image)
    : SFPrintView(*new SFPrintImageViewPrivate, frame)
{
    d_func()->image = image;
}

SFPrintImageView::~SFPrintImageView() = default;

SFPrintImageViewPrivate *SFPrintImageView::d_func()
{
    return static_cast<SFPrintImageViewPrivate *>(d_ptr.get());
}
const SFPrintImageViewPrivate *SFPrintImageView::d_func() const
{
    return static_cast<const SFPrintImageViewPrivate *>(d_ptr.get());
}

QImage SFPrintImageView::image() const
{
    return d_func()->image;
}
void SFPrintImageView::setImage(const QImage &image)
{
    d_func()->image = image;
}
Qt::Alignment SFPrintImageView::imageAlignment() const
{
    return d_func()->alignment;
}
void SFPrintImageView::setImageAlignment(Qt::Alignment alignment)
{
    d_func()->alignment = alignment;
}
Qt::AspectRatioMode SFPrintImageView::imageScaling() const
{
    return d_func()->scaling;
}
void SFPrintImageView::setImageScaling(Qt::AspectRatioMode scaling)
{
    d_func()->scaling = scaling;
}

void SFPrintImageView::draw(QPainter *painter) const
{
    const QImage &image = d_func()->image;
    // A null image or an empty frame draws nothing.
    if (image.isNull() || frame().isEmpty())
        return;
    QSizeF size = image.size();
    // Example: a 200 by 100 image in a 100 by 100 frame with KeepAspectRatio becomes 100 by 50;
    // centred, that places it at y = 25.
    size.scale(frame().size(), d_func()->scaling);
    const Qt::Alignment alignment = d_func()->alignment;
    double x = (frame().width() - size.width()) / 2;
    double y = (frame().height() - size.height()) / 2;
    // Left or top alignment wins when both flags of an axis are set; with neither flag the image
    // stays centred on that axis.
    if (alignment & Qt::AlignLeft)
        x = 0;
    else if (alignment & Qt::AlignRight)
        x = frame().width() - size.width();
    if (alignment & Qt::AlignTop)
        y = 0;
    else if (alignment & Qt::AlignBottom)
        y = frame().height() - size.height();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(x, y), size), image);
    painter->restore();
}
