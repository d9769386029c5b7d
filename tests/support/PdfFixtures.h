#pragma once
// Small PDFs written by hand for the page tests: pages of any size, /Rotate and crop box, with words in
// Helvetica at given places (page space), so a word's box and its pixels can be checked on every rotation.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

namespace pdffixture {

struct Word {
    QString text;
    double x = 72;
    double y = 700;
    double size = 24;
};

struct Page {
    double width = 595;
    double height = 842;
    int rotate = 0;
    QRectF crop; // empty: none
    QList<Word> words;
};

// A PDF file of its objects, object n being objects[n - 1] and object 1 the catalog, with its cross-reference table.
inline QByteArray pdfOfObjects(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype n = 0; n < objects.size(); ++n) {
        offsets.append(out.size());
        out += QByteArray::number(n + 1) + " 0 obj\n" + objects.at(n) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QByteArray makePdf(const QList<Page> &pages)
{
    QList<QByteArray> objects; // object n is objects[n - 1]
    const int pageCount = int(pages.size());
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pageCount; ++i) {
        const Page &page = pages.at(i);
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " " +
                          QByteArray::number(page.height) + "]";
        if (!page.crop.isEmpty())
            dict += " /CropBox [" + QByteArray::number(page.crop.left()) + " " + QByteArray::number(page.crop.top()) +
                    " " + QByteArray::number(page.crop.right()) + " " + QByteArray::number(page.crop.bottom()) + "]";
        if (page.rotate)
            dict += " /Rotate " + QByteArray::number(page.rotate);
        dict += " /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects.append(dict);
        QByteArray content;
        for (const Word &word : page.words)
            content += "BT /F1 " + QByteArray::number(word.size) + " Tf " + QByteArray::number(word.x) + " " +
                       QByteArray::number(word.y) + " Td (" + word.text.toLatin1() + ") Tj ET\n";
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    return pdfOfObjects(objects);
}

// A page of the given rotation and crop box with "Marker" on it.
inline Page markerPage(int rotate = 0, const QRectF &crop = {})
{
    Page page;
    page.rotate = rotate;
    page.crop = crop;
    page.words = {{QStringLiteral("Marker"), 150, 600, 28}, {QStringLiteral("Total 119.00"), 150, 500, 16}};
    return page;
}

} // namespace pdffixture
