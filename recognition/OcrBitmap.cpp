/*
 * Converts page bitmaps in a chain: alpha is flattened onto white, the result goes to 8-bit gray,
 * and that is thresholded to one bit, each step building on the one before. Every new image copies
 * the source's dots-per-meter, so physical measurements survive the conversions.
 */
#include "recognition/OcrBitmap.h"

#include "kit/Log.h"

#include <QPainter>

namespace qv {

QImage flattenedOnWhite(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    // A new QImage starts without the source's resolution, and Format_RGB32 has no alpha, so the
    // painted result is opaque.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

QImage grayRepresentation(const QImage &image)
{
    if (image.isNull()) {
        QVLogError(QStringLiteral("***  %1 context is nil").arg(QLatin1String(__func__)));
        return {};
    }
    // An image that is already 8-bit gray comes back unchanged rather than converted.
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    return flattenedOnWhite(image).convertToFormat(QImage::Format_Grayscale8);
}

QImage binaryRepresentationFromGray(const QImage &gray)
{
    if (gray.isNull())
        return {};
    // Input that is not 8-bit gray goes through the gray conversion first, so the loop can read
    // one byte per pixel.
    const QImage source = gray.format() == QImage::Format_Grayscale8 ? gray : grayRepresentation(gray);
    QImage binary(source.size(), QImage::Format_Mono);
    binary.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    binary.setDotsPerMeterX(source.dotsPerMeterX());
    binary.setDotsPerMeterY(source.dotsPerMeterY());
    for (int y = 0; y < source.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *out = binary.scanLine(y);
        // The whole row is cleared, padding included, so bits past the image width stay 0, which
        // the colour table maps to black.
        std::fill(out, out + binary.bytesPerLine(), 0);
        for (int x = 0; x < source.width(); ++x) {
            // Pixel x sets bit 0x80 >> (x & 7) of byte x >> 3; for example x = 10 sets mask 0x20
            // in byte 1. Index 1 in the colour table is white.
            if (in[x] >= 128)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return binary;
}

QImage binaryRepresentation(const QImage &image)
{
    return binaryRepresentationFromGray(grayRepresentation(image));
}

} // namespace qv
