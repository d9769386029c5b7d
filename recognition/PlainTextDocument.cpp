/*
 * Lays out each page's text on a fixed character grid anchored at the media box's top left corner.
 * Every non-blank UTF-16 unit gets a box and font index 0; each blank or line feed gets an empty
 * box and -1, so the unit lists run parallel to the string. Link lists are kept per page and sized
 * to the page count at construction.
 */
#include "recognition/PlainTextDocument.h"

#include <QFile>

PlainTextDocument::PlainTextDocument(QStringList pages, QRectF mediaBox)
    : m_pages(std::move(pages)), m_mediaBox(mediaBox)
{
    // Sizing the link lists here lets setLinkURLs and linkURLsForPage index any page, while
    // out-of-range pages are ignored.
    m_links.resize(m_pages.size());
}

std::shared_ptr<PlainTextDocument> PlainTextDocument::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QString text = QString::fromUtf8(file.readAll());
    // A file with no form feed becomes a single page, and a trailing form feed adds an empty last
    // page. The default A4 media box is used.
    return std::make_shared<PlainTextDocument>(text.split(QLatin1Char('\f')));
}

AttributedText PlainTextDocument::attributedTextForPage(int page) const
{
    AttributedText result;
    if (page < 0 || page >= m_pages.size())
        return result;
    result.string = m_pages.at(page);
    result.fonts.append(TextFont{QStringLiteral("Courier"), kFontSize});
    result.unitBoxes.reserve(result.string.size());
    result.unitFonts.reserve(result.string.size());
    int line = 0;
    int column = 0;
    // Columns count UTF-16 units, so a surrogate pair takes two cells, and a tab is a blank that
    // still advances one cell.
    for (const QChar c : std::as_const(result.string)) {
        // A line feed still gets an entry, so the unit indexes keep matching the string.
        if (c == QLatin1Char('\n')) {
            result.unitBoxes.append(QRectF());
            result.unitFonts.append(-1);
            ++line;
            column = 0;
            continue;
        }
        const double x = m_mediaBox.left() + kMargin + column * kCharWidth;
        const double top = m_mediaBox.bottom() - kMargin - line * kLineHeight; // page space: y grows upward
        result.unitBoxes.append(c.isSpace() ? QRectF() : QRectF(x, top - kFontSize, kCharWidth, kFontSize));
        result.unitFonts.append(c.isSpace() ? -1 : 0);
        ++column;
    }
    return result;
}

QRectF PlainTextDocument::mediaBoxForPage(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_mediaBox : QRectF();
}

QStringList PlainTextDocument::linkURLsForPage(int page) const
{
    return page >= 0 && page < m_links.size() ? m_links.at(page) : QStringList();
}

void PlainTextDocument::setLinkURLs(int page, const QStringList &urls)
{
    if (page >= 0 && page < m_links.size())
        m_links[page] = urls;
}
