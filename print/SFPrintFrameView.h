#pragma once
// A stroked rectangle that clients put on pages as rules and frames.

#include "print/SFPrintView.h"

#include <QColor>

class SFPrintFrameViewPrivate;

class PAGEWELL_EXPORT SFPrintFrameView : public SFPrintView {
public:
    explicit SFPrintFrameView(const QRectF &frame = QRectF());
    ~SFPrintFrameView() override;

    QColor frameColor() const;
    void setFrameColor(const QColor &color);
    double lineWidth() const;
    void setLineWidth(double width);

protected:
    void draw(QPainter *painter) const override;

private:
    SFPrintFrameViewPrivate *d_func();
    const SFPrintFrameViewPrivate *d_func() const;
};
