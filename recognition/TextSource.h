#pragma once
// What the receipt parser reads of a document: pages with their text, the boxes and fonts of that text,
// their media boxes and link targets. A PDF (QVPDFDocument) and a plain-text fixture (PlainTextDocument)
// both provide it, so the parser and its analysis can be tested without a PDF.

#include "recognition/TextRange.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

struct TextFont {
    QString name;
    double pointSize = 0;
};

// The text of one page with, per UTF-16 unit, its box in page space (PDF points, origin at the bottom left;
// empty for units between words) and its font (index into `fonts`, -1 for none).
struct AttributedText {
    QString string;
    QList<QRectF> unitBoxes;
    QList<qint16> unitFonts;
    QList<TextFont> fonts;

    bool isEmpty() const { return string.isEmpty(); }
    // The font of the unit at `location`; nullptr when it has none.
    const TextFont *fontAt(qsizetype location) const;
    // The union of the boxes of the range's units; the zero rectangle when none has a box.
    QRectF boundsForRange(const TextRange &range) const;
};

class TextSource {
public:
    virtual ~TextSource() = default;

    virtual int pageCount() const = 0;
    // The page's text with boxes and fonts; an empty text when the page has none or does not exist.
    virtual AttributedText attributedTextForPage(int page) const = 0;
    // The page's media box in page space; the zero rectangle for a missing page.
    virtual QRectF mediaBoxForPage(int page) const = 0;
    // The URI targets of the page's link annotations, as written.
    virtual QStringList linkURLsForPage(int page) const = 0;
    // True when the document's Creator or Producer marks it as made by OCR.
    virtual bool isOCRDocument() const = 0;
};

using TextSourcePtr = std::shared_ptr<TextSource>;
