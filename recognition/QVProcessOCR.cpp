#include "recognition/QVProcessOCR.h"

#include "kit/QVAssert.h"
#include "kit/QVDate.h"
#include "kit/QVFileManager.h"
#include "kit/QVLog.h"
#include "recognition/QVOCRBitmap.h"
#include "recognition/QVOCRPDFWriter.h"
#include "recognition/QVTesseract.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <QFile>
#include <QTransform>

#include <cmath>

namespace {

const QString kPDFType = QStringLiteral("com.adobe.pdf");

QVError inputError(int code, const QString &name, const QString &reason)
{
    return QVError::make(code, reason, {{QStringLiteral("name"), name}});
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
    image = QVImage();
    if (uti == kPDFType) {
        m_pdfData = data;
        m_pdfImageRep.reset(poppler::document::load_from_raw_data(m_pdfData.constData(), int(m_pdfData.size())));
        if (!m_pdfImageRep || m_pdfImageRep->is_locked() || m_pdfImageRep->pages() < 1 || !pdfImageOfPage(0)) {
            if (error)
                *error = inputError(PDFCorrupt, QStringLiteral("PDF corrupt"), QStringLiteral("PDF corrupt!"));
            return std::nullopt;
        }
    } else if (!uti.isEmpty()) {
        image = QVImage::fromData(data);
    }
    if (!image.isNull())
        updateImageWithRotation(0);

    m_tesseract = std::make_unique<QVTesseract>(QString(), QStringLiteral("eng"));
    m_tesseract->setDelegate(delegate);
    if (m_deadlineMilliseconds > 0)
        m_tesseract->setDeadlineMilliseconds(m_deadlineMilliseconds);

    if (!performOCR()) {
        if (error)
            *error = QVError::make(RecognitionFailed, QStringLiteral("Fail recognize"));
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

bool QVProcessOCR::pdfImageOfPage(int pageIndex)
{
    if (!m_pdfImageRep)
        return false;
    std::unique_ptr<poppler::page> page(m_pdfImageRep->create_page(pageIndex));
    if (!page)
        return false;
    const poppler::rectf rect = page->page_rect(poppler::crop_box);
    QSizeF points(rect.width(), rect.height());
    const auto orientation = page->orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        points.transpose();
    if (points.width() <= 0 || points.height() <= 0)
        return false;

    double dpi = 0;
    const QSize size = renderSize(points, &dpi);
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xffffffff);
    // The exact pixel size: the resolution maps the page onto it, the slice cuts rounding leftovers.
    const poppler::image rendered =
        renderer.render_page(page.get(), size.width() * 72.0 / points.width(), size.height() * 72.0 / points.height(),
                             0, 0, size.width(), size.height());
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) {
        QVLogError(QStringLiteral("***  %1 context is nil").arg(QLatin1String(__func__)));
        return false;
    }
    QImage pixels(reinterpret_cast<const uchar *>(rendered.const_data()), rendered.width(), rendered.height(),
                  rendered.bytes_per_row(), QImage::Format_ARGB32);
    // Paper is white, so flattening only drops the alpha channel.
    m_colorImageRep = qv::flattenedOnWhite(pixels.copy()).convertToFormat(QImage::Format_RGB32);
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
    if (m_tesseract && m_tesseract->isValid() && !m_colorImageRep.isNull()) {
        // The resolution only when the bitmap carries a believable one; else the engine estimates it.
        m_tesseract->setBitmapImageRep(ocrImageRep(), m_imageDPI > 72 ? m_imageDPI : 0);
        success = m_tesseract->recognize();
    }
    if (!success)
        QVLogError(QStringLiteral("Fail recognize"));
    return success;
}

void QVProcessOCR::addCurrentPage(QVOCRPDFWriter &writer, const QRectF &box)
{
    QList<QVTesseractResult> words;
    m_tesseract->forEachWord([&words](const QVTesseractResult &word) { words.append(word); });
    writer.addPage(box, QVOCRPageImage::encode(m_colorImageRep), m_imageDPI, words);
}

bool QVProcessOCR::performOCR()
{
    if (!recognize())
        return false;
    if (fileName.isEmpty())
        fileName = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    if (pdfTitle.isEmpty())
        pdfTitle = QStringLiteral("%1 - %2").arg(
            QStringLiteral(ORDALO_PRODUCT_NAME),
            qv::formatDateWithStyle(QDateTime::currentDateTimeUtc(), qv::DateStyle::Medium));
    if (pdfCreator.isEmpty())
        pdfCreator = creatorMark();

    QVOCRPDFWriter writer;
    writer.setTitle(pdfTitle);
    writer.setCreator(pdfCreator);
    writer.setDebug(debug);
    addCurrentPage(writer, pageBox(m_colorImageRep.size(), m_imageDPI, true));

    const int pages = m_pdfImageRep ? m_pdfImageRep->pages() : 1;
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
