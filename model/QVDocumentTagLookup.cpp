/*
 * Finds or makes tags in one context through the documents' find-or-create, and reads their titles
 * back. Anything that is not a TagEntity gives an empty result.
 */
#include "model/QVDocumentTagLookup.h"

#include "model/DocumentEntity.h"
#include "model/QVDocumentAssignment.h"
#include "model/TagEntity.h"

QVDocumentTagLookup::QVDocumentTagLookup(DocumentEntity &document) : m_moc(document.managedObjectContext()) {}

QVariant QVDocumentTagLookup::findOrCreateTag(const QString &title)
{
    QVManagedObject *tag = QVDocumentAssignment::managedObjectWithEntityName(m_moc, TagEntity::entityName(), title);
    // The cast rejects a found or made object that is not a tag, returning an invalid QVariant.
    return dynamic_cast<TagEntity *>(tag) ? QVariant::fromValue(tag) : QVariant();
}

QString QVDocumentTagLookup::titleOfTag(const QVariant &tag) const
{
    const auto *entity = dynamic_cast<const TagEntity *>(tag.value<QVManagedObject *>());
    return entity ? entity->title() : QString();
}
