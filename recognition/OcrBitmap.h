#pragma once
// Colour conversions of a page bitmap for the OCR engine: the 8-bit gray copy it receives (transparent
// areas flattened on white first) and the one-bit copies.

#include <QImage>

namespace qv {

// Transparent areas drawn over white; an image without alpha comes back as it is.
QImage flattenedOnWhite(const QImage &image);
// 8-bit gray, one sample, no alpha, the same pixel size; null for a null image.
QImage grayRepresentation(const QImage &image);
// One bit a pixel, set (white) where the gray byte is 128 or more; rows packed from the most significant
// bit and ending on a byte boundary.
QImage binaryRepresentationFromGray(const QImage &gray);
// The gray copy made one-bit.
QImage binaryRepresentation(const QImage &image);

} // namespace qv
