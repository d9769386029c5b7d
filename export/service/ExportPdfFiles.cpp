/*
 * Builds an export's joined and formatted PDFs. Documents are first captured as Source values: the
 * place of the stored PDF, the export name and, for the formatted PDF, the expanded stamps.
 * joinSources and composeSources open each stored PDF through openSource, which sets aside the
 * unreadable ones, and hand the open descriptors to PdfComposer. In the formatted PDF each source
 * page is fitted into a frame on the paper. StampOverlay draws that page's four stamps on an
 * overlay page of its own, and the composer lays the finished overlay PDF over the composed pages.
 */
#include "export/service/ExportPdfFiles.h"

#include "values/templates/QVToken.h"
#include "values/templates/TokenObject.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"

#include "platform/pdf/PdfComposer.h"

#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <vector>

namespace {
// Margins of the stamped frame and the height of a stamp box, in points like the paper size.
constexpr double kLeft = 56.7, kRight = 28.35, kTopBottom = 42.525, kStampHeight = 20;

// Stamps are drawn by Qt on pages of their own (fonts embedded, any script) and laid over the composed pages.
class StampOverlay {
public:
    // At resolution 72 one painter unit is one point. A page as large as the paper with no margins
    // lets the painter cover the whole page.
    explicit StampOverlay(const QSizeF &paper) : m_buffer(&m_data)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_writer->setResolution(72);
        m_writer->setPageLayout(
            QPageLayout(QPageSize(paper, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    }

    // A new overlay page with the texts in the boxes (PDF space); its index.
    int addPage(const std::array<QRectF, 4> &boxes, const std::array<QString, 4> &texts)
    {
        // Beginning the painter opens the writer's first page, so newPage is needed only from the
        // second stamped page on.
        if (!m_painter.isActive())
            m_painter.begin(m_writer.get());
        else
            m_writer->newPage();
        // The writer's page is whole points high; its top is where PDF y equals that height.
        const double height = m_writer->pageLayout().fullRectPoints().height();
        QFont font(QStringLiteral("Helvetica"));
        font.setPointSizeF(10);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        for (int i = 0; i < 4; ++i) {
            if (texts[i].isEmpty())
                continue;
            const QRectF &box = boxes[i];
            // Boxes come with y growing upward, while the painter's y grows downward from the top.
            // The box's upper edge, its bottom(), therefore maps to height - bottom(). On an
            // 842-point page, a top stamp box from y 799.365 to 819.365 starts at painter y
            // 22.635.
            const QRectF view(box.x(), height - box.bottom(), box.width(), box.height());
            // Even indices (top left, bottom left) are aligned left, odd ones right; wrapped text
            // that outgrows its box is cut by the clip.
            const int align = (i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop | Qt::TextWordWrap;
            // save and restore keep each clip to its own box.
            m_painter.save();
            m_painter.setClipRect(view);
            m_painter.drawText(view, align, texts[i]);
            m_painter.restore();
        }
        // The index of the new page in the overlay PDF, counted from 0.
        return m_pages++;
    }

    QByteArray finish()
    {
        // Ending the painter completes the PDF in the buffer before its bytes are returned.
        if (m_painter.isActive())
            m_painter.end();
        m_writer.reset();
        return m_data;
    }
    int pages() const { return m_pages; }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 0;
};

QString expand(const DocumentEntity &document, const QVariant &nameTemplate)
{
    return QVToken::stringForObject(TokenObject(&document), nameTemplate);
}

// The source's stored PDF opened; a document without one, or whose file is missing or cannot be read, is noted
// (in `unread` when given, else left out) and gets a closed file.
StoredFile openSource(const ExportPdfFiles::Source &source, QStringList *leftOut, ExportPdfFiles::Unread *unread)
{
    // An empty place means the document has no stored PDF; it gets a default, closed file without
    // any attempt to open one.
    StoredFile file = source.file.isEmpty() ? StoredFile() : StoredFile::open(source.file);
    if (file.isOpen())
        return file;
    // A missing or unreadable file goes into unread with its reason when unread is given. A
    // document without a stored PDF, and any failure when unread is absent, goes by name into
    // leftOut.
    if (unread && !source.file.isEmpty())
        unread->append({source.name, file.error()});
    else if (leftOut)
        leftOut->append(source.name);
    // Only a failed read is logged, not a document without a stored PDF.
    if (!source.file.isEmpty())
        QVLogWarn(QStringLiteral("Stored PDF of %1 not read: %2").arg(source.name, file.error()));
    return file;
}
} // namespace

QRectF ExportPdfFiles::frameForPaper(const QSizeF &paper, bool stamps)
{
    // With stamps on A4 (595.28 × 841.89) the frame is x 56.7, y 42.525, 510.23 wide and 756.84
    // high.
    if (!stamps)
        return QRectF(QPointF(0, 0), paper);
    return QRectF(kLeft, kTopBottom, paper.width() - kLeft - kRight, paper.height() - 2 * kTopBottom);
}

std::array<QRectF, 4> ExportPdfFiles::stampBoxes(const QRectF &frame)
{
    // The top boxes sit just above the frame. The bottom boxes run from 24 to 4 points below it;
    // on A4 that is y 18.525 to 38.525. Left and right boxes are the same rectangle, and only the
    // alignment in addPage tells them apart.
    const double top = frame.bottom(); // PDF space: the frame's top edge has the larger y
    const double bottom = frame.top() - 24;
    return {QRectF(frame.left(), top, frame.width(), kStampHeight),
            QRectF(frame.left(), top, frame.width(), kStampHeight),
            QRectF(frame.left(), bottom, frame.width(), kStampHeight),
            QRectF(frame.left(), bottom, frame.width(), kStampHeight)};
}

QString ExportPdfFiles::exportPDFForPositions(const QList<DocumentEntity *> &documents, const QString &path,
                                              bool formatted, QStringList *leftOut, QVError *error) const
{
    // With an empty path, the returned target tells the caller where the file went.
    const QString target = path.isEmpty() ? qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf")) : path;
    const bool written =
        formatted ? writeFormatted(documents, target, leftOut, error) : writeJoined(documents, target, leftOut, error);
    return written ? target : QString();
}

QList<ExportPdfFiles::Source> ExportPdfFiles::sources(const QList<DocumentEntity *> &documents, bool stamps) const
{
    QList<Source> list;
    list.reserve(documents.size());
    for (const DocumentEntity *document : documents) {
        // The stamps stay empty unless asked for, because expanding them reads the document.
        Source source{DocumentFiles::pdfPlace(*document), DocumentFiles::promisedFileName(*document), {}};
        if (stamps)
            source.stamps = this->stamps(*document);
        list.append(source);
    }
    return list;
}

std::array<QString, 4> ExportPdfFiles::stamps(const DocumentEntity &document) const
{
    std::array<QString, 4> texts;
    // Template order is top left, top right, bottom left, bottom right, matching stampBoxes.
    for (int k = 0; k < 4; ++k)
        texts[k] = expand(document, m_settings.stampTemplates[k]);
    return texts;
}

bool ExportPdfFiles::writeJoined(const QList<DocumentEntity *> &documents, const QString &path, QStringList *leftOut,
                                 QVError *error) const
{
    return joinSources(sources(documents, false), path, leftOut, error);
}

bool ExportPdfFiles::joinSources(const QList<Source> &list, const QString &path, QStringList *leftOut, QVError *error,
                                 Unread *unread)
{
    // Each opened file is kept in files until the join, so the descriptors handed over in inputs
    // keep an owner.
    std::vector<StoredFile> files;
    QList<PdfComposer::Input> inputs;
    QStringList names;
    for (const Source &source : list) {
        StoredFile file = openSource(source, leftOut, unread);
        if (!file.isOpen())
            continue;
        inputs.append({source.file.path(), file.descriptor()});
        // names runs parallel to inputs, so the skipped indices the composer reports map back to
        // document names.
        names.append(source.name);
        files.push_back(std::move(file));
    }
    QList<qsizetype> skipped;
    const bool ok = PdfComposer::join(inputs, path, &skipped, error);
    if (leftOut)
        for (const qsizetype index : std::as_const(skipped))
            leftOut->append(names.at(index));
    return ok;
}

bool ExportPdfFiles::pdfForPositions(const QList<DocumentEntity *> &documents, bool duplex, bool stamps,
                                     const QString &path, QStringList *leftOut, QVError *error) const
{
    return composeSources(sources(documents, stamps), m_settings.paperSize, duplex, stamps, path, leftOut, error);
}

bool ExportPdfFiles::composeSources(const QList<Source> &list, const QSizeF &paper, bool duplex, bool stamps,
                                    const QString &path, QStringList *leftOut, QVError *error, Unread *unread)
{
    // Frame and boxes are the same for every page, since all pages share one paper.
    const QRectF frame = frameForPaper(paper, stamps);
    const std::array<QRectF, 4> boxes = stampBoxes(frame);
    PdfComposer composer;
    StampOverlay overlay(paper);
    for (const Source &document : list) {
        const StoredFile file = openSource(document, leftOut, unread);
        if (!file.isOpen())
            continue;
        // The composer reads through a descriptor of its own, made from this one.
        const int source = composer.addSource(file.descriptor(), document.file.path());
        const int count = composer.pageCount(source);
        // A source without pages goes to leftOut even when unread is given.
        if (count == 0) {
            if (leftOut)
                leftOut->append(document.name);
            continue;
        }
        // With duplex an odd page count gets one more page. Three pages give four, and the fourth
        // has no source.
        const int emitted = duplex && count % 2 == 1 ? count + 1 : count;
        for (int i = 0; i < emitted; ++i) {
            PdfComposer::Page page;
            page.paper = paper;
            // A page past the source's count keeps only its paper: no source, frame or stamps.
            if (i < count) {
                page.source = source;
                page.sourcePage = i;
                page.frame = frame;
                if (stamps) {
                    page.border = frame;
                    // Every stamped page gets an overlay page of its own, even when the texts
                    // repeat within a document.
                    page.overlayPage = overlay.addPage(boxes, document.stamps);
                }
            }
            composer.addPage(page);
        }
    }
    // Blank duplex pages only follow source pages, so zero here means no source gave any page.
    if (composer.pageCountWritten() == 0) {
        if (error)
            *error = QVError::make(0, qv::localize(QStringLiteral("No document has PDF pages")));
        return false;
    }
    // The overlay is finished and attached only when at least one page was stamped.
    if (overlay.pages() > 0 && !composer.setOverlay(overlay.finish())) {
        if (error)
            *error = QVError::make(0, qv::localize(QStringLiteral("The stamps cannot be drawn")));
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Two info texts: the product name with the export's date, and the product name with its short
    // version and "(EXPORT)".
    composer.setInfo(QStringLiteral("%1 - %2").arg(QStringLiteral(ORDALO_PRODUCT_NAME),
                                                   qv::formatDateWithStyle(now, qv::DateStyle::Medium)),
                     QStringLiteral("%1/%2 (EXPORT)")
                         .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION)));
    return composer.write(path, error);
}
