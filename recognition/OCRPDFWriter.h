#pragma once
// Writes the searchable PDF of an OCR job: each page shows its page image over the whole page box, and over
// it lies every recognised word as one invisible text run (text render mode 3, the standard Times-Roman
// font) placed and sized to cover the word's box. The Info dictionary carries the Title and the Creator
// mark. Pages are collected in memory; close() writes the file atomically, and a writer dropped or
// abandoned before that leaves no file behind. The PDF itself is made by platform/pdf's PdfScanWriter; this
// class places the words.

#include "kit/QVError.h"
#include "recognition/QVTesseractResult.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

// One page image ready for the PDF: the smaller of its PNG and JPEG (quality 0.9) encodings, a tie taking
// the PNG.
struct OCRPageImage {
    enum class Kind { None, PNG, JPEG };
    Kind kind = Kind::None;
    QByteArray bytes; // the chosen encoding as written by the image codec
    int width = 0;
    int height = 0;
    bool gray = false;
    qsizetype pngLength = -1; // -1: that encoding failed
    qsizetype jpegLength = -1;

    // Transparent areas are flattened on white first; a gray image stays gray.
    static OCRPageImage encode(const QImage &image);
    // The choice between two encodings by length: JPEG only when strictly shorter; the one that exists
    // when the other failed.
    static Kind choose(qsizetype pngLength, qsizetype jpegLength);
};

// Where and how large one word's text run is drawn, in the page's pixel space (origin at the bottom left).
struct OCRWordLayout {
    QString text;             // white space collapsed and stripped; empty: nothing is drawn
    int referenceSize = 0;    // floor(width ÷ characters × 1.75) × 10
    double measuredWidth = 0; // the text's width in Times at the reference size
    double fontSize = 0;      // reference size × (box width ÷ measured width): the run spans the box exactly
    double textHeight = 0;    // line height × 0.6, scaled like the size
    QPointF origin;           // left end of the baseline

    // Measured in Times through the font database of a QGuiApplication (average proportions without one).
    static OCRWordLayout forWord(const QVTesseractResult &word);
};

class PdfScanWriter;

class OCRPDFWriter {
public:
    OCRPDFWriter();
    ~OCRPDFWriter();
    OCRPDFWriter(const OCRPDFWriter &) = delete;
    OCRPDFWriter &operator=(const OCRPDFWriter &) = delete;

    void setTitle(const QString &title);
    void setCreator(const QString &creator);
    // Word boxes drawn visibly (green box, blue measured box, red text) to check the placement.
    void setDebug(bool debug);

    // Adds a page of `box` (points) showing `image` over the whole box; `words` are in image pixels with the
    // origin at the bottom left and land on the page scaled by 72 ÷ `dpi`. A failure while drawing a word
    // ends that page's words with the ones drawn so far.
    void addPage(const QRectF &box, const OCRPageImage &image, double dpi, const QList<QVTesseractResult> &words);
    int pageCount() const;

    // Writes the collected pages to `fileName` atomically and closes the writer; false with `error` set.
    bool close(const QString &fileName, QVError *error = nullptr);
    // Closes the writer without writing anything (a failed job).
    void abandon();
    bool isOpen() const;

private:
    enum ErrorCode { WriteFailed = 3101 };
    std::unique_ptr<PdfScanWriter> m_writer;
};
