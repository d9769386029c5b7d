/*
 * Makes categories and gives their object form as {"id", "title"}. On insert, the base's defaults
 * come first, then the first free "Untitled" title replaces the base's empty title, and a tracking
 * event is posted.
 */
#include "model/CategoryEntity.h"

#include "model/DocumentEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

CategoryEntity *CategoryEntity::make(QVManagedObjectContext &moc, const QString &title, bool credit,
                                     const QString &comment)
{
    Q_UNUSED(credit)
    auto *category = qv::makeWithMOC<CategoryEntity>(moc);
    // Returns null when the context cannot make the object.
    if (!category)
        return nullptr;
    category->setTitle(title);
    category->setNotes(comment);
    return category;
}

QList<DocumentEntity *> CategoryEntity::documents() const
{
    return related<DocumentEntity>(QStringLiteral("documents"));
}

QVariantMap CategoryEntity::toObjectWithTransformer(const ValueConverter &convert) const
{
    return idAndTitleForm(convert);
}

void CategoryEntity::awakeFromInsert()
{
    WorkspaceRelatedEntity::awakeFromInsert();
    // Runs after the base, whose empty title it overwrites.
    setTitle(uniqueTitle(managedObjectContext(), entityName()));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("data_new_category"));
}
