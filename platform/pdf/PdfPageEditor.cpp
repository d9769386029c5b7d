/*
 * Edits one PDF's pages in memory with qpdf: open parses the bytes into Private, rotatePage and
 * removePage act on the current page list, appendPdf and appendImage pull in pages from further
 * parsed documents, and write serializes the result. Exceptions thrown by qpdf are caught and
 * turned into false or empty results with an Ordinary QVError. Private keeps the original bytes
 * and each appended source's bytes and QPDF alive, because qpdf reads from those buffers and
 * refers to the appended pages until write runs.
 */
#include "platform/pdf/PdfPageEditor.h"

#include "kit/QVLocalize.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <deque>

namespace {

QVError failure(const QString &message)
{
    return QVError::make(QVError::Ordinary, message);
}

// Returns null with `reason` set instead of throwing: unparsable bytes and a document with zero
// pages are both refused. `reason` must not be null. The QPDF reads from `bytes`, so that buffer
// has to outlive it.
std::unique_ptr<QPDF> readPdf(const QByteArray &bytes, QString *reason)
{
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        pdf->processMemoryFile("document.pdf", bytes.constData(), size_t(bytes.size()));
        if (QPDFPageDocumentHelper(*pdf).getAllPages().empty()) {
            *reason = qv::localize(QStringLiteral("The PDF document has no pages."));
            return nullptr;
        }
        return pdf;
    } catch (const std::exception &e) {
        *reason = qv::localize(QStringLiteral("The data is no PDF document: %1")).arg(QString::fromUtf8(e.what()));
        return nullptr;
    }
}

} // namespace

struct PdfPageEditor::Private {
    // qpdf reads from these bytes while it lives; appended sources and their bytes too, until write().
    QByteArray bytes;
    std::unique_ptr<QPDF> pdf;
    // Bytes of every appended source that parsed; each QPDF in `sources` reads from one of them,
    // so they stay until the editor is destroyed.
    std::deque<QByteArray> sourceBytes;
    std::deque<std::unique_ptr<QPDF>> sources;

    // A fresh list on every call: page indices mean the order at that moment, so after removing
    // page 2 the former page 3 is page 2.
    std::vector<QPDFPageObjectHelper> pages() const { return QPDFPageDocumentHelper(*pdf).getAllPages(); }
};

PdfPageEditor::PdfPageEditor() : d(std::make_unique<Private>()) {}

PdfPageEditor::~PdfPageEditor() = default;

std::unique_ptr<PdfPageEditor> PdfPageEditor::open(const QByteArray &pdf, QVError *error)
{
    // Plain new because the constructor is private to make_unique.
    std::unique_ptr<PdfPageEditor> editor(new PdfPageEditor);
    // The bytes are stored in Private before parsing, so qpdf reads the editor's own array and the
    // caller's may go away after open returns.
    editor->d->bytes = pdf;
    QString reason;
    editor->d->pdf = readPdf(editor->d->bytes, &reason);
    if (!editor->d->pdf) {
        if (error)
            *error = failure(reason);
        return nullptr;
    }
    return editor;
}

int PdfPageEditor::pageCount() const
{
    try {
        // 0 when qpdf throws while walking the page tree.
        return int(d->pages().size());
    } catch (const std::exception &) {
        return 0;
    }
}

bool PdfPageEditor::rotatePage(int page, int degrees, QVError *error)
{
    // Checked before any page lookup: -90, 180 and 450 pass, 45 is refused.
    if (degrees % 90 != 0) {
        if (error)
            *error = failure(qv::localize(QStringLiteral("Pages turn by quarter turns only.")));
        return false;
    }
    try {
        std::vector<QPDFPageObjectHelper> pages = d->pages();
        // Messages number pages from 1: index 4 out of range reports page 5.
        if (page < 0 || size_t(page) >= pages.size()) {
            if (error)
                *error =
                    failure(qv::localize(QStringLiteral("The PDF document has no page %1.")).arg(qint64(page) + 1));
            return false;
        }
        // Relative to the page's own rotation, inherited from its page tree when it has none itself.
        pages[size_t(page)].rotatePage(degrees, true);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = failure(QString::fromUtf8(e.what()));
        return false;
    }
}

bool PdfPageEditor::removePage(int page, QVError *error)
{
    try {
        std::vector<QPDFPageObjectHelper> pages = d->pages();
        if (page < 0 || size_t(page) >= pages.size()) {
            if (error)
                *error =
                    failure(qv::localize(QStringLiteral("The PDF document has no page %1.")).arg(qint64(page) + 1));
            return false;
        }
        // Refusing the last page keeps the edited document from having zero pages, which open
        // would not accept.
        if (pages.size() == 1) {
            if (error)
                *error = failure(qv::localize(QStringLiteral("The only page of a PDF document cannot be removed.")));
            return false;
        }
        QPDFPageDocumentHelper(*d->pdf).removePage(pages[size_t(page)]);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = failure(QString::fromUtf8(e.what()));
        return false;
    }
}

bool PdfPageEditor::appendPdf(const QByteArray &pdf, QVError *error)
{
    // The bytes go into the deque before parsing so the QPDF reads from where they will stay; on
    // failure they are popped again.
    d->sourceBytes.push_back(pdf);
    QString reason;
    std::unique_ptr<QPDF> source = readPdf(d->sourceBytes.back(), &reason);
    if (!source) {
        d->sourceBytes.pop_back();
        if (error)
            *error = failure(reason);
        return false;
    }
    try {
        QPDFPageDocumentHelper target(*d->pdf);
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*source).getAllPages())
            target.addPage(page, false);
    } catch (const std::exception &e) {
        if (error)
            *error = failure(QString::fromUtf8(e.what()));
        return false;
    }
    // Kept alive for the editor's lifetime because write still reads the appended pages through
    // this QPDF.
    d->sources.push_back(std::move(source));
    return true;
}

QByteArray PdfPageEditor::imagePagePdf(const QImage &image)
{
    if (image.isNull())
        return {};
    // Dots per metre: a missing or absurd resolution counts as 72 dpi, so the page is as large as the pixels.
    const auto dpiOf = [](int dotsPerMeter) {
        // For example 3780 dots per metre is about 96 dpi; 0 gives 0 dpi and falls back to 72.
        const double dpi = dotsPerMeter * 0.0254;
        return dpi >= 10 && dpi <= 4800 ? dpi : 72.0;
    };
    // Points are pixels × 72 / dpi: a 1200-pixel-wide image at 300 dpi makes a 288-point-wide
    // page.
    const QSizeF points(image.width() * 72.0 / dpiOf(image.dotsPerMeterX()),
                        image.height() * 72.0 / dpiOf(image.dotsPerMeterY()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dpi one painter unit is one point, so drawing into `points` fills the page
        // exactly.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // ExactMatch keeps the custom size instead of snapping it to a nearby standard paper size.
        writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter painter(&writer);
        painter.drawImage(QRectF(QPointF(0, 0), points), image);
    }
    return bytes;
}

bool PdfPageEditor::appendImage(const QImage &image, QVError *error)
{
    if (image.isNull()) {
        if (error)
            *error = failure(qv::localize(QStringLiteral("The image cannot be read.")));
        return false;
    }
    // The image becomes a one-page PDF first, so it is appended through the same path and bytes
    // bookkeeping as any other PDF.
    return appendPdf(imagePagePdf(image), error);
}

std::optional<QByteArray> PdfPageEditor::write(QVError *error)
{
    try {
        QPDFWriter writer(*d->pdf);
        writer.setOutputMemory();
        // Lets qpdf generate a document ID instead of a fixed one.
        writer.setStaticID(false);
        writer.write();
        // getBuffer passes ownership of the buffer to the caller, hence the unique_ptr.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &e) {
        if (error)
            *error = failure(qv::localize(QStringLiteral("The PDF document cannot be written: %1"))
                                 .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}
