#pragma once
// The base of everything drawn on a page: a flipped rectangle in its parent's coordinates (y grows
// downward, in points) that draws itself and then its children. Pages, rows, cells, images and frames
// derive from it; clients add their own as page decorations.

#include "print/pagewell_export.h"

#include <QList>
#include <QRectF>
#include <memory>

class QPainter;
class SFPrintViewPrivate;

class PAGEWELL_EXPORT SFPrintView {
public:
    explicit SFPrintView(const QRectF &frame = QRectF());
    virtual ~SFPrintView();
    SFPrintView(const SFPrintView &) = delete;
    SFPrintView &operator=(const SFPrintView &) = delete;

    QRectF frame() const;
    void setFrame(const QRectF &frame);
    // The frame at the origin: the view's own coordinates.
    QRectF bounds() const;
    double height() const;

    SFPrintView *superview() const;
    QList<SFPrintView *> subviews() const;
    // Takes ownership; answers the added view.
    SFPrintView *addSubview(std::unique_ptr<SFPrintView> view);

    // Draws the view and its children with the painter's origin at the view's top-left corner.
    void paint(QPainter *painter) const;

protected:
    SFPrintView(SFPrintViewPrivate &dd, const QRectF &frame);
    // The view's own content inside bounds(); the base draws nothing.
    virtual void draw(QPainter *painter) const;

    std::unique_ptr<SFPrintViewPrivate> d_ptr;

private:
    inline SFPrintViewPrivate *d_func() { return d_ptr.get(); }
    inline const SFPrintViewPrivate *d_func() const { return d_ptr.get(); }
};

// The rectangle with its origin rounded down and its far edges rounded up.
PAGEWELL_EXPORT QRectF sfPrintIntegralRect(const QRectF &rect);
