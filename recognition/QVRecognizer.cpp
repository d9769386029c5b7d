/*
 * Turns a file path into recognition results. openSource picks a reader by the file's extension,
 * recognizeSource hands that source to a receipt parser set up from Options and returns the
 * parser's result map, and recognizeFile chains the two. parseTaxes reads a typed list of tax
 * rates.
 */
#include "recognition/QVRecognizer.h"

#include "kit/QVDecimal.h"
#include "recognition/QVPDFDocument.h"
#include "recognition/QVPlainTextDocument.h"
#include "recognition/QVReceiptParser.h"

#include <QRegularExpression>

QVTextSourcePtr QVRecognizer::openSource(const QString &path, QVError *error)
{
    // A ".txt" ending in any case, such as "scan.TXT", takes the plain-text reader; every other
    // path, whatever its extension, is opened as a PDF.
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        auto source = QVPlainTextDocument::fromFile(path);
        if (!source && error)
            *error = QVError::make(QVError::Ordinary, QStringLiteral("The file “%1” cannot be read.").arg(path));
        return source;
    }
    return QVPDFDocument::initWithURL(path, error);
}

QVariantMap QVRecognizer::recognizeSource(const QVTextSourcePtr &source, const Options &options)
{
    auto document = std::make_shared<QVReceiptDocument>(source);
    // A null source is passed on and counts as not OCR.
    document->setOcr(source && source->isOCRDocument());
    QVReceiptParser parser;
    parser.setDoc(document);
    parser.setDefaultCurrency(options.defaultCurrency);
    parser.setTaxes(options.taxes);
    const bool mdy = options.dateFormatMDY;
    // The lambda holds its own copy of the flag, so the parser's reader does not depend on options
    // staying alive.
    parser.setDateFormatMDYReader([mdy] { return mdy; });
    parser.work();
    return parser.result();
}

std::optional<QVariantMap> QVRecognizer::recognizeFile(const QString &path, const Options &options, QVError *error)
{
    const QVTextSourcePtr source = openSource(path, error);
    // Gives no result map on failure; the error detail, if any, comes from openSource.
    if (!source)
        return std::nullopt;
    return recognizeSource(source, options);
}

std::optional<QVariantList> QVRecognizer::parseTaxes(const QString &text)
{
    QVariantList taxes;
    // Commas, semicolons and whitespace all separate rates, and a run of them counts once: "7,
    // 19;;5" gives 7, 19 and 5. Empty text gives an empty list, not nullopt.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QVDecimal rate = QVDecimal::fromString(part);
        // One unreadable part rejects the whole list.
        if (rate.isNaN())
            return std::nullopt;
        taxes.append(QVariant::fromValue(rate));
    }
    return taxes;
}
