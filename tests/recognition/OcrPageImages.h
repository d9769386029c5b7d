#pragma once
// Page images for the OCR tests and the OCR benchmark, drawn with QPainter at 300 dpi: dark text on white
// (or on transparency), and image-only PDFs made of such pages.

#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace ocrtest {

// The lines drawn by default: words the English data reads reliably, and a line with characters outside
// the engine's character list.
QStringList defaultLines();
// `lines` at 12 pt (50 px) from the top left margin, on a page of `size` pixels at 300 dpi. With
// `transparent` the background has alpha 0 and the text is black.
QImage pageImage(const QStringList &lines = defaultLines(), QSize size = QSize(1400, 700), bool transparent = false);
// An image-only PDF: each image becomes one page of its size at 300 dpi; no text objects.
QByteArray imageOnlyPdf(const QList<QImage> &pages);

} // namespace ocrtest
