/*
 * Opens a file as a text source, choosing the plain-text reader by a ".txt" suffix and the PDF
 * reader otherwise, then wraps that source in a receipt document and runs one receipt parser over
 * it with the given options. recognizeFile chains the two steps and stops when no source opens.
 * parseTaxes turns a typed list of rates into decimals for the options.
 */
#include "recognition/Recognizer.h"

#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "recognition/PlainTextDocument.h"
#include "recognition/QVPDFDocument.h"
#include "recognition/QVReceiptParser.h"

#include <QRegularExpression>

TextSourcePtr Recognizer::openSource(const QString &path, QVError *error)
{
    // The suffix test ignores case, so "A.TXT" also takes the plain-text path. Any other name,
    // with or without an extension, goes to the PDF reader, which is handed `error`.
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        auto source = PlainTextDocument::fromFile(path);
        if (!source && error)
            *error = QVError::make(QVError::Ordinary,
                                   qv::localize(QStringLiteral("The file “%1” cannot be read.")).arg(path));
        return source;
    }
    return QVPDFDocument::initWithURL(path, error);
}

QVariantMap Recognizer::recognizeSource(const TextSourcePtr &source, const Options &options)
{
    auto document = std::make_shared<QVReceiptDocument>(source);
    // A null source is passed on as it is, and its OCR flag is then false.
    document->setOcr(source && source->isOCRDocument());
    QVReceiptParser parser;
    parser.setDoc(document);
    parser.setDefaultCurrency(options.defaultCurrency);
    parser.setTaxes(options.taxes);
    const bool mdy = options.dateFormatMDY;
    // The flag is captured by value, so the reader the parser keeps never refers back to `options`
    // after this call.
    parser.setDateFormatMDYReader([mdy] { return mdy; });
    parser.work();
    return parser.result();
}

std::optional<QVariantMap> Recognizer::recognizeFile(const QString &path, const Options &options, QVError *error)
{
    const TextSourcePtr source = openSource(path, error);
    if (!source)
        return std::nullopt;
    return recognizeSource(source, options);
}

std::optional<QVariantList> Recognizer::parseTaxes(const QString &text)
{
    QVariantList taxes;
    // Runs of commas, semicolons and whitespace split the text and empty parts are dropped. So
    // "19, 7" and ";19;;7;" both give two parts, and an empty text gives an empty list rather than
    // nothing.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QVDecimal rate = QVDecimal::fromString(part);
        // One unreadable part rejects the whole text; no partial list is returned.
        if (rate.isNaN())
            return std::nullopt;
        taxes.append(QVariant::fromValue(rate));
    }
    return taxes;
}
