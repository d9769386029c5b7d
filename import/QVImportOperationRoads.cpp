// The import operation's conversion roads: a web address fetched, and images, pages and mails turned into a PDF.
#include "import/QVImportOperation.h"

#include "import/ImportDuplicates.h"
#include "import/ImportSteps.h"
#include "import/QVImportSession.h"

#include "model/BankEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVStorage.h"
#include "model/SenderEntity.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVProcessOCR.h"

#include "platform/html/HtmlCharset.h"
#include "platform/html/QVProcessHTML.h"
#include "platform/queue/OperationLane.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QFileInfo>

// --- conversion roads ---------------------------------------------------------------------------------------------

QString QVImportOperation::typeOfWebAddress(const QUrl &address)
{
    // The road is chosen from the address's path suffix alone, not from the fetched body or its
    // content type. A path ending in a PDF extension gives PDF, an image extension gives Image,
    // and any other path, including one with no suffix, is taken as an HTML page.
    const QString extension = QFileInfo(address.path()).suffix();
    // An address on the host named localhost goes the PDF road whatever its suffix.
    if (address.host() == QLatin1String("localhost") ||
        QVTypeIdentifier::filenameExtensionIsValidForType(extension, QVTypeIdentifier::PDF))
        return QVTypeIdentifier::PDF;
    if (QVTypeIdentifier::filenameExtensionIsValidForType(extension, QVTypeIdentifier::Image))
        return QVTypeIdentifier::Image;
    return QVTypeIdentifier::HTML;
}

// The body was already downloaded and checked for duplicates in mainImport, so here it is only
// routed by the type the address suggests. Each road ends in importContent with a PDF in m_data.
QString QVImportOperation::importFromWeb()
{
    const QUrl address = url();
    const QString type = typeOfWebAddress(address);
    const bool asPDF = type == QVTypeIdentifier::PDF;
    const bool asImage = type == QVTypeIdentifier::Image;
    if (asPDF || asImage) {
        postEvent(asPDF ? QStringLiteral("import_type_url_pdf") : QStringLiteral("import_type_url_image"));
        // m_originalData keeps the downloaded bytes as they came, while m_data may be replaced by
        // the PDF made from them.
        m_data = m_originalData = m_webBody;
        m_uti = m_originalUTI = asPDF ? QVTypeIdentifier::PDF : QVTypeIdentifier::Image;
        if (asImage) {
            QString message = convertImageToPDF();
            // The conversions return a null string on success, so only a non-null message ends the
            // item.
            if (!message.isNull())
                return message;
        }
        return importContent();
    }

    postEvent(QStringLiteral("import_type_url_html"));
    // On the HTML road m_data is left as it is; the conversion writes the rendered PDF into m_data
    // itself. The charset comes from the response's Content-Type header.
    m_uti = m_originalUTI = QVTypeIdentifier::HTML;
    // The renderer gets the downloaded page, so it never reaches the network itself.
    QString message = convertHTMLToPDF(m_webBody, HtmlCharset::fromContentType(m_webContentType));
    if (!message.isNull())
        return message;
    return importContent();
}

// For a local file the bytes are read only here, after the duplicate test in mainImport, which
// works on the path. For handed-over data, m_data and m_uti were already set there.
QString QVImportOperation::importByType()
{
    if (!m_originalFilePath.isEmpty()) {
        QString message = readSourceFile();
        if (!message.isNull())
            return message;
    }
    // Whatever its type: no road would find more in it than that it is empty.
    if (m_data.isEmpty())
        return emptyItem();
    // The tests run in this order and the first type that conforms wins: PDF, then HTML, then
    // image, then mail.
    if (conformsToUTITypes({QVTypeIdentifier::PDF})) {
        postEvent(QStringLiteral("import_type_pdf"));
        return importContent();
    }
    if (conformsToUTITypes({QVTypeIdentifier::HTML})) {
        const QString message = convertHTMLToPDF(m_originalData);
        return message.isNull() ? importContent() : message;
    }
    if (conformsToUTITypes({QVTypeIdentifier::Image})) {
        postEvent(QStringLiteral("import_type_image"));
        const QString message = convertImageToPDF();
        return message.isNull() ? importContent() : message;
    }
    if (conformsToUTITypes({QVTypeIdentifier::MailEmail, QVTypeIdentifier::MailEmlx}))
        return importMail();
    return qv::localized("Unsupported file type");
}

// The OCR processor turns m_data into a PDF with a text layer. The failure branch below also
// handles PDF input, so the method is used for PDFs as well as images.
QString QVImportOperation::convertImageToPDF()
{
    postEvent(QStringLiteral("import_ocr_perform"));
    QVProcessOCR processor;
    QVError error;
    const auto pdf = processor.performWithData(m_data, m_uti, this, &error);
    // An empty result counts as a failure, the same as no result.
    if (pdf && !pdf->isEmpty()) {
        m_data = *pdf;
        m_doc->setValue(QStringLiteral("ocr"), true);
        return {};
    }
    // A PDF too long to recognise, or with a page beyond a limit, is kept as it is, without text: the document is
    // there, only not searchable. A limit is told.
    if ((error.code() == QVProcessOCR::TooManyPages || error.code() == QVProcessOCR::PageTooLarge) &&
        m_uti == QVTypeIdentifier::PDF) {
        QVLogWarn(QStringLiteral("OCR skipped: %1").arg(error.localizedDescription()));
        if (error.code() == QVProcessOCR::PageTooLarge)
            noteLimitsReached({error.localizedDescription()});
        // A null return lets the caller go on with the unrecognised PDF still in m_data, and the
        // "ocr" flag is left unset.
        return {};
    }
    // An input fault (no bytes, a PDF whose page cannot be rendered) says what went wrong.
    if (error.isValid())
        return error.localizedDescription();
    // This is reached only when no PDF came back and no error was reported.
    return qv::localized("Text recognition (OCR) did fail, very likely due to a timeout");
}

// The HTML is rendered into a multi-page PDF, and the operation's cancellation is checked during
// rendering. An empty PDF counts as failure, with the renderer's reason appended when it gave one.
QString QVImportOperation::convertHTMLToPDF(const QVariant &html, const QByteArray &headerCharset)
{
    QVProcessHTML processor;
    processor.setHeaderCharset(headerCharset);
    QString failure;
    const QByteArray pdf = processor.performWithData(
        html, QVProcessHTML::PageMode::MultiplePages, [this] { return QVOperation::isCancelled(); }, &failure);
    if (pdf.isEmpty())
        return failure.isEmpty() ? qv::localized("HTML to PDF conversion did fail")
                                 : qv::localized("HTML to PDF conversion did fail") + QStringLiteral(": ") + failure;
    m_data = pdf;
    // The text comes from the page itself rather than from recognition, so "ocr" is set to false.
    m_doc->setValue(QStringLiteral("ocr"), false);
    return {};
}

// readMail fills a MailContent. On a new document the subject is written after the attachment
// name, so a non-empty subject wins the title. For example, subject "Invoice 12" with attachment
// "a.pdf" gives the title "Invoice 12".
QString QVImportOperation::importMail()
{
    postEvent(QStringLiteral("import_type_email"));
    ImportSteps::MailContent mail;
    const QString failed = ImportSteps::readMail(m_data, m_uti, mail);
    if (!failed.isNull())
        return failed;
    if (!mail.limitReached.isEmpty())
        noteLimitsReached({mail.limitReached});
    // The mail's link is written even on an existing document and replaces any urlString it had.
    if (!mail.link.isEmpty())
        m_doc->setValue(QStringLiteral("urlString"), mail.link);
    if (mail.date.isValid() && m_isNewDoc)
        m_doc->setDayDate(mail.date);
    if (mail.hasPDF) {
        if (m_isNewDoc)
            m_doc->setValue(QStringLiteral("title"), mail.attachmentName);
        m_uti = QVTypeIdentifier::PDF;
        // A PDF attachment replaces the mail bytes in m_data, and the mail's HTML body is then not
        // rendered. m_originalData still holds the mail.
        m_data = mail.pdf;
    }
    if (!mail.subject.isEmpty() && m_isNewDoc)
        m_doc->setValue(QStringLiteral("title"), mail.subject);
    if (mail.hasPDF)
        return importContent();
    const QString rendered = convertHTMLToPDF(mail.html);
    return rendered.isNull() ? importContent() : rendered;
}
