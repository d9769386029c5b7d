#pragma once
// The import of one document object (the JSON form a document leaves a library in) as one operation of the
// import queue: a new document in its own private child context, unless a document with the object's "id" is
// in the library already (then it is skipped with a warning). Its stored files are read only from regular files
// beside the JSON file, or inside another library's "Documents" folder; their digests and sizes are those of the
// bytes stored. Document objects are not counted in the batch; one whose gross or tax is no number is not imported
// and is named in the batch's messages.

#include "platform/queue/QVOperation.h"
#include "platform/store/QVManagedObjectID.h"

#include <QMutex>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class QVImportSession;
class QVOrdaloLibrary;

class ImportObjectOperation : public QVOperation {
public:
    // `assetFolder`: the folder of the JSON file the object came from; empty when it came from no file.
    ImportObjectOperation(QVOrdaloLibrary *library, QVariantMap object, QString assetFolder,
                          std::shared_ptr<QVImportSession> session);

    // Once finished: the new document, or invalid when the object was skipped (or the operation cancelled).
    QVManagedObjectID documentID() const;
    QString documentUID() const;
    // Why the object was not imported, for the user; empty when it was (or was skipped as a duplicate).
    QString errorMessage() const;

protected:
    void main() override;

private:
    QPointer<QVOrdaloLibrary> m_library;
    const QVariantMap m_object;
    const QString m_assetFolder;
    const std::shared_ptr<QVImportSession> m_session;
    mutable QMutex m_lock;
    QVManagedObjectID m_documentID;
    QString m_documentUID;
    QString m_errorMessage;
};
