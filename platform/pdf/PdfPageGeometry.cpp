/*
 * Implements the page-to-view mapping whose inverse, toPage, is inline in the header. The
 * constructor normalises the box, snaps the rotation to a quarter turn and forces a positive
 * scale; toView then measures a point from the box corner that the rotation puts at the view's top
 * left, and scales it.
 */
#include "platform/pdf/PdfPageGeometry.h"

#include <QPolygonF>

PdfPageGeometry::PdfPageGeometry(const QRectF &box, int rotation, double scale)
    : m_box(box.normalized()), m_rotation(normalizedRotation(rotation)), m_scale(scale > 0 ? scale : 1.0)
{
}

int PdfPageGeometry::normalizedRotation(int rotation)
{
    int r = rotation % 360;
    if (r < 0)
        r += 360;
    // PDF allows only multiples of 90; round anything else to the nearest quarter turn.
    r = ((r + 45) / 90) * 90;
    return r % 360;
}

QSizeF PdfPageGeometry::viewSize() const
{
    const QSizeF size = (m_rotation == 90 || m_rotation == 270) ? QSizeF(m_box.height(), m_box.width()) : m_box.size();
    return size * m_scale;
}

QPointF PdfPageGeometry::toView(const QPointF &p) const
{
    const double x0 = m_box.left(), y0 = m_box.top(); // top() is the smaller y: the box's bottom in page space
    const double x1 = m_box.right(), y1 = m_box.bottom();
    QPointF v;
    switch (m_rotation) {
    case 90:
        v = QPointF(p.y() - y0, p.x() - x0);
        break;
    case 180:
        v = QPointF(x1 - p.x(), p.y() - y0);
        break;
    case 270:
        v = QPointF(y1 - p.y(), x1 - p.x());
        break;
    default:
        // Unrotated: y flips so the box's top edge maps to view y 0; with box (0,0,612,792) the
        // point (10,780) maps to (10,12).
        v = QPointF(p.x() - x0, y1 - p.y());
        break;
    }
    return v * m_scale;
}

QRectF PdfPageGeometry::toView(const QRectF &r) const
{
    const QPointF a = toView(r.topLeft());
    const QPointF b = toView(r.bottomRight());
    return QRectF(a, b).normalized();
}
