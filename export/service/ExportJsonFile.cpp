#include "export/service/ExportJsonFile.h"

#include "model/DocumentEntity.h"
#include "model/DocumentObject.h"

#include "kit/FileWrite.h"
#include "kit/QVJSON.h"

#include <QSaveFile>

bool ExportJsonFile::write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error)
{
    QVariantList objects;
    objects.reserve(documents.size());
    for (const DocumentEntity *document : documents)
        objects.append(DocumentObject::toJSONObject(*document));
    const std::optional<QByteArray> data = qv::toJSONData(qv::jsonObject(objects));
    QString reason;
    if (!data) {
        reason = QStringLiteral("The documents cannot be written as JSON");
    } else {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && qv::writeAll(file, *data) && file.commit())
            return true;
        reason = file.errorString();
    }
    if (error)
        *error = QVError::make(0, reason);
    return false;
}
