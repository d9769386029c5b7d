#pragma once
// A document made of plain texts, one per page, laid out as a monospaced page: every character gets a box
// on a fixed grid (6 points wide, lines 12 points apart, from the top left corner of an A4 page), so the
// parser's boxes, lines and columns work as on a PDF. Test fixtures and the developer tool use it; a form
// feed in a fixture file separates pages.

#include "recognition/TextSource.h"

class PlainTextDocument : public TextSource {
public:
    explicit PlainTextDocument(QStringList pages, QRectF mediaBox = QRectF(0, 0, 595, 842));
    // The file's UTF-8 text split at form feeds; null when it cannot be read.
    static std::shared_ptr<PlainTextDocument> fromFile(const QString &path);

    static constexpr double kCharWidth = 6;
    static constexpr double kLineHeight = 12;
    static constexpr double kFontSize = 10;
    static constexpr double kMargin = 36;

    int pageCount() const override { return int(m_pages.size()); }
    AttributedText attributedTextForPage(int page) const override;
    QRectF mediaBoxForPage(int page) const override;
    QStringList linkURLsForPage(int page) const override;
    bool isOCRDocument() const override { return m_ocr; }

    void setOCRDocument(bool ocr) { m_ocr = ocr; }
    void setLinkURLs(int page, const QStringList &urls);

private:
    QStringList m_pages;
    QRectF m_mediaBox;
    QList<QStringList> m_links;
    bool m_ocr = false;
};
