#pragma once
// Classifies one page as A4-sized ("letter") and landscape, and builds its model of lines and rows.

#include "recognition/QVPDFLine.h"
#include "recognition/QVReceiptDocument.h"

#include <QList>

class QVPDFPage {
public:
    // Runs work() at once.
    QVPDFPage(const QVReceiptDocument *document, int pageNumber);

    int pageNumber() const { return m_pageNumber; }
    bool isLetter() const { return m_letter; }
    bool isLandscape() const { return m_landscape; }
    const QList<QVPDFLine> &lines() const { return m_lines; }
    // The rows' lines joined by blanks, the rows by line feeds.
    const QString &string() const { return m_string; }

    // Flags first, then lines and rows; false when the page is missing or has no text.
    bool work();

    // Every look-alike blank, dash, apostrophe and double quote becomes its plain form; U+0000 a blank.
    static QString normalizePDFString(const QString &text);
    // The page-text range of the line holding `location` of the row text (location NSNotFound-like -1 when
    // beyond all lines).
    TextRange originalRangeForRange(const TextRange &range) const;

    // The A4 test on a media box, in either orientation.
    static bool isA4Size(const QSizeF &size);
    // The page's flags from its media box alone, as work() sets them (no text needed).
    static bool isLetterMediaBox(const QRectF &box)
    {
        return box.width() > 0 && box.height() > 0 && isA4Size(box.size());
    }
    static bool isLandscapeMediaBox(const QRectF &box) { return box.width() > box.height(); }

private:
    const QVReceiptDocument *m_document = nullptr;
    int m_pageNumber = 0;
    bool m_letter = false;
    bool m_landscape = false;
    QList<QVPDFLine> m_lines;
    QString m_string;
};
