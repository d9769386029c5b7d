/*
 * Imports one document object on the import queue. main builds the document in a private child
 * context of the library's main context. An object that is refused is logged and reported to the
 * session, and a duplicate is skipped with a warning. Otherwise main saves the document to the
 * parent, asks for its exchange rates and then records its ID and uid. The results are written and
 * read under m_lock, so the getters can be called while main runs.
 */
#include "import/ImportObjectOperation.h"

#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/DocumentObject.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVJSON.h"

ImportObjectOperation::ImportObjectOperation(QVOrdaloLibrary *library, QVariantMap object, QString assetFolder,
                                             std::shared_ptr<QVImportSession> session)
    : m_library(library), m_object(std::move(object)), m_assetFolder(std::move(assetFolder)),
      m_session(std::move(session))
{
}

QVManagedObjectID ImportObjectOperation::documentID() const
{
    QMutexLocker lock(&m_lock);
    return m_documentID;
}

QString ImportObjectOperation::documentUID() const
{
    QMutexLocker lock(&m_lock);
    return m_documentUID;
}

QString ImportObjectOperation::errorMessage() const
{
    QMutexLocker lock(&m_lock);
    return m_errorMessage;
}

void ImportObjectOperation::main()
{
    if (isCancelled())
        return;
    // The library may be gone by the time the operation starts; then nothing is imported and no
    // error message is set.
    QVOrdaloLibrary *library = m_library.data();
    QVManagedObjectContext *mainContext = library ? library->moc() : nullptr;
    if (!mainContext)
        return;
    const auto context = qv::privateMOC(*mainContext);
    if (!context)
        return;
    QString refused;
    DocumentEntity *document = DocumentObject::insertFromJSONObject(*context, m_object, m_assetFolder, &refused);
    // A refusal is checked before the null document, because a null document without a refusal
    // means a duplicate.
    if (!refused.isEmpty()) {
        // Bad input is named at the batch's end, not left to drop out of the tax figures later.
        QString title = qv::toString(qv::nilOrObject(m_object.value(QStringLiteral("title"))));
        // "Unknown" names an untitled object in the log and in the session's messages.
        if (title.isEmpty())
            title = QStringLiteral("Unknown");
        QVLogError(QStringLiteral("Document object not imported: %1: %2").arg(title, refused));
        if (m_session)
            m_session->addErrorMessage(QStringLiteral("%1: %2").arg(title, refused));
        QMutexLocker lock(&m_lock);
        m_errorMessage = refused;
        return;
    }
    if (!document) {
        QVLogWarn(QStringLiteral("A duplicate was identified while JSON import. ID = %1")
                      .arg(m_object.value(QStringLiteral("id")).toString()));
        QVLogDebug(QStringLiteral("Duplicate data: %1").arg(qv::toJSON(m_object).value_or(QString())));
        // A duplicate leaves errorMessage empty and documentID invalid.
        return;
    }
    // Stamping the session's date places the document in this batch's import group.
    document->setValue(QStringLiteral("importGroupDate"), m_session ? QVariant(m_session->date()) : QVariant());
    context->saveToParent();
    // The rates are updated only after the save, and only when the library's Exchange service is a
    // LibraryExchangeRates.
    if (auto *rates = qobject_cast<LibraryExchangeRates *>(library->service(LibraryServices::Role::Exchange)))
        rates->asyncUpdateExchangeRateForDocument(*document);
    // The results are stored last, so a getter sees either nothing or the saved document.
    QMutexLocker lock(&m_lock);
    m_documentID = document->objectID();
    m_documentUID = document->uid();
}
