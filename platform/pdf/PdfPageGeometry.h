#pragma once
// Maps between PDF page space (points, origin at the bottom left, unrotated) and view space (origin at the
// top left of the shown box, page rotation applied, scaled). Text boxes, link rectangles, page views and
// highlights all go through this one helper, so a rotated or offset page is handled the same everywhere.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class PdfPageGeometry {
public:
    PdfPageGeometry() = default;
    // `box`: the shown box in page space (usually the crop box); `rotation`: the page's /Rotate, any multiple
    // of 90 (normalised to 0, 90, 180 or 270); `scale`: view units per point (1 = points).
    PdfPageGeometry(const QRectF &box, int rotation, double scale = 1.0);

    const QRectF &box() const { return m_box; }
    int rotation() const { return m_rotation; }
    double scale() const { return m_scale; }

    // Size of the shown page in view units: width and height swap at 90 and 270 degrees.
    QSizeF viewSize() const;

    QPointF toView(const QPointF &pagePoint) const;
    QPointF toPage(const QPointF &viewPoint) const;
    // Rectangles map corner by corner; the answer is normalised (positive width and height).
    QRectF toView(const QRectF &pageRect) const;
    QRectF toPage(const QRectF &viewRect) const;

    static int normalizedRotation(int rotation);

private:
    QRectF m_box;
    int m_rotation = 0;
    double m_scale = 1.0;
};

// Inline: text readers map every character's box.
inline QPointF PdfPageGeometry::toPage(const QPointF &viewPoint) const
{
    const QPointF v = viewPoint / m_scale;
    const double x0 = m_box.left(), y0 = m_box.top();
    const double x1 = m_box.right(), y1 = m_box.bottom();
    switch (m_rotation) {
    case 90:
        return QPointF(v.y() + x0, v.x() + y0);
    case 180:
        return QPointF(x1 - v.x(), v.y() + y0);
    case 270:
        return QPointF(x1 - v.y(), y1 - v.x());
    default:
        return QPointF(v.x() + x0, y1 - v.y());
    }
}

inline QRectF PdfPageGeometry::toPage(const QRectF &r) const
{
    const QPointF a = toPage(r.topLeft());
    const QPointF b = toPage(r.bottomRight());
    return QRectF(a, b).normalized();
}
