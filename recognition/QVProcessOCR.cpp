/*
 * Turns the bytes of a PDF or an image into a PDF carrying recognised text. performWithData loads
 * the first bitmap (the rendered first PDF page or the decoded image) into m_colorImageRep and
 * m_imageDPI and creates the engine. performOCR then recognises that bitmap, passes its words and
 * image to OCRPDFWriter, renders and recognises each further PDF page the same way, and writes
 * fileName, which performWithData reads back. A render refused by a page limit leaves its message
 * in m_pageLimit. Each step overwrites the shared bitmap, so recognition must follow its page's
 * render.
 */
#include "recognition/QVProcessOCR.h"

#include "recognition/OCRPDFWriter.h"
#include "recognition/OcrBitmap.h"
#include "recognition/QVTesseract.h"

#include "platform/pdf/PdfDocument.h"

#include "kit/Assert.h"
#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <cmath>
#include <mutex>

namespace {

const QString kPDFType = QStringLiteral("com.adobe.pdf");

// The reason is what the import shows the user, in the program's language; the name stays as it is.
QVError inputError(int code, const QString &name, const QString &reason, const QStringList &arguments = {})
{
    // The reason is localised first. Each argument then fills the lowest remaining placeholder in
    // turn, so the first argument goes to %1 and the second to %2.
    QString text = qv::localize(reason);
    for (const QString &argument : arguments)
        text = text.arg(argument);
    return QVError::make(code, text, {{QStringLiteral("name"), name}});
}

// A page beyond a limit of the PDF's pages: the limit's own message, already in the program's language.
QVError pageTooLarge(const QString &why)
{
    // The message is used as given and is not localised again.
    return QVError::make(QVProcessOCR::PageTooLarge, why, {{QStringLiteral("name"), QStringLiteral("page too large")}});
}

// Scans are large: Qt's default of 128 MB refuses a 600-dpi A4 page in colour before it could be scaled. The
// pixel bound checked before decoding keeps this from being the only limit.
constexpr int kImageAllocationLimitMB = 1024;

// Qt stores resolutions as whole dots per metre; a value within rounding of a whole dpi is that dpi. Files
// that record none keep QImage's default and count as 72 dpi, one pixel per point.
double dpiOfDotsPerMetre(int dotsPerMetre, int defaultDotsPerMetre)
{
    // A fresh QImage's resolution is the default, so a file whose value equals it is treated like
    // one that records none. Example: 11811 dots per metre gives 299.9994 dpi, which is within
    // 0.02 of 300, so 300 is returned.
    if (dotsPerMetre <= 0 || dotsPerMetre == defaultDotsPerMetre)
        return 72.0;
    const double dpi = dotsPerMetre / 39.37007874015748;
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.02 ? whole : dpi;
}

} // namespace

QVProcessOCR::QVProcessOCR() = default;
QVProcessOCR::~QVProcessOCR() = default;

QString QVProcessOCR::creatorMark()
{
    return QStringLiteral("%1/%2 (OCR)").arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_BUILD_NUMBER));
}

QString QVProcessOCR::tesseractVersion()
{
    return QVTesseract::version();
}

QSize QVProcessOCR::renderSize(const QSizeF &points, double *dpi)
{
    // A PDF page's own representation has one pixel per point (72 dpi).
    double resolution = kRenderDPI;
    // Example: if the longer side comes to 1.5 × kMaximumSide, both sides and the resolution
    // shrink by 2/3, so the returned dpi still maps the pixels back to the same points.
    const double factor = resolution / 72.0;
    double width = points.width() * factor;
    double height = points.height() * factor;
    const double longer = qMax(width, height);
    if (longer > kMaximumSide) {
        const double shrink = kMaximumSide / longer;
        width *= shrink;
        height *= shrink;
        resolution *= shrink;
    }
    if (dpi)
        *dpi = resolution;
    // A hair of tolerance so that 1800.0000001 stays 1800.
    return {int(std::ceil(width - 1e-6)), int(std::ceil(height - 1e-6))};
}

QRectF QVProcessOCR::pageBox(const QSize &pixels, double dpi, bool wholePoints)
{
    // Pixels are converted back to points. For example, 2481 pixels at 300 dpi are 595.44 points
    // wide; with whole points, the width becomes 596, because each side is rounded outward.
    const QRectF box(0, 0, pixels.width() * 72.0 / dpi, pixels.height() * 72.0 / dpi);
    if (!wholePoints)
        return box;
    // Outward, but a side that is whole up to rounding noise (842.0000001) stays as it is.
    const double epsilon = 1e-6;
    const double left = std::floor(box.left() + epsilon);
    const double top = std::floor(box.top() + epsilon);
    return QRectF(left, top, std::ceil(box.right() - epsilon) - left, std::ceil(box.bottom() - epsilon) - top);
}

std::optional<QByteArray> QVProcessOCR::performWithData(const QByteArray &data, const QString &uti,
                                                        QVProcessOCRProtocol *delegate, QVError *error)
{
    QVAssertNotMainThread();
    if (data.isNull()) {
        if (error)
            *error = inputError(DataRequired, QStringLiteral("data required"), QStringLiteral("Data required!"));
        return std::nullopt;
    }
    // Cleared so that an image from an earlier call on this object is not processed again for a
    // PDF.
    image = QVImage();
    if (uti == kPDFType) {
        QVError openError;
        m_pdfImageRep = PdfDocument::openData(data, &openError);
        // A locked PDF gets its own error; any other open failure falls through to the render
        // check below.
        if (!m_pdfImageRep && openError.code() == PdfDocument::kLockedError) {
            // Not damaged: the user can open it with its password and import it without one.
            if (error)
                *error = inputError(PDFLocked, QStringLiteral("PDF locked"),
                                    QStringLiteral("The PDF is protected by a password and cannot be read. Please "
                                                   "save it without the password and import it again."));
            return std::nullopt;
        }
        if (m_pdfImageRep && m_pdfImageRep->pageCount() > kMaximumPages) {
            if (error)
                *error = inputError(TooManyPages, QStringLiteral("too many pages"),
                                    QStringLiteral("The PDF has %1 pages; text is recognised in PDFs of at most %2."),
                                    {QString::number(m_pdfImageRep->pageCount()), QString::number(kMaximumPages)});
            return std::nullopt;
        }
        // Cleared so that any message found afterwards comes from this render.
        m_pageLimit.clear();
        // A failed open, a PDF with no pages and a failed render of page 0 all count as not
        // rendered. A limit message turns this into PageTooLarge; otherwise the error is
        // PDFCorrupt.
        const bool rendered = m_pdfImageRep && m_pdfImageRep->pageCount() >= 1 && pdfImageOfPage(0);
        if (!rendered && !m_pageLimit.isEmpty()) {
            if (error)
                *error = pageTooLarge(m_pageLimit);
            return std::nullopt;
        }
        if (!rendered) {
            if (error)
                *error = inputError(PDFCorrupt, QStringLiteral("PDF corrupt"), QStringLiteral("PDF corrupt!"));
            return std::nullopt;
        }
    } else if (!uti.isEmpty()) {
        QVError readError;
        image = readImage(data, &readError);
        if (image.isNull()) {
            QVLogError(readError.localizedDescription());
            QVLogError(QStringLiteral("Fail recognize"));
            if (error)
                *error = readError;
            return std::nullopt;
        }
    }
    // For an image, this copies the image and its resolution into the colour bitmap. For a PDF,
    // image is null and the rendered page stays.
    if (!image.isNull())
        updateImageWithRotation(0);

    // A new engine is created for each call, set to English and reporting to the delegate; a
    // deadline is set only when one above 0 is configured.
    m_tesseract = std::make_unique<QVTesseract>(QString(), QStringLiteral("eng"));
    m_tesseract->setDelegate(delegate);
    if (m_deadlineMilliseconds > 0)
        m_tesseract->setDeadlineMilliseconds(m_deadlineMilliseconds);

    if (!performOCR()) {
        // A later page refused by a limit sets m_pageLimit inside performOCR, and that message
        // takes precedence over the generic failure.
        if (!m_pageLimit.isEmpty()) {
            if (error)
                *error = pageTooLarge(m_pageLimit);
            return std::nullopt;
        }
        if (error)
            *error = QVError::make(RecognitionFailed, qv::localize(QStringLiteral("Text recognition (OCR) did fail, "
                                                                                  "very likely due to a timeout")));
        return std::nullopt;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QVError::make(RecognitionFailed, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

QVImage QVProcessOCR::readImage(const QByteArray &data, QVError *error)
{
    static std::once_flag s_limit;
    // Runs once per process and is thread-safe: Qt's global allocation limit is raised to 1024 MB
    // and never lowered.
    std::call_once(s_limit, [] {
        if (QImageReader::allocationLimit() < kImageAllocationLimitMB)
            QImageReader::setAllocationLimit(kImageAllocationLimitMB);
    });
    const auto fail = [error](const QString &message) {
        if (error)
            *error = QVError::make(RecognitionFailed, message);
        return QVImage();
    };

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation metadata is not applied, so the pixels stay as stored.
    reader.setAutoTransform(false);
    // The header size lets an oversized image be refused before decoding; when the format gives no
    // size, the check after decoding catches it.
    const QSize full = reader.size();
    if (full.isValid() && qint64(full.width()) * full.height() > kMaximumImagePixels)
        return fail(qv::localize(QStringLiteral("The image is too large for text recognition (%L1 × %L2 pixels)."))
                        .arg(full.width())
                        .arg(full.height()));
    QImage pixels;
    if (!reader.read(&pixels) || pixels.isNull())
        return fail(qv::localize(QStringLiteral("The image could not be read: %1")).arg(reader.errorString()));

    // The resolution belongs to the decoded pixels, so the size in points is taken before scaling (readers
    // differ in whether a scaled read keeps it).
    const QSize source = pixels.size();
    if (qint64(source.width()) * source.height() > kMaximumImagePixels)
        return fail(qv::localize(QStringLiteral("The image is too large for text recognition (%L1 × %L2 pixels)."))
                        .arg(source.width())
                        .arg(source.height()));
    const int defaultDotsPerMetre = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    // Example: a 2480 × 3508 pixel scan at 300 dpi is 595.2 × 841.92 points, and it keeps that
    // size even when its pixels are scaled down below.
    const double dpiX = dpiOfDotsPerMetre(pixels.dotsPerMeterX(), defaultDotsPerMetre);
    const double dpiY = dpiOfDotsPerMetre(pixels.dotsPerMeterY(), defaultDotsPerMetre);
    if (std::max(source.width(), source.height()) > kMaximumImageSide)
        pixels = pixels.scaled(kMaximumImageSide, kMaximumImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QVImage(pixels, QSizeF(source.width() * 72.0 / dpiX, source.height() * 72.0 / dpiY));
}

bool QVProcessOCR::pdfImageOfPage(int pageIndex)
{
    if (!m_pdfImageRep)
        return false;
    const QSizeF points = m_pdfImageRep->shownPageSize(pageIndex);
    // A page without a positive shown size fails without being rendered.
    if (points.width() <= 0 || points.height() <= 0)
        return false;

    double dpi = 0;
    const QSize size = renderSize(points, &dpi);
    // The renderer may fill m_pageLimit with the reason it refused the page.
    const QImage pixels = m_pdfImageRep->renderPage(pageIndex, size, &m_pageLimit);
    if (pixels.isNull()) {
        QVLogError(QStringLiteral("***  %1 context is nil").arg(QLatin1String(__func__)));
        return false;
    }
    // Paper is white, so flattening only drops the alpha channel.
    m_colorImageRep = qv::flattenedOnWhite(pixels).convertToFormat(QImage::Format_RGB32);
    // Set only on success, so a failed render leaves the previous page's bitmap and resolution in
    // place.
    m_imageDPI = dpi;
    return true;
}

void QVProcessOCR::updateImageWithRotation(double radians)
{
    m_imageDPI = image.dpi();
    QImage pixels = qv::flattenedOnWhite(image.image());
    if (radians != 0 && !pixels.isNull()) {
        QTransform turn;
        turn.rotateRadians(radians);
        QImage turned = pixels.transformed(turn, Qt::SmoothTransformation);
        // The turned image is flattened again, because rotation adds area outside the original
        // picture.
        pixels = qv::flattenedOnWhite(turned);
    }
    m_colorImageRep = pixels;
}

QImage QVProcessOCR::ocrImageRep() const
{
    return qv::grayRepresentation(m_colorImageRep);
}

bool QVProcessOCR::recognize()
{
    bool success = false;
    // Needs a valid engine and a bitmap; the engine receives the grey version of the colour
    // bitmap.
    if (m_tesseract && m_tesseract->isValid() && !m_colorImageRep.isNull()) {
        // The resolution only when the bitmap carries a believable one; else the engine estimates it.
        m_tesseract->setBitmapImageRep(ocrImageRep(), m_imageDPI > 72 ? m_imageDPI : 0);
        success = m_tesseract->recognize();
    }
    if (!success)
        QVLogError(QStringLiteral("Fail recognize"));
    return success;
}

void QVProcessOCR::addCurrentPage(OCRPDFWriter &writer, const QRectF &box)
{
    QList<QVTesseractResult> words;
    // Collects the words of the last recognition, so this call must follow recognize for the same
    // bitmap; the page image is the colour bitmap.
    m_tesseract->forEachWord([&words](const QVTesseractResult &word) { words.append(word); });
    writer.addPage(box, OCRPageImage::encode(m_colorImageRep), m_imageDPI, words);
}

bool QVProcessOCR::performOCR()
{
    if (!recognize())
        return false;
    // File name, title and creator are filled only when empty, so values set by the caller are
    // kept; the default title carries the current date.
    if (fileName.isEmpty())
        fileName = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    if (pdfTitle.isEmpty())
        pdfTitle = QStringLiteral("%1 - %2").arg(
            QStringLiteral(ORDALO_PRODUCT_NAME),
            qv::formatDateWithStyle(QDateTime::currentDateTimeUtc(), qv::DateStyle::Medium));
    if (pdfCreator.isEmpty())
        pdfCreator = creatorMark();

    OCRPDFWriter writer;
    writer.setTitle(pdfTitle);
    writer.setCreator(pdfCreator);
    writer.setDebug(debug);
    // performWithData has already loaded the first page. Its box is rounded outward to whole
    // points, while later pages keep their exact box.
    addCurrentPage(writer, pageBox(m_colorImageRep.size(), m_imageDPI, true));

    // An image counts as one page, so the loop does not run for it.
    const int pages = m_pdfImageRep ? m_pdfImageRep->pageCount() : 1;
    for (int page = 1; page < pages; ++page) {
        // A page that cannot be rendered fails the job rather than repeating the previous page's bitmap.
        if (!pdfImageOfPage(page)) {
            QVLogError(QStringLiteral("Fail render page %1").arg(page));
            writer.abandon();
            return false;
        }
        if (!recognize()) {
            writer.abandon();
            return false;
        }
        addCurrentPage(writer, pageBox(m_colorImageRep.size(), m_imageDPI, false));
    }
    return writer.close(fileName);
}
