/*
 * Builds one page's model from the receipt document. Flags come from the media box. Lines are cut
 * from the page text at line feeds, sorted top to bottom, grouped into rows by vertical overlap
 * and joined into the page string. originalRangeForRange maps positions back through the lines in
 * their sorted order.
 */
#include "recognition/QVPDFPage.h"

#include "kit/Assert.h"

#include <algorithm>

QVPDFPage::QVPDFPage(const QVReceiptDocument *document, int pageNumber) : m_document(document), m_pageNumber(pageNumber)
{
    QVAssertMsg(document, QStringLiteral("!!(page)"));
    QVAssertMsg(pageNumber >= 0, QStringLiteral("!!(pageNumber >= 0)"));
    work();
}

bool QVPDFPage::isA4Size(const QSizeF &size)
{
    const double s = std::min(size.width(), size.height());
    const double l = std::max(size.width(), size.height());
    // The shorter side must lie within 47.6 of 595 points and the longer side within 47.6 of 842.
    // A 612 × 792 box fails, because 792 is 50 away from 842.
    return std::abs(s - 595) < 47.6 && std::abs(l - 842) < 47.6;
}

bool QVPDFPage::work()
{
    // The flags are set before the text is examined, so they hold even when work() returns false.
    // The lists are cleared so that a repeated call starts afresh.
    const QRectF box = m_document ? m_document->mediaBoxForPage(m_pageNumber) : QRectF();
    m_letter = isLetterMediaBox(box);
    m_landscape = isLandscapeMediaBox(box);
    m_lines.clear();
    m_string.clear();

    const AttributedText *text = m_document ? m_document->attributedStringForPage(m_pageNumber) : nullptr;
    if (!text)
        return false;

    qsizetype start = 0;
    const QString &page = text->string;
    // Using <= lets the segment after the last line feed be read. Empty segments are skipped; for
    // "ab\n\ncd" the lines are {0, 2} and {4, 2}.
    while (start <= page.size()) {
        qsizetype end = page.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = page.size();
        if (end > start) {
            QVPDFLine line;
            line.range = {start, end - start};
            line.string = normalizePDFString(page.mid(start, end - start));
            line.bbox = text->boundsForRange(line.range);
            m_lines.append(line);
        }
        start = end + 1;
    }
    // Top to bottom (page space: larger y first), then left to right.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const QVPDFLine &a, const QVPDFLine &b) {
        if (a.bbox.y() != b.bbox.y())
            return a.bbox.y() > b.bbox.y();
        return a.bbox.x() < b.bbox.x();
    });

    // Rows: lines whose vertical extent overlaps the row's band, which narrows to the common overlap.
    QList<QList<QVPDFLine>> rows;
    double bandLow = 0, bandHigh = 0;
    for (const QVPDFLine &line : std::as_const(m_lines)) {
        const double low = line.bbox.y(), high = line.bbox.y() + line.bbox.height();
        // The band is the intersection of the row's lines so far. Lines at y 700–712 and 705–717
        // share the band 705–712; a following line at 690–704 overlaps it by −1 and starts a new
        // row.
        if (!rows.isEmpty() && std::min(high, bandHigh) - std::max(low, bandLow) > 0) {
            rows.last().append(line);
            bandLow = std::max(low, bandLow);
            bandHigh = std::min(high, bandHigh);
        } else {
            rows.append({line});
            bandLow = low;
            bandHigh = high;
        }
    }
    QStringList rowTexts;
    for (QList<QVPDFLine> &row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const QVPDFLine &a, const QVPDFLine &b) { return a.bbox.x() < b.bbox.x(); });
        QStringList parts;
        for (const QVPDFLine &line : std::as_const(row))
            parts.append(line.string);
        rowTexts.append(parts.join(QLatin1Char(' ')));
    }
    m_string = rowTexts.join(QLatin1Char('\n'));
    return true;
}

QString QVPDFPage::normalizePDFString(const QString &text)
{
    QString result = text;
    // Each character is replaced by exactly one character, so the normalised string keeps the
    // length of its page-text range.
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0x00A0 || u == 0x1680 || u == 0x180E || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
            u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == '\n' || u == '\r' || u == 0xFFFC)
            c = QLatin1Char(' ');
        else if (u == 0x2011 || u == 0x2043 || u == 0x2012 || u == 0x2013 || u == 0x2014 || u == 0x2022)
            c = QLatin1Char('-');
        else if (u == '`' || u == 0x2018 || u == 0x2019)
            c = QLatin1Char('\'');
        else if (u == 0x201C || u == 0x201D)
            c = QLatin1Char('"');
    }
    return result;
}

TextRange QVPDFPage::originalRangeForRange(const TextRange &range) const
{
    qsizetype total = 0;
    for (const QVPDFLine &line : m_lines) {
        // Counts each line's length plus one separator, in m_lines order. With lines {0, 5} and
        // {6, 3}, location 7 passes the first (total 6) and lands in the second (total 10), giving
        // 6 + (7 − 6) = 7. The length is passed through unchanged.
        total += line.range.length + 1;
        if (total > range.location)
            return {line.range.location + (range.location - (total - line.range.length - 1)), range.length};
    }
    return {-1, 0};
}
