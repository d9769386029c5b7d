/*
 * Wraps a text source with lazy per-page caching for the receipt parser. attributedStringForPage
 * fetches a page's attributed text once and keeps it, and text() builds the joined text from those
 * cached pages. The other calls read the cached page or forward to the source. Without a source
 * every call answers empty.
 */
#include "recognition/QVReceiptDocument.h"

#include "kit/Assert.h"

QVReceiptDocument::QVReceiptDocument(TextSourcePtr source) : m_source(std::move(source))
{
    QVAssertMsg(m_source, QStringLiteral("!!(pdfDoc)"));
    m_pageCount = m_source ? m_source->pageCount() : 0;
}

QString QVReceiptDocument::text() const
{
    if (!m_text) {
        if (!m_source)
            return QString();
        QStringList pages;
        for (int i = 0; i < m_pageCount; ++i) {
            const AttributedText *page = attributedStringForPage(i);
            pages.append(page ? page->string : QString());
        }
        // Pages without text still take their place as empty strings, so pages "a", none and "c"
        // give a, two line feeds, c.
        m_text = pages.join(QLatin1Char('\n'));
    }
    return *m_text;
}

const AttributedText *QVReceiptDocument::attributedStringForPage(int page) const
{
    if (!m_source || page < 0 || page >= m_pageCount)
        return nullptr;
    auto it = m_attrStringCache.find(page);
    if (it == m_attrStringCache.end()) {
        AttributedText text = m_source->attributedTextForPage(page);
        // An empty page is stored as nullopt, so a later call answers null from the cache without
        // asking the source again.
        it = m_attrStringCache.insert(page, text.isEmpty() ? std::nullopt : std::optional(std::move(text)));
    }
    return it->has_value() ? &it->value() : nullptr;
}

QString QVReceiptDocument::stringForPage(int page) const
{
    const AttributedText *text = attributedStringForPage(page);
    return text ? text->string : QString();
}

QRectF QVReceiptDocument::boundsForTextRange(const TextRange &range, int page) const
{
    const AttributedText *text = attributedStringForPage(page);
    return text ? text->boundsForRange(range) : QRectF();
}

QRectF QVReceiptDocument::mediaBoxForPage(int page) const
{
    return m_source ? m_source->mediaBoxForPage(page) : QRectF();
}

QStringList QVReceiptDocument::linkURLsForPage(int page) const
{
    return m_source ? m_source->linkURLsForPage(page) : QStringList();
}
