#pragma once
// A PDF as the recognition reads it: pages with text, boxes and fonts, media boxes and links, and whether
// its text came from OCR (told by its Creator or Producer).

#include "platform/pdf/PdfDocument.h"
#include "recognition/TextSource.h"

#include <memory>

class QVPDFDocument : public TextSource {
public:
    // Null (and `error` set) when the file cannot be read or is no PDF.
    static std::shared_ptr<QVPDFDocument> initWithURL(const QString &path, QVError *error = nullptr);
    static std::shared_ptr<QVPDFDocument> initWithData(const QByteArray &data, QVError *error = nullptr);

    int pageCount() const override;
    AttributedText attributedTextForPage(int page) const override;
    QRectF mediaBoxForPage(int page) const override;
    QStringList linkURLsForPage(int page) const override;
    bool isOCRDocument() const override;

    // The test behind isOCRDocument: the Creator against the OCR makers' marks, else the Producer.
    static bool isOCRCreatorProducer(const QString &creator, const QString &producer);

    const PdfDocument &pdf() const { return *m_pdf; }

private:
    explicit QVPDFDocument(std::unique_ptr<PdfDocument> pdf) : m_pdf(std::move(pdf)) {}
    std::unique_ptr<PdfDocument> m_pdf;
};
