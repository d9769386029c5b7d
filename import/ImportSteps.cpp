#include "import/ImportSteps.h"

#include "model/FileStorageEntity.h"
#include "model/QVStorage.h"

#include "recognition/QVPDFDocument.h"
#include "recognition/QVReceiptDocument.h"
#include "recognition/QVReceiptParser.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/mail/MailMessage.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QFileInfo>
#include <QUrl>

namespace {
constexpr const char *kMailFailed =
    QT_TRID_NOOP("Email has not been handled due to internal error. Please contact support for help.");

// A plain-text body (the first part of it the message kept, `length` the whole body's) as far as a page of it is
// quick to print and read: up to 1,000 lines or 100,000 characters, fewer when the printer's own limits
// (QVProcessHTML::Limits) are lower. The rest is cut, and the note at its end says so. The web engine prints about
// twenty lines a page, and 5,000 lines took 2.7 s to print and read, ten times a one-page PDF's import.
QString printablePlainText(const QString &text, qsizetype length)
{
    constexpr qsizetype kMostLines = 1000;
    constexpr qsizetype kMostCharacters = 100000;
    const QVProcessHTML::Limits limit = QVProcessHTML::limits();
    const qsizetype maxLines = std::min(limit.lines / 2, kMostLines);
    qsizetype cut = std::min({text.size(), limit.htmlBytes / 8, kMostCharacters});
    qsizetype lines = 0;
    for (qsizetype at = 0; at < cut; ++at)
        if (text[at] == u'\n' && ++lines == maxLines)
            cut = at;
    length = std::max(length, text.size());
    if (cut == length)
        return text;
    QVLogWarn(QStringLiteral("Mail text cut for printing at %1 of %2 characters").arg(cut).arg(length));
    return text.left(cut) + QStringLiteral("\n\n") +
           qv::localize(QStringLiteral("[The rest of this message, %1 of its %2 characters, is not shown: it is too "
                                       "long to print.]"))
               .arg(length - cut)
               .arg(length);
}
} // namespace

std::optional<RecognitionResult> ImportSteps::recognitionResult(const QByteArray &pdf, const QString &defaultCurrency,
                                                                const QList<QVDecimal> &taxRates, QString *failure,
                                                                QStringList *limits)
{
    const auto fail = [failure](const char *text) {
        if (failure)
            *failure = QString::fromLatin1(text);
        return std::nullopt;
    };
    const auto document = QVPDFDocument::initWithData(pdf);
    if (!document)
        return fail("Could not open document");
    auto receipt = std::make_shared<QVReceiptDocument>(document);
    receipt->setOcr(document->isOCRDocument());
    QVariantList taxes;
    for (const QVDecimal &rate : taxRates)
        taxes.append(QVariant::fromValue(rate));
    QVReceiptParser parser;
    parser.setDoc(receipt);
    parser.setDefaultCurrency(defaultCurrency);
    parser.setTaxes(taxes);
    const bool worked = parser.work();
    if (limits)
        *limits = document->pdf().limitsReached();
    if (!worked)
        return fail("Text extraction process failed");
    for (int page = 0; page < receipt->pageCount(); ++page)
        if (!receipt->stringForPage(page).isEmpty())
            return RecognitionResult::fromInfo(parser.result());
    return fail("Text extraction found no content");
}

QString ImportSteps::writeStored(FileStorageEntity &storage, const QString &basePath, const QByteArray &bytes)
{
    const StoredFile written = writeStoredFile(basePath, storage.uid(), bytes);
    if (!written.error.isNull())
        return written.error;
    storage.setSize(written.size);
    storage.setMd5(written.md5);
    return {};
}

ImportSteps::StoredFile ImportSteps::writeStoredFile(const QString &basePath, const QString &key,
                                                     const QByteArray &bytes)
{
    return QVStorage(basePath).writeFile(key, bytes);
}

QString ImportSteps::readMail(const QByteArray &data, const QString &uti, MailContent &content)
{
    QByteArray bytes = data;
    // An .emlx file wraps the message: a byte-count line, the message, then a property list.
    if (QVTypeIdentifier::conformsTo(uti, QVTypeIdentifier::MailEmlx)) {
        QVError error;
        const auto message = MailMessage::emlxMessageBytes(bytes, &error);
        if (!message) {
            QVLogError(
                QStringLiteral("E-Mail not handled, probably because of wrong content length = %1").arg(bytes.size()));
            return qv::localized(kMailFailed);
        }
        bytes = *message;
    }
    // Before any copy of the text is made: a huge header costs nothing but this check.
    if (QVError tooLarge; !MailMessage::isWithinLimits(bytes, &tooLarge))
        return tooLarge.localizedDescription();
    // The message from its first byte that is no white space, after an mbox "From " line, without a copy: the reader
    // takes either line end, and gives the bodies with "\n".
    qsizetype start = 0;
    while (start < bytes.size() && QChar::isSpace(uchar(bytes.at(start))))
        ++start;
    if (QByteArrayView(bytes).sliced(start).startsWith("From ")) {
        const qsizetype lineEnd = bytes.indexOf('\n', start);
        if (lineEnd >= 0)
            start = lineEnd + 1;
    }
    const QByteArray text = QByteArray::fromRawData(bytes.constData() + start, bytes.size() - start);
    if (text.isEmpty()) {
        QVLogError(
            QStringLiteral("E-Mail not handled, probably because of wrong content length = %1").arg(text.size()));
        return qv::localized(kMailFailed);
    }
    QVError parseError;
    const auto message = MailMessage::fromBytes(text, &parseError);
    if (!message) {
        // What the reader found wrong (a message nested too deeply) says more than an internal error.
        if (parseError.isValid())
            return parseError.localizedDescription();
        QVAssertMsg(false, QStringLiteral("!!(msg)"));
        return qv::localized(kMailFailed);
    }

    if (!message->messageId().isEmpty()) {
        const QByteArray escaped = QUrl::toPercentEncoding(message->messageId(), "@!$&'()*+,;=:/?~");
        content.link = QStringLiteral("message://%3c%1%3e").arg(QString::fromLatin1(escaped));
    }
    content.date = message->date();
    content.subject = message->subject();
    content.limitReached = message->limitReached();
    for (const MailAttachment &attachment : message->attachments()) {
        const bool pdf = attachment.contentType().toLower() == QLatin1String("application/pdf") ||
                         QFileInfo(attachment.fileName()).suffix().toLower() == QLatin1String("pdf");
        if (!pdf)
            continue;
        content.hasPDF = true;
        content.attachmentName = attachment.fileName();
        content.pdf = attachment.content();
        return {};
    }

    QString html;
    if (!message->htmlBody().isEmpty())
        html = message->htmlBody();
    else if (!message->plainBody().isEmpty())
        html = QStringLiteral("<html><head><title></title></head><body>%1\n</body></html>")
                   .arg(qv::escapeWithBreakLine(printablePlainText(message->plainBody(), message->plainBodyLength())));
    if (html.isEmpty()) {
        QVLogError(
            QStringLiteral("E-Mail not handled, probably because of wrong content length = %1").arg(text.size()));
        return qv::localized(kMailFailed);
    }
    html.replace(QStringLiteral("<head>"),
                 QStringLiteral("<head><style>\nbody {margin: 2em; font-family: Helvetica, Arial, sans-serif, "
                                "sans;}\n</style>"));
    content.html = html;
    return {};
}
