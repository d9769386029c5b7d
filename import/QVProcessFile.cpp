#include "import/QVProcessFile.h"

#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/QVDocumentAssignment.h"
#include "model/QVDocumentInfo.h"
#include "model/QVManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVStorage.h"

#include "recognition/QVPDFDocument.h"
#include "recognition/QVReceiptDocument.h"
#include "recognition/QVReceiptParser.h"

#include "kit/QVAssert.h"
#include "kit/QVCoercion.h"
#include "kit/QVDigest.h"
#include "kit/QVFileManager.h"
#include "kit/QVLog.h"
#include "kit/QVString.h"

#include <QSaveFile>

namespace {
QString textOf(const QVariant &value)
{
    return qv::isNullObject(value) || !value.isValid() ? QString() : value.toString();
}
} // namespace

std::optional<QVariantMap> QVProcessFile::recognitionResult(const QByteArray &pdf, const QString &defaultCurrency,
                                                            const QList<QVDecimal> &taxRates, QString *failure)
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
    if (!parser.work())
        return fail("Text extraction process failed");
    for (int page = 0; page < receipt->pageCount(); ++page)
        if (!receipt->stringForPage(page).isEmpty())
            return parser.result();
    return fail("Text extraction found no content");
}

std::optional<QVariantMap> QVProcessFile::analyzePDF()
{
    QVAssertMsg(!m_data.isEmpty(), QStringLiteral("self.data.length > 0"));
    m_result.reset();
    const QString currency =
        m_library ? qv::toStringNotEmpty(m_library->settingForKey(QStringLiteral("QVDefaultCurrency"))) : QString();
    QString failure;
    const auto result = recognitionResult(m_data, currency, m_taxRates, &failure);
    if (!result)
        throw QVProcessFileError(failure.toStdString());
    // Eight characters or fewer is no text (a page number, a stamp).
    if (qv::strip(textOf(result->value(QStringLiteral("text")))).size() < 9)
        return std::nullopt;
    m_result = result;
    return m_result;
}

bool QVProcessFile::storeBasicValuesForDocumentEntity(DocumentEntity &document) const
{
    if (!m_result)
        return false;
    const QString text = textOf(m_result->value(QStringLiteral("text")));
    document.setValue(QStringLiteral("content"), text.isNull() ? QVariant() : QVariant(text));
    QVDocumentInfo::setInfoObjectForKey(document, *m_result, QStringLiteral("info"));
    return true;
}

bool QVProcessFile::storeGuessesForDocumentEntity(DocumentEntity &document) const
{
    if (SenderEntity *sender = QVDocumentAssignment::guessSender(document))
        QVDocumentAssignment::setSmartSender(document, sender, false, true);
    return true;
}

QString QVProcessFile::writeStored(FileStorageEntity &storage, const QString &basePath, const QByteArray &bytes)
{
    const QString path = QVStorage(basePath).storagePathForKey(storage.uid());
    QSaveFile out(path);
    if (path.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return QStringLiteral("The file could not be stored in the library: %1").arg(out.errorString());
    storage.setSize(qv::qvFileSize(path));
    storage.setMd5(qv::qvFileMD5String(path));
    return {};
}

bool QVProcessFile::storeFileForDocumentEntity(DocumentEntity &document) const
{
    QVManagedObjectContext *context = document.managedObjectContext();
    const QString basePath = context ? qv::databaseBasePathURL(*context).toLocalFile() : QString();
    QVAssertMsg(!basePath.isEmpty(), QStringLiteral("!!(basePath)"));
    if (basePath.isEmpty())
        return false;
    FileEntity *file = document.documentFile();
    if (!file)
        file = qv::makeWithMOC<FileEntity>(*context);
    file->setToMany(QStringLiteral("references"), {});
    // An earlier stored file stays in the library; the document only lets go of it.
    if (file->storage())
        file->setStorage(nullptr);
    FileStorageEntity *storage = FileStorageEntity::make(*context);
    file->setStorage(storage);
    const QString message = writeStored(*storage, basePath, m_data);
    if (!message.isNull()) {
        QVLogError(message);
        return false;
    }
    document.setToOne(QStringLiteral("documentFile"), file);
    return true;
}
