#include "model/QVDocumentTagLookup.h"

#include "model/DocumentEntity.h"
#include "model/QVDocumentAssignment.h"
#include "model/TagEntity.h"

QVariant QVDocumentTagLookup::findOrCreateTag(const QString &title)
{
    QVManagedObject *tag =
        QVDocumentAssignment::managedObjectWithEntityName(m_document, TagEntity::entityName(), title);
    return dynamic_cast<TagEntity *>(tag) ? QVariant::fromValue(tag) : QVariant();
}

QString QVDocumentTagLookup::titleOfTag(const QVariant &tag) const
{
    const auto *entity = dynamic_cast<const TagEntity *>(tag.value<QVManagedObject *>());
    return entity ? entity->title() : QString();
}
