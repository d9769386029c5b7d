/*
 * Analyses a PDF held in m_data into a RecognitionResult and writes that result, a sender guess
 * and the PDF itself into a DocumentEntity the caller already made. The older road first loads
 * bytes from a local file or a web address and turns an image (OCR) or a mail message (its PDF
 * attachment or its rendered HTML) into PDF bytes, then runs the same analysis. Each analysis
 * clears m_result and sets it only on success. The store methods read m_result, so an analysis has
 * to run before values are stored.
 */
#include "import/QVProcessFile.h"

#include "import/ImportDuplicates.h"
#include "import/ImportSteps.h"
#include "import/QVImportOperation.h"
#include "import/WebFetch.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"

#include "recognition/QVProcessOCR.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/predicate/QVPredicate.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::optional<RecognitionResult> QVProcessFile::analyzePDF()
{
    QVAssertMsg(!m_data.isEmpty(), QStringLiteral("self.data.length > 0"));
    // Cleared first, so a failure or a near-empty text leaves no result from an earlier run for
    // the store methods to write.
    m_result.reset();
    // The library's default currency is handed to the parser; without a library a null string is
    // passed.
    const QString currency =
        m_library ? qv::toStringNotEmpty(m_library->settingForKey(QStringLiteral("QVDefaultCurrency"))) : QString();
    QString failure;
    const auto result = ImportSteps::recognitionResult(m_data, currency, m_taxRates, &failure);
    // ImportSteps reports failure as an empty optional plus a text in `failure`; that text becomes
    // the exception's message, which analyzePDFText turns back into a string.
    if (!result)
        throw ProcessFileError(failure.toStdString());
    // Eight characters or fewer is no text (a page number, a stamp).
    if (qv::strip(result->text).size() < 9)
        return std::nullopt;
    m_result = result;
    return m_result;
}

bool QVProcessFile::storeBasicValuesForDocumentEntity(DocumentEntity &document) const
{
    if (!m_result)
        return false;
    const QString &text = m_result->text;
    // A null text is stored as an invalid QVariant rather than as an empty string.
    document.setValue(QStringLiteral("content"), text.isNull() ? QVariant() : QVariant(text));
    DocumentInfo::setInfoObjectForKey(document, m_result->info, QStringLiteral("info"));
    return true;
}

bool QVProcessFile::storeGuessesForDocumentEntity(DocumentEntity &document) const
{
    // Always answers true; when no sender is guessed the document is left as it was.
    if (SenderEntity *sender = DocumentAssignment::guessSender(document))
        DocumentAssignment::setSmartSender(document, sender, false, true);
    return true;
}

bool QVProcessFile::storeFileForDocumentEntity(DocumentEntity &document) const
{
    QVManagedObjectContext *context = document.managedObjectContext();
    const QString basePath = context ? qv::databaseBasePathURL(*context).toLocalFile() : QString();
    // Without a context or a base path nothing can be written, and the method returns false even
    // where the assertion does not stop it.
    QVAssertMsg(!basePath.isEmpty(), QStringLiteral("!!(basePath)"));
    if (basePath.isEmpty())
        return false;
    FileEntity *file = document.documentFile();
    // The document's existing file record is reused; only a document without one gets a new one in
    // its context.
    if (!file)
        file = qv::makeWithMOC<FileEntity>(*context);
    // Any references are dropped: after this the file points at stored bytes only.
    file->setToMany(QStringLiteral("references"), {});
    // An earlier stored file stays in the library; the document only lets go of it.
    if (file->storage())
        file->setStorage(nullptr);
    // A fresh storage is attached before writing, so writeStored fills the object already linked
    // to the file.
    FileStorageEntity *storage = FileStorageEntity::make(*context);
    file->setStorage(storage);
    const QString message = ImportSteps::writeStored(*storage, basePath, m_data);
    if (!message.isNull()) {
        QVLogError(message);
        return false;
    }
    // The document is linked to the file only after the bytes were written.
    document.setToOne(QStringLiteral("documentFile"), file);
    return true;
}

// --- the older whole-import operations, on the import operation's roads --------------------------------------------

QByteArray QVProcessFile::loadFileURL(const QUrl &url)
{
    QVAssertMsg(url.isLocalFile(), QStringLiteral("!!([url isFileURL])"));
    const QString path = url.toLocalFile();
    // The type is checked before any field is touched, so a rejected file leaves the previous
    // path, type, tags and notes in place.
    if (!qv::qvIsFileOfUTITypes(path, QVImportOperation::supportedFileTypes())) {
        QVLogWarn(QStringLiteral("File type not supported of %1").arg(path));
        return {};
    }
    m_originalFilePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    m_originalUTI = m_uti = QVTypeIdentifier::typeOfFile(m_originalFilePath);
    m_tagNames = qv::qvFileTagNames(m_originalFilePath).value_or(QStringList());
    // The folder's tags are appended after the file's own without removing duplicates; a missing
    // tag list counts as empty.
    m_tagNames += qv::qvFileTagNames(QFileInfo(m_originalFilePath).absolutePath()).value_or(QStringList());
    m_notes = qv::qvFileComment(m_originalFilePath);
    QFile file(m_originalFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        QVLogError(QStringLiteral("The file “%1” cannot be read: %2").arg(m_originalFilePath, file.errorString()));
        return {};
    }
    return file.readAll();
}

QByteArray QVProcessFile::loadURL(const QUrl &url)
{
    // The address is kept even when loading fails, so isValidForType can still fall back to its
    // extension.
    m_url = url;
    QByteArray bytes;
    if (url.isLocalFile()) {
        bytes = loadFileURL(url);
    } else {
        QString failure;
        if (const auto body = WebFetch::fetch(url, &failure, m_addressPolicy))
            bytes = *body;
        else
            QVLogError(failure);
    }
    // Both are set even when nothing loaded, so a failed load empties the data left by an earlier
    // one.
    m_originalData = m_data = bytes;
    return m_data;
}

bool QVProcessFile::isValidForType(const QString &type) const
{
    // m_uti comes from loadFileURL or setUti and wins; otherwise the path's suffix decides, e.g.
    // ".../invoice.pdf" gives "pdf".
    if (!m_uti.isEmpty())
        return QVTypeIdentifier::conformsTo(m_uti, type);
    if (m_url.isValid())
        return QVTypeIdentifier::filenameExtensionIsValidForType(QFileInfo(m_url.path()).suffix(), type);
    return false;
}

QString QVProcessFile::analyzePDFText()
{
    // A text too short to keep (nullopt) is no failure here: a null string is answered.
    try {
        analyzePDF();
        return {};
    } catch (const ProcessFileError &error) {
        return QString::fromUtf8(error.what());
    }
}

QString QVProcessFile::analyzeURL(const QUrl &url)
{
    // An empty load covers an unsupported type, an unreadable file and a failed download alike.
    if (loadURL(url).isEmpty())
        return qv::localize(QStringLiteral("Could not load %1")).arg(url.toDisplayString());
    if (isValidForType(QVTypeIdentifier::PDF))
        return analyzePDFText();
    // A mail message is accepted in either of the two mail types.
    if (isValidForType(QVTypeIdentifier::MailEmail) || isValidForType(QVTypeIdentifier::MailEmlx))
        return analyzeEmail();
    // Images are loaded only; HTML and other types are left alone.
    return {};
}

void QVProcessFile::analyzeURL(const QUrl &url, const std::function<void(bool, const QString &)> &completion)
{
    analyzeURL(url);
    // The completion runs synchronously, after the analysis, with true and a null text.
    if (completion)
        completion(true, QString());
}

void QVProcessFile::analyzeOriginal()
{
    QVAssertMsg(!m_data.isEmpty(), QStringLiteral("self.data.length > 0"));
    m_result.reset();
}

QString QVProcessFile::analyzeImage()
{
    QVProcessOCR processor;
    QVError error;
    // An empty PDF counts as a failure too; the error's own text is used only when the processor
    // filled it.
    const auto pdf = processor.performWithData(m_data, m_uti, nullptr, &error);
    if (!pdf || pdf->isEmpty())
        return error.isValid()
                   ? error.localizedDescription()
                   : qv::localize(QStringLiteral("Text recognition (OCR) did fail, very likely due to a timeout"));
    // The searchable PDF replaces data; originalData still holds the image bytes.
    m_data = *pdf;
    return analyzePDFText();
}

QString QVProcessFile::analyzeEmail()
{
    ImportSteps::MailContent mail;
    const QString failed = ImportSteps::readMail(m_data, m_uti, mail);
    if (!failed.isNull())
        return failed;
    m_originalReference = mail.link;
    // The date set earlier is kept when the message carries none.
    if (mail.date.isValid())
        m_date = mail.date;
    if (mail.hasPDF) {
        // The attachment's name stays the title only when the subject is empty, since a subject
        // overrides it below.
        m_title = mail.attachmentName;
        m_data = mail.pdf;
    } else {
        QVProcessHTML renderer;
        QString failure;
        m_data = renderer.performWithData(mail.html, QVProcessHTML::PageMode::MultiplePages, {}, &failure);
        if (m_data.isEmpty())
            return failure.isEmpty() ? qv::localize(QStringLiteral("HTML to PDF conversion did fail"))
                                     : qv::localize(QStringLiteral("HTML to PDF conversion did fail")) +
                                           QStringLiteral(": ") + failure;
    }
    if (!mail.subject.isEmpty())
        m_title = mail.subject;
    // Set to PDF so that later type checks treat the data as the PDF it now is.
    m_uti = QVTypeIdentifier::PDF;
    return analyzePDFText();
}

bool QVProcessFile::storeAnalyzeValuesForDocumentEntity(DocumentEntity &document) const
{
    if (!m_result)
        return false;
    // m_library may be gone; its null pointer is passed on as it is.
    QVImportOperation::storeValues(document, *m_result, true, m_library.data());
    // The file's comment becomes notes only when the document has none of its own.
    if (!m_notes.isEmpty() && document.notes().isEmpty())
        document.setValue(QStringLiteral("notes"), m_notes);
    if (!m_tagNames.isEmpty())
        DocumentAssignment::useTags(document, m_tagNames);
    return true;
}

DocumentEntity *QVProcessFile::checkForDuplicateWithMOC(QVManagedObjectContext &context) const
{
    if (m_data.isEmpty())
        return nullptr;
    // The data's MD5 digest as hex is matched against the stored "md5" attribute; a predicate that
    // fails to parse means no duplicate.
    const auto sameContent = QVPredicate::parse(QStringLiteral("md5 == %@"), {qv::md5HexString(m_data)});
    if (!sameContent)
        return nullptr;
    const QList<DocumentEntity *> holders = ImportDuplicates::documentsHolding(context, *sameContent, false, true);
    // Only the first holder is answered when several match.
    return holders.isEmpty() ? nullptr : holders.first();
}
