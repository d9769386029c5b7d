#pragma once
// An image cell: draws its image into its bounds with an alignment and a scaling.

#include "print/SFPrintView.h"

#include <QImage>

class SFPrintImageViewPrivate;

class PAGEWELL_EXPORT SFPrintImageView : public SFPrintView {
public:
    explicit SFPrintImageView(const QRectF &frame = QRectF(), const QImage &image = QImage());
    ~SFPrintImageView() override;

    QImage image() const;
    void setImage(const QImage &image);
    Qt::Alignment imageAlignment() const;
    void setImageAlignment(Qt::Alignment alignment);
    Qt::AspectRatioMode imageScaling() const;
    void setImageScaling(Qt::AspectRatioMode scaling);

protected:
    void draw(QPainter *painter) const override;

private:
    SFPrintImageViewPrivate *d_func();
    const SFPrintImageViewPrivate *d_func() const;
};
