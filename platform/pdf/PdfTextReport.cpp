/*
 * Turns a PdfDocument into a JSON report: document fields first, then one object per page
 * gathering its boxes, rotation, full text, words and links. Each word's box is written twice,
 * once as stored and once mapped through a PdfPageGeometry built from that page's media box and
 * rotation, so both coordinate forms sit side by side.
 */
#include "platform/pdf/PdfTextReport.h"

#include <QJsonArray>

namespace {

// Keys are x, y, w and h, taken from the rectangle unchanged, with no rounding or axis flip.
QJsonObject rectJson(const QRectF &r)
{
    return QJsonObject{{QStringLiteral("x"), r.x()},
                       {QStringLiteral("y"), r.y()},
                       {QStringLiteral("w"), r.width()},
                       {QStringLiteral("h"), r.height()}};
}

} // namespace

QJsonObject pdfTextReport(const PdfDocument &pdf)
{
    QJsonObject report;
    report.insert(QStringLiteral("creator"), pdf.creator());
    report.insert(QStringLiteral("producer"), pdf.producer());
    report.insert(QStringLiteral("pageCount"), pdf.pageCount());
    QJsonArray pages;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        const PdfPageInfo info = pdf.pageInfo(i);
        const PdfPageText text = pdf.pageText(i);
        // Built from the media box rather than the crop box, so every "viewBox" is measured
        // against the full media box even when the crop box is smaller.
        const PdfPageGeometry mediaView(info.mediaBox, info.rotation);
        QJsonObject page;
        page.insert(QStringLiteral("index"), i);
        page.insert(QStringLiteral("mediaBox"), rectJson(info.mediaBox));
        page.insert(QStringLiteral("cropBox"), rectJson(info.cropBox));
        page.insert(QStringLiteral("rotation"), info.rotation);
        page.insert(QStringLiteral("text"), text.text);
        QJsonArray words;
        for (const PdfWord &word : text.words) {
            words.append(QJsonObject{{QStringLiteral("text"), word.text},
                                     {QStringLiteral("box"), rectJson(word.box)},
                                     {QStringLiteral("viewBox"), rectJson(mediaView.toView(word.box))},
                                     {QStringLiteral("fontName"), word.fontName},
                                     {QStringLiteral("fontSize"), word.fontSize}});
        }
        page.insert(QStringLiteral("words"), words);
        QJsonArray links;
        for (const PdfLink &link : pdf.links(i))
            links.append(QJsonObject{{QStringLiteral("uri"), link.uri}, {QStringLiteral("rect"), rectJson(link.rect)}});
        page.insert(QStringLiteral("links"), links);
        pages.append(page);
    }
    report.insert(QStringLiteral("pages"), pages);
    return report;
}
