#pragma once
// Turns an image, or a PDF that holds only page images, into a searchable PDF: every page shows its page
// image, and over it lie the recognised words as invisible text where they stand. The Creator entry marks
// the result as the program's own OCR output. One processor serves one job, off the main thread.

#include "kit/QVError.h"
#include "kit/QVImage.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QVProcessOCRProtocol;
class QVTesseract;
class OCRPDFWriter;
class PdfDocument;

class QVProcessOCR {
public:
    // Codes of the two input faults (userInfo "name" holds the fault's name).
    enum ErrorCode {
        DataRequired = 3110,
        PDFCorrupt = 3111,
        RecognitionFailed = 3112,
        TooManyPages = 3113,
        PDFLocked = 3114,
        PageTooLarge = 3115
    };
    // Pages of a PDF that are recognised at most: a longer one (a blank 10,000-page PDF kept a lane busy for 37
    // minutes) is refused before its first page is rendered.
    static constexpr int kMaximumPages = 500;

    // Page rendering limits for PDF input.
    static constexpr double kRenderDPI = 300;
    static constexpr double kMaximumSide = 1800;
    // Image input: the longer side is brought down to this on reading (a 300-dpi A4 or Letter scan stays whole,
    // a 600-dpi one is halved), and an image of more pixels than the bound is refused before it is decoded.
    static constexpr int kMaximumImageSide = 4200;
    static constexpr qint64 kMaximumImagePixels = 150'000'000;

    QVProcessOCR();
    ~QVProcessOCR();
    QVProcessOCR(const QVProcessOCR &) = delete;
    QVProcessOCR &operator=(const QVProcessOCR &) = delete;

    // Path of the output PDF; when unset, a new file in the process's private temporary folder.
    QString fileName;
    // Title entry; when unset, "Ordalo - " and the current date and time in the medium style.
    QString pdfTitle;
    // Creator entry; when unset, the OCR creator mark (creatorMark()).
    QString pdfCreator;
    // Draws the word boxes visibly.
    bool debug = false;
    // The image input (set by the job).
    QVImage image;

    // "<product>/<build> (OCR)".
    static QString creatorMark();
    static QString tesseractVersion();

    // The bytes of the searchable PDF, or nullopt when recognition failed ("Fail recognize" logged). Input
    // faults answer nullopt with `error` set: no bytes ("data required", "Data required!") or a PDF whose
    // first page cannot be rendered ("PDF corrupt", "PDF corrupt!"), or one of more than kMaximumPages pages
    // ("too many pages"), or one locked by a password ("PDF locked"), or one with a page beyond a limit of
    // PdfDocument::Limits ("page too large", the limit's message). `uti` "com.adobe.pdf" reads a PDF;
    // any other type reads an image; an empty type reads nothing. Not on the main thread.
    std::optional<QByteArray> performWithData(const QByteArray &data, const QString &uti,
                                              QVProcessOCRProtocol *delegate, QVError *error = nullptr);

    // The first frame of an image file, scaled down on reading to kMaximumImageSide and keeping its size in
    // points; null with `error` set when it cannot be read or is larger than kMaximumImagePixels.
    static QVImage readImage(const QByteArray &data, QVError *error = nullptr);

    // Renders one page of the PDF input into colorImageRep() and sets imageDPI().
    bool pdfImageOfPage(int page);
    // Sets imageDPI() and colorImageRep() from `image`, turned by `radians` (the job passes 0).
    void updateImageWithRotation(double radians);
    // The gray copy of colorImageRep() that the engine receives.
    QImage ocrImageRep() const;
    // Hands the gray copy to the driver and recognises it; "Fail recognize" logged on failure.
    bool recognize();
    // Recognises every page and writes the output PDF.
    bool performOCR();

    const QImage &colorImageRep() const { return m_colorImageRep; }
    double imageDPI() const { return m_imageDPI; }
    // For the developer tool and tests: the engine's time limit per page.
    void setDeadlineMilliseconds(int milliseconds) { m_deadlineMilliseconds = milliseconds; }

    // Pixel size and resolution of a PDF page of `points` rendered at 300 dpi, longer side capped at 1800.
    static QSize renderSize(const QSizeF &points, double *dpi);
    // The page box of a bitmap: pixels × 72 ÷ dpi, from 0,0; the first page's is widened to whole points.
    static QRectF pageBox(const QSize &pixels, double dpi, bool wholePoints);

private:
    void addCurrentPage(OCRPDFWriter &writer, const QRectF &box);

    std::unique_ptr<PdfDocument> m_pdfImageRep;
    // Why the last page rendered was not: a limit of the PDF's pages; empty otherwise.
    QString m_pageLimit;
    QImage m_colorImageRep;
    double m_imageDPI = 0;
    std::unique_ptr<QVTesseract> m_tesseract;
    int m_deadlineMilliseconds = 0;
};
