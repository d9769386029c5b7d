#pragma once
// Text measurement on one reference device (72 dpi, so one unit is one point): the preview, the PDF and
// the printer all reuse these line breaks and heights, so they break pages identically.

#include "print/PrintAttributedString.h"

#include <QTextLayout>

class QPainter;
class QPaintDevice;

namespace pagewell {

// Pins the platform's font names to fonts the system ships, so every machine measures the same.
void installFontSubstitutions();

QPaintDevice *referenceDevice();

// Lays the text out as lines from the top, wrapped at `width`; answers the height of all lines.
double layoutText(QTextLayout &layout, const PrintAttributedString &text, double width);

// Height of the text laid out at `width`, at least the height of one empty line in the same font.
double textHeight(const PrintAttributedString &text, double width);

// Draws the text laid out at `width` with its top-left corner at `origin`.
void drawText(QPainter *painter, const PrintAttributedString &text, double width, const QPointF &origin);

} // namespace pagewell
