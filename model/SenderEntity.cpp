/*
 * Gives a sender its related documents and its id-and-title export form, and on insertion an
 * unused title from uniqueTitle plus a tracking notification.
 */
#include "model/SenderEntity.h"

#include "model/DocumentEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

QList<DocumentEntity *> SenderEntity::documents() const
{
    return related<DocumentEntity>(QStringLiteral("documents"));
}

QVariantMap SenderEntity::toObjectWithTransformer(const ValueConverter &convert) const
{
    return idAndTitleForm(convert);
}

void SenderEntity::awakeFromInsert()
{
    // The base class's insertion work runs first, before the title is set.
    WorkspaceRelatedEntity::awakeFromInsert();
    setTitle(uniqueTitle(managedObjectContext(), entityName()));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("data_new_provider"));
}
