#pragma once
// Small PDFs that cost far more to read than their size: one A4 page whose Flate-packed content stream unpacks to
// many blanks before its text, and one that draws a large image (all white, packed to almost nothing) under its
// text; and pages drawing forms that draw each other many times over. With the PDF limits lowered, a test shows each
// refusal with a file of a few kilobytes.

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

// `pages` A4 pages, each with `line` on it and drawing the first of `forms` forms `fanOut` times; each form draws the
// next one `fanOut` times, the last one a word: fanOut^forms draws of it a page from a file of a few kilobytes. The
// page's content starts with `blanks` blanks.
inline QByteArray makeNestedFormsPdf(int pages, int forms, int fanOut, const QString &line, qsizetype blanks = 0)
{
    QByteArray draws;
    for (int i = 0; i < fanOut; ++i)
        draws += "/X Do ";
    QList<QByteArray> objects; // object n is objects[n - 1]
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    const int firstPage = 5 + forms;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(firstPage + i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray content =
        QByteArray(blanks, ' ') + "BT /F1 14 Tf 60 780 Td (" + line.toLatin1() + ") Tj ET\n" + draws + "\n";
    objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (int form = 0; form < forms; ++form) {
        const bool last = form == forms - 1;
        const QByteArray body = last ? QByteArray("BT /F1 1 Tf (x) Tj ET") : draws;
        const QByteArray next = last ? QByteArray() : " /XObject << /X " + QByteArray::number(6 + form) + " 0 R >>";
        objects.append("<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >>" +
                       next + " >> /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body +
                       "\nendstream");
    }
    for (int i = 0; i < pages; ++i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << "
                       "/F1 3 0 R >> /XObject << /X 5 0 R >> >> >>");
    return pdffixture::pdfOfObjects(objects);
}

} // namespace hostilepdf
