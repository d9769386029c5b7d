/*
 * Adapts a parsed PdfDocument to the TextSource interface that the recognition reads: it opens
 * from a path or from bytes, then answers per-page text, boxes, fonts, media box and links from
 * the wrapped document. Whether the text came from OCR is decided from the document's Creator and
 * Producer strings.
 */
#include "recognition/QVPDFDocument.h"

#include "kit/QVRegex.h"

#include <QList>

std::shared_ptr<QVPDFDocument> QVPDFDocument::initWithURL(const QString &path, QVError *error)
{
    // A path the user gave: a link is followed, but only to a regular file.
    std::unique_ptr<PdfDocument> pdf = PdfDocument::openFile(path, error, qv::Links::Follow);
    if (!pdf)
        return nullptr;
    // The constructor is private, so std::make_shared cannot reach it; the shared_ptr takes
    // ownership of a plain new instead.
    return std::shared_ptr<QVPDFDocument>(new QVPDFDocument(std::move(pdf)));
}

std::shared_ptr<QVPDFDocument> QVPDFDocument::initWithData(const QByteArray &data, QVError *error)
{
    std::unique_ptr<PdfDocument> pdf = PdfDocument::openData(data, error);
    if (!pdf)
        return nullptr;
    return std::shared_ptr<QVPDFDocument>(new QVPDFDocument(std::move(pdf)));
}

int QVPDFDocument::pageCount() const
{
    return m_pdf->pageCount();
}

AttributedText QVPDFDocument::attributedTextForPage(int page) const
{
    // Reads text only. The text, unit boxes and unit fonts move over unchanged, and each font is
    // copied as its name and point size, in the same order.
    PdfPageText text = m_pdf->pageText(page, PdfDocument::TextParts::TextOnly);
    AttributedText result;
    result.string = std::move(text.text);
    result.unitBoxes = std::move(text.unitBoxes);
    result.unitFonts = std::move(text.unitFonts);
    result.fonts.reserve(text.fonts.size());
    for (const PdfTextFont &font : std::as_const(text.fonts))
        result.fonts.append(TextFont{font.name, font.pointSize});
    return result;
}

QRectF QVPDFDocument::mediaBoxForPage(int page) const
{
    return m_pdf->pageInfo(page).mediaBox;
}

QStringList QVPDFDocument::linkURLsForPage(int page) const
{
    QStringList urls;
    const QList<PdfLink> links = m_pdf->links(page);
    for (const PdfLink &link : links)
        urls.append(link.uri);
    return urls;
}

bool QVPDFDocument::isOCRDocument() const
{
    return isOCRCreatorProducer(m_pdf->creator(), m_pdf->producer());
}

bool QVPDFDocument::isOCRCreatorProducer(const QString &creator, const QString &producer)
{
    // Built once per process; QVRegex shares its compiled pattern between threads.
    static const QList<QVRegex> creatorPatterns = [] {
        QList<QVRegex> list;
        const char *patterns[] = {
            "^Ordalo\\/.*?\\(OCR\\)", "^ABBYY FineReader", "^OCRKit", "^DEVONthink", "^ScanSnap", "^Canon", "^Scanbot"};
        for (const char *pattern : patterns)
            list.append(QVRegex(QString::fromLatin1(pattern), QVRegex::CaseInsensitive));
        return list;
    }();
    static const QList<QVRegex> producerPatterns = {
        QVRegex(QStringLiteral("^Adobe Acrobat .*? Paper Capture Plug-in"), QVRegex::CaseInsensitive)};

    // A non-empty Creator decides alone: if none of the anchored, case-insensitive creator
    // patterns matches, the answer is false even when the Producer would match. Only an empty
    // Creator falls back to the Producer pattern.
    if (!creator.isEmpty()) {
        for (const QVRegex &rx : creatorPatterns)
            if (rx.firstMatchInString(creator).isValid())
                return true;
        return false;
    }
    for (const QVRegex &rx : producerPatterns)
        if (rx.firstMatchInString(producer).isValid())
            return true;
    return false;
}
