/*
 * Draws the pages the OCR tests read. pageImage fills a 300-dpi image with white, or with full
 * transparency, and paints each line in 50-pixel DejaVu Sans at x 100, with the baselines 110 px
 * apart starting at 120. imageOnlyPdf places such images one to a page in a PDF written to memory.
 * Each page's size in points is its pixel size times 72/300.
 */
#include "OcrPageImages.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ocrtest {

QStringList defaultLines()
{
    return {QStringLiteral("Invoice Number 4711"), QStringLiteral("Hardware Store Berlin"),
            QStringLiteral("Total amount 123.45 EUR"), QStringLiteral("Alpha; Beta & Gamma_Delta")};
}

QImage pageImage(const QStringList &lines, QSize size, bool transparent)
{
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // 11811 dots per metre is 300 dots per inch (11811 × 0.0254 ≈ 300), so readers that take the
    // resolution from the image see 300 dpi.
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(transparent ? Qt::black : QColor(20, 20, 20));
    // Baselines at 120, 230, 340, 450: four default lines fit in the 700-pixel default height.
    int y = 120;
    for (const QString &line : lines) {
        painter.drawText(100, y, line);
        y += 110;
    }
    painter.end();
    return image;
}

QByteArray imageOnlyPdf(const QList<QImage> &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage &page = pages.at(i);
        // Pixels at 300 dpi become points: 1400 × 700 pixels give 336 × 168 points.
        const QSizeF points(page.width() * 72.0 / 300.0, page.height() * 72.0 / 300.0);
        writer.setPageSize(QPageSize(points, QPageSize::Point));
        // The page size is set before begin() opens the first page and before newPage() opens each
        // later one, so every page gets its own image's size.
        if (i == 0)
            painter.begin(&writer);
        else
            writer.newPage();
        painter.drawImage(QPoint(0, 0), page);
    }
    painter.end();
    return bytes;
}

} // namespace ocrtest
