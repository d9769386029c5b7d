/*
 * Finds or makes tags by title in one context and hands them out as QVariants holding the object
 * pointer, reading a tag's title back from such a QVariant.
 */
#include "model/DocumentTagLookup.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/TagEntity.h"

DocumentTagLookup::DocumentTagLookup(DocumentEntity &document) : m_moc(document.managedObjectContext()) {}

QVariant DocumentTagLookup::findOrCreateTag(const QString &title)
{
    QVManagedObject *tag = DocumentAssignment::managedObjectWithEntityName(m_moc, TagEntity::entityName(), title);
    // Any result that is not a TagEntity, null included, gives an empty QVariant.
    return dynamic_cast<TagEntity *>(tag) ? QVariant::fromValue(tag) : QVariant();
}

QString DocumentTagLookup::titleOfTag(const QVariant &tag) const
{
    const auto *entity = dynamic_cast<const TagEntity *>(tag.value<QVManagedObject *>());
    return entity ? entity->title() : QString();
}
