#pragma once
// Turns the receipt and invoice sources of tests/fixtures/recognition into PDFs: "*.layout" drawn with
// QPdfWriter at 72 dpi (format in that folder's README), "*.ms" typeset with groff, "*.html" laid out
// by Qt's rich text engine on A4.

#include <QString>

namespace fixturepdf {
// Writes the PDF for `source` to `pdfPath`; false with `error` when the source cannot be read or rendered.
bool render(const QString &source, const QString &pdfPath, QString *error);
} // namespace fixturepdf
