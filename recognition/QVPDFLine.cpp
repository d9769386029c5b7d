/*
 * Renders a line's box and text range as strings; a rectangle becomes {{x, y}, {w, h}} with up to
 * 12 significant digits, so 595.0 prints as 595.
 */
#include "recognition/QVPDFLine.h"

QVariantMap QVPDFLine::attributes() const
{
    return {{QStringLiteral("QVPDFLineBox"), stringFromRect(bbox)},
            {QStringLiteral("QVPDFLineRange"), range.toString()}};
}

QString QVPDFLine::stringFromRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(rect.x(), 0, 'g', 12)
        .arg(rect.y(), 0, 'g', 12)
        .arg(rect.width(), 0, 'g', 12)
        .arg(rect.height(), 0, 'g', 12);
}
