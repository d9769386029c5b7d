/*
 * Prepares page images and word placement for the PDF scan writer and passes everything else
 * straight through to it. OCRPageImage::encode flattens and converts the image, encodes it as both
 * PNG and JPEG, and keeps one of them through choose. OCRWordLayout::forWord turns one recognised
 * word box into a text, a font size and a baseline origin. addPage converts both results into the
 * writer's own image and text-run types. The wrapped writer is created in the constructor and is
 * the only state.
 */
#include "recognition/OCRPDFWriter.h"

#include "recognition/OcrBitmap.h"

#include "platform/pdf/PdfScanWriter.h"

#include "kit/String.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>

#include <cmath>

namespace {

QByteArray encodeImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // -1 asks the codec for its default quality; encode passes it for PNG and 90 for JPEG.
    writer.setQuality(quality);
    // A failed write returns an empty array, which encode records as a length of -1.
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

OCRPageImage::Kind OCRPageImage::choose(qsizetype pngLength, qsizetype jpegLength)
{
    if (pngLength < 0 && jpegLength < 0)
        return Kind::None;
    if (pngLength < 0)
        return Kind::JPEG;
    if (jpegLength < 0)
        return Kind::PNG;
    // Worked cases: PNG 5000 and JPEG 5000 bytes give PNG on the tie; PNG 6000 and JPEG 5000 give
    // JPEG.
    return pngLength > jpegLength ? Kind::JPEG : Kind::PNG;
}

OCRPageImage OCRPageImage::encode(const QImage &source)
{
    OCRPageImage result;
    if (source.isNull())
        return result;
    QImage image = qv::flattenedOnWhite(source);
    // The image counts as gray when its format is already single-channel or allGray() finds equal
    // RGB in every pixel; it is then stored as 8-bit gray, otherwise as RGB888 with no alpha, the
    // alpha having been flattened just above.
    result.gray = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Mono ||
                  image.format() == QImage::Format_MonoLSB || image.allGray();
    image = image.convertToFormat(result.gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    result.width = image.width();
    result.height = image.height();

    const QByteArray png = encodeImage(image, "png", -1);
    const QByteArray jpeg = encodeImage(image, "jpeg", 90);
    result.pngLength = png.isEmpty() ? -1 : png.size();
    result.jpegLength = jpeg.isEmpty() ? -1 : jpeg.size();
    result.kind = choose(result.pngLength, result.jpegLength);
    // With Kind::None the bytes stay empty.
    result.bytes = result.kind == Kind::PNG ? png : result.kind == Kind::JPEG ? jpeg : QByteArray();
    return result;
}

OCRWordLayout OCRWordLayout::forWord(const QVTesseractResult &word)
{
    OCRWordLayout layout;
    layout.text = qv::strip(qv::collapse(word.text));
    const double width = word.frame.width();
    const double height = word.frame.height();
    // Empty text or a box of width zero or less returns with every size left at zero.
    if (layout.text.isEmpty() || width <= 0)
        return layout;
    // At least 10: a box narrower than its characters would otherwise be measured at size 0.
    layout.referenceSize = qMax(10, int(std::floor(width / double(layout.text.size()) * 1.75)) * 10);

    // Times metrics need the font database of a QGuiApplication; without one (a console program) the
    // run still spans its box, measured with Times' average proportions.
    double lineHeight = layout.referenceSize * 1.15;
    // Worked example: a box 60 wide holding 4 characters gives a reference size of floor(60 ÷ 4 ×
    // 1.75) = floor(26.25) = 26, times 10, so 260; the fallback line height and descent are 1.15
    // and 0.217 of that.
    double descent = layout.referenceSize * 0.217;
    // qobject_cast yields null both for a plain QCoreApplication and when no application object
    // exists, so either case takes the fallback branch.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont font(QStringLiteral("Times"));
        font.setPixelSize(layout.referenceSize);
        font.setHintingPreference(QFont::PreferNoHinting);
        const QFontMetricsF metrics(font);
        layout.measuredWidth = metrics.horizontalAdvance(layout.text);
        lineHeight = metrics.height();
        descent = metrics.descent();
    } else {
        // Fallback width is 0.45 of the size per character: 260 × 0.45 × 4 = 468.
        layout.measuredWidth = layout.referenceSize * 0.45 * double(layout.text.size());
    }
    // A measured width of zero would make the scale factor divide by zero, so the text is cleared
    // and nothing is drawn.
    if (layout.measuredWidth <= 0) {
        layout.text.clear();
        return layout;
    }
    // Continuing the example: factor = 60 ÷ 468 ≈ 0.128, so the font size is 260 × 0.128 ≈ 33.3,
    // and the run spans exactly the 60-wide box.
    const double factor = width / layout.measuredWidth;
    layout.textHeight = lineHeight * 0.6 * factor;
    layout.fontSize = layout.referenceSize * factor;
    // The line's bottom sits where the box's height leaves room; the baseline is one descent above it.
    const double lineBottom = word.frame.y() + qMax(height - layout.textHeight, 0.0);
    // When the scaled text is taller than the box, the max keeps the line bottom at the box's y
    // rather than below it.
    layout.origin = QPointF(word.frame.x(), lineBottom + descent * factor);
    return layout;
}

OCRPDFWriter::OCRPDFWriter() : m_writer(std::make_unique<PdfScanWriter>()) {}

OCRPDFWriter::~OCRPDFWriter() = default;

void OCRPDFWriter::setTitle(const QString &title)
{
    m_writer->setTitle(title);
}

void OCRPDFWriter::setCreator(const QString &creator)
{
    m_writer->setCreator(creator);
}

void OCRPDFWriter::setDebug(bool debug)
{
    m_writer->setDebug(debug);
}

int OCRPDFWriter::pageCount() const
{
    return m_writer->pageCount();
}

bool OCRPDFWriter::isOpen() const
{
    return m_writer->isOpen();
}

void OCRPDFWriter::addPage(const QRectF &box, const OCRPageImage &image, double dpi,
                           const QList<QVTesseractResult> &words)
{
    PdfScanImage scan;
    scan.encoding = image.kind == OCRPageImage::Kind::PNG    ? PdfScanImage::Encoding::PNG
                    : image.kind == OCRPageImage::Kind::JPEG ? PdfScanImage::Encoding::JPEG
                                                             : PdfScanImage::Encoding::None;
    scan.bytes = image.bytes;
    scan.width = image.width;
    scan.height = image.height;
    scan.gray = image.gray;
    QList<PdfScanTextRun> runs;
    runs.reserve(words.size());
    for (const QVTesseractResult &word : words) {
        const OCRWordLayout layout = OCRWordLayout::forWord(word);
        // One run is added per word, in word order, even when the layout has emptied its text; the
        // word's original frame travels alongside the computed placement.
        runs.append({layout.text, layout.fontSize, layout.origin, word.frame, layout.textHeight});
    }
    m_writer->addPage(box, scan, dpi, runs);
}

bool OCRPDFWriter::close(const QString &fileName, QVError *error)
{
    // The class's own WriteFailed code is handed to the writer for the error it reports.
    return m_writer->close(fileName, WriteFailed, error);
}

void OCRPDFWriter::abandon()
{
    m_writer->abandon();
}
