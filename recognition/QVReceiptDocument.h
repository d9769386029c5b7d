#pragma once
// One document as the receipt parser reads it: page count, OCR flag, the whole text, each page's text with
// fonts and boxes (cached per page, including the absence of text), and the bounds of a text range.

#include "recognition/TextSource.h"

#include <QHash>

#include <optional>

class QVReceiptDocument {
public:
    explicit QVReceiptDocument(TextSourcePtr source);

    const TextSourcePtr &pdfDoc() const { return m_source; }
    int pageCount() const { return m_pageCount; }
    bool isOCR() const { return m_ocr; }
    void setOcr(bool ocr) { m_ocr = ocr; }

    // The pages' texts joined by line feeds; computed on first use and kept. Null without a source.
    QString text() const;
    // Null when the page has no text or does not exist; cached either way.
    const AttributedText *attributedStringForPage(int page) const;
    QString stringForPage(int page) const;
    // The bounds of the range's characters on the page, in page space; the zero rectangle when none.
    QRectF boundsForTextRange(const TextRange &range, int page) const;
    QRectF mediaBoxForPage(int page) const;
    QStringList linkURLsForPage(int page) const;

private:
    TextSourcePtr m_source;
    int m_pageCount = 0;
    bool m_ocr = false;
    mutable std::optional<QString> m_text;
    mutable QHash<int, std::optional<AttributedText>> m_attrStringCache;
};
