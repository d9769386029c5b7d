#pragma once
// Small PDFs that cost far more to read than their size: one A4 page whose Flate-packed content stream unpacks to
// many blanks before its text, and one that draws a large image (all white, packed to almost nothing) under its
// text. With the PDF limits lowered, a test shows each refusal with a file of a few kilobytes.

#include "tests/support/PdfFixtures.h"

#include <QByteArray>
#include <QStringList>

namespace hostilepdf {

struct Page {
    QStringList lines;    // drawn in Helvetica 14, one under the other from the top
    qsizetype blanks = 0; // blanks in the content stream before the text
    int imageWidth = 0;   // a gray image of this many pixels drawn over the whole page, when not 0
    int imageHeight = 0;
};

// The zlib stream of the bytes, as /FlateDecode reads it (qCompress puts the length in front of it).
inline QByteArray flate(const QByteArray &bytes)
{
    return qCompress(bytes, 9).mid(4);
}

inline QByteArray makePdf(const Page &page)
{
    QByteArray content(page.blanks, ' ');
    if (page.imageWidth > 0)
        content += "\nq 595 0 0 842 0 0 cm /Im1 Do Q\n";
    content += "BT /F1 14 Tf 16 TL 60 780 Td\n";
    for (const QString &line : page.lines)
        content += "(" + line.toLatin1() + ") ' \n";
    content += "ET\n";
    const QByteArray packed = flate(content);

    QList<QByteArray> objects; // object n is objects[n - 1]
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const QByteArray xobject = page.imageWidth > 0 ? " /XObject << /Im1 6 0 R >>" : "";
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 "
                   "5 0 R >>" +
                   xobject + " >> >>");
    objects.append("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
                   "\nendstream");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    if (page.imageWidth > 0) {
        const QByteArray pixels = flate(QByteArray(qsizetype(page.imageWidth) * page.imageHeight, char(0xff)));
        objects.append("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(page.imageWidth) + " /Height " +
                       QByteArray::number(page.imageHeight) +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                       QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    }
    return pdffixture::pdfOfObjects(objects);
}

} // namespace hostilepdf
